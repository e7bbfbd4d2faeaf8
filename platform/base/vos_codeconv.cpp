#include "vos_codeconv.h"

#include <cstring>

#include "vos_math64.h"
#include "xkr_mem.h"

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kFail = 1;

// Binary search over a table sorted by key; at most 15 steps for 23940 pairs.
uint32_t binarySearch(const VosCodePair* table, uint32_t key) {
  if (key > 0xFFFF) return 0;
  uint32_t low = 0;
  uint32_t high = VOS_GBK_TABLE_SIZE - 1;
  while (low <= high) {
    const uint32_t middle = (low + high) / 2;
    const uint32_t found = table[middle].key;
    if (found == key) return table[middle].value;
    if (found < key) {
      low = middle + 1;
    } else {
      if (middle == 0) break;
      high = middle - 1;
    }
  }
  return 0;
}

// The GBK table holds the whole two-byte space in code order, so a code's entry sits at a
// position computed from its bytes; the key check keeps the answer that of the search.
uint32_t unicodeByGbk(uint32_t code) {
  const uint32_t lead = code >> 8;
  const uint32_t trail = code & 0xFF;
  if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail == 0x7F || trail == 0xFF) return 0;
  const uint32_t position = (lead - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
  const VosCodePair& pair = GbkToUnicodeTable[position];
  return pair.key == code ? pair.value : binarySearch(GbkToUnicodeTable, code);
}

// Code point to GBK code for the whole plane, made once from the sorted table on first
// use (thread-safe) and kept for the life of the process: a conversion does one load per
// character instead of a 15-step search.
__attribute__((always_inline)) inline const uint16_t* gbkByUnicodeIndex() {
  static const uint16_t* const index = [] {
    auto* built = new uint16_t[0x10000]();
    for (const VosCodePair& pair : UnicodeToGbkTable) built[pair.key] = pair.value;
    return built;
  }();
  return index;
}

uint32_t gbkByUnicode(uint32_t codePoint) { return codePoint > 0xFFFF ? 0 : gbkByUnicodeIndex()[codePoint]; }

bool isContinuation(uint32_t c) { return (c & 0xC0) == 0x80; }

constexpr uint64_t kLowBits = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

