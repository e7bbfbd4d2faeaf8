// The scan engine: a single pass over the format with per-directive state, reading a
// counted text and storing into destinations whose element counts the caller gives.
#include "bounded_input.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bounded_input_testing.h"
#include "text_to_double.h"
#include "vos_scan.h"

namespace {

std::atomic<long> g_failGrowthAfter{-1};
std::atomic<long> g_liveBuffers{0};

constexpr unsigned kNarrowCountMax = 0x7FFFFFFF;
constexpr unsigned kWideCountMax = 0x3FFFFFFF;
constexpr long kWidthMax = 0x7FFFFFFF;
constexpr bool kLongIs64 = sizeof(long) == 8;
constexpr bool kSizeIs64 = sizeof(size_t) == 8;
constexpr bool kPointerIs64 = sizeof(void*) == 8;

// The text of one floating-point field: on the stack up to 350 bytes, then on the heap,
// doubling. Both are zeroed when the call ends; the heap block is released on every path.
class FloatText {
 public:
  FloatText() = default;
  FloatText(const FloatText&) = delete;
  FloatText& operator=(const FloatText&) = delete;
  ~FloatText() {
    volatile char* stack = stack_;
    for (size_t i = 0; i < stackUsed_; ++i) stack[i] = 0;
    release();
  }
  void clear() { length_ = 0; }
  const char* data() const { return heap_ != nullptr ? heap_ : stack_; }
  size_t length() const { return length_; }
  // False when the buffer cannot grow: the scan ends.
  bool put(char c) {
    if (length_ == capacity_ && !bounded_float_buffer_grow()) return false;
    (heap_ != nullptr ? heap_ : stack_)[length_++] = c;
    if (heap_ == nullptr && length_ > stackUsed_) stackUsed_ = length_;
    return true;
  }

 private:
  // Doubles the capacity into a zeroed heap block; the old heap block is zeroed and freed.
  bool bounded_float_buffer_grow() {
    if (capacity_ >= BOUNDED_FLOAT_MAX_CAPACITY) return false;
    long budget = g_failGrowthAfter.load(std::memory_order_relaxed);
    if (budget == 0) return false;
    if (budget > 0) g_failGrowthAfter.store(budget - 1, std::memory_order_relaxed);
    const size_t bigger = capacity_ * 2;
    char* block = static_cast<char*>(std::calloc(bigger, 1));
    if (block == nullptr) return false;
    g_liveBuffers.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(block, data(), length_);
    release();
    heap_ = block;
    capacity_ = bigger;
    return true;
  }
  void release() {
    if (heap_ == nullptr) return;
    std::memset(heap_, 0, capacity_);
    std::free(heap_);
    heap_ = nullptr;
    g_liveBuffers.fetch_sub(1, std::memory_order_relaxed);
  }

