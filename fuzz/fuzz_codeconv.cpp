// Every conversion over arbitrary bytes: no crash, no read or write outside the buffers,
// nothing leaked, and whatever converts one way converts back to the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vos_codeconv.h"
#include "xkr_mem.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const auto* text = reinterpret_cast<const char*>(data);
  const auto length = static_cast<uint32_t>(size);

  // The allocating conversion makes in one walk what its two steps make one after the
  // other.
  std::vector<uint16_t> stepUnits(size == 0 ? 1 : size);
  uint32_t unitCount = 0;
  std::vector<char> stepGbk;
  uint32_t stepLength = 0;
  bool stepsOk = size != 0 && VOS_Utf8ToUcs2(text, length, stepUnits.data(), length, &unitCount) == 0;
  if (stepsOk) {
    stepGbk.resize(2 * size_t{unitCount} + 1);
    stepsOk = VOS_UnicodeToGbk(stepUnits.data(), 2 * unitCount, stepGbk.data(), 2 * unitCount, &stepLength) == 0;
  }

  char* gbk = nullptr;
  uint32_t gbkLength = 0;
  const bool gbkOk = VOS_Utf8ToGbk(text, length, &gbk, &gbkLength) == 0;
  check(gbkOk == stepsOk);
  if (gbkOk) {
    check(gbk != nullptr && gbk[gbkLength] == '\0');
    check(gbkLength == stepLength && std::memcmp(gbk, stepGbk.data(), gbkLength) == 0);
    char* utf8 = nullptr;
    uint32_t utf8Length = 0;
    if (gbkLength == 0) {
      check(VOS_GbkToUnicodeAlloc(gbk, 0, &utf8, &utf8Length) == 0 && utf8 == nullptr);
    } else {
      check(VOS_GbkToUnicodeAlloc(gbk, gbkLength, &utf8, &utf8Length) == 0);
      char* again = nullptr;
      uint32_t againLength = 0;
      check(VOS_Utf8ToGbk(utf8, utf8Length, &again, &againLength) == 0);
      check(againLength == gbkLength && std::memcmp(again, gbk, gbkLength) == 0);
      VOS_Free(again);
      VOS_Free(utf8);
    }
    VOS_Free(gbk);
  } else {
    check(gbk == nullptr);
  }

  char* utf8 = nullptr;
  uint32_t utf8Length = 0;
  if (VOS_GbkToUnicodeAlloc(text, length, &utf8, &utf8Length) == 0 && utf8 != nullptr) {
    check(utf8[utf8Length] == '\0');
    VOS_Free(utf8);
  }

  // The fixed-buffer forms with a destination sized by the first byte: exact-size heap
  // buffers let the sanitizer see any write past the room given.
  const uint32_t room = size == 0 ? 0 : data[0];
  std::vector<uint8_t> out(room == 0 ? 1 : room);
  uint32_t written = 0;
  if (VOS_GbkToUnicode(text, length, out.data(), room, &written) == 0) check(written <= room);
  if (VOS_UnicodeToGbk(data, length, reinterpret_cast<char*>(out.data()), room, &written) == 0) check(written <= room);
  std::vector<uint16_t> units(room == 0 ? 1 : room);
  if (VOS_Utf8ToUcs2(text, length, units.data(), room, &written) == 0) check(written <= room);
  return 0;
}
