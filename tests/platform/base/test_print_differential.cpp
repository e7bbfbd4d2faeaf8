// The engine against the C library's snprintf over generated (format, argument) pairs, in
// the ranges where the two are meant to agree: integers, characters and texts with every
// flag, width and precision, and floats whose decimal expansion is exact and whose rounding
// is no tie. The C library's two-digit exponents are widened to our three digits before
// comparing; every other difference is pinned in test_print.cpp. On the Windows leg the
// peer is mingw-w64's C99 printf, which agrees with glibc on all of this but two quirks.
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vos_print.h"

namespace {

// Deterministic on every leg (the standard distributions are not).
class Generator {
 public:
  explicit Generator(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

std::string widenExponents(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    const bool exponent = (text[i] == 'e' || text[i] == 'E') && i + 3 < text.size() + 1 && i + 1 < text.size() &&
                          (text[i + 1] == '+' || text[i + 1] == '-') && i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9';
    if (!exponent) continue;
    out += text[++i];
    size_t digits = 0;
    while (i + 1 + digits < text.size() && text[i + 1 + digits] >= '0' && text[i + 1 + digits] <= '9') ++digits;
    if (digits == 2) out += '0';
  }
  return out;
}

struct Outcome {
  int ours;
  std::string oursText;
  int theirs;
  std::string theirsText;
};

template <typename... Args>
Outcome both(const std::string& format, Args... args) {
  char ours[1024];
  char theirs[1024];
  Outcome o;
  o.ours = VOS_snprintf_s(ours, sizeof ours, sizeof ours - 1, format.c_str(), args...);
  o.theirs = std::snprintf(theirs, sizeof theirs, format.c_str(), args...);
  o.oursText = o.ours >= 0 ? std::string(ours, static_cast<size_t>(o.ours)) : "<fail>";
  o.theirsText = o.theirs >= 0 ? widenExponents(std::string(theirs, static_cast<size_t>(o.theirs))) : "<fail>";
  o.theirs = static_cast<int>(o.theirsText.size());
  return o;
}

// Calls with the '*' arguments the format asks for.
template <typename T>
Outcome withStars(const std::string& format, int stars, int width, int precision, T value) {
  if (stars == 1) return both(format, width, value);
  if (stars == 2) return both(format, precision, value);
  if (stars == 3) return both(format, width, precision, value);
  return both(format, value);
}

struct Directive {
  std::string flags;
  std::string width;      // digits, "*" or empty
  std::string precision;  // ".digits", ".*", "." or empty
  int stars = 0;          // 1 width, 2 precision, 3 both
  int widthValue = 0;
  int precisionValue = 0;
  std::string text() const { return "%" + flags + width + precision; }
  // The field width in force: digits or the '*' argument, whose sign means '-'.
  int effectiveWidth() const {
    if (stars & 1) return widthValue < 0 ? -widthValue : widthValue;
    return width.empty() ? 0 : std::atoi(width.c_str());
  }
  bool left() const { return flags.find('-') != std::string::npos || ((stars & 1) && widthValue < 0); }
};

// Flags from `allowed`, a width and a precision, each possibly given by '*'.
Directive makeDirective(Generator& g, const char* allowed, int maxWidth, int maxPrecision, bool allowPrecision = true) {
  Directive s;
  for (const char* f = allowed; *f != '\0'; ++f) {
    if (g.chance(25)) s.flags += *f;
  }
  const int widthKind = g.below(4);
  if (widthKind == 1) {
    s.width = std::to_string(1 + g.below(maxWidth));
  } else if (widthKind == 2) {
    s.width = "*";
    s.stars |= 1;
    s.widthValue = g.below(2 * maxWidth + 1) - maxWidth;
  }
  const int precisionKind = allowPrecision ? g.below(4) : 0;
  if (precisionKind == 1) {
    s.precision = "." + std::to_string(g.below(maxPrecision + 1));
  } else if (precisionKind == 2) {
    s.precision = ".*";
    s.stars |= 2;
    s.precisionValue = g.below(maxPrecision + 4) - 3;
  } else if (precisionKind == 3) {
    s.precision = ".";
  }
  return s;
}

std::string literal(Generator& g) {
  std::string text;
  const int n = g.below(4);
  for (int i = 0; i < n; ++i) {
    if (g.chance(15)) {
      text += "%%";
    } else {
      char c = static_cast<char>(' ' + g.below(95));
      if (c == '%') c = '#';
      text += c;
    }
  }
  return text;
}

uint64_t interestingBits(Generator& g) {
  static const uint64_t kEdges[] = {0,          1,          7,          8,          9,          10,
                                    99,         100,        255,        256,        0x7FFF,     0x8000,
                                    0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000ull,
                                    0x7FFFFFFFFFFFFFFFull,  0x8000000000000000ull,  ~0ull};
  switch (g.below(4)) {
    case 0: return kEdges[g.below(sizeof kEdges / sizeof kEdges[0])];
    case 1: return 0 - kEdges[g.below(sizeof kEdges / sizeof kEdges[0])];
    case 2: return g.next() >> g.below(64);
    default: return g.next();
  }
}

#define EXPECT_SAME(outcome, format)                                   \
  do {                                                                 \
    const Outcome o_ = (outcome);                                      \
    EXPECT_EQ(o_.oursText, o_.theirsText) << "format \"" << (format) << "\""; \
    EXPECT_EQ(o_.ours, o_.theirs) << "format \"" << (format) << "\"";  \
  } while (0)

TEST(PrintDifferentialTest, IntegersMatchTheCLibrary) {
  Generator g(0x5EED0001);
  const char* const lengths[] = {"", "hh", "h", "l", "ll", "z", "j", "t"};
  const char conversions[] = {'d', 'i', 'u', 'o', 'x', 'X'};
  for (int i = 0; i < 30000; ++i) {
    const int length = g.below(8);
    Directive s = makeDirective(g, "-+ #0", 30, 30);
    const char conversion = conversions[g.below(6)];
#ifdef _WIN32
    // mingw-w64's printf honours the space and plus flags on unsigned conversions, which
    // C ignores, and prints nothing for "%#.0o" of 0: leave those out there.
    if (conversion != 'd' && conversion != 'i') {
      std::string kept;
      for (char f : s.flags) {
        if (f != ' ' && f != '+' && (f != '#' || conversion != 'o')) kept += f;
      }
      s.flags = kept;
    }
#endif
    const std::string format = literal(g) + s.text() + lengths[length] + conversion + literal(g);
    const uint64_t bits = interestingBits(g);
    switch (length) {
      case 0: case 1: case 2:
        EXPECT_SAME(withStars(format, s.stars, s.widthValue, s.precisionValue, static_cast<int>(bits)), format);
        break;
      case 3: EXPECT_SAME(withStars(format, s.stars, s.widthValue, s.precisionValue, static_cast<long>(bits)), format); break;
      case 4: EXPECT_SAME(withStars(format, s.stars, s.widthValue, s.precisionValue, static_cast<long long>(bits)), format); break;
      case 5: EXPECT_SAME(withStars(format, s.stars, s.widthValue, s.precisionValue, static_cast<size_t>(bits)), format); break;
      case 6: EXPECT_SAME(withStars(format, s.stars, s.widthValue, s.precisionValue, static_cast<intmax_t>(bits)), format); break;
      default: EXPECT_SAME(withStars(format, s.stars, s.widthValue, s.precisionValue, static_cast<ptrdiff_t>(bits)), format); break;
    }
    if (HasFailure()) break;
  }
}

TEST(PrintDifferentialTest, TextsAndCharactersMatchTheCLibrary) {
  Generator g(0x5EED0002);
  for (int i = 0; i < 10000; ++i) {
    std::string text;
    const int n = g.below(30);
    for (int k = 0; k < n; ++k) text += static_cast<char>(1 + g.below(255));
    if (g.chance(50)) {
      const Directive s = makeDirective(g, "-+ #", 40, 40);
      const std::string format = literal(g) + s.text() + 's' + literal(g);
      EXPECT_SAME(withStars(format, s.stars, s.widthValue, s.precisionValue, text.c_str()), format);
    } else if (g.chance(90)) {
      const Directive s = makeDirective(g, "-", 20, 0, false);
      const std::string format = literal(g) + s.text() + 'c' + literal(g);
      EXPECT_SAME(withStars(format, s.stars, s.widthValue, s.precisionValue, g.below(256)), format);
    } else {
      const std::string format = "%-" + std::to_string(g.below(12)) + "s|";
      EXPECT_SAME(both(format, static_cast<const char*>(nullptr)), format);
    }
    if (HasFailure()) break;
  }
}

// A value sign * (integer + k / 2^m) whose decimal expansion is exact in a few digits.
struct ExactValue {
  double value;
  std::string digits;  // the expansion's digits, integer part first
  size_t pointAt;      // digits before the point
};

ExactValue makeExactValue(Generator& g) {
  const int m = g.below(13);
  const uint64_t k = m == 0 ? 0 : g.next() % (uint64_t{1} << m);
  uint64_t integer = 0;
  switch (g.below(4)) {
    case 0: integer = 0; break;
    case 1: integer = g.next() % 1000; break;
    case 2: integer = g.next() % 10000000; break;
    default: integer = g.next() >> 24; break;  // below 2^40
  }
  uint64_t fraction = k;
  for (int i = 0; i < m; ++i) fraction *= 5;  // k / 2^m = k * 5^m / 10^m
  std::string fractionDigits = m == 0 ? "" : std::to_string(fraction);
  fractionDigits.insert(0, static_cast<size_t>(m) - fractionDigits.size(), '0');
  const std::string integerDigits = std::to_string(integer);
  ExactValue v;
  v.value = static_cast<double>(integer) + std::ldexp(static_cast<double>(k), -m);
  if (v.value != 0 && g.chance(50)) v.value = -v.value;
  v.digits = integerDigits + fractionDigits;
  v.pointAt = integerDigits.size();
  return v;
}

// Rounding at digit index `at` is a tie when the rest is exactly 5 followed by zeros.
bool tieAt(const std::string& digits, size_t at) {
  if (at >= digits.size() || digits[at] != '5') return false;
  return digits.find_first_not_of('0', at + 1) == std::string::npos;
}

// The C library's text of one float conversion with its exponent widened first and the
// field padded after, since the wider exponent changes the fill.
std::string referenceFloat(const Directive& s, char conversion, double value) {
  std::string bareFlags;
  for (char f : s.flags) {
    if (f != '-' && f != '0') bareFlags += f;
  }
  const std::string bare = "%" + bareFlags + s.precision + conversion;
  char text[1024];
  const int n = (s.stars & 2) ? std::snprintf(text, sizeof text, bare.c_str(), s.precisionValue, value)
                              : std::snprintf(text, sizeof text, bare.c_str(), value);
  std::string field = widenExponents(std::string(text, static_cast<size_t>(n)));
  const size_t width = static_cast<size_t>(s.effectiveWidth());
  if (field.size() < width) {
    const size_t fill = width - field.size();
    if (s.left()) {
      field.append(fill, ' ');
    } else if (s.flags.find('0') != std::string::npos && std::isfinite(value)) {
      const size_t signAt = (field[0] == '-' || field[0] == '+' || field[0] == ' ') ? 1 : 0;
      field.insert(signAt, fill, '0');
    } else {
      field.insert(0, fill, ' ');
    }
  }
  return field;
}

TEST(PrintDifferentialTest, ExactFloatsMatchTheCLibrary) {
  Generator g(0x5EED0003);
  const char conversions[] = {'f', 'e', 'E', 'g', 'G'};
  int compared = 0;
  for (int i = 0; i < 30000; ++i) {
    const ExactValue v = makeExactValue(g);
    const char conversion = conversions[g.below(5)];
    const Directive s = makeDirective(g, "-+ 0", 30, 20);
    int precision = 6;
    if (s.stars & 2) {
      precision = s.precisionValue < 0 ? 6 : s.precisionValue;
    } else if (!s.precision.empty()) {
      precision = std::atoi(s.precision.c_str() + 1);
    }
    const size_t firstSignificant = v.digits.find_first_not_of('0');
    size_t roundAt = 0;
    if (conversion == 'f') {
      roundAt = v.pointAt + static_cast<size_t>(precision);
    } else if (conversion == 'e' || conversion == 'E') {
      roundAt = firstSignificant + static_cast<size_t>(precision) + 1;
    } else {
      roundAt = firstSignificant + static_cast<size_t>(precision == 0 ? 1 : precision);
    }
    if (firstSignificant != std::string::npos && tieAt(v.digits, roundAt)) continue;
    const std::string format = s.text() + conversion;
    char ours[1024];
    int n = 0;
    switch (s.stars) {
      case 1: n = VOS_snprintf_s(ours, sizeof ours, sizeof ours - 1, format.c_str(), s.widthValue, v.value); break;
      case 2: n = VOS_snprintf_s(ours, sizeof ours, sizeof ours - 1, format.c_str(), s.precisionValue, v.value); break;
      case 3:
        n = VOS_snprintf_s(ours, sizeof ours, sizeof ours - 1, format.c_str(), s.widthValue, s.precisionValue, v.value);
        break;
      default: n = VOS_snprintf_s(ours, sizeof ours, sizeof ours - 1, format.c_str(), v.value); break;
    }
    ASSERT_GE(n, 0) << format;
    EXPECT_EQ(std::string(ours, static_cast<size_t>(n)), referenceFloat(s, conversion, v.value))
        << "format \"" << format << "\" value " << v.digits << " point at " << v.pointAt;
    ++compared;
    if (HasFailure()) break;
  }
  EXPECT_GT(compared, 25000);
}

TEST(PrintDifferentialTest, InfinitiesAndNanMatchTheCLibrary) {
  const double values[] = {HUGE_VAL, -HUGE_VAL, std::fabs(std::nan(""))};
  const char* const formats[] = {"%f", "%e", "%G", "%10f|", "%-10e|", "%+f", "% f", "%010f", "%.3g", "%5.1E"};
  for (double value : values) {
    for (const char* format : formats) EXPECT_SAME(both(format, value), format);
  }
}

}  // namespace
