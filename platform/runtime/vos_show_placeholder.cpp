// PLACEHOLDER until the platform start-up module lands: the show sink, which discards,
// with the test seam that lets a test watch the lines.
#include <atomic>
#include <cstdarg>

#include "vos_show.h"
#include "vos_show_testing.h"

namespace {
std::atomic<VosShowTestingSink> g_sink{nullptr};
}  // namespace

uint32_t VOS_ShowPrintf(uint32_t channel, const char* format, ...) {
  VosShowTestingSink sink = g_sink.load(std::memory_order_acquire);
  if (sink != nullptr && format != nullptr) {
    va_list args;
    va_start(args, format);
    sink(channel, format, args);
    va_end(args);
  }
  return 0;
}

void vosShowTestingSinkSet(VosShowTestingSink sink) { g_sink.store(sink, std::memory_order_release); }
