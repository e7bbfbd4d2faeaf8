#include "vos_string.h"

#include <cstring>

#include "vos_bounds.h"
#include "vos_copy_overflow.h"
#include "vos_print.h"
#include "vos_scan.h"

namespace {

template <typename Fn>
const void* entryOf(Fn fn) {
  return reinterpret_cast<const void*>(fn);
}

inline bool isAsciiSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }
inline bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline unsigned char foldLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// foldLower as a table, for the comparison loop.
struct FoldTable {
  unsigned char map[256];
  constexpr FoldTable() : map() {
    for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  }
};
constexpr FoldTable kFoldLower;

// Value of c as a digit of base up to 36, or 36 and more when it is none.
inline unsigned alnumValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 0xFFFFFFFFu;
}

inline uint32_t clampNeed(size_t need) { return need > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(need); }

// The appending half of the two concatenations; s is the number of source bytes wanted.
char* concatenate(const void* entry, char* dest, uint32_t destSize, const char* src, size_t s) {
  if (destSize == 0) return nullptr;
  // The destination's text is looked for only within its size: no terminator there fails.
  const size_t d = strnlen(dest, destSize);
  if (d >= destSize) return nullptr;
  size_t room = s;
  if (d + s + 1 > destSize) {
    uint32_t granted = 0;
    if (!vosCopyOverflowGrant(entry, dest, destSize, clampNeed(d + s + 1), &granted)) return nullptr;
    if (granted <= d) return nullptr;
    room = granted - d - 1;
  }
  if (room == 0) return dest;
  const size_t n = room < s ? room : s;
  std::memmove(dest + d, src, n);
  dest[d + n] = '\0';
  return dest;
}

// strtoul and strtoull share one body over the unsigned type's maximum.
template <typename T>
T parseUnsigned(const char* text, char** end, int base) {
  if (text == nullptr) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    base = 16;
  }
  if (base == 0) base = *p == '0' ? 8 : 10;
  const T maximum = static_cast<T>(~T{0});
  T value = 0;
  bool overflow = false;
  bool any = false;
  for (;; ++p) {
    const unsigned digit = alnumValue(*p);
    if (base <= 0 || digit >= static_cast<unsigned>(base)) break;
    any = true;
    if (overflow) continue;
    const T b = static_cast<T>(base);
    if (value > (maximum - digit) / b) {
      overflow = true;
      continue;
    }
    value = value * b + digit;
  }
  if (end != nullptr) *end = const_cast<char*>(any ? reinterpret_cast<const char*>(p) : text);
  if (overflow) return maximum;
  return negative ? static_cast<T>(~value + 1) : value;
}

}  // namespace

int VOS_CharIsLower(char c) { return c >= 'a' && c <= 'z'; }
int VOS_CharIsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char VOS_CharToLower(char c) { return VOS_CharIsUpper(c) ? static_cast<char>(c + 32) : c; }
char VOS_CharToUpper(char c) { return VOS_CharIsLower(c) ? static_cast<char>(c - 32) : c; }

size_t VOS_StrLen(const char* text) { return text == nullptr ? 0 : std::strlen(text); }
size_t VOS_StrNLen(const char* text, size_t maximum) { return text == nullptr ? 0 : strnlen(text, maximum); }

char* VOS_StrCat(char* dest, const char* src) {
  if (dest == nullptr || src == nullptr) return dest;
  return std::strcat(dest, src);
}

char* VOS_StrNCat(char* dest, const char* src, size_t n) {
  if (dest == nullptr || src == nullptr) return dest;
  return std::strncat(dest, src, n);
}

char* VOS_StrCpy(char* dest, const char* src) {
  if (dest == nullptr || src == nullptr) return dest;
  return std::strcpy(dest, src);
}

char* VOS_StrNCpy(char* dest, const char* src, size_t n) {
  if (dest == nullptr || src == nullptr) return dest;
  return std::strncpy(dest, src, n);
}

int VOS_StrCmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return (a == nullptr && b == nullptr) ? 0 : 1;
  return std::strcmp(a, b);
}

