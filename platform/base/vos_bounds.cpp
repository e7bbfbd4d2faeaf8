#include "vos_bounds.h"

#include <cstdarg>
#include <cstring>

#include "bounded_output.h"
#include "vos_copy_overflow.h"
#include "vos_hook.h"
#include "vos_mem_ref.h"

namespace {

const char kMemReport[] = "[Zarvo-%s]: input invalid: dest: %p, destMax: %lu, src: %p, count: %lu!\n";
const char kMemsetReport[] = "[Zarvo-%s]: input invalid: dest: %p, destMax: %lu, c: %d, count: %lu!\n";
const char kStrReport[] = "[Zarvo-%s]: input invalid: strDest: %p, destMax: %lu, strSrc: %p!\n";
const char kStrncpyReport[] = "[Zarvo-%s]: input invalid: strDest: %p, destMax: %lu, strSrc: %p, count: %lu!\n";
const char kBanner[] = "Zarvo bounds V2.1.0";
static_assert(sizeof kBanner == 20, "the banner is 19 characters and its terminator");

// Strings up to this size (terminator included) are copied byte by byte.
constexpr size_t kSmallCopy = 12;

inline bool destMaxInvalid(size_t destMax) { return destMax == 0 || destMax > BOUNDS_DESTMAX_MAX; }

// Identical pointers are no overlap.
inline bool overlaps(const void* dest, const void* src, size_t n) {
  const uintptr_t d = reinterpret_cast<uintptr_t>(dest);
  const uintptr_t s = reinterpret_cast<uintptr_t>(src);
  return (d > s && d - s < n) || (s > d && s - d < n);
}

// Length of `text` when it is shorter than `limit`, else `limit`.
inline size_t boundedLength(const char* text, size_t limit) {
  const void* end = std::memchr(text, '\0', limit);
  return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}

inline bool isDelimiter(char c, const char* delimiters) {
  for (const char* d = delimiters; *d != '\0'; ++d) {
    if (*d == c) return true;
  }
  return false;
}

template <typename Fn>
inline const void* entryOf(Fn fn) {
  return reinterpret_cast<const void*>(fn);
}

}  // namespace

BoundsCheckResult bounded_memcpy(void* dest, size_t destMax, const void* src, size_t count) {
  if (destMaxInvalid(destMax)) return BOUNDS_DESTMAX_INVALID;
  if (dest == nullptr) return BOUNDS_DEST_NULL;
  BoundsCheckResult result;
  if (src == nullptr) {
    result = BOUNDS_SRC_NULL_RESET;
  } else if (count > destMax) {
    result = BOUNDS_NO_ROOM_RESET;
  } else if (dest == src) {
    return BOUNDS_OK;
  } else if (overlaps(dest, src, count)) {
    result = BOUNDS_OVERLAP_RESET;
  } else {
    std::memcpy(dest, src, count);
    return BOUNDS_OK;
  }
  std::memset(dest, 0, destMax);
  return result;
}

BoundsCheckResult bounded_memmove(void* dest, size_t destMax, const void* src, size_t count) {
  if (destMaxInvalid(destMax)) return BOUNDS_DESTMAX_INVALID;
  if (dest == nullptr) return BOUNDS_DEST_NULL;
  if (src == nullptr || count > destMax) {
    std::memset(dest, 0, destMax);
    return src == nullptr ? BOUNDS_SRC_NULL_RESET : BOUNDS_NO_ROOM_RESET;
  }
  if (dest != src && count != 0) std::memmove(dest, src, count);
  return BOUNDS_OK;
}

BoundsCheckResult bounded_memset(void* dest, size_t destMax, int c, size_t count) {
  if (destMaxInvalid(destMax)) return BOUNDS_DESTMAX_INVALID;
  if (dest == nullptr) return BOUNDS_DEST_NULL;
  if (count > destMax) {
    std::memset(dest, c, destMax);
    return BOUNDS_NO_ROOM_RESET;
  }
  std::memset(dest, c, count);
  return BOUNDS_OK;
}

