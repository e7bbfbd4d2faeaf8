// Stand-in for <windows.h> on the Linux host: the subset of Win32 the platform library
// calls, answered by the host. See docs/design.md for what the host cannot do.
#pragma once

#include "win32_types.h"
#include "win32_errors.h"
#include "win32_sync.h"
#include "win32_critsec.h"
#include "win32_semaphore.h"
#include "win32_thread.h"
#include "win32_time.h"
#include "win32_process.h"
#include "win32_security.h"
#include "win32_message.h"
#include "win32_paths.h"
#include "win32_heap.h"
#include "win32_file.h"
#include "win32_file_handle.h"
#include "win32_spawn.h"
#include "win32_registry.h"
#include "win32_shlwapi.h"
#include "win32_disk.h"
#include "win32_locale.h"