uint64_t load8(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The top bit of each byte that is not plain ASCII (zero, or from 0x80) is set, and of
// some bytes after it. Below the first such byte nothing borrows, so the lowest flag
// marks exactly that byte.
uint64_t asciiStops(uint64_t word) { return (word | (word - kLowBits)) & kHighBits; }

// Eight bytes that are all ASCII and none of them zero: each becomes one unit as it is.
bool plainAscii8(uint64_t word) { return asciiStops(word) == 0; }

// How many of the eight bytes, from the first in memory, are ASCII and not zero (the
// word read little-endian, as on every target of this library).
uint32_t plainAsciiPrefix(uint64_t word) {
  const uint64_t stops = asciiStops(word);
  return stops == 0 ? 8 : static_cast<uint32_t>(__builtin_ctzll(stops)) / 8;
}

enum class Utf8Read { kUnit, kCut, kBad };

// The character of two or three bytes that starts at in[0] (a byte from 0x80), `left`
// bytes before the end of the text: its unit and byte count, a cut at the end (dropped by
// the caller), or bytes that do not read as one. Inline in both walks: it is their
// per-character step, and the three-byte form (most of Chinese text) is tried first.
__attribute__((always_inline)) inline Utf8Read readMultibyte(const uint8_t* in, size_t left, uint32_t& unit,
                                                             uint32_t& length) {
  const uint32_t c = in[0];
  if (c - 0xE0 < 0x10) {
    if (left < 3) return Utf8Read::kCut;
    const uint32_t c1 = in[1];
    const uint32_t c2 = in[2];
    if (((c1 ^ 0x80) | (c2 ^ 0x80)) & 0xC0) return Utf8Read::kBad;  // both must be 10xxxxxx
    // With both known to be 10xxxxxx, the marker bits come off as one constant.
    unit = (c << 12) + (c1 << 6) + c2 - ((0xE0u << 12) + (0x80u << 6) + 0x80u);
    // Units read are U+0800 to U+D7FF (the common case, one check) and U+E000 on; below
    // is an overlong form (E0 80..9F), between an encoded surrogate.
    const bool belowSurrogates = unit - 0x800 < 0xD800 - 0x800;
    if (!belowSurrogates && unit < 0xE000) return Utf8Read::kBad;
    length = 3;
    return Utf8Read::kUnit;
  }
  // F0 and above would be read as three-byte leads and so hide overlong forms; below C2
  // are continuation bytes where a character should start, and C0 and C1, which only
  // start overlong forms of ASCII ("/" as C0 AF).
  if (c >= 0xF0 || c < 0xC2) return Utf8Read::kBad;
  if (left < 2) return Utf8Read::kCut;
  const uint32_t c1 = in[1];
  if (!isContinuation(c1)) return Utf8Read::kBad;
  unit = (c & 0x1F) << 6 | (c1 & 0x3F);
  length = 2;
  return Utf8Read::kUnit;
}

// What one walk from UTF-8 straight to GBK found: the walk's result as the unit
// conversion gives it, the units it read, the GBK bytes made, and whether a unit had no
// GBK code (which the GBK step fails on).
struct GbkWalk {
  uint32_t result;
  uint32_t units;
  uint32_t length;
  bool unmapped;
};

// UTF-8 to GBK in one walk, reading the text exactly as VOS_Utf8ToUcs2 does and writing
// what VOS_UnicodeToGbk makes of its units. `out` has room for `srcLen` bytes: no
// character gives more GBK bytes than it has UTF-8 bytes.
GbkWalk utf8ToGbkWalk(const uint8_t* in, uint32_t srcLen, uint8_t* out) {
  constexpr GbkWalk kBadText{kFail, 0, 0, false};
  const uint16_t* index = gbkByUnicodeIndex();
  const uint8_t* const end = in + srcLen;
  uint8_t* next = out;
  uint32_t units = 0;
  bool unmapped = false;
  // Every unit read from two or three bytes is from 0x80 on, so it takes its two-byte
  // code, lead byte first.
  const auto putCode = [&](uint32_t unit) {
    const uint32_t code = index[unit];
    if (code == 0) unmapped = true;
    next[0] = static_cast<uint8_t>(code >> 8);
    next[1] = static_cast<uint8_t>(code & 0xFF);
    next += 2;
    ++units;
  };
  while (in < end) {
    const uint32_t c = *in;
    if (c < 0x80) {
      // Up to eight plain ASCII bytes at once; the store stays within `out` since no more
      // bytes were written than read.
      if (end - in >= 8) {
        const uint64_t eight = load8(in);
        std::memcpy(next, &eight, sizeof eight);
        const uint32_t plain = plainAsciiPrefix(eight);
        in += plain;
        next += plain;
        units += plain;
        if (plain != 0) continue;
      }
      if (c != 0) {  // a zero byte is dropped
        *next++ = static_cast<uint8_t>(c);
        ++units;
      }
      ++in;
      continue;
    }
    uint32_t unit = 0;
    uint32_t length = 0;
    const Utf8Read read = readMultibyte(in, static_cast<size_t>(end - in), unit, length);
    if (read == Utf8Read::kCut) break;
    if (read == Utf8Read::kBad) return kBadText;
    putCode(unit);
    in += length;
    // Chinese text is mostly runs of three-byte characters: they go on in a loop of
    // their own, with no test for ASCII between them.
    while (end - in >= 3 && *in - 0xE0u < 0x10) {
      if (readMultibyte(in, 3, unit, length) == Utf8Read::kBad) return kBadText;
      putCode(unit);
      in += 3;
    }
  }
  return GbkWalk{kOk, units, static_cast<uint32_t>(next - out), unmapped};
}

// Allocation without the zeroing the caller does not need: every byte read later is
// written first.
void* allocUnzeroed(uint64_t size) {
  if (size == 0 || size > UINT32_MAX) return nullptr;
  return VOS_Malloc(0, static_cast<uint32_t>(size));
}

// A zeroed block from the module-ID memory, or null. Sizes above 32 bits are refused.
void* allocZeroed(uint64_t size) {
  if (size == 0 || size > UINT32_MAX) return nullptr;
  void* block = VOS_Malloc(0, static_cast<uint32_t>(size));
  if (block != nullptr) std::memset(block, 0, static_cast<size_t>(size));
  return block;
}

}  // namespace

