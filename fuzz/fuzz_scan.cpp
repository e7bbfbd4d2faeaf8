// Scan engine over fuzzed (format, input) pairs. The format is assembled from directive
// pieces chosen by the fuzz bytes, so the harness knows which destinations each directive
// takes; every destination is a heap block of exactly kSlot bytes with the element count
// that fits it, so any write past a bound is caught by AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vos_scan.h"

namespace {

constexpr size_t kMaxDirectives = 8;
constexpr size_t kSlot = 128;          // a long double, 64 narrow bytes or 64 wide units
constexpr unsigned kElements = 64;

const char* const kPrefixes[] = {"", "", "", "h", "hh", "l", "ll", "L", "q", "I64", "I32", "w", "z", "F", "N"};
const char kStoringLetters[] = "diouxXpefgEGDOUPn";
const char kTextLetters[] = "csCS[";
const char kOtherLetters[] = "%ytjKa";
const char kSetChars[] = "]^-az09,A";
const char* const kLiterals[] = {" ", ",", ":", "\t", "x", "%%", "%Iu", "%I", "%"};

enum class Shape { None, Pointer, PointerAndCount };

struct Dest {
  void* ptr;
  Shape shape;
};

template <typename... A>
int callOurs(const char* input, const char* format, const Dest* d, size_t n, A... args) {
  if constexpr (sizeof...(A) >= 2 * kMaxDirectives) {
    return VOS_sscanf_s(input, format, args...);
  } else {
    if (n == 0) return VOS_sscanf_s(input, format, args..., 0);
    if (d->shape == Shape::None) return callOurs(input, format, d + 1, n - 1, args...);
    if (d->shape == Shape::PointerAndCount) return callOurs(input, format, d + 1, n - 1, args..., d->ptr, kElements);
    return callOurs(input, format, d + 1, n - 1, args..., d->ptr);
  }
}

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes bytes{data, size};
  const size_t pieces = 1 + bytes.next() % 10;
  std::string format;
  Dest dests[kMaxDirectives];
  size_t directives = 0;
  for (size_t i = 0; i < pieces; ++i) {
    const uint8_t pick = bytes.next();
    if (pick % 4 == 0) {  // a literal piece; "%Iu" stores through a pointer, the "%" forms do not
      const char* literal = kLiterals[(pick / 4) % (sizeof kLiterals / sizeof kLiterals[0])];
      if (literal[0] == '%' && literal[1] != '%' && literal[1] != 'I' && i + 1 != pieces) continue;  // "%" last only
      if (literal[0] == '%' && literal[1] == 'I') {  // "%Iu" and a final "%I" read as %i
        if (directives == kMaxDirectives || (literal[2] == '\0' && i + 1 != pieces)) continue;
        dests[directives++] = {nullptr, Shape::Pointer};
      }
      format += literal;
      continue;
    }
    if (directives == kMaxDirectives) break;
    const uint8_t flags = bytes.next();
    const bool suppress = flags & 1;
    std::string d = "%";
    if (suppress) d += '*';
    if (flags & 2) d += std::to_string(flags >> 4);
    d += kPrefixes[bytes.next() % (sizeof kPrefixes / sizeof kPrefixes[0])];
    const uint8_t letter = bytes.next();
    Shape shape;
    bool openSet = false;
    switch (letter % 3) {
      case 0:
        d += kStoringLetters[(letter / 3) % (sizeof kStoringLetters - 1)];
        shape = Shape::Pointer;
        break;
      case 1: {
        const char c = kTextLetters[(letter / 3) % (sizeof kTextLetters - 1)];
        d += c;
        if (c == '[') {
          const size_t setLength = bytes.next() % 6;
          for (size_t k = 0; k < setLength; ++k) d += kSetChars[bytes.next() % (sizeof kSetChars - 1)];
          if (letter & 0x80) d += ']';
          // A "]" right after "[" or "[^" is a member: find whether the set really closes.
          size_t at = d.rfind('[') + 1;
          if (at < d.size() && d[at] == '^') ++at;
          if (at < d.size() && d[at] == ']') ++at;
          openSet = d.find(']', at) == std::string::npos;  // then it must be the last piece
        }
        shape = Shape::PointerAndCount;
        break;
      }
      default:
        d += kOtherLetters[(letter / 3) % (sizeof kOtherLetters - 1)];
        shape = Shape::None;
        break;
    }
    if (suppress) shape = Shape::None;
    format += d;
    dests[directives++] = {nullptr, shape};
    if (openSet) break;
  }
  std::string input(reinterpret_cast<const char*>(bytes.p), bytes.n);
  input = input.c_str();  // up to the first zero byte

  std::vector<void*> blocks;
  for (size_t i = 0; i < directives; ++i) {
    if (dests[i].shape == Shape::None) continue;
    dests[i].ptr = std::malloc(kSlot);
    std::memset(dests[i].ptr, 0xA5, kSlot);
    blocks.push_back(dests[i].ptr);
  }
  if (std::getenv("FUZZ_SCAN_SHOW") != nullptr) std::fprintf(stderr, "format \"%s\" input \"%s\"\n", format.c_str(), input.c_str());
  (void)callOurs(input.c_str(), format.c_str(), dests, directives);
  for (void* b : blocks) std::free(b);
  return 0;
}
