// The show sink: discards every line. A test may install a watcher through the seam.
#include <atomic>
#include <cstdarg>

#include "vos_print.h"
#include "vos_show.h"
#include "vos_show_testing.h"

namespace {
std::atomic<VosShowTestingSink> g_sink{nullptr};
constexpr size_t kLineMax = 1024;
}  // namespace

uint32_t VOS_ShowPrintf(uint32_t channel, const char* format, ...) {
  VosShowTestingSink sink = g_sink.load(std::memory_order_acquire);
  if (sink != nullptr && format != nullptr) {
    char text[kLineMax];
    text[0] = '\0';
    va_list args;
    va_start(args, format);
    (void)VOS_vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
    va_end(args);
    text[sizeof text - 1] = '\0';
    sink(channel, text);
  }
  return 0;
}

void vosShowTestingSinkSet(VosShowTestingSink sink) { g_sink.store(sink, std::memory_order_release); }
