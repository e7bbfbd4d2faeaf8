// Test seam of the stand-in's interface language.
#pragma once

#include "win32_locale.h"

// From now on GetUserDefaultUILanguage answers `language`; 0 goes back to the host's.
void win32LocaleTestingSetUILanguage(LANGID language);