int VOS_StrNCmp(const char* a, const char* b, size_t n) {
  if (a == nullptr || b == nullptr) return (a == nullptr && b == nullptr) ? 0 : 1;
  return std::strncmp(a, b, n);
}

void vosNameFieldSet(char* field, size_t fieldSize, const char* src) {
  if (field == nullptr || fieldSize == 0) return;
  size_t n = 0;
  while (src != nullptr && n + 1 < fieldSize && src[n] != '\0') ++n;
  std::memset(field, 0, fieldSize);
  if (n != 0) std::memcpy(field, src, n);
}

char* VOS_StrChr(const char* text, int c) {
  return text == nullptr ? nullptr : const_cast<char*>(std::strchr(text, c));
}

char* VOS_StrRChr(const char* text, int c) {
  return text == nullptr ? nullptr : const_cast<char*>(std::strrchr(text, c));
}

char* VOS_StrStr(const char* text, const char* sought) {
  if (text == nullptr || sought == nullptr) return nullptr;
  return const_cast<char*>(std::strstr(text, sought));
}

char* VOS_Strpbrk(const char* text, const char* set) {
  if (text == nullptr || set == nullptr) return nullptr;
  return const_cast<char*>(std::strpbrk(text, set));
}

size_t VOS_StrSpn(const char* text, const char* set) {
  if (text == nullptr || set == nullptr) return 0;
  return std::strspn(text, set);
}

int VOS_StrICmp(const char* a, const char* b) {
  if (a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    const unsigned char x = kFoldLower.map[*p];
    const unsigned char y = kFoldLower.map[*q];
    if (x != y) return static_cast<int>(static_cast<signed char>(x)) - static_cast<int>(static_cast<signed char>(y));
    if (x == 0) return 0;
  }
}

int VOS_StrNiCmp(const char* a, const char* b, size_t n) {
  if (a == nullptr || b == nullptr || n == 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  unsigned char x = 0;
  unsigned char y = 0;
  for (size_t i = 0; i < n; ++i) {
    x = p[i];
    y = q[i];
    if (x == 0 || y == 0) break;
    if (x != y) {
      x = foldLower(x);
      y = foldLower(y);
      if (x != y) break;
    }
  }
  return static_cast<int>(x) - static_cast<int>(y);
}

void VOS_StrToLower(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) *text = VOS_CharToLower(*text);
}

void VOS_StrToUpper(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) *text = VOS_CharToUpper(*text);
}

char* VOS_StrTrim(char* text) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  // The fill pattern of uninitialised memory in debug builds, in 32-bit and native width.
  if (text == nullptr || address == 0xCCCCCCCCu || address == static_cast<uintptr_t>(0xCCCCCCCCCCCCCCCCull)) {
    return nullptr;
  }
  size_t end = std::strlen(text);
  while (end > 0 && text[end - 1] == ' ') --end;
  text[end] = '\0';
  if (end == 0) return text;
  while (*text == ' ') ++text;
  return text;
}

char* VOS_StrTok(char* token, const char* delimiters, char** context) {
  return bounded_strtok(token, delimiters, context);
}

char* VOS_StrCat_Safe(char* dest, uint32_t destSize, const char* src) {
  if (dest == nullptr || src == nullptr) return dest;
  return concatenate(entryOf(&VOS_StrCat_Safe), dest, destSize, src, std::strlen(src));
}

char* VOS_StrNCat_Safe(char* dest, uint32_t destSize, const char* src, uint32_t count) {
  if (count == 0 || dest == nullptr || src == nullptr) return dest;
  return concatenate(entryOf(&VOS_StrNCat_Safe), dest, destSize, src, strnlen(src, count));
}

