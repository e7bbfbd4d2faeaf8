// Drives the print engine with generated formats and arguments and checks that it never
// writes outside the destination and always leaves a terminated text. The argument list
// is a fixed set of typed slots; the format is built so that each slot is consumed by a
// conversion that reads exactly that type (no "%n", no positional arguments).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vos_print.h"

namespace {

enum SlotType { kInt, kLongLong, kDouble, kText, kPointer, kWideText, kLongDouble, kCounted, kSlotCount };

struct Choice {
  const char* size;
  const char* conversions;
};

// Size prefixes and conversions that read each slot's type.
const std::vector<Choice>& choicesFor(SlotType type) {
  static const std::vector<Choice> table[kSlotCount] = {
      {{"", "diouxXcC"}, {"h", "diouxXcC"}, {"hh", "diouxX"}, {"I32", "diouxX"}, {"F", "diouxX"}, {"N", "dx"},
       {"l", "cC"}, {"w", "cC"}},
      {{"ll", "diouxX"}, {"I64", "diouxX"}, {"L", "diouxX"}, {"q", "diouxX"}, {"j", "diouxX"}, {"z", "diouxX"},
       {"t", "diouxX"}, {"l", "diouxX"}, {"I", "diouxX"}},
      {{"", "eEfgG"}, {"l", "eEfgG"}, {"h", "eEfgG"}},
      {{"", "s"}, {"h", "sS"}},
      {{"", "p"}},
      {{"l", "sS"}, {"w", "sS"}, {"", "S"}},
      {{"L", "eEfgG"}, {"q", "eEfgG"}},
      {{"", "Z"}, {"w", "Z"}, {"h", "Z"}},
  };
  return table[type];
}

// Literal text: any bytes but '%', which becomes "%%".
std::string literal(FuzzedDataProvider& data) {
  std::string text;
  const std::string raw = data.ConsumeRandomLengthString(12);
  for (char c : raw) {
    if (c == '\0') continue;
    text += c;
    if (c == '%') text += '%';
  }
  return text;
}

std::string digits(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return "";
    case 1: return std::to_string(data.ConsumeIntegralInRange<int>(0, 40));
    case 2: return std::to_string(data.ConsumeIntegralInRange<int>(0, 1000));
    default: return data.ConsumeBool() ? "99999999999" : "5120";
  }
}

// One slot's directives: the two int arguments before the value are read either as '*'
// width and precision or by plain "%d" directives in front.
std::string directiveFor(FuzzedDataProvider& data, SlotType type) {
  std::string flags;
  for (const char* f = " #+-0"; *f != '\0'; ++f) {
    if (data.ConsumeBool()) flags += *f;
  }
  int stars = 0;
  std::string width = digits(data);
  if (data.ConsumeBool()) {
    width = "*" + width;
    ++stars;
  }
  std::string precision;
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: break;
    case 1: precision = "." + digits(data); break;
    default:
      precision = ".*" + digits(data);
      ++stars;
      break;
  }
  const std::vector<Choice>& choices = choicesFor(type);
  const Choice& choice = choices[data.ConsumeIntegralInRange<size_t>(0, choices.size() - 1)];
  const size_t n = std::strlen(choice.conversions);
  const char conversion = choice.conversions[data.ConsumeIntegralInRange<size_t>(0, n - 1)];
  std::string text;
  for (int i = stars; i < 2; ++i) text += "%d";
  return text + "%" + flags + width + precision + choice.size + conversion;
}

