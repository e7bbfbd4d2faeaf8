// Exact conversion over a decimal digit buffer: the value is scaled by powers of two until
// it lies in [0.5, 1), then 53 bits are taken and rounded, all in decimal arithmetic, so
// the result is correctly rounded whatever the number of digits. Digits beyond the buffer
// only matter as "something non-zero follows", which the truncation mark keeps.
#include "text_to_double.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kMaxDigits = 800;  // more than the 767 significant digits a double can need
constexpr int kMaxShift = 60;    // keeps digit << shift within 64 bits
constexpr int kMantBits = 52;
constexpr int kExpBits = 11;
constexpr int kBias = -1023;

struct Decimal {
  uint8_t d[kMaxDigits];  // digit values 0..9, most significant first
  int nd = 0;             // digits in use
  int dp = 0;             // position of the decimal point relative to d[0]
  bool trunc = false;     // non-zero digits were dropped beyond d[nd - 1]
};

void trim(Decimal& a) {
  while (a.nd > 0 && a.d[a.nd - 1] == 0) --a.nd;
  if (a.nd == 0) a.dp = 0;
}

// a /= 2^k
void rightShift(Decimal& a, int k) {
  int r = 0;
  int w = 0;
  uint64_t n = 0;
  for (; (n >> k) == 0; ++r) {
    if (r >= a.nd) {
      if (n == 0) {
        a.nd = 0;
        return;
      }
      while ((n >> k) == 0) {
        n *= 10;
        ++r;
      }
      break;
    }
    n = n * 10 + a.d[r];
  }
  a.dp -= r - 1;
  const uint64_t mask = (uint64_t{1} << k) - 1;
  for (; r < a.nd; ++r) {
    const uint64_t digit = n >> k;
    n &= mask;
    a.d[w++] = static_cast<uint8_t>(digit);
    n = n * 10 + a.d[r];
  }
  while (n > 0) {
    const uint64_t digit = n >> k;
    n &= mask;
    if (w < kMaxDigits) {
      a.d[w++] = static_cast<uint8_t>(digit);
    } else if (digit > 0) {
      a.trunc = true;
    }
    n *= 10;
  }
  a.nd = w;
  trim(a);
}

// a *= 2^k
void leftShift(Decimal& a, int k) {
  uint8_t reversed[kMaxDigits + 24];
  int w = 0;
  uint64_t n = 0;
  for (int r = a.nd - 1; r >= 0; --r) {
    n += static_cast<uint64_t>(a.d[r]) << k;
    const uint64_t quo = n / 10;
    reversed[w++] = static_cast<uint8_t>(n - 10 * quo);
    n = quo;
  }
  while (n > 0) {
    const uint64_t quo = n / 10;
    reversed[w++] = static_cast<uint8_t>(n - 10 * quo);
    n = quo;
  }
  a.dp += w - a.nd;
  int keep = w < kMaxDigits ? w : kMaxDigits;
  for (int i = 0; i < w - keep; ++i) {
    if (reversed[i] != 0) a.trunc = true;
  }
  for (int i = 0; i < keep; ++i) a.d[i] = reversed[w - 1 - i];
  a.nd = keep;
  trim(a);
}

void shift(Decimal& a, int k) {
  if (a.nd == 0) return;
  if (k > 0) {
    while (k > kMaxShift) {
      leftShift(a, kMaxShift);
      k -= kMaxShift;
    }
    leftShift(a, k);
  } else if (k < 0) {
    while (k < -kMaxShift) {
      rightShift(a, kMaxShift);
      k += kMaxShift;
    }
    rightShift(a, -k);
  }
}

bool shouldRoundUp(const Decimal& a, int nd) {
  if (nd < 0 || nd >= a.nd) return false;
  if (a.d[nd] == 5 && nd + 1 == a.nd) {  // exactly half unless something was dropped
    if (a.trunc) return true;
    return nd > 0 && (a.d[nd - 1] % 2) == 1;
  }
  return a.d[nd] >= 5;
}

uint64_t roundedInteger(const Decimal& a) {
  if (a.dp > 20) return ~uint64_t{0};
  uint64_t n = 0;
  int i = 0;
  for (; i < a.dp && i < a.nd; ++i) n = n * 10 + a.d[i];
  for (; i < a.dp; ++i) n *= 10;
  if (shouldRoundUp(a, a.dp)) ++n;
  return n;
}

