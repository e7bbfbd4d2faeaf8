#include "print_capture.h"

#include <cstdarg>
#include <mutex>

#include "vos_errno.h"
#include "vos_print.h"

namespace trelvio::test {
namespace {

std::mutex g_lock;
std::vector<std::string> g_texts;

void capture(uint32_t, uint16_t, uint16_t, const char*, uint32_t, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[2048];
  VOS_vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(g_lock);
  g_texts.push_back(text);
}

}  // namespace

void printCaptureStart() {
  printCaptureClear();
  OSAL_PrintHookReg(&capture);
}

void printCaptureStop() { OSAL_PrintHookReg(nullptr); }

void printCaptureClear() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_texts.clear();
}

std::vector<std::string> printCaptureTexts() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_texts;
}

std::string printCaptureLast() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_texts.empty() ? std::string() : g_texts.back();
}

}  // namespace trelvio::test
