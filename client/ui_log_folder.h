// The client's log folder as the GUI shows it: "<application data>\Trelvio\log".
#pragma once

#include <cstdint>

// Clears `size` bytes of the buffer and writes the folder into it; 0, or 1 for a null
// buffer, an unavailable application-data folder or a buffer too small for the whole path.
uint32_t Process_GetLogDir(char* buffer, uint32_t size);
