// Bounds-checked memory and string functions: cores that check their arguments in a fixed
// order and answer a fixed code, the VOS_*_s wrappers that report misuse to the optional
// misuse-log hook (slot 62), and small null-tolerant byte functions, some of which ask the
// copy-overflow hook (slot 6) how much they may write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vos_types.h"

// Results of the memory and string cores. "Reset": the memory cores zero all destMax
// bytes, the string cores set the first byte to 0.
using BoundsCheckResult = uint32_t;
enum : BoundsCheckResult {
  BOUNDS_OK = 0,
  BOUNDS_DEST_NULL = 22,              // destination untouched
  BOUNDS_DESTMAX_INVALID = 34,        // destMax 0 or above 0x7FFFFFFF; destination untouched
  BOUNDS_SRC_NULL_RESET = 150,        // or (concatenation) no terminator within destMax
  BOUNDS_NO_ROOM_RESET = 162,         // the fill core fills destMax bytes instead
  BOUNDS_OVERLAP_RESET = 182,
};
constexpr size_t BOUNDS_DESTMAX_MAX = 0x7FFFFFFF;

// Cores: no report of their own.
BoundsCheckResult bounded_memcpy(void* dest, size_t destMax, const void* src, size_t count);
BoundsCheckResult bounded_memmove(void* dest, size_t destMax, const void* src, size_t count);
BoundsCheckResult bounded_memset(void* dest, size_t destMax, int c, size_t count);
BoundsCheckResult bounded_strcpy(char* strDest, size_t destMax, const char* strSrc);
BoundsCheckResult bounded_strncpy(char* strDest, size_t destMax, const char* strSrc, size_t count);
BoundsCheckResult bounded_strcat(char* strDest, size_t destMax, const char* strSrc);
// Splits `token` (or, when null, the rest kept in *context) at the characters of
// `delimiters`; null when no token is left or an argument is missing.
char* bounded_strtok(char* token, const char* delimiters, char** context);

// Wrappers: the core's result; a result other than 0 is reported through vosBoundsLog.
// Each takes an inline fast path when the arguments are valid and the areas cannot
// overlap, and the checked core otherwise.
BoundsCheckResult vosMemcpyChecked(void* dest, size_t destMax, const void* src, size_t count);
BoundsCheckResult vosStrcpyChecked(char* strDest, size_t destMax, const char* strSrc);
BoundsCheckResult vosStrncpyChecked(char* strDest, size_t destMax, const char* strSrc, size_t count);
BoundsCheckResult vosStrcatChecked(char* strDest, size_t destMax, const char* strSrc);

// Copies src into dest up to and including its terminator, at most `limit` bytes; returns
// the text's length when the terminator was copied, else `limit`. The `limit` bytes at
// dest and at src must not overlap.
size_t vosCopyTextWithin(char* dest, const char* src, size_t limit);

namespace vos_bounds_detail {
inline bool validDestMax(size_t destMax) { return destMax - 1 < BOUNDS_DESTMAX_MAX; }
// The n bytes at a and at b are distinct and do not overlap.
inline bool apart(const void* a, const void* b, size_t n) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a);
  const uintptr_t y = reinterpret_cast<uintptr_t>(b);
  return x != y && (x > y ? x - y : y - x) >= n;
}
inline size_t lengthWithin(const char* text, size_t limit) {
  const void* end = std::memchr(text, '\0', limit);
  return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}
}  // namespace vos_bounds_detail

inline BoundsCheckResult VOS_memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
  using namespace vos_bounds_detail;
  if (dest != nullptr && src != nullptr && validDestMax(destMax) && count <= destMax && apart(dest, src, count)) {
    std::memcpy(dest, src, count);
    return BOUNDS_OK;
  }
  return vosMemcpyChecked(dest, destMax, src, count);
}

// How many bytes may be copied from src to dest (dest below src) before the writes would
// reach the source: all of `limit` when the source lies below the destination only if
// the two areas are apart, since a copy upwards would overwrite source bytes not yet read.
inline size_t vosTextCopyRoom(const char* dest, const char* src, size_t limit) {
  const uintptr_t d = reinterpret_cast<uintptr_t>(dest);
  const uintptr_t s = reinterpret_cast<uintptr_t>(src);
  if (d < s) return s - d < limit ? s - d : limit;
  return d - s >= limit ? limit : 0;
}

inline BoundsCheckResult VOS_strcpy_s(char* strDest, size_t destMax, const char* strSrc) {
  using namespace vos_bounds_detail;
  if (strDest != nullptr && strSrc != nullptr && validDestMax(destMax)) {
    const size_t room = vosTextCopyRoom(strDest, strSrc, destMax);
    if (room > 0 && vosCopyTextWithin(strDest, strSrc, room) < room) return BOUNDS_OK;
  }
  return vosStrcpyChecked(strDest, destMax, strSrc);
}