BoundsCheckResult bounded_strcpy(char* strDest, size_t destMax, const char* strSrc) {
  if (!destMaxInvalid(destMax) && strDest != nullptr && strSrc != nullptr && strDest != strSrc) {
    const size_t length = boundedLength(strSrc, destMax);
    if (length < destMax) {
      const size_t n = length + 1;
      if (overlaps(strDest, strSrc, n)) {
        strDest[0] = '\0';
        return BOUNDS_OVERLAP_RESET;
      }
      if (n <= kSmallCopy) {
        for (size_t i = 0; i < n; ++i) strDest[i] = strSrc[i];
      } else {
        std::memcpy(strDest, strSrc, n);
      }
      return BOUNDS_OK;
    }
  }
  if (destMaxInvalid(destMax)) return BOUNDS_DESTMAX_INVALID;
  if (strDest == nullptr) return BOUNDS_DEST_NULL;
  if (strSrc == nullptr) {
    strDest[0] = '\0';
    return BOUNDS_SRC_NULL_RESET;
  }
  if (boundedLength(strSrc, destMax) < destMax) return BOUNDS_OK;  // strDest == strSrc: nothing to copy
  strDest[0] = '\0';
  return BOUNDS_NO_ROOM_RESET;
}

BoundsCheckResult bounded_strncpy(char* strDest, size_t destMax, const char* strSrc, size_t count) {
  if (!destMaxInvalid(destMax) && strDest != nullptr && strSrc != nullptr && count >= 1 &&
      count <= BOUNDS_DESTMAX_MAX) {
    const size_t length = boundedLength(strSrc, count);  // count when the source is longer
    const size_t n = length + 1;
    if (n > destMax) {
      strDest[0] = '\0';
      return BOUNDS_NO_ROOM_RESET;
    }
    if (strDest != strSrc && overlaps(strDest, strSrc, n)) {
      strDest[0] = '\0';
      return BOUNDS_OVERLAP_RESET;
    }
    if (strDest != strSrc) std::memcpy(strDest, strSrc, length);
    strDest[length] = '\0';
    return BOUNDS_OK;
  }
  if (destMaxInvalid(destMax)) return BOUNDS_DESTMAX_INVALID;
  if (strDest == nullptr) return BOUNDS_DEST_NULL;
  strDest[0] = '\0';
  if (strSrc == nullptr) return BOUNDS_SRC_NULL_RESET;
  if (count > BOUNDS_DESTMAX_MAX) return BOUNDS_NO_ROOM_RESET;
  return BOUNDS_OK;  // count 0: an empty string
}

BoundsCheckResult bounded_strcat(char* strDest, size_t destMax, const char* strSrc) {
  if (destMaxInvalid(destMax)) return BOUNDS_DESTMAX_INVALID;
  if (strDest == nullptr) return BOUNDS_DEST_NULL;
  BoundsCheckResult result = BOUNDS_OK;
  if (strSrc == nullptr) {
    result = BOUNDS_SRC_NULL_RESET;
  } else {
    const bool destBelowSrc = strDest < strSrc;
    char* write = strDest;
    size_t room = destMax;
    while (room > 0 && *write != '\0') {
      if (destBelowSrc && write == strSrc) break;
      ++write;
      --room;
    }
    if (room == 0) {
      result = BOUNDS_SRC_NULL_RESET;  // no terminator within destMax
    } else {
      const char* read = strSrc;
      for (;;) {
        if (room == 0) {
          result = BOUNDS_NO_ROOM_RESET;
          break;
        }
        if ((destBelowSrc && write == strSrc) || (!destBelowSrc && read == strDest)) {
          result = BOUNDS_OVERLAP_RESET;
          break;
        }
        const char c = *read++;
        *write++ = c;
        --room;
        if (c == '\0') return BOUNDS_OK;
      }
    }
  }
  strDest[0] = '\0';
  return result;
}

char* bounded_strtok(char* token, const char* delimiters, char** context) {
  if (delimiters == nullptr || context == nullptr) return nullptr;
  if (token == nullptr && *context == nullptr) return nullptr;
  char* p = token != nullptr ? token : *context;
  while (*p != '\0' && isDelimiter(*p, delimiters)) ++p;
  if (*p == '\0') {
    *context = p;
    return nullptr;
  }
  char* const start = p;
  while (*p != '\0' && !isDelimiter(*p, delimiters)) ++p;
  if (*p == '\0') {
    *context = p;
  } else {
    *p = '\0';
    *context = p + 1;
  }
  return start;
}

BoundsCheckResult VOS_memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
  const BoundsCheckResult result = bounded_memcpy(dest, destMax, src, count);
  if (result != BOUNDS_OK) {
    vosBoundsLog(entryOf(&VOS_memcpy_s), static_cast<int>(result), kMemReport, "VOS_memcpy_s", dest,
                 static_cast<unsigned long>(destMax), src, static_cast<unsigned long>(count));
  }
  return result;
}

