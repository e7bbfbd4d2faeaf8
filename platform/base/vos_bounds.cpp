#include "vos_bounds.h"

#include <cstdarg>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "bounded_output.h"
#include "vos_copy_overflow.h"
#include "vos_hook.h"
#include "vos_memblk.h"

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

// The result of appending character by character with a room and an overlap check before
// each write, found with two bounded scans and one block copy.
BoundsCheckResult bounded_strcat(char* strDest, size_t destMax, const char* strSrc) {
  if (destMaxInvalid(destMax)) return BOUNDS_DESTMAX_INVALID;
  if (strDest == nullptr) return BOUNDS_DEST_NULL;
  BoundsCheckResult result = BOUNDS_SRC_NULL_RESET;
  if (strSrc != nullptr) {
    const bool destBelowSrc = strDest < strSrc;
    const size_t offset = destBelowSrc ? static_cast<size_t>(strSrc - strDest) : static_cast<size_t>(strDest - strSrc);
    const size_t destLength = boundedLength(strDest, destMax);
    if (destBelowSrc && offset <= destLength && offset < destMax) {
      result = BOUNDS_OVERLAP_RESET;  // the walk to the terminator meets the source
    } else if (destLength == destMax) {
      result = BOUNDS_SRC_NULL_RESET;  // no terminator within destMax
    } else {
      const size_t room = destMax - destLength;
      // Characters that can be appended before the write position meets the source
      // (destination below it) or the read position meets the destination.
      const size_t beforeOverlap = destBelowSrc ? offset - destLength : offset;
      const size_t limit = room < beforeOverlap ? room : beforeOverlap;
      const size_t sourceLength = boundedLength(strSrc, limit);
      if (sourceLength < limit) {
        std::memcpy(strDest + destLength, strSrc, sourceLength + 1);
        return BOUNDS_OK;
      }
      result = room <= beforeOverlap ? BOUNDS_NO_ROOM_RESET : BOUNDS_OVERLAP_RESET;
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

BoundsCheckResult vosMemcpyChecked(void* dest, size_t destMax, const void* src, size_t count) {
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

BoundsCheckResult vosStrcpyChecked(char* strDest, size_t destMax, const char* strSrc) {
  const BoundsCheckResult result = bounded_strcpy(strDest, destMax, strSrc);
  if (result != BOUNDS_OK) {
    vosBoundsLog(entryOf(&VOS_strcpy_s), static_cast<int>(result), kStrReport, "VOS_strcpy_s",
                 static_cast<void*>(strDest), static_cast<unsigned long>(destMax), static_cast<const void*>(strSrc));
  }
  return result;
}

BoundsCheckResult vosStrncpyChecked(char* strDest, size_t destMax, const char* strSrc, size_t count) {
  const BoundsCheckResult result = bounded_strncpy(strDest, destMax, strSrc, count);
  if (result != BOUNDS_OK) {
    vosBoundsLog(entryOf(&VOS_strncpy_s), static_cast<int>(result), kStrncpyReport, "VOS_strncpy_s",
                 static_cast<void*>(strDest), static_cast<unsigned long>(destMax), static_cast<const void*>(strSrc),
                 static_cast<unsigned long>(count));
  }
  return result;
}

BoundsCheckResult vosStrcatChecked(char* strDest, size_t destMax, const char* strSrc) {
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

// Aligned 16-byte loads of the source may read past its terminator (or before its
// start), never outside the aligned block that holds those bytes, so never into another
// page; the sanitizers are told. Groups of four blocks start 64-byte aligned for the same
// reason.
#if defined(__SSE2__)
namespace {

// n from 1 to 16 bytes, with at most four moves.
inline void copySmall(char* dest, const char* src, size_t n) {
  if (n >= 8) {
    uint64_t head;
    uint64_t tail;
    std::memcpy(&head, src, 8);
    std::memcpy(&tail, src + n - 8, 8);
    std::memcpy(dest, &head, 8);
    std::memcpy(dest + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head;
    uint32_t tail;
    std::memcpy(&head, src, 4);
    std::memcpy(&tail, src + n - 4, 4);
    std::memcpy(dest, &head, 4);
    std::memcpy(dest + n - 4, &tail, 4);
  } else {
    for (size_t i = 0; i < n; ++i) dest[i] = src[i];
  }
}

inline unsigned zeroBytes(__m128i block) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
}

#define VOS_ALIGNED_OVERREAD __attribute__((no_sanitize("address", "thread")))

VOS_ALIGNED_OVERREAD inline __m128i loadAligned(const char* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// Whole groups of source bytes without a terminator, copied while `limit` leaves room
// for one; `i` starts at a group boundary of the source. Returns where it stopped.
VOS_ALIGNED_OVERREAD size_t copyGroupsSse2(char* dest, const char* src, size_t i,
                                                                         size_t limit) {
  while (limit - i >= 64) {
    const __m128i a = loadAligned(src + i);
    const __m128i b = loadAligned(src + i + 16);
    const __m128i c = loadAligned(src + i + 32);
    const __m128i d = loadAligned(src + i + 48);
    if (zeroBytes(_mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d))) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i + 48), d);
    i += 64;
  }
  return i;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VOS_BOUNDS_HAVE_AVX2 1
// Kept out of line: inlined into the copy, its loop runs slower on long texts.
__attribute__((target("avx2"), noinline)) VOS_ALIGNED_OVERREAD size_t copyGroupsAvx2(char* dest, const char* src,
                                                                                         size_t i, size_t limit) {
  const __m256i zero = _mm256_setzero_si256();
  while (limit - i >= 128) {
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(src + i + 32));
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(src + i + 64));
    const __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(src + i + 96));
    const __m256i low = _mm256_min_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(c, d));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero)) != 0) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i + 32), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i + 64), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i + 96), d);
    i += 128;
  }
  return i;
}

