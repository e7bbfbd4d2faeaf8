#include "vos_socket.h"

#include <cstring>

#include "vos_print.h"
#include "vos_scan.h"

namespace {

constexpr WORD kSocketVersion = MAKEWORD(2, 0);

SOCKET toSocket(VosSocket s) { return static_cast<SOCKET>(s); }

VosSocket fromSocket(SOCKET s) { return s == INVALID_SOCKET ? VOS_INVALID_SOCKET : static_cast<VosSocket>(s); }

int result(int rc) { return rc == SOCKET_ERROR ? -1 : rc; }

int setNonBlockingMode(VosSocket s, u_long on) { return result(ioctlsocket(toSocket(s), FIONBIO, &on)); }

int setTimeout(VosSocket s, int option, uint32_t milliseconds) {
  const DWORD value = milliseconds;
  return result(setsockopt(toSocket(s), SOL_SOCKET, option, reinterpret_cast<const char*>(&value),
                           static_cast<int>(sizeof value)));
}

}  // namespace

int VOS_SocketLibInit() {
  WSADATA data;
  if (WSAStartup(kSocketVersion, &data) != 0) return -1;
  if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 0) {
    WSACleanup();
    return -1;
  }
  return 0;
}

int VOS_SocketLibCleanup() {
  WSACleanup();
  return 0;
}

VosSocket VOS_Socket(int family, int type, int protocol) {
#ifdef _WIN32
  return fromSocket(socket(family, type, protocol));
#else
  return fromSocket(win32_socket(family, type, protocol));
#endif
}

int VOS_Bind(VosSocket s, const struct sockaddr* address, int addressLength) {
  return result(bind(toSocket(s), address, addressLength));
}

int VOS_Connect(VosSocket s, const struct sockaddr* address, int addressLength) {
  WSASetLastError(0);
  return result(connect(toSocket(s), address, addressLength));
}

int VOS_Listen(VosSocket s, int backlog) { return result(listen(toSocket(s), backlog)); }

VosSocket VOS_Accept(VosSocket s, struct sockaddr* address, int* addressLength) {
  return fromSocket(accept(toSocket(s), address, addressLength));
}

int VOS_Send(VosSocket s, const char* buffer, int length, int flags) {
  return result(send(toSocket(s), buffer, length, flags));
}

int VOS_Recv(VosSocket s, char* buffer, int length, int flags) {
  return result(recv(toSocket(s), buffer, length, flags));
}

int VOS_Sendto(VosSocket s, const char* buffer, int length, int flags, const struct sockaddr* to, int toLength) {
  return result(sendto(toSocket(s), buffer, length, flags, to, toLength));
}

int VOS_Recvfrom(VosSocket s, char* buffer, int length, int flags, struct sockaddr* from, int* fromLength) {
  return result(recvfrom(toSocket(s), buffer, length, flags, from, fromLength));
}

int VOS_Select(int count, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, const struct timeval* limit) {
  // Winsock does not change the limit; its prototype takes it as PTIMEVAL.
  return result(select(count, readSet, writeSet, errorSet, const_cast<PTIMEVAL>(limit)));
}

int VOS_Shutdown(VosSocket s, int how) { return result(shutdown(toSocket(s), how)); }

int VOS_CloseSocket(VosSocket s) { return result(closesocket(toSocket(s))); }

int VOS_SetSockOpt(VosSocket s, int level, int option, const char* value, int valueLength) {
  return result(setsockopt(toSocket(s), level, option, value, valueLength));
}

int VOS_Getsockopt(VosSocket s, int level, int option, char* value, int* valueLength) {
  return result(getsockopt(toSocket(s), level, option, value, valueLength));
}

int VOS_RcvTimeoutSet(VosSocket s, uint32_t milliseconds) { return setTimeout(s, SO_RCVTIMEO, milliseconds); }

int VOS_SendTimeoutSet(VosSocket s, uint32_t milliseconds) { return setTimeout(s, SO_SNDTIMEO, milliseconds); }

int VOS_SetBlocking(VosSocket s) { return setNonBlockingMode(s, 0); }

int VOS_SetNonBlocking(VosSocket s) { return setNonBlockingMode(s, 1); }

int VOS_Ioctlsocket(VosSocket s, long command, u_long* argument) {
  return result(ioctlsocket(toSocket(s), command, argument));
}

int VOS_Getpeername(VosSocket s, struct sockaddr* address, int* addressLength) {
  return result(getpeername(toSocket(s), address, addressLength));
}

