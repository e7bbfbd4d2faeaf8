// The thin wrappers through which the GUI fills its records, converts texts and writes its
// log lines: the bounds-checked memory and print functions, the code conversions and the
// log function.
#pragma once

#include <cstddef>
#include <cstdint>

// VOS_Utf8ToGbk: *outText (null on entry) receives a new GBK text the caller frees with VOS_Free.
uint32_t Process_Utf8ToGbk(const char* text, uint32_t length, char** outText, uint32_t* outLength);
// VOS_GbkToUnicodeAlloc: GBK to a new UTF-8 text.
uint32_t Process_GbkToUnicode(const char* text, uint32_t length, char** outText, uint32_t* outLength);

// VOS_memset_s, VOS_memcpy_s and VOS_vsprintf_s with their results.
uint32_t Support_MemSet(void* dest, size_t destMax, int value, size_t count);
uint32_t Support_MemCpy(void* dest, size_t destMax, const void* src, size_t count);
int Support_Sprintf(char* dest, size_t destMax, const char* format, ...);

// Writes the text as one log line as it stands ("%" in it is no directive); 0.
uint32_t Process_WriteLog(uint32_t module, uint32_t level, const char* text);
