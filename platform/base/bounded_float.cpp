#include "bounded_float.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bounded_output_testing.h"

namespace {

std::atomic<long> g_failAfter{-1};

// modf for a non-negative finite value, without the library call: from 2^52 up every
// double is a whole number.
inline double splitFraction(double value, double* integer) {
  if (value < 4503599627370496.0) {
    *integer = static_cast<double>(static_cast<int64_t>(value));
    return value - *integer;
  }
  *integer = value;
  return 0;
}
std::atomic<long> g_liveBuffers{0};

}  // namespace

// Digits of the integer part come from dividing by ten; the fraction of each quotient is
// (digit / 10) minus a rounding error, which the added 0.03 absorbs before truncation.
int bounded_digits(double value, int count, BoundedDigitMode mode, int* decimalPosition, bool* negative, char* digits) {
  const bool afterPoint = mode == BOUNDED_DIGITS_AFTER_POINT;
  if (count < 0) count = 0;
  if (count > BOUNDED_MAX_DIGITS) count = BOUNDED_MAX_DIGITS;
  *negative = value < 0;
  value = std::fabs(value);
  if (!std::isfinite(value)) value = 0;  // callers print non-finite values themselves

  double integer = 0;
  double fraction = splitFraction(value, &integer);
  int position = 0;
  int written = 0;
  if (integer != 0) {
    int back = BOUNDED_DIGIT_BUFFER_SIZE;
    while (integer != 0 && back > 0) {
      double next = 0;
      const double part = splitFraction(integer / 10, &next);
      integer = next;
      int digit = static_cast<int>((part + 0.03) * 10);
      if (digit > 9) digit = 9;
      digits[--back] = static_cast<char>('0' + digit);
      ++position;
    }
    written = BOUNDED_DIGIT_BUFFER_SIZE - back;
    std::memmove(digits, digits + back, static_cast<size_t>(written));
  } else if (fraction > 0) {
    while (fraction * 10 < 1) {
      fraction *= 10;
      --position;
    }
  }
  *decimalPosition = position;

  const int end = afterPoint ? count + position : count;
  if (end < 0) return 0;
  while (written <= end && written < BOUNDED_DIGIT_BUFFER_SIZE) {
    double digit = 0;
    fraction = splitFraction(fraction * 10, &digit);
    digits[written++] = static_cast<char>('0' + static_cast<int>(digit));
  }
  if (end >= BOUNDED_DIGIT_BUFFER_SIZE) return BOUNDED_DIGIT_BUFFER_SIZE - 1;  // cut, not rounded

  int length = end;
  if (digits[end] - '0' + 5 > 9) {
    int i = end - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';
      *decimalPosition = position + 1;
      if (afterPoint) {
        // At index 0 the new digit is the 1 itself; further right a 0 follows the 1.
        if (length > 0) digits[length] = '0';
        ++length;
      }
    }
  }
  return length;
}

