// Bounded formatted output: the VOS_*printf_s wrappers over the library's own engine.
#pragma once

#include <cstdarg>
#include <cstddef>

int VOS_vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList);
int VOS_snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...);
int VOS_vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList);
int VOS_sprintf_s(char* strDest, size_t destMax, const char* format, ...);