BoundsCheckResult VOS_memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
  const BoundsCheckResult result = bounded_memmove(dest, destMax, src, count);
  if (result != BOUNDS_OK) {
    vosBoundsLog(entryOf(&VOS_memmove_s), static_cast<int>(result), kMemReport, "VOS_memmove_s", dest,
                 static_cast<unsigned long>(destMax), src, static_cast<unsigned long>(count));
  }
  return result;
}

BoundsCheckResult VOS_memset_s(void* dest, size_t destMax, int c, size_t count) {
  const BoundsCheckResult result = bounded_memset(dest, destMax, c, count);
  if (result != BOUNDS_OK) {
    vosBoundsLog(entryOf(&VOS_memset_s), static_cast<int>(result), kMemsetReport, "VOS_memset_s", dest,
                 static_cast<unsigned long>(destMax), c, static_cast<unsigned long>(count));
  }
  return result;
}

BoundsCheckResult VOS_strcpy_s(char* strDest, size_t destMax, const char* strSrc) {
  const BoundsCheckResult result = bounded_strcpy(strDest, destMax, strSrc);
  if (result != BOUNDS_OK) {
    vosBoundsLog(entryOf(&VOS_strcpy_s), static_cast<int>(result), kStrReport, "VOS_strcpy_s",
                 static_cast<void*>(strDest), static_cast<unsigned long>(destMax), static_cast<const void*>(strSrc));
  }
  return result;
}

BoundsCheckResult VOS_strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
  const BoundsCheckResult result = bounded_strncpy(strDest, destMax, strSrc, count);
  if (result != BOUNDS_OK) {
    vosBoundsLog(entryOf(&VOS_strncpy_s), static_cast<int>(result), kStrncpyReport, "VOS_strncpy_s",
                 static_cast<void*>(strDest), static_cast<unsigned long>(destMax), static_cast<const void*>(strSrc),
                 static_cast<unsigned long>(count));
  }
  return result;
}

BoundsCheckResult VOS_strcat_s(char* strDest, size_t destMax, const char* strSrc) {
  const BoundsCheckResult result = bounded_strcat(strDest, destMax, strSrc);
  if (result != BOUNDS_OK) {
    vosBoundsLog(entryOf(&VOS_strcat_s), static_cast<int>(result), kStrReport, "VOS_strcat_s",
                 static_cast<void*>(strDest), static_cast<unsigned long>(destMax), static_cast<const void*>(strSrc));
  }
  return result;
}

char* VOS_strtok_s(char* token, const char* delimiters, char** context) {
  return bounded_strtok(token, delimiters, context);
}