  char stack_[BOUNDED_FLOAT_STACK_SIZE];
  char* heap_ = nullptr;
  size_t capacity_ = BOUNDED_FLOAT_STACK_SIZE;
  size_t length_ = 0;
  size_t stackUsed_ = 0;
};

// 256-bit set of the [ conversion.
struct CharSet {
  uint32_t bits[8] = {};
  void add(unsigned c) { bits[c >> 5] |= 1u << (c & 31); }
  bool has(unsigned c) const { return (bits[c >> 5] >> (c & 31)) & 1u; }
};

// Parses the set after "[" (and an optional "^"); returns the position after the closing
// "]", or null when the format ends first.
const unsigned char* parseSet(const unsigned char* f, CharSet& set, bool& reject) {
  reject = false;
  if (*f == '^') {
    reject = true;
    ++f;
  }
  int previous = -1;  // the character a "-" may start a range from
  if (*f == ']') {
    set.add(']');
    previous = ']';
    ++f;
  }
  while (*f != ']') {
    if (*f == '\0') return nullptr;
    if (*f == '-' && previous >= 0 && f[1] != ']' && f[1] != '\0') {
      unsigned lo = static_cast<unsigned>(previous);
      unsigned hi = f[1];
      if (lo > hi) {
        const unsigned t = lo;
        lo = hi;
        hi = t;
      }
      for (unsigned c = lo; c <= hi; ++c) set.add(c);
      previous = -1;  // the end of a range starts no new one
      f += 2;
      continue;
    }
    set.add(*f);
    previous = *f;
    ++f;
  }
  return f + 1;
}

// Value of a hexadecimal digit, -1 for any other byte.
int bounded_hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Value of c as a digit of radix 8, 10 or 16, -1 when it is none.
inline int digitValue(int c, unsigned radix) {
  const int v = bounded_hex_digit(c);
  return v >= 0 && static_cast<unsigned>(v) < radix ? v : -1;
}

inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Stores an integer by the size rule: 8 bytes with the 64-bit mark, else 32, 16 or 8 bits.
void storeInteger(void* dest, uint64_t value, bool is64, int size) {
  if (is64) {
    std::memcpy(dest, &value, 8);
  } else if (size >= 1) {
    const uint32_t v = static_cast<uint32_t>(value);
    std::memcpy(dest, &v, 4);
  } else if (size == 0) {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(dest, &v, 2);
  } else {
    const uint8_t v = static_cast<uint8_t>(value);
    std::memcpy(dest, &v, 1);
  }
}

// Converts the float text (never through the locale) and stores it: a long double for L,
// a double for the other sizes of 2 and more (l, q, ll, z), else a float.
void bounded_float_store(void* dest, const char* text, size_t length, int size, bool longDouble) {
  size_t used = 0;
  const double value = vosTextToDouble(text, length, &used);
  if (longDouble) {
    const long double v = value;
    std::memcpy(dest, &v, sizeof v);
  } else if (size >= 2) {
    std::memcpy(dest, &value, sizeof value);
  } else {
    const float v = static_cast<float>(value);
    std::memcpy(dest, &v, sizeof v);
  }
}

class Scanner {
 public:
  Scanner(BoundedInputSource& src, va_list argList) : src_(src) { va_copy(args_, argList); }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  ~Scanner() { va_end(args_); }

  int run(const char* format) {
    const unsigned char* f = reinterpret_cast<const unsigned char*>(format);
    while (*f != '\0') {
      if (bounded_is_space(*f)) {
        bounded_unget_char(src_, bounded_skip_space(src_));
        while (bounded_is_space(*f)) ++f;
      } else if (*f != '%') {
        ch_ = bounded_get_char(src_);
        if (ch_ != *f) {
          bounded_unget_char(src_, ch_);
          break;
        }
        ++f;
      } else {
        ++f;
        if (!directive(f)) break;
        ++matches_;
      }
      if (ch_ == BOUNDED_INPUT_END && !(f[0] == '%' && f[1] == 'n')) break;
    }
    if (ch_ != BOUNDED_INPUT_END) return (formatFault_ || nullArgument_) ? -2 : count_;
    return (count_ == 0 && matches_ == 0) ? -1 : count_;
  }