// Bit pattern of the double nearest to a (sign excluded).
uint64_t toBits(Decimal& a) {
  static const int kPowers[] = {1, 3, 6, 9, 13, 16, 19, 23, 26};  // 2^p below 10^i
  constexpr int kPowerCount = static_cast<int>(sizeof kPowers / sizeof kPowers[0]);
  constexpr uint64_t kInfinity = uint64_t{0x7FF} << kMantBits;
  if (a.nd == 0) return 0;
  if (a.dp > 310) return kInfinity;
  if (a.dp < -330) return 0;
  int exp = 0;
  while (a.dp > 0) {
    const int n = a.dp >= kPowerCount ? 27 : kPowers[a.dp];
    shift(a, -n);
    exp += n;
  }
  while (a.dp < 0 || (a.dp == 0 && a.d[0] < 5)) {
    const int n = -a.dp >= kPowerCount ? 27 : kPowers[-a.dp];
    shift(a, n);
    exp -= n;
  }
  --exp;  // the value lies in [0.5, 1), a double's mantissa in [1, 2)
  if (exp < kBias + 1) {
    const int n = kBias + 1 - exp;
    shift(a, -n);
    exp += n;
  }
  if (exp - kBias >= (1 << kExpBits) - 1) return kInfinity;
  shift(a, 1 + kMantBits);
  uint64_t mant = roundedInteger(a);
  if (mant == (uint64_t{2} << kMantBits)) {
    mant >>= 1;
    ++exp;
    if (exp - kBias >= (1 << kExpBits) - 1) return kInfinity;
  }
  if ((mant & (uint64_t{1} << kMantBits)) == 0) exp = kBias;  // subnormal
  return (mant & ((uint64_t{1} << kMantBits) - 1)) |
         (static_cast<uint64_t>((exp - kBias) & ((1 << kExpBits) - 1)) << kMantBits);
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double vosTextToDouble(const char* text, size_t length, size_t* consumed) {
  Decimal a;
  size_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool sawDigits = false;
  bool sawPoint = false;
  long long significant = 0;  // digits after the leading zeros, kept or not
  long long point = 0;       // the point's place counted in significant digits
  for (; i < length; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (sawPoint) break;
      sawPoint = true;
      point = significant;
      continue;
    }
    if (!isDigit(c)) break;
    sawDigits = true;
    if (c == '0' && significant == 0) {  // leading zeros only move the point
      --point;
      continue;
    }
    ++significant;
    if (a.nd < kMaxDigits) {
      a.d[a.nd++] = static_cast<uint8_t>(c - '0');
    } else if (c != '0') {
      a.trunc = true;
    }
  }
  if (!sawDigits) {
    *consumed = 0;
    return 0.0;
  }
  if (!sawPoint) point = significant;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    int expSign = 1;
    if (j < length && (text[j] == '-' || text[j] == '+')) {
      expSign = text[j] == '-' ? -1 : 1;
      ++j;
    }
    if (j < length && isDigit(text[j])) {
      long long e = 0;
      for (; j < length && isDigit(text[j]); ++j) {
        if (e < 100000000) e = e * 10 + (text[j] - '0');  // far beyond any finite non-zero double
      }
      point += e * expSign;
      i = j;
    }
  }
  *consumed = i;
  // Anything past these bounds is an infinity or a zero already.
  if (point > 100000) point = 100000;
  if (point < -100000) point = -100000;
  a.dp = static_cast<int>(point);
  trim(a);
  double value;
  // Exact fast path: at most 15 digits are an exact double, and so are 10^0 .. 10^22, so
  // one multiplication or division rounds once, correctly.
  const int scale = a.dp - a.nd;
  if (!a.trunc && a.nd <= 15 && scale >= -22 && scale <= 22) {
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t mantissa = 0;
    for (int k = 0; k < a.nd; ++k) mantissa = mantissa * 10 + a.d[k];
    value = static_cast<double>(mantissa);
    value = scale >= 0 ? value * kPow10[scale] : value / kPow10[-scale];
    return negative ? -value : value;
  }
  uint64_t bits = toBits(a);
  if (negative) bits |= uint64_t{1} << 63;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