void vosBoundsLog(const void* entry, int result, const char* format, ...) {
  const VosBoundsLogHook hook = vosHookGet<VosBoundsLogHook>(VOS_HOOK_BOUNDS_LOG);
  if (hook == nullptr) return;
  char text[512];
  va_list args;
  va_start(args, format);
  // The engine directly, not VOS_vsnprintf_s: a report that fails must not report again.
  const int length = bounded_vsnprintf(text, sizeof text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  hook(entry, result, text, static_cast<uint32_t>(length));
}

void* VOS_MemChr(const void* buf, int c, size_t n) {
  if (buf == nullptr) return nullptr;
  return const_cast<void*>(std::memchr(buf, static_cast<unsigned char>(c), n));
}

void* VOS_MemScan(const void* buf, int c, size_t n) {
  if (buf == nullptr) return nullptr;
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  const unsigned char byte = static_cast<unsigned char>(c);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == byte) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

int VOS_MemCmp(const void* a, const void* b, size_t n) {
  if (a == nullptr || b == nullptr) return 0;
  return std::memcmp(a, b, n);
}

void* VOS_MemCpy(void* dest, const void* src, size_t n) {
  if (n == 0) return dest;
  if (dest == nullptr || src == nullptr) return nullptr;
  return std::memcpy(dest, src, n);
}

void* VOS_MemMove(void* dest, const void* src, size_t n) {
  if (dest == nullptr || src == nullptr) return nullptr;
  return std::memmove(dest, src, n);
}

void* VOS_MemSet(void* dest, int c, size_t n) {
  if (dest == nullptr) return nullptr;
  return std::memset(dest, c, n);
}

void* VOS_MemCpySafe(void* dest, uint32_t destSize, const void* src, uint32_t count) {
  if (count == 0) return dest;
  if (dest == nullptr || src == nullptr || destSize == 0) return nullptr;
  uint32_t n = 0;
  if (!vosCopyOverflowGrant(entryOf(&VOS_MemCpySafe), dest, destSize, count, &n)) return nullptr;
  std::memcpy(dest, src, n);
  return dest;
}

void* VOS_MemMoveSafe(void* dest, uint32_t destSize, const void* src, uint32_t count) {
  if (count == 0) return dest;
  if (dest == nullptr || src == nullptr || destSize == 0) return nullptr;
  uint32_t n = 0;
  if (!vosCopyOverflowGrant(entryOf(&VOS_MemMoveSafe), dest, destSize, count, &n)) return nullptr;
  return VOS_MemMove(dest, src, n);
}

void* VOS_MemSetSafe(void* dest, uint32_t destSize, int c, uint32_t count) {
  if (count == 0) return dest;
  if (dest == nullptr || destSize == 0) return nullptr;
  uint32_t n = 0;
  if (!vosCopyOverflowGrant(entryOf(&VOS_MemSetSafe), dest, destSize, count, &n)) return nullptr;
  return VOS_memset_s(dest, n, c, n) == BOUNDS_OK ? dest : nullptr;
}

int VOS_MemCmpEx(const void* a, const void* b, size_t n, int* result) {
  if (a == nullptr || b == nullptr || result == nullptr) return -1;
  *result = VOS_MemCmp(a, b, n);
  return 0;
}

int VOS_MemCpyEx(void* dest, const void* src, size_t n) {
  if (n == 0) return 0;
  return VOS_MemCpy(dest, src, n) == nullptr ? -1 : 0;
}

int VOS_MemCpySafeEx(void* dest, uint32_t destSize, const void* src, uint32_t count) {
  if (count == 0) return 0;
  if (dest == nullptr || src == nullptr || destSize == 0) return -1;
  uint32_t n = 0;
  if (!vosCopyOverflowGrant(entryOf(&VOS_MemCpySafeEx), dest, destSize, count, &n)) return -1;
  std::memcpy(dest, src, n);
  return 0;
}

int VOS_MemMoveSafeEx(void* dest, uint32_t destSize, const void* src, uint32_t count) {
  if (dest == nullptr || src == nullptr || destSize == 0) return -1;
  uint32_t n = 0;
  if (!vosCopyOverflowGrant(entryOf(&VOS_MemMoveSafeEx), dest, destSize, count, &n)) return -1;
  (void)VOS_MemMove(dest, src, n);
  return 0;
}

int VOS_MemSetEx(void* dest, int c, size_t n) { return VOS_memset_s(dest, n, c, n) == BOUNDS_OK ? 0 : -1; }

int VOS_MemSetSafeEx(void* dest, uint32_t destSize, int c, uint32_t count) {
  if (dest == nullptr || destSize == 0) return -1;
  uint32_t n = 0;
  if (!vosCopyOverflowGrant(entryOf(&VOS_MemSetSafeEx), dest, destSize, count, &n)) return -1;
  return VOS_memset_s(dest, n, c, n) == BOUNDS_OK ? 0 : -1;
}

int VOS_MemZeroEx(void* dest, size_t n) {
  if (dest == nullptr) return -1;
  (void)VOS_MemSetEx(dest, 0, n);
  return 0;
}

int vosByteCopy(void* dest, const void* src, size_t n) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (d > s && d < s + n) {
    for (size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
  return 0;
}

uint32_t VOS_MemRefGetHooked(void* block, uint32_t* count) {
  const VosRefGetHook hook = vosHookGet<VosRefGetHook>(VOS_HOOK_REF_GET);
  if (hook != nullptr && hook(block, count) == 0) return 0;
  return VOS_MemRefGet(block, count);
}

uint32_t VOS_MemRefGetDirect(void* block, uint32_t* count) { return VOS_MemRefGet(block, count); }

uint32_t VOS_MemRefIncHooked(void* block) {
  const VosRefIncHook hook = vosHookGet<VosRefIncHook>(VOS_HOOK_REF_INC);
  if (hook != nullptr && hook(block) == 0) return 0;
  return VOS_MemRefInc(block);
}

uint32_t VOS_MemRefIncDirect(void* block) { return VOS_MemRefInc(block); }

void bounds_version_get(char* buffer, size_t size, uint16_t* version) {
  if (buffer != nullptr && size >= 1) (void)bounded_memcpy(buffer, size, kBanner, sizeof kBanner);
  if (version != nullptr) *version = BOUNDS_VERSION;
}