// Read once at load; the feature query needs its own initialisation that early.
const bool g_hostHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

constexpr uintptr_t kPageSize = 4096;
constexpr size_t kHeadSize = 64;

// The next 64 source bytes in two loads, for a source whose next 64 bytes lie in one page
// (so reading past the terminator stays inside it). False when the copy ended within them
// (*result holds the answer, counted from src); true when all 64 were stored.
__attribute__((target("avx2"))) VOS_ALIGNED_OVERREAD inline bool copyHeadAvx2(char* dest, const char* src,
                                                                             size_t limit, size_t* result) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
  uint64_t zeros = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero))) |
                   static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, zero))))
                       << 32;
  if (limit < kHeadSize) zeros &= (uint64_t{1} << limit) - 1;
  size_t n = 0;  // bytes to store
  if (zeros != 0) {
    *result = static_cast<size_t>(__builtin_ctzll(zeros));
    n = *result + 1;
  } else if (limit <= kHeadSize) {
    *result = limit;
    n = limit;
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 32), high);
    return true;
  }
  if (n > 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + n - 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + n - 32)));
  } else if (n > 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm256_castsi256_si128(low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16)));
  } else {
    copySmall(dest, src, n);
  }
  return false;
}
#endif

// One aligned block at src + i: false when the copy ended there (*result holds the
// answer), true when the block was stored whole.
VOS_ALIGNED_OVERREAD inline bool copyBlock(char* dest, const char* src, size_t i,
                                                                         size_t limit, size_t* result) {
  const size_t left = limit - i;
  const __m128i block = loadAligned(src + i);
  unsigned zeros = zeroBytes(block);
  if (left < 16) zeros &= (1u << left) - 1;
  if (zeros != 0) {
    const size_t end = static_cast<size_t>(__builtin_ctz(zeros));
    copySmall(dest + i, src + i, end + 1);
    *result = i + end;
    return false;
  }
  if (left <= 16) {
    copySmall(dest + i, src + i, left);
    *result = limit;
    return false;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), block);
  return true;
}

// The copy after the source's first block (src + i aligned, i below limit), built once
// for each instruction set so that every step inlines into it.
template <bool kAvx2>
__attribute__((always_inline)) VOS_ALIGNED_OVERREAD inline size_t copyTextFrom(char* dest, const char* src, size_t i,
                                                                            size_t limit) {
  size_t result = 0;
#ifdef VOS_BOUNDS_HAVE_AVX2
  if constexpr (kAvx2) {
    // Texts of a few dozen bytes, the usual case, end within the next 64.
    if ((reinterpret_cast<uintptr_t>(src + i) & (kPageSize - 1)) <= kPageSize - kHeadSize) {
      if (!copyHeadAvx2(dest + i, src + i, limit - i, &result)) return i + result;
      i += kHeadSize;
    }
  }
#endif
  constexpr uintptr_t groupMask = kAvx2 ? 127 : 63;
  while ((reinterpret_cast<uintptr_t>(src + i) & groupMask) != 0) {
    if (!copyBlock(dest, src, i, limit, &result)) return result;
    i += 16;
  }
#ifdef VOS_BOUNDS_HAVE_AVX2
  if constexpr (kAvx2) {
    i = copyGroupsAvx2(dest, src, i, limit);
  } else {
    i = copyGroupsSse2(dest, src, i, limit);
  }
#else
  i = copyGroupsSse2(dest, src, i, limit);
#endif
  for (;; i += 16) {
    if (!copyBlock(dest, src, i, limit, &result)) return result;
  }
}

#ifdef VOS_BOUNDS_HAVE_AVX2
__attribute__((target("avx2"))) VOS_ALIGNED_OVERREAD size_t copyTextFromAvx2(char* dest, const char* src, size_t i,
                                                                            size_t limit) {
  return copyTextFrom<true>(dest, src, i, limit);
}
#endif

}  // namespace

VOS_ALIGNED_OVERREAD size_t vosCopyTextWithin(char* dest, const char* src, size_t limit) {
  if (limit == 0) return 0;
  const size_t misalign = reinterpret_cast<uintptr_t>(src) & 15;
  const unsigned firstZeros = zeroBytes(loadAligned(src - misalign)) >> misalign;
  const size_t i = 16 - misalign;  // the source's bytes in its first block
  if (firstZeros != 0) {
    const size_t end = static_cast<size_t>(__builtin_ctz(firstZeros));
    if (end < limit) {
      copySmall(dest, src, end + 1);
      return end;
    }
  }
  if (i >= limit) {
    copySmall(dest, src, limit);
    return limit;
  }
  copySmall(dest, src, i);
#ifdef VOS_BOUNDS_HAVE_AVX2
  if (g_hostHasAvx2) return copyTextFromAvx2(dest, src, i, limit);
#endif
  return copyTextFrom<false>(dest, src, i, limit);
}
#else
size_t vosCopyTextWithin(char* dest, const char* src, size_t limit) {
  const size_t length = boundedLength(src, limit);
  std::memcpy(dest, src, length < limit ? length + 1 : limit);
  return length;
}
#endif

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
