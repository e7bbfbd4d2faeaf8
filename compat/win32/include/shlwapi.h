// Stand-in for <shlwapi.h>: the shell's path functions.
#pragma once

#include "win32_shlwapi.h"