char* VOS_StrCpy_Safe(char* dest, uint32_t destSize, const char* src) {
  if (dest == nullptr || src == nullptr) return dest;
  if (destSize == 0) return nullptr;
  const size_t need = std::strlen(src) + 1;
  if (destSize < need) {
    uint32_t granted = 0;
    if (!vosCopyOverflowGrant(entryOf(&VOS_StrCpy_Safe), dest, destSize, clampNeed(need), &granted)) return nullptr;
    const size_t n = granted - 1;  // characters; the terminator takes the last granted byte
    std::memmove(dest, src, n);
    dest[n] = '\0';
    return dest;
  }
  std::memmove(dest, src, need);
  return dest;
}

char* VOS_StrNCpy_Safe(char* dest, uint32_t destSize, const char* src, uint32_t count) {
  if (count == 0 || dest == nullptr || src == nullptr) return dest;
  if (destSize == 0) return nullptr;
  if (destSize < count) {
    uint32_t granted = 0;
    if (!vosCopyOverflowGrant(entryOf(&VOS_StrNCpy_Safe), dest, destSize, count, &granted)) return nullptr;
    count = granted;
  }
  // strncpy's rule: zero-fill after a shorter source, no terminator after a longer one.
  const size_t s = strnlen(src, count);
  std::memmove(dest, src, s);
  std::memset(dest + s, 0, count - s);
  return dest;
}

void VOS_urlDecode(const char* src, char* dest) {
  if (src == nullptr || dest == nullptr) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  while (*p != '\0') {
    const unsigned hi = *p == '%' ? alnumValue(p[1]) : 16;
    const unsigned lo = hi < 16 ? alnumValue(p[2]) : 16;
    if (hi < 16 && lo < 16) {
      *dest++ = static_cast<char>(hi * 16 + lo);
      p += 3;
    } else {
      *dest++ = *p == '+' ? ' ' : static_cast<char>(*p);
      ++p;
    }
  }
  *dest = '\0';
}

uint32_t VOS_urlEncode(const char* src, uint32_t n, char* dest, uint32_t destSize, uint32_t* outLength) {
  if (src == nullptr || dest == nullptr || outLength == nullptr) return 1;
  if (static_cast<uint64_t>(destSize) < static_cast<uint64_t>(n) * 3) return 1;
  static const char kHex[] = "0123456789ABCDEF";
  uint32_t written = 0;
  for (uint32_t i = 0; i < n && src[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(src[i]);
    if (isLetter(c) || isDigit(c) || std::strchr("'()*-._~", c) != nullptr) {
      dest[written++] = static_cast<char>(c);
    } else {
      dest[written++] = '%';
      dest[written++] = kHex[c >> 4];
      dest[written++] = kHex[c & 15];
    }
  }
  *outLength = written;
  return 0;
}

int32_t VOS_strtol(const char* text, char** end, int base) {
  if (text == nullptr || end == nullptr) return 0;
  *end = const_cast<char*>(text);
  if (base < 0 || base == 1 || base > 36) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (isAsciiSpace(*p)) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
  }
  // "0x" counts as a prefix only when a hexadecimal digit follows; else the 0 is the number.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && alnumValue(p[2]) < 16) {
    p += 2;
    base = 16;
  }
  if (base == 0) base = *p == '0' ? 8 : 10;
  const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  uint32_t value = 0;
  bool overflow = false;
  bool any = false;
  for (;; ++p) {
    const unsigned digit = alnumValue(*p);
    if (digit >= static_cast<unsigned>(base)) break;
    any = true;
    if (overflow || value > (limit - digit) / static_cast<unsigned>(base)) {
      overflow = true;
      continue;
    }
    value = value * static_cast<unsigned>(base) + digit;
  }
  if (!any) return 0;
  *end = const_cast<char*>(reinterpret_cast<const char*>(p));
  if (overflow) return negative ? INT32_MIN : INT32_MAX;
  return negative ? static_cast<int32_t>(0u - value) : static_cast<int32_t>(value);
}

uint32_t VOS_strtoul(const char* text, char** end, int base) { return parseUnsigned<uint32_t>(text, end, base); }
uint64_t VOS_strtoull(const char* text, char** end, int base) { return parseUnsigned<uint64_t>(text, end, base); }