int VOS_Getsockname(VosSocket s, struct sockaddr* address, int* addressLength) {
  return result(getsockname(toSocket(s), address, addressLength));
}

int VOS_Gethostname(char* buffer, int length) { return result(gethostname(buffer, length)); }

struct hostent* VOS_Gethostbyname(const char* name) {
  if (name == nullptr) return nullptr;
  return gethostbyname(name);
}

int VOS_GetSockErrNo() { return WSAGetLastError(); }

int VOS_GetErrNo() { return WSAGetLastError(); }

char* VOS_IpAddrToStr(uint32_t hostOrderAddress, char* buffer) {
  if (buffer == nullptr) return nullptr;
  (void)VOS_sprintf_s(buffer, VOS_IPV4_TEXT_SIZE, "%d.%d.%d.%d", static_cast<int>(hostOrderAddress >> 24 & 0xFF),
                      static_cast<int>(hostOrderAddress >> 16 & 0xFF), static_cast<int>(hostOrderAddress >> 8 & 0xFF),
                      static_cast<int>(hostOrderAddress & 0xFF));
  return buffer;
}

uint32_t VOS_inet_addr(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<uint32_t>(inet_addr(text));
}

void VOS_inet_ntoa(uint32_t networkOrderAddress, char* buffer) {
  if (buffer == nullptr) return;
  struct in_addr address;
  std::memset(&address, 0, sizeof address);
  address.s_addr = networkOrderAddress;
  const char* text = inet_ntoa(address);
  if (text == nullptr) {
    buffer[0] = '\0';
    return;
  }
  // Only the text itself: copying a fixed 16 bytes would read past a shorter one.
  (void)VOS_sprintf_s(buffer, VOS_IPV4_TEXT_SIZE, "%s", text);
}

int Ipv6_IsHexChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ? 1 : 0;
}

int Ipv6_HexToU32(const char* text, uint32_t* value) {
  // The parser hands over at most four hexadecimal digits, which "%x" reads in full.
  if (value == nullptr) return -1;
  *value = 0;
  if (text == nullptr || !Ipv6_IsHexChar(text[0])) return -1;
  unsigned int number = 0;
  if (VOS_sscanf_s(text, "%x", &number) != 1) return -1;
  *value = number;
  return 0;
}

char* Ipv6_TrimBlanks(char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) text[--length] = '\0';
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

int VOS_Ipv6StrToAddr(const char* text, uint16_t groups[8]) {
  if (text == nullptr || groups == nullptr) return -1;
  // Measured before any copy: a text of 40 or more characters is refused unread.
  const size_t length = strnlen(text, 40);
  if (length < 2 || length > 39) return -1;
  char copy[40];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  const char* p = Ipv6_TrimBlanks(copy);

  uint16_t parsed[8] = {};
  uint32_t groupCount = 0;
  char digits[5] = {};
  uint32_t digitCount = 0;
  uint32_t doubleColons = 0;
  uint32_t doubleColonAt = 0;
  for (;; ++p) {
    const char c = *p;
    if (Ipv6_IsHexChar(c)) {
      if (digitCount == 4) return -1;
      digits[digitCount++] = c;
      continue;
    }
    if (c != ':' && c != '\0') return -1;
    if (++groupCount > 8) return -1;
    if (digitCount == 0) {
      if (c == ':') {
        if (doubleColons >= 2) return -1;
        if (doubleColons == 1 && groupCount > 2) return -1;
        ++doubleColons;
        doubleColonAt = groupCount;
      }
    } else {
      digits[digitCount] = '\0';
      uint32_t value = 0;
      if (Ipv6_HexToU32(digits, &value) != 0) return -1;
      parsed[groupCount - 1] = static_cast<uint16_t>(value);
      digitCount = 0;
    }
    if (c == '\0') break;
  }
  if (groupCount < 2) return -1;
  if (groupCount < 8 && doubleColons == 0) return -1;
  if (doubleColons == 1 && doubleColonAt == 1) return -1;

  std::memset(groups, 0, 8 * sizeof(uint16_t));
  if (groupCount == 8) {
    std::memcpy(groups, parsed, sizeof parsed);
    return 0;
  }
  const uint32_t k = doubleColonAt - 1;
  for (uint32_t i = 0; i < k; ++i) groups[i] = parsed[i];
  const uint32_t tail = groupCount - (k + 1);
  for (uint32_t i = 0; i < tail; ++i) groups[8 - tail + i] = parsed[k + 1 + i];
  return 0;
}
