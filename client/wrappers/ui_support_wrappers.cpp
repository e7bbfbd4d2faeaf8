#include "ui_support_wrappers.h"

#include <cstdarg>

#include "ddm_log.h"
#include "vos_bounds.h"
#include "vos_codeconv.h"
#include "vos_print.h"

uint32_t Process_Utf8ToGbk(const char* text, uint32_t length, char** outText, uint32_t* outLength) {
  return VOS_Utf8ToGbk(text, length, outText, outLength);
}

uint32_t Process_GbkToUnicode(const char* text, uint32_t length, char** outText, uint32_t* outLength) {
  return VOS_GbkToUnicodeAlloc(text, length, outText, outLength);
}

uint32_t Support_MemSet(void* dest, size_t destMax, int value, size_t count) {
  return VOS_memset_s(dest, destMax, value, count);
}

uint32_t Support_MemCpy(void* dest, size_t destMax, const void* src, size_t count) {
  return VOS_memcpy_s(dest, destMax, src, count);
}

int Support_Sprintf(char* dest, size_t destMax, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = VOS_vsprintf_s(dest, destMax, format, args);
  va_end(args);
  return length;
}

uint32_t Process_WriteLog(uint32_t module, uint32_t level, const char* text) {
  DDM_LogWrite(module, level, "%s", text);
  return 0;
}