uint32_t VOS_GetUnicodeByGbk(uint32_t gbkCode) { return gbkCode > 0xFFFF ? 0 : unicodeByGbk(gbkCode); }

uint32_t VOS_GetGbkByUnicode(uint32_t codePoint) { return gbkByUnicode(codePoint); }

uint32_t VOS_GbkToUnicode(const char* src, uint32_t srcLen, void* dst, uint32_t dstSize, uint32_t* outLen) {
  if (src == nullptr || dst == nullptr || outLen == nullptr) return kFail;
  const auto* in = reinterpret_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dst);
  uint32_t written = 0;
  uint32_t i = 0;
  while (i < srcLen) {
    if (dstSize - written < 2) return kFail;
    uint32_t unit = in[i];
    if (unit < 0x80) {
      i += 1;
    } else {
      if (i + 1 >= srcLen) return kFail;  // a lead byte with no trail
      unit = VOS_GetUnicodeByGbk(unit << 8 | in[i + 1]);
      if (unit == 0) return kFail;
      i += 2;
    }
    out[written++] = static_cast<uint8_t>(unit & 0xFF);
    out[written++] = static_cast<uint8_t>(unit >> 8);
  }
  *outLen = written;
  return kOk;
}

uint32_t VOS_UnicodeToGbk(const void* src, uint32_t srcLen, char* dst, uint32_t dstSize, uint32_t* outLen) {
  if (src == nullptr || dst == nullptr || outLen == nullptr) return kFail;
  // Half a unit would be read past the caller's bytes.
  if (srcLen % 2 != 0) return kFail;
  const auto* in = static_cast<const uint8_t*>(src);
  const uint16_t* index = gbkByUnicodeIndex();
  uint32_t written = 0;
  for (uint32_t i = 0; i < srcLen; i += 2) {
    const uint32_t unit = static_cast<uint32_t>(in[i]) | static_cast<uint32_t>(in[i + 1]) << 8;
    if (unit < 0x80) {
      // Four ASCII units with room for them: their low bytes, as the unit-by-unit walk
      // writes them.
      if (srcLen - i >= 8 && dstSize - written >= 4) {
        const uint64_t four = load8(in + i);
        if ((four & 0xFF80FF80FF80FF80u) == 0) {
          for (int k = 0; k < 4; ++k) dst[written + k] = static_cast<char>(four >> (16 * k));
          written += 4;
          i += 6;  // and 2 more as the loop goes on
          continue;
        }
      }
      if (dstSize - written < 1) return kFail;
      dst[written++] = static_cast<char>(unit);
      continue;
    }
    if (dstSize - written < 2) return kFail;
    const uint32_t code = index[unit];
    if (code == 0) return kFail;
    dst[written++] = static_cast<char>(code >> 8);
    dst[written++] = static_cast<char>(code & 0xFF);
  }
  *outLen = written;
  return kOk;
}

