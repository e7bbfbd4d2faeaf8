/*
 * Formats printf-style text into a counted buffer. bounded_output_core walks the format as a state
 * machine: the class of each character picks the next step, flags, width, precision and size
 * gather in a Conversion, and the type letter makes convert fetch the argument and write the
 * field. Output goes through a BoundedStream whose counters double as the failure signal: an
 * overflow makes remaining negative and written -1, which stops the scan. The vsnprintf and
 * vsprintf functions at the end turn this outcome into terminated text and a return code.
 */
#include "bounded_output.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "bounded_float.h"
#include "vos_print.h"

// The sizes j, z and t are read as long long, which would take the wrong amount from the argument
// list if size_t were narrower.
static_assert(sizeof(size_t) == 8 && sizeof(void*) == 8, "the print engine reads native widths of a 64-bit host");

namespace {

// Conversion flags: the caller's flags and the engine's own marks.
enum : uint32_t {
  kSpace = 1u << 0,
  kAlt = 1u << 1,
  kPlus = 1u << 2,
  kLeft = 1u << 3,
  kZero = 1u << 4,
  // This mark and the next two are set by the engine: kSigned permits a sign prefix, kNegative
  // says the digits are a magnitude whose minus sign is still to be written, and kAltOctal asks
  // for a leading 0.
  kSigned = 1u << 5,
  kNegative = 1u << 6,
  kAltOctal = 1u << 7,
  k16Bit = 1u << 8,
  // "hh" sets this and then k16Bit as well, because the second h goes through applySize on its
  // own. Code that reads the two must test k8Bit first.
  k8Bit = 1u << 9,
  k64Bit = 1u << 10,
  kWide = 1u << 11,
  kLongDouble = 1u << 12,
  kLong = 1u << 13,  // 'l': the host's long for integers, wide for c and s
};

// The values are the column numbers of kNextState, so the order must match that table. kInvalid
// has no column: the scan returns on reaching it and never looks up a step from it.
enum State : uint8_t { kNormal, kPercent, kFlag, kWidth, kDot, kPrecision, kSize, kType, kInvalid };

// Gives each byte its row in kNextState. Unlisted bytes stay in class 0, which is invalid inside a
// directive, so "%n" and "%a" end the call with -1. A new type letter needs an entry here and a
// case in convert; without the case it would be read and printed as a float.
constexpr std::array<uint8_t, 256> makeClassTable() {
  std::array<uint8_t, 256> table{};
  const char* const members[9] = {"", "%", ".", "*", "0", "123456789", " #+-", "FILNhjlqtwz", "CEGSXZcdefgiopsux"};
  for (int cls = 1; cls < 9; ++cls) {
    for (const char* p = members[cls]; *p != '\0'; ++p) table[static_cast<unsigned char>(*p)] = static_cast<uint8_t>(cls);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kClassOf = makeClassTable();

// kNextState[class][current state]
constexpr uint8_t kNextState[9][8] = {
    {kNormal, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kNormal},
    {kPercent, kNormal, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kPercent},
    {kNormal, kDot, kDot, kDot, kInvalid, kInvalid, kInvalid, kNormal},
    {kNormal, kWidth, kWidth, kInvalid, kPrecision, kInvalid, kInvalid, kNormal},
    {kNormal, kFlag, kFlag, kWidth, kPrecision, kPrecision, kInvalid, kNormal},
    {kNormal, kWidth, kWidth, kWidth, kPrecision, kPrecision, kInvalid, kNormal},
    {kNormal, kFlag, kFlag, kInvalid, kInvalid, kInvalid, kInvalid, kNormal},
    {kNormal, kSize, kSize, kSize, kSize, kSize, kSize, kNormal},
    {kNormal, kType, kType, kType, kType, kType, kType, kNormal},
};

constexpr int kTextBufferSize = 512;
constexpr int64_t kSmallRun = 16;  // copied in a loop: a library call costs more
// The longest double in 'f' form has a sign, 309 integer digits, a point and 163 decimals: 474
// characters, which fit the 512-byte stack buffer with their terminator.
constexpr int kFloatStackPrecisionMax = 163;
constexpr int kLongDoubleExtra = 4972;
constexpr int kLongDoublePrecisionMax = 5120;

// va_list cannot be passed on by reference portably; a struct around a copy can.
struct ArgCursor {
  va_list ap;
};

// The state of one directive, reset at its '%'. The engine goes on changing it while the field is
// written, so it cannot be reused for a second field.
struct Conversion {
  uint32_t flags;
  int32_t width;
  int32_t precision;  // -1: none
  // Holds a sign or a 0x mark without a terminator; only the first prefixLength characters count.
  char prefix[2];
  int prefixLength;
  bool uppercase;
};

// The stream writers, inlined into the engine's paths.
inline void putChar(BoundedStream* stream, char c) {
  // Counting down before the test takes remaining from 0 to -1 on the first byte without room.
  // That separates a buffer exactly full (0) from an overflow (negative), which
  // bounded_vsnprintf_core depends on.
  if (--stream->remaining >= 0) {
    *stream->position++ = c;
    ++stream->written;
  } else {
    stream->written = -1;
  }
}

inline void putRepeat(BoundedStream* stream, char c, int64_t count) {
  if (count <= 0) return;
  // After an overflow remaining is negative, so this fails for every positive count and nothing
  // more is written.
  if (count <= stream->remaining) {
    if (count <= kSmallRun) {
      for (int64_t i = 0; i < count; ++i) stream->position[i] = c;
    } else {
      std::memset(stream->position, c, static_cast<size_t>(count));
    }
    stream->position += count;
    stream->remaining -= static_cast<int32_t>(count);
    stream->written += static_cast<int32_t>(count);
    return;
  }
  const int32_t fits = stream->remaining > 0 ? stream->remaining : 0;
  std::memset(stream->position, c, static_cast<size_t>(fits));
  stream->position += fits;
  stream->remaining -= fits;
  stream->written = -1;
  --stream->remaining;  // the byte that failed
}

// Text that does not fit is cut, not dropped: with 4 bytes left, "abcdef" leaves "abcd" in the
// buffer, remaining goes to 0 and then -1, and written becomes -1. bounded_vsnprintf needs that
// part to return truncated text.
inline void putText(BoundedStream* stream, const char* text, int64_t count) {
  if (count <= 0) return;
  if (count <= stream->remaining) {
    if (count <= kSmallRun) {
      for (int64_t i = 0; i < count; ++i) stream->position[i] = text[i];
    } else {
      std::memcpy(stream->position, text, static_cast<size_t>(count));
    }
    stream->position += count;
    stream->remaining -= static_cast<int32_t>(count);
    stream->written += static_cast<int32_t>(count);
    return;
  }
  const int32_t fits = stream->remaining > 0 ? stream->remaining : 0;
  std::memcpy(stream->position, text, static_cast<size_t>(fits));
  stream->position += fits;
  stream->remaining -= fits;
  stream->written = -1;
  --stream->remaining;
}

// Clamps instead of overflowing, so a width of 99999999999 becomes INT32_MAX. The lower clamp
// matters when digits follow a '*' that gave precision -1: "%.*5d" then yields -5, which still
// counts as no precision.
int32_t appendDigit(int32_t value, int digit) {
  const int64_t next = static_cast<int64_t>(value) * 10 + digit;
  if (next > INT32_MAX) return INT32_MAX;
  if (next < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(next);
}

// Wide text reaches the output by a fixed rule, never through the locale: a unit up to
// 0xFF is that byte, any other unit cannot be converted.
inline bool narrowUnit(char16_t unit, char* out) {
  if (unit > 0xFF) return false;
  *out = static_cast<char>(unit);
  return true;
}

// A minus wins over '+', and '+' over a space. This runs after writeInteger has dropped the prefix
// of a zero value, so "%+d" of 0 still gives "+0".
void setSignPrefix(Conversion& cv) {
  if ((cv.flags & kSigned) == 0) return;
  if (cv.flags & kNegative) {
    cv.prefix[0] = '-';
  } else if (cv.flags & kPlus) {
    cv.prefix[0] = '+';
  } else if (cv.flags & kSpace) {
    cv.prefix[0] = ' ';
  } else {
    return;
  }
  cv.prefixLength = 1;
}

// Fill, prefix and zeros in front of a text of `length` characters; returns the fill.
inline int64_t writeFieldHead(BoundedStream* stream, Conversion& cv, int64_t length) {
  setSignPrefix(cv);
  // Negative when the text is wider than the field; putRepeat ignores such counts, so a width
  // never cuts text. The 64-bit type keeps the subtraction from overflowing.
  const int64_t fill = static_cast<int64_t>(cv.width) - length - cv.prefixLength;
  if ((cv.flags & (kLeft | kZero)) == 0) putRepeat(stream, ' ', fill);
  putText(stream, cv.prefix, cv.prefixLength);
  // Zeros go after the prefix and spaces before it: -42 has fill 2 in a width of 5, giving "-0042"
  // for "%05d" and "  -42" for "%5d". A left flag cancels the zeros, and the fill is left to
  // writeFieldTail.
  if ((cv.flags & kZero) != 0 && (cv.flags & kLeft) == 0) putRepeat(stream, '0', fill);
  return fill;
}

void writeFieldTail(BoundedStream* stream, const Conversion& cv, int64_t fill) {
  if ((cv.flags & kLeft) != 0 && stream->written >= 0) putRepeat(stream, ' ', fill);
}

void writeNarrowField(BoundedStream* stream, Conversion& cv, const char* text, int64_t length) {
  const int64_t fill = writeFieldHead(stream, cv, length);
  putText(stream, text, length);
  writeFieldTail(stream, cv, fill);
}

// False when a unit cannot be converted: that ends the whole call.
bool writeWideField(BoundedStream* stream, Conversion& cv, const char16_t* units, int64_t length) {
  const int64_t fill = writeFieldHead(stream, cv, length);
  // Each unit becomes one byte, so the unit count also served for the fill. An overflow ends the
  // loop through written and still returns true; false is kept for a unit that cannot be
  // converted, by which time the head and earlier units are already in the stream.
  for (int64_t i = 0; i < length && stream->written >= 0; ++i) {
    char byte = 0;
    if (!narrowUnit(units[i], &byte)) return false;
    putChar(stream, byte);
  }
  writeFieldTail(stream, cv, fill);
  return true;
}

// With a precision, at most that many bytes are examined, so the text needs no terminator if it is
// at least that long.
int64_t narrowLength(const char* text, int32_t precision) {
  if (precision < 0) return static_cast<int64_t>(std::strlen(text));
  const void* end = std::memchr(text, '\0', static_cast<size_t>(precision));
  return end != nullptr ? static_cast<const char*>(end) - text : precision;
}

int64_t wideLength(const char16_t* units, int32_t precision) {
  int64_t n = 0;
  while ((precision < 0 || n < precision) && units[n] != 0) ++n;
  return n;
}

// Returns the magnitude and records a minus in flags. The caller's flags must be the ones later
// used for writing, or the sign is lost.
uint64_t readInteger(ArgCursor& args, uint32_t& flags) {
  const bool isSigned = (flags & kSigned) != 0;
  if ((flags & k64Bit) != 0 || ((flags & kLong) != 0 && sizeof(long) == 8)) {
    const long long v = va_arg(args.ap, long long);
    if (isSigned && v < 0) {
      flags |= kNegative;
      // Negating in unsigned arithmetic gives the right magnitude, 2^63, for the smallest 64-bit
      // value, where signed negation would overflow.
      return 0 - static_cast<uint64_t>(v);
    }
    return static_cast<uint64_t>(v);
  }
  // Types shorter than int arrive promoted to int, so a whole int is read and then cut down: 200
  // prints as -56 with "%hhd" and as 200 with "%hhu".
  const int word = va_arg(args.ap, int);
  int64_t v;
  if (flags & k8Bit) {
    v = isSigned ? static_cast<int64_t>(static_cast<int8_t>(word)) : static_cast<uint8_t>(word);
  } else if (flags & k16Bit) {
    v = isSigned ? static_cast<int64_t>(static_cast<int16_t>(word)) : static_cast<uint16_t>(word);
  } else {
    v = isSigned ? static_cast<int64_t>(word) : static_cast<uint32_t>(word);
  }
  uint64_t magnitude = static_cast<uint64_t>(v);
  if (isSigned && v < 0) {
    flags |= kNegative;
    magnitude = 0 - magnitude;
  }
  return magnitude & 0xFFFFFFFFu;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Digits of `value` written backwards ending at `end`; returns the first digit.
char* writeDigits(uint64_t value, int radix, bool uppercase, char* end) {
  char* p = end;
  if (radix == 10) {
    // Two digits per division: for 1234 the remainder 34 selects "34" at offset 68, then 12 is
    // left for the step after the loop. A value of 0 produces no digits in any radix; writeInteger
    // supplies them from the precision.
    while (value >= 100) {
      const unsigned pair = static_cast<unsigned>(value % 100) * 2;
      value /= 100;
      *--p = kDigitPairs[pair + 1];
      *--p = kDigitPairs[pair];
    }
    if (value >= 10) {
      const unsigned pair = static_cast<unsigned>(value) * 2;
      *--p = kDigitPairs[pair + 1];
      *--p = kDigitPairs[pair];
    } else if (value != 0) {
      *--p = static_cast<char>('0' + value);
    }
  } else if (radix == 16) {
    const char* letters = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
    for (; value != 0; value >>= 4) *--p = letters[value & 0xF];
  } else {
    for (; value != 0; value >>= 3) *--p = static_cast<char>('0' + (value & 7));
  }
  return p;
}

void writeInteger(BoundedStream* stream, Conversion& cv, uint64_t value, int radix, bool keepZeroFlag = false) {
  char buffer[kTextBufferSize];
  char* const end = buffer + sizeof buffer;
  int32_t precision = cv.precision;
  if (precision < 0) {
    precision = 1;
  } else {
    // An explicit precision switches zero fill off, so "%08.3d" of 5 gives "     005". Only 'p'
    // keeps the flag, as its precision is set by the engine.
    if (!keepZeroFlag) cv.flags &= ~kZero;
    // The digits are built backwards in buffer, so the precision may not exceed its size.
    if (precision > kTextBufferSize) precision = kTextBufferSize;
  }
  // "%#x" of 0 gives plain "0", without 0x.
  if (value == 0) cv.prefixLength = 0;
  char* p = writeDigits(value, radix, cv.uppercase, end);
  while (end - p < precision) *--p = '0';
  // Adds the octal 0 only if the digits do not start with one already. The test for p == end comes
  // first because there is nothing to read when "%#.0o" prints 0; the result is then "0".
  if ((cv.flags & kAltOctal) != 0 && (p == end || *p != '0') && p > buffer) *--p = '0';
  writeNarrowField(stream, cv, p, end - p);
}

// A long double is narrowed to double before formatting, so it prints with double accuracy. The
// '#' flag has no effect on float conversions.
void writeFloat(BoundedStream* stream, Conversion& cv, ArgCursor& args, char conversion) {
  cv.flags |= kSigned;
  const double value = (cv.flags & kLongDouble) ? static_cast<double>(va_arg(args.ap, long double)) : va_arg(args.ap, double);
  const bool isG = conversion == 'g' || conversion == 'G';
  int32_t precision = cv.precision;
  if (precision < 0) {
    precision = 6;
  } else if (precision == 0 && isG) {
    precision = 1;
  }
  if (cv.flags & kLongDouble) {
    if (precision > kLongDoublePrecisionMax) {
      precision = kLongDoublePrecisionMax;
    } else if (precision > kTextBufferSize) {
      precision = kTextBufferSize;
    }
  } else if (precision > kTextBufferSize) {
    precision = kTextBufferSize;
  }

  char stackBuffer[kTextBufferSize];
  char* text = stackBuffer;
  size_t size = sizeof stackBuffer;
  char* heap = nullptr;
  if ((cv.flags & kLongDouble) != 0 || precision > kFloatStackPrecisionMax) {
    const size_t heapSize = static_cast<size_t>(precision) +
                            ((cv.flags & kLongDouble) ? kLongDoubleExtra : BOUNDED_DIGIT_BUFFER_SIZE);
    heap = static_cast<char*>(boundedHeapAlloc(heapSize));
    if (heap != nullptr) {
      text = heap;
      size = heapSize;
    } else {
      // The stack buffer holds any double's text up to this precision; a smaller
      // precision stays as asked.
      if (precision > kFloatStackPrecisionMax) precision = kFloatStackPrecisionMax;
      cv.flags &= ~kLongDouble;
    }
  }
  const char lower = isG ? 'g' : (conversion == 'f' ? 'f' : 'e');
  int64_t length = static_cast<int64_t>(
      bounded_float_format(value, text, size, lower, precision, conversion == 'E' || conversion == 'G'));
  // The sign is taken off the text and written as a prefix, so that zero fill lands behind it:
  // "-1.50" in "%08.2f" becomes "-0001.50".
  if (text[0] == '-') {
    cv.flags |= kNegative;
    ++text;
    --length;
  }
  if (!std::isfinite(value)) cv.flags &= ~kZero;  // no zero fill before inf and nan
  writeNarrowField(stream, cv, text, length);
  // heap still points to the start of the block, while text may have moved past a minus sign. It
  // is null when the stack buffer was used.
  boundedHeapFree(heap);
}

// The conversion of state 7; false ends the call with -1.
bool convert(BoundedStream* stream, Conversion& cv, ArgCursor& args, char conversion) {
  switch (conversion) {
    case 'd':
    case 'i':
      cv.flags |= kSigned;
      writeInteger(stream, cv, readInteger(args, cv.flags), 10);
      return true;
    case 'u':
      writeInteger(stream, cv, readInteger(args, cv.flags), 10);
      return true;
    case 'o':
      if (cv.flags & kAlt) cv.flags |= kAltOctal;
      writeInteger(stream, cv, readInteger(args, cv.flags), 8);
      return true;
    case 'x':
    case 'X':
      cv.uppercase = conversion == 'X';
      if (cv.flags & kAlt) {
        cv.prefix[0] = '0';
        cv.prefix[1] = conversion;
        cv.prefixLength = 2;
      }
      writeInteger(stream, cv, readInteger(args, cv.flags), 16);
      return true;
    case 'p': {
      const uint64_t value = reinterpret_cast<uintptr_t>(va_arg(args.ap, void*));
      // Replaces any precision in the format, giving at least eight digits: 0x1234 prints as
      // "00001234", and "%016p" fills it with zeros to sixteen.
      cv.precision = 8;  // the zero flag stays in force
      cv.uppercase = true;
      if (cv.flags & kAlt) {
        cv.prefix[0] = '0';
        cv.prefix[1] = 'X';
        cv.prefixLength = 2;
      }
      writeInteger(stream, cv, value, 16, true);
      return true;
    }
    case 'c':
    case 'C': {
      const int word = va_arg(args.ap, int);
      // 'l' or 'w' makes the argument wide. 'C' is wide by default, and an h size turns it back to
      // narrow; 'S' follows the same rule.
      const bool wide = (cv.flags & (kLong | kWide)) != 0 || (conversion == 'C' && (cv.flags & (k16Bit | k8Bit)) == 0);
      char byte = static_cast<char>(word & 0xFF);
      // An unconvertible wide character drops the whole field, fill included.
      if (wide && !narrowUnit(static_cast<char16_t>(word & 0xFFFF), &byte)) return true;
      writeNarrowField(stream, cv, &byte, 1);
      return true;
    }
    case 's':
    case 'S': {
      const void* pointer = va_arg(args.ap, const void*);
      const bool wide = (cv.flags & (kLong | kWide)) != 0 || (conversion == 'S' && (cv.flags & (k16Bit | k8Bit)) == 0);
      if (pointer == nullptr) {
        // The precision cuts the substitute text too, so "%.3s" with a null pointer writes "(nu".
        writeNarrowField(stream, cv, "(null)", narrowLength("(null)", cv.precision));
        return true;
      }
      if (wide) {
        const char16_t* units = static_cast<const char16_t*>(pointer);
        return writeWideField(stream, cv, units, wideLength(units, cv.precision));
      }
      const char* text = static_cast<const char*>(pointer);
      writeNarrowField(stream, cv, text, narrowLength(text, cv.precision));
      return true;
    }
    case 'Z': {
      const VosCountedText* record = va_arg(args.ap, const VosCountedText*);
      if (record == nullptr || record->buffer == nullptr) {
        writeNarrowField(stream, cv, "(null)", 6);
        return true;
      }
      // length counts bytes, hence the halving for 16-bit units. Neither a terminator nor the
      // precision limits this conversion, and only 'w' makes it wide; 'l' does not.
      if (cv.flags & kWide) return writeWideField(stream, cv, static_cast<const char16_t*>(record->buffer), record->length / 2);
      writeNarrowField(stream, cv, static_cast<const char*>(record->buffer), record->length);
      return true;
    }
    default:  // e E f g G
      writeFloat(stream, cv, args, conversion);
      return true;
  }
}

// The size letters of state 6; may consume the letters after them. Returns false when the
// letter is an 'I' that starts no size and was written as text instead.
bool applySize(BoundedStream* stream, Conversion& cv, const char*& format) {
  // On return format stands on the last letter used, since the scan itself steps past one more. In
  // "I64d" it moves from 'I' to '4', and the scan then goes on at 'd'.
  const char letter = *format;
  switch (letter) {
    case 'h':
      cv.flags |= format[1] == 'h' ? k8Bit : k16Bit;
      return true;
    case 'l':
      if (format[1] == 'l') {
        cv.flags |= k64Bit;
        ++format;
      } else {
        cv.flags |= kLong;
      }
      return true;
    case 'I':
      if (format[1] == '6' && format[2] == '4') {
        cv.flags |= k64Bit;
        format += 2;
      } else if (format[1] == '3' && format[2] == '2') {
        cv.flags &= ~k64Bit;
        // strchr also finds the terminator of its own string, so without the first test an 'I' at
        // the end of the format would pass as a size.
        format += 2;
      } else if (format[1] != '\0' && std::strchr("diouxX", format[1]) != nullptr) {
        cv.flags |= k64Bit;  // pointer-sized
      } else {
        putChar(stream, 'I');
        return false;
      }
      return true;
    case 'L':
    case 'q':
      // Both marks are set because the type is not known yet: "%Ld" uses the first and "%Lf" the
      // second.
      cv.flags |= k64Bit | kLongDouble;
      return true;
    case 'w':
      cv.flags |= kWide;
      return true;
    case 'j':
    case 'z':
    case 't':
      cv.flags |= k64Bit;  // intmax_t, size_t and ptrdiff_t are 64-bit here
      return true;
    default:  // F, N: no effect
      return true;
  }
}

}  // namespace

// These three give outside callers the inlined writers with the same overflow marks.
void bounded_put_char(BoundedStream* stream, char c) { putChar(stream, c); }
void bounded_put_repeat(BoundedStream* stream, char c, int64_t count) { putRepeat(stream, c, count); }
void bounded_put_text(BoundedStream* stream, const char* text, int64_t count) { putText(stream, text, count); }

// Works on a copy of the argument list, which leaves the caller's own list where it was; every way
// out must call va_end on the copy. Returns the characters written, or -1 after an overflow, a bad
// directive or an unconvertible wide unit.
int bounded_output_core(BoundedStream* stream, const char* format, va_list argList) {
  ArgCursor args;
  va_copy(args.ap, argList);
  Conversion cv{};
  uint8_t state = kNormal;
  while (*format != '\0' && stream->written >= 0) {
    const char ch = *format;
    if ((state == kNormal || state == kType) && ch != '%') {
      // From these states every character but '%' is written as it is: copy the run.
      const char* run = format;
      while (*run != '\0' && *run != '%') ++run;
      putText(stream, format, run - format);
      format = run;
      state = kNormal;
      continue;
    }
    // The cast keeps bytes above 127 from becoming negative indexes. A 0 right after '%' or a flag
    // is itself a flag, but after a digit it belongs to the width: "%05d" is zero fill with width
    // 5, "%10d" is width 10.
    state = kNextState[kClassOf[static_cast<unsigned char>(ch)]][state];
    switch (state) {
      case kNormal:
        // Only the second '%' of "%%" gets here, as ordinary text is copied in runs above.
        putChar(stream, ch);
        break;
      case kPercent:
        // The precision starts at -1 because 0 is a real setting: "%d" of 0 prints "0", "%.0d"
        // prints nothing.
        cv = Conversion{0, 0, -1, {0, 0}, 0, false};
        break;
      case kFlag:
        switch (ch) {
          case ' ': cv.flags |= kSpace; break;
          case '#': cv.flags |= kAlt; break;
          case '+': cv.flags |= kPlus; break;
          case '-': cv.flags |= kLeft; break;
          default: cv.flags |= kZero; break;
        }
        break;
      case kWidth:
        if (ch == '*') {
          const int width = va_arg(args.ap, int);
          if (width < 0) {
            cv.flags |= kLeft;
            // -INT32_MIN does not fit an int, so the largest width stands in for it.
            cv.width = width == INT32_MIN ? INT32_MAX : -width;
          } else {
            cv.width = width;
          }
        } else {
          cv.width = appendDigit(cv.width, ch - '0');
        }
        break;
      case kDot:
        cv.precision = 0;
        break;
      case kPrecision:
        if (ch == '*') {
          const int precision = va_arg(args.ap, int);
          cv.precision = precision < 0 ? -1 : precision;
        } else {
          cv.precision = appendDigit(cv.precision, ch - '0');
        }
        break;
      case kSize:
        // A rejected 'I' ends the directive as text: "%Iab" writes "Iab" and reads no argument.
        if (!applySize(stream, cv, format)) state = kNormal;
        break;
      case kType:
        if (!convert(stream, cv, args, ch)) {
          va_end(args.ap);
          return -1;
        }
        break;
      default:
        va_end(args.ap);
        return -1;
    }
    ++format;
  }
  va_end(args.ap);
  // A format that stops inside a directive, such as "abc%" or "%5", fails even though the text
  // before it has been written.
  return (state == kNormal || state == kType) ? stream->written : -1;
}

// Returns the length when text and terminator fit, -2 when they do not, and -1 for other failures.
// Four characters in a size of 4 give -2, as the terminator has no room, and a size of 0 gives -2
// even for an empty text.
int bounded_vsnprintf_core(char* buffer, int32_t size, const char* format, va_list argList) {
  BoundedStream stream{size, buffer, 0};
  const int result = bounded_output_core(&stream, format, argList);
  if (result >= 0 && stream.remaining > 0) {
    *stream.position = '\0';
    return result;
  }
  // Overwrites the last byte, so cut text ends at size - 1 characters.
  if (buffer != nullptr && size > 0) buffer[size - 1] = '\0';
  const bool didNotFit = stream.remaining < 0 || (result >= 0 && stream.remaining == 0);
  return didNotFit ? -2 : -1;
}

namespace {
constexpr size_t kSizeMax = 0x7FFFFFFF;
}

// count limits the characters and destMax the buffer, terminator included. Both limits are checked
// against kSizeMax first, so that count + 1 and destMax fit an int32_t.
int bounded_vsnprintf(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
  if (format == nullptr || strDest == nullptr || destMax == 0 || destMax > kSizeMax || count >= kSizeMax) {
    if (strDest != nullptr && destMax != 0) strDest[0] = '\0';
    return -1;
  }
  int result;
  if (destMax > count) {
    result = bounded_vsnprintf_core(strDest, static_cast<int32_t>(count + 1), format, argList);
    // With destMax 10 and count 3, "abcdef" leaves "abc" in the buffer and returns -1. When
    // destMax is not above count, the same overflow empties the buffer instead.
    if (result == -2) return -1;  // the first count characters stay, terminated
  } else {
    result = bounded_vsnprintf_core(strDest, static_cast<int32_t>(destMax), format, argList);
    strDest[destMax - 1] = '\0';
  }
  if (result < 0) {
    strDest[0] = '\0';
    return -1;
  }
  return result;
}

// Never leaves cut text: any failure, a text that does not fit included, gives an empty string and
// -1.
int bounded_vsprintf(char* strDest, size_t destMax, const char* format, va_list argList) {
  if (format == nullptr || strDest == nullptr || destMax == 0 || destMax > kSizeMax) {
    if (strDest != nullptr && destMax != 0) strDest[0] = '\0';
    return -1;
  }
  const int result = bounded_vsnprintf_core(strDest, static_cast<int32_t>(destMax), format, argList);
  if (result < 0) {
    strDest[0] = '\0';
    return -1;
  }
  return result;
}
