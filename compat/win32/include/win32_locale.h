// Stand-in: the user's interface language.
//
// The host has no language identifiers: the first of LC_ALL, LC_MESSAGES and LANG that
// is set (the POSIX order) names a locale such as "zh_TW.UTF-8", and its language and
// territory are looked up in a small table of the languages this program cares about.
// Anything else, "C" and "POSIX" included, is English (United States), 1033.
#pragma once

#include "win32_types.h"

typedef WORD LANGID;

extern "C++" {
LANGID WINAPI GetUserDefaultUILanguage();
}
