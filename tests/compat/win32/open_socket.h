// A new socket through Winsock's socket() on Windows and through the stand-in's own
// win32_socket on the host, so the same checks test both.
#pragma once

#include <winsock2.h>

inline SOCKET openSocket(int family, int type, int protocol) {
#ifdef _WIN32
  return socket(family, type, protocol);
#else
  return win32_socket(family, type, protocol);
#endif
}
