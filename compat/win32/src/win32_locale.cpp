// The interface language of the stand-in, from the host's locale variables.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "win32_locale.h"
#include "win32_locale_testing.h"

namespace {

constexpr LANGID kEnglishUnitedStates = 1033;

struct LocaleLanguage {
  const char* prefix;  // language, or language and territory
  LANGID language;
};

// The most specific prefix first.
const LocaleLanguage kLanguages[] = {
    {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_MO", 5124}, {"zh_SG", 4100}, {"zh", 2052},
    {"pt_BR", 1046}, {"pt", 2070},    {"en_GB", 2057}, {"en", 1033},    {"de", 1031},
    {"es", 1034},    {"fr", 1036},    {"it", 1040},    {"ja", 1041},    {"ko", 1042},
    {"ru", 1049},    {"cs", 1029},    {"ar_AE", 14337}, {"ar", 1025},
};

std::atomic<LANGID> g_testingLanguage{0};

const char* localeName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "";
}

}  // namespace

void win32LocaleTestingSetUILanguage(LANGID language) { g_testingLanguage.store(language); }

LANGID WINAPI GetUserDefaultUILanguage() {
  const LANGID chosen = g_testingLanguage.load();
  if (chosen != 0) return chosen;
  const char* name = localeName();
  for (const LocaleLanguage& entry : kLanguages) {
    const size_t length = std::strlen(entry.prefix);
    if (std::strncmp(name, entry.prefix, length) != 0) continue;
    const char next = name[length];
    // "zh" must not match "zhx": the prefix ends at a separator or the text's end.
    if (next == '\0' || next == '_' || next == '.' || next == '@') return entry.language;
  }
  return kEnglishUnitedStates;
}