 private:
  // One "%" directive, f just after the "%"; false ends the scan.
  bool directive(const unsigned char*& f) {
    bool suppress = false;
    long width = 0;
    bool widthGiven = false;
    int size = 1;
    bool is64 = false;
    bool longDouble = false;
    int wide = 0;
    int letter = 0;
    for (;;) {
      const int c = *f;
      if (isDigit(c)) {
        width = width * 10 + (c - '0');
        if (width > kWidthMax) width = kWidthMax;
        widthGiven = true;
        ++f;
        continue;
      }
      switch (c) {
        case '\0':  // "%" at the end of the format
          formatFault_ = true;
          return false;
        case '*':
          suppress = true;
          ++f;
          continue;
        case 'F':
        case 'N':
          ++f;
          continue;
        case 'I':
          if (f[1] == '6' && f[2] == '4') {
            is64 = true;
            f += 3;
            continue;
          }
          if (f[1] == '3' && f[2] == '2') {
            f += 3;
            continue;
          }
          if (f[1] == 'd' || f[1] == 'i' || f[1] == 'o' || f[1] == 'x' || f[1] == 'X') {
            is64 = kSizeIs64;  // pointer-sized
            ++f;
            continue;
          }
          letter = 'I';  // ends the prefix and reads as i
          ++f;
          break;
        case 'L':
          longDouble = true;
          size += 2;
          is64 = true;
          ++f;
          continue;
        case 'q':
          size += 2;
          is64 = true;
          ++f;
          continue;
        case 'h':
          --size;
          --wide;
          ++f;
          continue;
        case 'l':
          if (f[1] == 'l') {
            size += 2;
            is64 = true;
            f += 2;
            continue;
          }
          ++size;
          ++wide;
          if (kLongIs64) is64 = true;
          ++f;
          continue;
        case 'w':
          ++wide;
          ++f;
          continue;
        case 'z':
          ++size;
          if (kSizeIs64) is64 = true;
          ++f;
          continue;
        default:
          letter = c;
          ++f;
          break;
      }
      break;
    }

    if (wide == 0) wide = (letter == 'S' || letter == 'C') ? 1 : -1;
    const int conv = (letter >= 'A' && letter <= 'Z') ? (letter | 0x20) : letter;
    const bool takesPointer = std::strchr("diouxpefgcs[n", conv) != nullptr;
    void* dest = nullptr;
    if (!suppress && takesPointer) {
      dest = va_arg(args_, void*);
      if (dest == nullptr) {
        nullArgument_ = true;
        return false;
      }
    }
    int c = 0;
    if (conv != 'n') {
      c = (conv == 'c' || conv == '[') ? bounded_get_char(src_) : bounded_skip_space(src_);
      ch_ = c;
      if (c == BOUNDED_INPUT_END) return false;
    }
    if (widthGiven && width == 0) {
      if (conv != 'n') bounded_unget_char(src_, c);
      return false;
    }
    unsigned elements = 0;
    const bool isText = conv == 'c' || conv == 's' || conv == '[';
    if (isText && !suppress) {
      elements = va_arg(args_, unsigned);
      if (elements == 0 || elements > (wide > 0 ? kWideCountMax : kNarrowCountMax)) return false;
    }

    switch (conv) {
      case 'd':
      case 'u':
      case 'o':
      case 'x':
      case 'i':
      case 'p':
        return integer(conv, c, suppress, width, widthGiven, conv == 'p' ? kPointerIs64 : is64, size, dest);
      case 'e':
      case 'f':
      case 'g':
        return floating(c, suppress, width, widthGiven, size, longDouble, dest);
      case 'c':
      case 's':
      case '[': {
        CharSet set;
        bool reject = false;
        if (conv == '[') {
          const unsigned char* after = parseSet(f, set, reject);
          if (after == nullptr) {
            while (*f != '\0') ++f;
            if (!suppress) terminate(dest, wide > 0, 0);
            return false;
          }
          f = after;
        }
        bounded_unget_char(src_, c);
        if (conv == 'c' && !widthGiven) {
          width = 1;
          widthGiven = true;
        }
        return text(conv, set, reject, suppress, width, widthGiven, wide > 0, elements, dest);
      }
      case 'n':
        if (!suppress) storeInteger(dest, static_cast<uint64_t>(src_.pos - src_.start), is64, size);
        return true;
      default:
        if (c != letter) {
          bounded_unget_char(src_, c);
          formatFault_ = true;
          return false;
        }
        return true;
    }
  }

  bool integer(int conv, int c, bool suppress, long width, bool widthGiven, bool is64, int size, void* dest) {
    unsigned radix = conv == 'o' ? 8 : (conv == 'x' || conv == 'p') ? 16 : 10;
    bool negative = false;
    bool started = false;
    bool done = false;
    if (c == '-' || c == '+') {
      negative = c == '-';
      if (widthGiven && --width == 0) {
        done = true;
      } else {
        c = bounded_get_char(src_);
      }
    }
    if (!done && (conv == 'x' || conv == 'i') && c == '0') {
      const int next = bounded_get_char(src_);
      if (next == 'x' || next == 'X') {
        radix = 16;
        c = bounded_get_char(src_);
        if (widthGiven) {
          width -= 2;
          if (width < 1) done = true;
        }
      } else if (conv == 'i') {
        // A leading 0 selects octal and is a digit itself.
        radix = 8;
        started = true;
        if (widthGiven && --width == 0) {
          bounded_unget_char(src_, next);
          done = true;
        } else {
          c = next;
        }
      } else {
        bounded_unget_char(src_, next);
      }
    }
    uint64_t number = 0;
    while (!done) {
      const int v = digitValue(c, radix);
      if (v < 0) {
        bounded_unget_char(src_, c);
        break;
      }
      number = number * radix + static_cast<unsigned>(v);
      started = true;
      if (widthGiven && --width == 0) break;
      c = bounded_get_char(src_);
    }
    ch_ = c;
    if (!started) return false;
    if (negative) number = ~number + 1;
    if (!suppress) {
      ++count_;
      storeInteger(dest, number, is64, size);
    }
    return true;
  }