uint32_t VOS_Utf8ToUcs2(const char* src, uint32_t srcLen, uint16_t* dst, uint32_t dstMax, uint32_t* outUnits) {
  if (src == nullptr || dst == nullptr || outUnits == nullptr) return kFail;
  if (uint64_t{dstMax} * 2 < srcLen) return kFail;
  const auto* in = reinterpret_cast<const uint8_t*>(src);
  uint32_t result = kOk;
  uint32_t units = 0;
  uint32_t i = 0;
  while (i < srcLen && units < dstMax) {
    const uint8_t c = in[i];
    if (c < 0x80) {
      // Plain ASCII eight bytes at a time; a zero byte or any other ends the run.
      if (srcLen - i >= 8 && dstMax - units >= 8) {
        const uint64_t eight = load8(in + i);
        if (plainAscii8(eight)) {
          for (int k = 0; k < 8; ++k) dst[units + k] = static_cast<uint16_t>((eight >> (8 * k)) & 0xFF);
          units += 8;
          i += 8;
          continue;
        }
      }
      if (c != 0) dst[units++] = c;  // a zero byte is dropped
      i += 1;
      continue;
    }
    uint32_t unit = 0;
    uint32_t length = 0;
    const Utf8Read read = readMultibyte(in + i, srcLen - i, unit, length);
    if (read == Utf8Read::kCut) break;  // cut at the end: dropped
    if (read == Utf8Read::kBad) {
      result = kFail;
      break;
    }
    dst[units++] = static_cast<uint16_t>(unit);
    i += length;
  }
  *outUnits = units;
  return result;
}

uint32_t VOS_Utf8ToGbk(const char* src, uint32_t srcLen, char** outText, uint32_t* outLen) {
  if (src == nullptr || outText == nullptr || *outText != nullptr || outLen == nullptr || srcLen == 0) return kFail;
  // The unit buffer and the text are allocated as the two steps need them, and each
  // failure comes where those steps would fail: bad UTF-8 before the text is allocated,
  // a character without a GBK code after. One walk makes the GBK bytes in the unit
  // buffer, so the text only takes a copy. Nothing reads the unit buffer unwritten, and
  // the text's bytes past its length are cleared, so both end as zeroed ones would.
  auto* units = static_cast<uint8_t*>(allocUnzeroed(uint64_t{2} * srcLen));
  if (units == nullptr) return kFail;
  const GbkWalk walk = utf8ToGbkWalk(reinterpret_cast<const uint8_t*>(src), srcLen, units);
  if (walk.result != kOk) {
    VOS_Free(units);
    return kFail;
  }
  const uint64_t limit = uint64_t{2} * walk.units;
  auto* text = static_cast<char*>(allocUnzeroed(limit + 1));
  if (text == nullptr || walk.unmapped) {
    if (text != nullptr) VOS_Free(text);
    VOS_Free(units);
    return kFail;
  }
  std::memcpy(text, units, walk.length);
  std::memset(text + walk.length, 0, static_cast<size_t>(limit + 1 - walk.length));
  VOS_Free(units);
  *outText = text;
  *outLen = walk.length;
  return kOk;
}

uint32_t VOS_GbkToUnicodeAlloc(const char* src, uint32_t srcLen, char** outText, uint32_t* outLen) {
  if (src == nullptr || outText == nullptr) return kFail;
  if (*outText != nullptr || outLen == nullptr) return kFail;
  if (srcLen == 0) return kOk;
  const uint64_t unitBytes = uint64_t{2} * srcLen;
  auto* units = static_cast<uint16_t*>(allocZeroed(unitBytes));
  if (units == nullptr) return kFail;
  uint32_t byteCount = 0;
  if (VOS_GbkToUnicode(src, srcLen, units, static_cast<uint32_t>(unitBytes), &byteCount) != kOk) {
    VOS_Free(units);
    return kFail;
  }
  const uint64_t limit = uint64_t{2} * byteCount;
  auto* text = static_cast<char*>(allocZeroed(limit + 1));
  if (text == nullptr) {
    VOS_Free(units);
    return kFail;
  }
  uint32_t length = 0;
  if (VOS_Ucs2ToUtf8(units, byteCount / 2, reinterpret_cast<uint8_t*>(text), static_cast<uint32_t>(limit), &length) != kOk) {
    VOS_Free(text);
    VOS_Free(units);
    return kFail;
  }
  VOS_Free(units);
  *outText = text;
  *outLen = length;
  return kOk;
}
