// Generates the two GBK code tables of the code conversion from the host's glibc iconv and
// checks them before writing anything.
//
// Our GBK is the whole two-byte code space of GB 18030-2000 (leads 0x81-0xFE, trails
// 0x40-0x7E and 0x80-0xFE). Codes that iconv "GBK" knows take its value; the others take
// iconv "GB18030"'s value, except 25 codes where glibc follows a later edition of GB 18030
// (vertical forms and CJK extension characters): those keep their 2000 private-use values.
//
//   gbk_table_gen OUT.cpp      write the tables as a source file
//   gbk_table_gen --check IN   regenerate and compare with IN; fails when they differ
//
// Every failure prints its reason and exits with 1.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kTotalCodes = 23940;
constexpr int kGbkCodes = 21791;
constexpr int kOtherCodes = kTotalCodes - kGbkCodes;
constexpr int kOtherOrdinary = 81;
constexpr int kOtherPrivateUse = 2068;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "gbk_table_gen: %s\n", why.c_str());
  std::exit(1);
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

bool isPrivateUse(uint32_t cp) { return cp >= 0xE000 && cp <= 0xF8FF; }

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) fail(std::string("iconv_open ") + from + " -> " + to + " failed");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in`; false when iconv refuses any of it.
  bool run(const std::string& in, std::string* out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> src(in.begin(), in.end());
    char buffer[64];
    char* inPtr = src.data();
    size_t inLeft = src.size();
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    out->assign(buffer, static_cast<size_t>(outPtr - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

// One code point from a two-byte code, or 0 when the converter does not know it as a
// single character.
uint32_t decode(Converter& conv, uint32_t code) {
  std::string in{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  std::string out;
  if (!conv.run(in, &out) || out.size() != 4) return 0;
  uint32_t cp = 0;
  for (int i = 3; i >= 0; --i) cp = cp << 8 | static_cast<unsigned char>(out[static_cast<size_t>(i)]);
  return cp;
}

// The encoding of one code point, or an empty text.
std::string encode(Converter& conv, uint32_t cp) {
  std::string in;
  for (int i = 0; i < 4; ++i) in.push_back(static_cast<char>((cp >> (8 * i)) & 0xFF));
  std::string out;
  if (!conv.run(in, &out)) return {};
  return out;
}

// The 25 codes glibc's GB18030 maps after a later edition, with their 2000 values.
std::map<uint32_t, uint32_t> editionOverrides() {
  std::map<uint32_t, uint32_t> values;
  const uint32_t a6[] = {0xA6D9, 0xA6DA, 0xA6DB, 0xA6DC, 0xA6DD, 0xA6DE, 0xA6DF, 0xA6EC, 0xA6ED, 0xA6F3};
  uint32_t next = 0xE78D;
  for (uint32_t code : a6) values[code] = next++;
  if (next != 0xE797) fail("the A6 run does not end at U+E796");
  values[0xA8BC] = 0xE7C7;
  const uint32_t fe[] = {0xFE51, 0xFE52, 0xFE53, 0xFE59, 0xFE61, 0xFE66, 0xFE67,
                         0xFE6C, 0xFE6D, 0xFE76, 0xFE7E, 0xFE90, 0xFE91, 0xFEA0};
  for (uint32_t code : fe) {
    uint32_t trail = code & 0xFF;
    uint32_t position = trail - 0x50 - (trail > 0x7F ? 1 : 0);  // 0x7F is no trail byte
    values[code] = 0xE815 + position;
  }
  if (values.size() != 25) fail("expected 25 edition overrides, have " + std::to_string(values.size()));
  return values;
}

struct Pair {
  uint16_t key;
  uint16_t value;
};

std::vector<Pair> buildGbkTable() {
  Converter gbkDecode("UTF-32LE", "GBK");
  Converter gb18030Decode("UTF-32LE", "GB18030");
  Converter gbkEncode("GBK", "UTF-32LE");
  Converter gb18030Encode("GB18030", "UTF-32LE");
  const std::map<uint32_t, uint32_t> overrides = editionOverrides();

  std::vector<Pair> table;
  int fromGbk = 0, ordinary = 0, privateUse = 0, overridden = 0;
  for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
    for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const uint32_t code = lead << 8 | trail;
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      uint32_t cp = decode(gbkDecode, code);
      if (cp != 0) {
        ++fromGbk;
        if (encode(gbkEncode, cp) != bytes) fail("GBK " + hex(code) + " -> U+" + hex(cp) + " does not convert back");
        if (overrides.count(code) != 0) fail("override " + hex(code) + " is a GBK code");
      } else {
        auto special = overrides.find(code);
        if (special != overrides.end()) {
          cp = special->second;
          ++overridden;
        } else {
          cp = decode(gb18030Decode, code);
          if (cp == 0) fail("GB18030 does not know " + hex(code));
          if (encode(gb18030Encode, cp) != bytes)
            fail("GB18030 " + hex(code) + " -> U+" + hex(cp) + " does not convert back");
        }
        if (cp > 0xFFFF) fail(hex(code) + " maps outside the Basic Multilingual Plane: U+" + hex(cp));
        if (isPrivateUse(cp)) {
          if (cp > 0xE864) fail(hex(code) + " maps above U+E864: U+" + hex(cp));
          ++privateUse;
        } else {
          ++ordinary;
        }
      }
      if (cp == 0 || cp > 0xFFFF) fail(hex(code) + " has no 16-bit value");
      table.push_back({static_cast<uint16_t>(code), static_cast<uint16_t>(cp)});
    }
  }
  if (static_cast<int>(table.size()) != kTotalCodes) fail("expected 23940 codes, have " + std::to_string(table.size()));
  if (fromGbk != kGbkCodes) fail("expected 21791 codes from GBK, have " + std::to_string(fromGbk));
  if (ordinary + privateUse != kOtherCodes) fail("the other codes do not add up to 2149");
  if (ordinary != kOtherOrdinary) fail("expected 81 ordinary values, have " + std::to_string(ordinary));
  if (privateUse != kOtherPrivateUse) fail("expected 2068 private-use values, have " + std::to_string(privateUse));
  if (overridden != 25) fail("not every edition override was used");
  return table;
}

std::vector<Pair> invert(const std::vector<Pair>& gbkTable) {
  std::vector<int> codeOf(0x10000, -1);
  for (const Pair& p : gbkTable) {
    if (codeOf[p.value] >= 0)
      fail("U+" + hex(p.value) + " is used twice: " + hex(static_cast<uint32_t>(codeOf[p.value])) + " and " + hex(p.key));
    codeOf[p.value] = p.key;
  }
  std::vector<Pair> inverse;
  for (uint32_t cp = 0; cp < 0x10000; ++cp)
    if (codeOf[cp] >= 0) inverse.push_back({static_cast<uint16_t>(cp), static_cast<uint16_t>(codeOf[cp])});
  return inverse;
}

// Both tables sorted by key; each value found through the other table gives its key back.
void checkRoundTrips(const std::vector<Pair>& forward, const std::vector<Pair>& inverse) {
  if (forward.size() != inverse.size()) fail("the inverse table has another size");
  auto lookup = [](const std::vector<Pair>& t, uint16_t key) -> int {
    size_t lo = 0, hi = t.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (t[mid].key == key) return t[mid].value;
      if (t[mid].key < key) lo = mid + 1; else hi = mid;
    }
    return -1;
  };
  for (size_t i = 0; i < forward.size(); ++i) {
    if (i > 0 && (forward[i - 1].key >= forward[i].key || inverse[i - 1].key >= inverse[i].key))
      fail("a table is not sorted at entry " + std::to_string(i));
    if (lookup(inverse, forward[i].value) != forward[i].key) fail("no round trip for " + hex(forward[i].key));
    if (lookup(forward, inverse[i].value) != inverse[i].key) fail("no round trip for U+" + hex(inverse[i].key));
  }
}

void writeTable(std::ostringstream& out, const char* name, const std::vector<Pair>& table) {
  out << "const VosCodePair " << name << "[VOS_GBK_TABLE_SIZE] = {\n";
  for (size_t i = 0; i < table.size(); ++i) {
    char item[24];
    std::snprintf(item, sizeof item, "{0x%04X,0x%04X},", table[i].key, table[i].value);
    out << item << ((i % 8 == 7 || i + 1 == table.size()) ? "\n" : "");
  }
  out << "};\n";
}

std::string render(const std::vector<Pair>& forward, const std::vector<Pair>& inverse) {
  std::ostringstream out;
  out << "// Generated by tools/gbk_table_gen from glibc iconv \"GBK\" and \"GB18030\"; do not edit.\n"
         "// Pairs (key, value) sorted by key: GBK code to code point, and the inverse.\n"
         "#include \"vos_codeconv.h\"\n\n";
  writeTable(out, "GbkToUnicodeTable", forward);
  writeTable(out, "UnicodeToGbkTable", inverse);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!check && argc != 2) fail("usage: gbk_table_gen OUT.cpp | gbk_table_gen --check IN.cpp");
  const std::vector<Pair> forward = buildGbkTable();
  const std::vector<Pair> inverse = invert(forward);
  checkRoundTrips(forward, inverse);
  const std::string text = render(forward, inverse);
  const char* path = argv[argc - 1];
  if (check) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream existing;
    existing << in.rdbuf();
    if (!in && existing.str().empty()) fail(std::string("cannot read ") + path);
    if (existing.str() != text) fail(std::string(path) + " differs from what iconv gives today");
    std::printf("gbk_table_gen: %s matches (%d codes)\n", path, kTotalCodes);
    return 0;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) fail(std::string("cannot write ") + path);
  std::printf("gbk_table_gen: wrote %s (%d codes)\n", path, kTotalCodes);
  return 0;
}
