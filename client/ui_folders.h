// The user's folders the client reads and writes: the shell's per-user application-data
// folder and the profile folder inside it where the service keeps the connection profiles.
#pragma once

#include <cstdint>

constexpr uint32_t UI_PATH_SIZE = 260;

// The per-user application-data folder (its default location) into a 260-byte buffer;
// 0, or 1 when the shell has none or the buffer is null.
uint32_t Process_GetAppDataPath(char* buffer);

// "<application data>\Trelvio\config" in a process-wide 260-byte text, filled anew by each
// call; null when the application-data folder is unavailable.
const char* Process_GetProfilePath();