VosResult VOS_StrToInt(const char* text, int32_t* out) {
  if (text == nullptr || out == nullptr) return VOS_ERR_INVAL;
  char* end = nullptr;
  const int32_t value = VOS_strtol(text, &end, 10);
  if (end == text) {
    *out = 0;
    return VOS_ERR_INVAL;
  }
  *out = value;
  return VOS_OK;
}

VosResult VOS_StrToUint(const char* text, uint32_t* out) {
  if (text == nullptr || out == nullptr) return VOS_ERR_INVAL;
  uint32_t value = 0;
  if (VOS_sscanf_s(text, "%u", &value) != 1) {
    *out = 0;
    return VOS_ERR_INVAL;
  }
  *out = value;
  return VOS_OK;
}

VosResult VOS_StrToUint64(const char* text, void* out8) {
  if (text == nullptr || out8 == nullptr) return VOS_ERR_INVAL;
  unsigned long long value = 0;
  if (VOS_sscanf_s(text, "%llu", &value) != 1) {
    VOS_memset_s(out8, 8, 0, 8);
    return VOS_ERR_INVAL;
  }
  VOS_MemCpySafe(out8, 8, &value, 8);
  return VOS_OK;
}

int32_t VOS_StrToDouble(const char* text, void* out8) {
  if (text == nullptr || out8 == nullptr) return -1;
  const char* p = text;
  while (isAsciiSpace(static_cast<unsigned char>(*p))) ++p;
  double sign = 1.0;
  if (*p == '-' || *p == '+') {
    if (*p == '-') sign = -1.0;
    ++p;
  }
  double mantissa = 0.0;
  double divisor = 1.0;
  bool anyDigit = false;
  for (; isDigit(*p); ++p) {
    mantissa = mantissa * 10.0 + (*p - '0');
    anyDigit = true;
  }
  bool pointNeedsDigits = false;
  if (*p == '.') {
    pointNeedsDigits = true;
    for (++p; isDigit(*p); ++p) {
      mantissa = mantissa * 10.0 + (*p - '0');
      divisor *= 10.0;
      anyDigit = true;
      pointNeedsDigits = false;
    }
  }
  double value = sign * mantissa / divisor;
  int32_t exponent = 0;
  if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
    if ((p[1] != '+' && p[1] != '-') || !isDigit(p[2])) return -1;
    if (VOS_StrToInt(p + 1, &exponent) != VOS_OK) return -1;
  }
  if (!anyDigit || pointNeedsDigits) return -1;
  // One step per unit of the exponent, but no further once the value is 0 or infinite:
  // a huge exponent would otherwise spin for billions of steps to the same result.
  for (int32_t i = 0; i < exponent && value != 0.0 && value - value == 0.0; ++i) value *= 10.0;
  for (int32_t i = 0; i > exponent && value != 0.0 && value - value == 0.0; --i) value /= 10.0;
  VOS_MemCpySafe(out8, 8, &value, 8);
  return 0;
}

int32_t VOS_StrToIpAddr(const char* text, uint32_t* out) {
  if (text == nullptr || out == nullptr) return -1;
  const size_t length = std::strlen(text);
  if (length == 0 || !isDigit(text[0]) || !isDigit(text[length - 1])) return -1;
  uint32_t address = 0;
  uint32_t octet = 0;
  int dots = 0;
  bool lastWasDot = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (lastWasDot || ++dots > 3) return -1;
      address = (address << 8) | octet;
      octet = 0;
      lastWasDot = true;
    } else if (isDigit(c)) {
      octet = octet * 10 + static_cast<uint32_t>(c - '0');
      if (octet > 255) return -1;
      lastWasDot = false;
    } else {
      return -1;
    }
  }
  if (dots != 3) return -1;
  *out = (address << 8) | octet;
  return 0;
}

VosResult VOS_IntToStr(int32_t value, char* buffer) {
  if (buffer == nullptr) return VOS_ERR_INVAL;
  return VOS_sprintf_s(buffer, 12, "%d", value) < 1 ? VOS_ERR_INVAL : VOS_OK;
}