namespace {

// Text under construction: characters are kept only while the text is shorter than the
// buffer, so an over-long text is detected at the end and emptied.
struct FloatText {
  char* buffer;
  size_t size;
  size_t length;
  void put(char c) {
    if (length < size) buffer[length++] = c;
  }
  // Drops trailing zeros after the point, and the point when no digit is left after it.
  void trimFraction(size_t pointAt) {
    if (pointAt >= length) return;
    while (length > pointAt + 1 && buffer[length - 1] == '0') --length;
    if (length == pointAt + 1) length = pointAt;
  }
};

void formatExponent(FloatText& text, double value, int precision, bool trim, bool uppercase, char* digits) {
  int position = 0;
  bool negative = false;
  const int count = bounded_ecvt(value, precision + 1, &position, &negative, digits);
  if (negative) text.put('-');
  text.put(count > 0 ? digits[0] : '0');
  size_t pointAt = static_cast<size_t>(-1);
  if (precision > 0) {
    pointAt = text.length;
    text.put('.');
    for (int i = 1; i <= precision && i < count; ++i) text.put(digits[i]);
  }
  if (trim) text.trimFraction(pointAt);
  text.put(uppercase ? 'E' : 'e');
  int exponent = value == 0 ? 0 : position - 1;
  text.put(exponent < 0 ? '-' : '+');
  if (exponent < 0) exponent = -exponent;
  text.put(static_cast<char>('0' + exponent / 100 % 10));
  text.put(static_cast<char>('0' + exponent / 10 % 10));
  text.put(static_cast<char>('0' + exponent % 10));
}

void formatFixed(FloatText& text, double value, int precision, bool trim, char* digits) {
  int position = 0;
  bool negative = false;
  const int count = bounded_fcvt(value, precision, &position, &negative, digits);
  if (negative) text.put('-');
  size_t pointAt = static_cast<size_t>(-1);
  if (count == 0) {
    text.put('0');
    if (precision > 0) {
      pointAt = text.length;
      text.put('.');
      for (int i = 0; i < precision; ++i) text.put('0');
    }
  } else if (position <= 0) {
    text.put('0');
    pointAt = text.length;
    text.put('.');
    for (int i = 0; i < -position; ++i) text.put('0');
    for (int i = 0; i < count; ++i) text.put(digits[i]);
  } else {
    for (int i = 0; i < count; ++i) {
      if (i == position) {
        pointAt = text.length;
        text.put('.');
      }
      text.put(digits[i]);
    }
  }
  if (trim) text.trimFraction(pointAt);
}

void formatNonFinite(FloatText& text, double value, bool uppercase) {
  const char* word = std::isnan(value) ? (uppercase ? "NAN" : "nan") : (uppercase ? "INF" : "inf");
  if (std::isinf(value) && value < 0) text.put('-');
  for (const char* p = word; *p != '\0'; ++p) text.put(*p);
}

}  // namespace

int bounded_ecvt(double value, int count, int* decimalPosition, bool* negative, char* digits) {
  return bounded_digits(value, count, BOUNDED_DIGITS_SIGNIFICANT, decimalPosition, negative, digits);
}

int bounded_fcvt(double value, int count, int* decimalPosition, bool* negative, char* digits) {
  return bounded_digits(value, count, BOUNDED_DIGITS_AFTER_POINT, decimalPosition, negative, digits);
}

size_t bounded_float_format(double value, char* buffer, size_t size, char conversion, int precision, bool uppercase) {
  if (size == 0) return 0;
  FloatText text{buffer, size, 0};
  if (!std::isfinite(value)) {
    formatNonFinite(text, value, uppercase);
  } else {
    char* digits = static_cast<char*>(boundedHeapAlloc(BOUNDED_DIGIT_BUFFER_SIZE));
    if (digits == nullptr) {
      buffer[0] = '\0';
      return 0;
    }
    bool trim = false;
    if (conversion == 'g') {
      int position = 0;
      bool negative = false;
      (void)bounded_ecvt(value, precision, &position, &negative, digits);
      const int exponent = position - 1;
      trim = true;
      if (exponent < -4 || exponent > precision - 1) {
        conversion = 'e';
        precision -= 1;
      } else {
        conversion = 'f';
        precision -= position;
      }
    }
    if (conversion == 'e') {
      formatExponent(text, value, precision, trim, uppercase, digits);
    } else {
      formatFixed(text, value, precision, trim, digits);
    }
    boundedHeapFree(digits);
  }
  if (text.length < size) {
    buffer[text.length] = '\0';
    return text.length;
  }
  std::memset(buffer, 0, size);
  return 0;
}

void* boundedHeapAlloc(size_t size) {
  long budget = g_failAfter.load(std::memory_order_relaxed);
  while (budget >= 0 && !g_failAfter.compare_exchange_weak(budget, budget - 1, std::memory_order_relaxed)) {
  }
  if (budget == 0) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) g_liveBuffers.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void boundedHeapFree(void* block) {
  if (block == nullptr) return;
  g_liveBuffers.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void boundedOutputTestingFailAfter(long allocations) { g_failAfter.store(allocations, std::memory_order_relaxed); }

long boundedOutputTestingLiveBuffers() { return g_liveBuffers.load(std::memory_order_relaxed); }
