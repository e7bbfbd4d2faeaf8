#include "key_literals.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace {

// The sections of the language files: one per window, GLOBAL, one per answer family.
const std::regex kKeyShape(R"(^/?(UI_[A-Z0-9_]+|GLOBAL|RETURN_[A-Z0-9_]+_MSGCODE)/([A-Za-z0-9_]*)$)");

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Index just past a quoted literal starting at `open` (the quote), escapes honoured.
size_t skipQuoted(const std::string& s, size_t open, std::string* body) {
  const char quote = s[open];
  size_t i = open + 1;
  while (i < s.size() && s[i] != quote && s[i] != '\n') {
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (body != nullptr) {
        body->push_back(s[i]);
      }
      ++i;
    }
    if (body != nullptr) {
      body->push_back(s[i]);
    }
    ++i;
  }
  return i < s.size() ? i + 1 : i;
}

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string decodeEntities(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::char_traits<char>::length(entity), plain);
    }
  }
  return text;
}

}  // namespace

std::string withLeadingSlash(const std::string& key) { return key.rfind('/', 0) == 0 ? key : "/" + key; }

std::vector<std::string> cppStringLiterals(const std::string& s) {
  std::vector<std::string> literals;
  size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string::npos) {
        break;
      }
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string::npos ? s.size() : end + 2;
    } else if (s[i] == 'R' && i + 1 < s.size() && s[i + 1] == '"' && (i == 0 || !isIdentifierChar(s[i - 1]) ||
                                                                       s[i - 1] == 'u' || s[i - 1] == 'U' ||
                                                                       s[i - 1] == 'L' || s[i - 1] == '8')) {
      const size_t open = s.find('(', i + 2);
      if (open == std::string::npos) {
        break;
      }
      const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
      const size_t end = s.find(close, open + 1);
      if (end == std::string::npos) {
        break;
      }
      literals.push_back(s.substr(open + 1, end - open - 1));
      i = end + close.size();
    } else if (s[i] == '"') {
      std::string body;
      i = skipQuoted(s, i, &body);
      literals.push_back(body);
    } else if (s[i] == '\'' && !(i > 0 && isIdentifierChar(s[i - 1]))) {
      // A character literal; a quote inside a number (1'000) is a digit separator.
      i = skipQuoted(s, i, nullptr);
    } else {
      ++i;
    }
  }
  return literals;
}

std::vector<std::string> formStrings(const std::string& form) {
  std::vector<std::string> texts;
  static const std::regex kString(R"(<string(\s[^>]*)?>([^<]*)</string>)");
  for (std::sregex_iterator it(form.begin(), form.end(), kString), end; it != end; ++it) {
    texts.push_back(decodeEntities((*it)[2].str()));
  }
  return texts;
}

void classifyLiteral(const std::string& file, const std::string& text, const std::set<std::string>& listedKeys,
                     KeyLiteralScan& scan) {
  std::smatch parts;
  if (std::regex_match(text, parts, kKeyShape)) {
    const std::string key = parts[2].str();
    if (key.empty() || key.back() == '_') {
      scan.fragments.push_back({file, text});
    } else {
      scan.keys.push_back({file, text});
    }
    return;
  }
  // A window's or a family's key part alone ("UI_MAIN_CN_DIR"): its section is added elsewhere.
  // GLOBAL's key parts are ordinary words ("OK") and are left alone.
  if (text.find('/') == std::string::npos && text.size() > 3) {
    for (const std::string& listed : listedKeys) {
      const size_t slash = listed.find('/', 1);
      if (listed.compare(1, slash - 1, "GLOBAL") != 0 && listed.compare(slash + 1, std::string::npos, text) == 0) {
        scan.fragments.push_back({file, text});
        return;
      }
    }
  }
}

KeyLiteralScan scanKeyLiterals(const std::vector<std::filesystem::path>& roots, const std::set<std::string>& listedKeys) {
  KeyLiteralScan scan;
  for (const std::filesystem::path& root : roots) {
    if (!std::filesystem::is_directory(root)) {
      continue;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".ui")) {
        continue;
      }
      const std::string text = readFile(entry.path());
      const std::vector<std::string> literals = ext == ".ui" ? formStrings(text) : cppStringLiterals(text);
      for (const std::string& literal : literals) {
        classifyLiteral(entry.path().string(), literal, listedKeys, scan);
      }
    }
  }
  return scan;
}