  bool floating(int c, bool suppress, long width, bool widthGiven, int size, bool longDouble, void* dest) {
    text_.clear();
    // One unit of width per character taken; without a width there is no limit.
    auto take = [&]() {
      if (!widthGiven) return true;
      if (width <= 0) return false;
      --width;
      return true;
    };
    if (c == '-' || c == '+') {
      if (c == '-' && !text_.put('-')) return false;
      if (widthGiven) --width;
      c = bounded_get_char(src_);
    }
    bool started = false;
    while (isDigit(c) && take()) {
      if (!text_.put(static_cast<char>(c))) return false;
      started = true;
      c = bounded_get_char(src_);
    }
    if (c == '.' && take()) {
      if (!text_.put('.')) return false;
      c = bounded_get_char(src_);
      while (isDigit(c) && take()) {
        if (!text_.put(static_cast<char>(c))) return false;
        started = true;
        c = bounded_get_char(src_);
      }
    }
    if (started && (c == 'e' || c == 'E') && take()) {
      if (!text_.put('e')) return false;
      c = bounded_get_char(src_);
      if ((c == '-' || c == '+') && take()) {
        if (c == '-' && !text_.put('-')) return false;
        c = bounded_get_char(src_);
      }
      while (isDigit(c) && take()) {
        if (!text_.put(static_cast<char>(c))) return false;
        c = bounded_get_char(src_);
      }
    }
    bounded_unget_char(src_, c);
    ch_ = c;
    if (!started) return false;
    if (!suppress) {
      ++count_;
      bounded_float_store(dest, text_.data(), text_.length(), size, longDouble);
    }
    return true;
  }

  static void terminate(void* dest, bool wide, size_t index) {
    if (wide) {
      static_cast<char16_t*>(dest)[index] = 0;
    } else {
      static_cast<char*>(dest)[index] = 0;
    }
  }

  bool text(int conv, const CharSet& set, bool reject, bool suppress, long width, bool widthGiven, bool wide,
            unsigned elements, void* dest) {
    size_t room = elements;
    if (!suppress && conv != 'c') --room;  // kept for the terminator
    size_t taken = 0;
    for (;;) {
      if (widthGiven && width == 0) break;
      const int c = bounded_get_char(src_);
      ch_ = c;
      if (c == BOUNDED_INPUT_END) break;
      const bool accepted = conv == 'c' ? true : conv == 's' ? !bounded_is_space(c) : set.has(c) != reject;
      if (!accepted) {
        bounded_unget_char(src_, c);
        break;
      }
      if (!suppress) {
        if (room == 0) {
          terminate(dest, wide, 0);
          return false;
        }
        if (wide) {
          static_cast<char16_t*>(dest)[taken] = static_cast<char16_t>(c);
        } else {
          static_cast<char*>(dest)[taken] = static_cast<char>(c);
        }
        --room;
      }
      ++taken;
      if (widthGiven) --width;
    }
    if (taken == 0) return false;
    if (!suppress) {
      ++count_;
      if (conv != 'c') terminate(dest, wide, taken);
    }
    return true;
  }

  BoundedInputSource& src_;
  va_list args_;
  FloatText text_;
  int ch_ = 0;  // the input character last read; BOUNDED_INPUT_END once the text ended
  int count_ = 0;
  int matches_ = 0;
  bool formatFault_ = false;
  bool nullArgument_ = false;
};

}  // namespace

int bounded_input_core(BoundedInputSource& src, const char* format, va_list argList) {
  Scanner scanner(src, argList);
  return scanner.run(format);
}

int bounded_vsscanf(const char* buffer, const char* format, va_list argList) {
  if (buffer == nullptr || format == nullptr || buffer[0] == '\0') return -1;
  const unsigned char* start = reinterpret_cast<const unsigned char*>(buffer);
  BoundedInputSource src{start, start, start + std::strlen(buffer)};
  const int result = bounded_input_core(src, format, argList);
  return result < 0 ? -1 : result;
}

void boundedInputTestingFailGrowthAfter(long growths) { g_failGrowthAfter.store(growths); }
long boundedInputTestingLiveBuffers() { return g_liveBuffers.load(); }