// A last piece that stops the engine: a refused conversion, a lone '%' or an 'I' that
// starts no size (written as text, after which only literal text follows).
std::string ending(FuzzedDataProvider& data) {
  static const char* const kEndings[] = {"", "%", "%n", "%5%", "%$", "%1$d", "%a", "%-", "%.", "%I", "%Iv", "%hk", "%\x80"};
  return kEndings[data.ConsumeIntegralInRange<size_t>(0, sizeof kEndings / sizeof kEndings[0] - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);

  size_t destMax = data.ConsumeIntegralInRange<size_t>(0, 1100);
  size_t count = data.ConsumeIntegralInRange<size_t>(0, 1100);
  const int sizes = data.ConsumeIntegralInRange<int>(0, 9);
  if (sizes == 0) destMax = 0x80000000u;
  if (sizes == 1) count = 0x7FFFFFFF;
  const bool snprintfForm = data.ConsumeBool();

  // The slots' values.
  int ints[kSlotCount][2];
  for (auto& pair : ints) {
    pair[0] = data.ConsumeIntegral<int>();
    pair[1] = data.ConsumeIntegral<int>();
  }
  const int intValue = data.ConsumeIntegral<int>();
  const long long longValue = data.ConsumeIntegral<long long>();
  double doubleValue = 0;
  const uint64_t doubleBits = data.ConsumeIntegral<uint64_t>();
  std::memcpy(&doubleValue, &doubleBits, sizeof doubleValue);
  const long double longDoubleValue = data.ConsumeFloatingPoint<double>();
  const std::string text = data.ConsumeRandomLengthString(64);
  const char* textValue = data.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : text.c_str();
  void* pointerValue = reinterpret_cast<void*>(data.ConsumeIntegral<uintptr_t>());
  std::vector<char16_t> wide;
  const size_t wideLength = data.ConsumeIntegralInRange<size_t>(0, 32);
  for (size_t i = 0; i < wideLength; ++i) {
    wide.push_back(data.ConsumeBool() ? static_cast<char16_t>(data.ConsumeIntegralInRange<int>(1, 0xFF))
                                      : static_cast<char16_t>(data.ConsumeIntegralInRange<int>(1, 0xFFFF)));
  }
  wide.push_back(0);
  const char16_t* wideValue = data.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : wide.data();
  std::vector<char16_t> countedUnits(16, u'c');
  VosCountedText counted{data.ConsumeIntegralInRange<uint16_t>(0, 32), 32, countedUnits.data()};
  if (data.ConsumeIntegralInRange<int>(0, 9) == 0) counted.buffer = nullptr;
  const VosCountedText* countedValue = data.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : &counted;

  std::string format;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    format += literal(data);
    format += directiveFor(data, static_cast<SlotType>(slot));
  }
  format += literal(data);
  format += ending(data);

  // The destination exactly as large as destMax says, so a stray write is caught.
  const size_t allocated = destMax <= 1100 ? (destMax == 0 ? 1 : destMax) : 16;
  std::vector<char> buffer(allocated, 'Q');
  char* dest = data.ConsumeIntegralInRange<int>(0, 30) == 0 ? nullptr : buffer.data();
  const char* formatValue = data.ConsumeIntegralInRange<int>(0, 30) == 0 ? nullptr : format.c_str();

#define SLOT_ARGS                                                                                                 \
  ints[0][0], ints[0][1], intValue, ints[1][0], ints[1][1], longValue, ints[2][0], ints[2][1], doubleValue,       \
      ints[3][0], ints[3][1], textValue, ints[4][0], ints[4][1], pointerValue, ints[5][0], ints[5][1], wideValue, \
      ints[6][0], ints[6][1], longDoubleValue, ints[7][0], ints[7][1], countedValue
  const int result = snprintfForm ? VOS_snprintf_s(dest, destMax, count, formatValue, SLOT_ARGS)
                                  : VOS_sprintf_s(dest, destMax, formatValue, SLOT_ARGS);
#undef SLOT_ARGS

  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s: result %d destMax %zu count %zu snprintf %d format \"%s\"\n", what, result, destMax,
                 count, snprintfForm ? 1 : 0, formatValue != nullptr ? formatValue : "(null)");
    __builtin_trap();
  };

  if (dest == nullptr || destMax == 0) {
    if (result != -1) fail("accepted a missing destination");
    if (destMax == 0 && buffer[0] != 'Q') fail("wrote into a zero-sized destination");
    return 0;
  }
  if (destMax > 0x7FFFFFFF) {
    if (result != -1 || buffer[0] != '\0') fail("accepted a size above the limit");
    return 0;
  }
  if (std::memchr(buffer.data(), '\0', destMax) == nullptr) fail("no terminator");
  if (result >= 0) {
    if (static_cast<size_t>(result) >= destMax || buffer[static_cast<size_t>(result)] != '\0') fail("bad length");
    if (snprintfForm && static_cast<size_t>(result) > count) fail("longer than count");
  } else {
    if (result != -1) fail("failure other than -1");
    const bool cutKept = snprintfForm && count < destMax && count < 0x7FFFFFFF;
    if (!cutKept && buffer[0] != '\0') fail("failure left text");
    // A text cut at count keeps its first count characters; faults empty the buffer.
    if (cutKept && buffer[0] != '\0' && buffer[count] != '\0') fail("cut text not terminated at count");
  }
  return 0;
}