inline BoundsCheckResult VOS_strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
  using namespace vos_bounds_detail;
  if (strDest != nullptr && strSrc != nullptr && validDestMax(destMax) && count - 1 < BOUNDS_DESTMAX_MAX) {
    const size_t limit = count < destMax ? count : destMax - 1;
    const size_t room = vosTextCopyRoom(strDest, strSrc, limit + 1);
    if (room > 0) {
      const size_t copied = vosCopyTextWithin(strDest, strSrc, room < limit ? room : limit);
      if (copied < limit && copied < room) return BOUNDS_OK;
      // No terminator within limit: count characters fit, or the text ends right there.
      if (copied == limit && room > limit && (limit == count || strSrc[limit] == '\0')) {
        strDest[limit] = '\0';
        return BOUNDS_OK;
      }
    }
  }
  return vosStrncpyChecked(strDest, destMax, strSrc, count);
}

inline BoundsCheckResult VOS_strcat_s(char* strDest, size_t destMax, const char* strSrc) {
  using namespace vos_bounds_detail;
  if (strDest != nullptr && strSrc != nullptr && validDestMax(destMax)) {
    const size_t destLength = lengthWithin(strDest, destMax);
    // The source must not lie inside the destination's text.
    const bool sourceOutsideText = strSrc > strDest + destLength || strSrc < strDest;
    if (destLength < destMax && sourceOutsideText) {
      const size_t room = vosTextCopyRoom(strDest + destLength, strSrc, destMax - destLength);
      if (room > 0) {
        if (vosCopyTextWithin(strDest + destLength, strSrc, room) < room) return BOUNDS_OK;
        strDest[destLength] = '\0';  // the checked core sees the destination as it was
      }
    }
  }
  return vosStrcatChecked(strDest, destMax, strSrc);
}

BoundsCheckResult VOS_memmove_s(void* dest, size_t destMax, const void* src, size_t count);
BoundsCheckResult VOS_memset_s(void* dest, size_t destMax, int c, size_t count);
char* VOS_strtok_s(char* token, const char* delimiters, char** context);

// The misuse report: with a misuse-log hook registered, formats the report (at most 511
// characters) and hands it to the hook with the reporting wrapper's entry point and result;
// without one nothing is formatted.
void vosBoundsLog(const void* entry, int result, const char* format, ...);

// Null-tolerant byte functions.
void* VOS_MemChr(const void* buf, int c, size_t n);
void* VOS_MemScan(const void* buf, int c, size_t n);
int VOS_MemCmp(const void* a, const void* b, size_t n);
void* VOS_MemCpy(void* dest, const void* src, size_t n);
void* VOS_MemMove(void* dest, const void* src, size_t n);
void* VOS_MemSet(void* dest, int c, size_t n);
// The Safe forms follow the copy-overflow protocol (vos_copy_overflow.h): null (or -1) when
// the hook refuses, otherwise they operate on the granted number of bytes.
void* VOS_MemCpySafe(void* dest, uint32_t destSize, const void* src, uint32_t count);
void* VOS_MemMoveSafe(void* dest, uint32_t destSize, const void* src, uint32_t count);
void* VOS_MemSetSafe(void* dest, uint32_t destSize, int c, uint32_t count);
int VOS_MemCmpEx(const void* a, const void* b, size_t n, int* result);
int VOS_MemCpyEx(void* dest, const void* src, size_t n);
int VOS_MemCpySafeEx(void* dest, uint32_t destSize, const void* src, uint32_t count);
int VOS_MemMoveSafeEx(void* dest, uint32_t destSize, const void* src, uint32_t count);
int VOS_MemSetEx(void* dest, int c, size_t n);
int VOS_MemSetSafeEx(void* dest, uint32_t destSize, int c, uint32_t count);
int VOS_MemZeroEx(void* dest, size_t n);
// Byte by byte, backwards when dest lies inside src's bytes above src; always 0.
int vosByteCopy(void* dest, const void* src, size_t n);

// Reference counts of memory blocks; the Hooked forms first ask the overrides of slots 4
// and 5, whose answer 0 means done.
uint32_t VOS_MemRefGetHooked(void* block, uint32_t* count);
uint32_t VOS_MemRefGetDirect(void* block, uint32_t* count);
uint32_t VOS_MemRefIncHooked(void* block);
uint32_t VOS_MemRefIncDirect(void* block);

// The functions' banner (19 characters and the terminator, copied when size allows) and
// version number 0x0201; either pointer may be null.
constexpr uint16_t BOUNDS_VERSION = 0x0201;
void bounds_version_get(char* buffer, size_t size, uint16_t* version);
