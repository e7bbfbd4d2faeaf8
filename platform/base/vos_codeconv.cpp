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
const uint16_t* gbkByUnicodeIndex() {
  static const uint16_t* const index = [] {
    auto* built = new uint16_t[0x10000]();
    for (const VosCodePair& pair : UnicodeToGbkTable) built[pair.key] = pair.value;
    return built;
  }();
  return index;
}

uint32_t gbkByUnicode(uint32_t codePoint) { return codePoint > 0xFFFF ? 0 : gbkByUnicodeIndex()[codePoint]; }

bool isContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

constexpr uint64_t kLowBits = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

uint64_t load8(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Eight bytes that are all ASCII and none of them zero: each becomes one unit as it is.
bool plainAscii8(uint64_t word) { return ((word | (word - kLowBits)) & kHighBits) == 0; }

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
    const uint32_t following = srcLen - i - 1;
    if (c < 0x80) {
      // Plain ASCII eight bytes at a time; a zero byte or any other ends the run.
      if (following >= 7 && dstMax - units >= 8) {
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
    } else if (isContinuation(c)) {
      result = kFail;
      break;
    } else if (c < 0xE0) {
      // C0 and C1 only start overlong forms of ASCII ("/" as C0 AF).
      if (c < 0xC2) {
        result = kFail;
        break;
      }
      if (following < 1) break;  // cut at the end: dropped
      const uint8_t c1 = in[i + 1];
      if (!isContinuation(c1)) {
        result = kFail;
        break;
      }
      dst[units++] = static_cast<uint16_t>((c & 0x1F) << 6 | (c1 & 0x3F));
      i += 2;
    } else {
      // F0 and above would be read as three-byte leads and so hide overlong forms.
      if (c >= 0xF0) {
        result = kFail;
        break;
      }
      if (following < 2) break;  // cut at the end: dropped
      const uint8_t c1 = in[i + 1];
      const uint8_t c2 = in[i + 2];
      if (!isContinuation(c1) || !isContinuation(c2)) {
        result = kFail;
        break;
      }
      const bool overlong = c == 0xE0 && c1 < 0xA0;
      const bool surrogate = c == 0xED && c1 >= 0xA0;
      if (overlong || surrogate) {
        result = kFail;
        break;
      }
      dst[units++] = static_cast<uint16_t>((c & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
      i += 3;
    }
  }
  *outUnits = units;
  return result;
}

uint32_t VOS_Utf8ToGbk(const char* src, uint32_t srcLen, char** outText, uint32_t* outLen) {
  if (src == nullptr || outText == nullptr || *outText != nullptr || outLen == nullptr || srcLen == 0) return kFail;
  // Both buffers end as zeroed ones would: the units are read only where written, and
  // the text's bytes past its length are cleared once it is known.
  auto* units = static_cast<uint16_t*>(allocUnzeroed(uint64_t{2} * srcLen));
  if (units == nullptr) return kFail;
  uint32_t unitCount = 0;
  if (VOS_Utf8ToUcs2(src, srcLen, units, srcLen, &unitCount) != kOk) {
    VOS_Free(units);
    return kFail;
  }
  const uint64_t limit = uint64_t{2} * unitCount;
  auto* text = static_cast<char*>(allocUnzeroed(limit + 1));
  if (text == nullptr) {
    VOS_Free(units);
    return kFail;
  }
  uint32_t length = 0;
  if (VOS_UnicodeToGbk(units, static_cast<uint32_t>(limit), text, static_cast<uint32_t>(limit), &length) != kOk) {
    VOS_Free(text);
    VOS_Free(units);
    return kFail;
  }
  std::memset(text + length, 0, static_cast<size_t>(limit + 1 - length));
  VOS_Free(units);
  *outText = text;
  *outLen = length;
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
