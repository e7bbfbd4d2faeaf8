// Socket wrappers over Windows Sockets: one interface with uniform results for the layers
// above. Every wrapper answers -1 for any failure; the cause is the thread's socket error
// (VOS_GetSockErrNo). The address-text helpers sit here too.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>

// A socket as the layers above hold it: pointer-sized like Winsock's SOCKET, with the
// invalid socket reported as -1. Tables use 0 for an empty entry; 0 is never a socket.
using VosSocket = intptr_t;
constexpr VosSocket VOS_INVALID_SOCKET = -1;

int VOS_SocketLibInit();
int VOS_SocketLibCleanup();

VosSocket VOS_Socket(int family, int type, int protocol);
int VOS_Bind(VosSocket s, const struct sockaddr* address, int addressLength);
int VOS_Connect(VosSocket s, const struct sockaddr* address, int addressLength);
int VOS_Listen(VosSocket s, int backlog);
VosSocket VOS_Accept(VosSocket s, struct sockaddr* address, int* addressLength);
int VOS_Send(VosSocket s, const char* buffer, int length, int flags);
int VOS_Recv(VosSocket s, char* buffer, int length, int flags);
int VOS_Sendto(VosSocket s, const char* buffer, int length, int flags, const struct sockaddr* to, int toLength);
int VOS_Recvfrom(VosSocket s, char* buffer, int length, int flags, struct sockaddr* from, int* fromLength);
int VOS_Select(int count, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, const struct timeval* limit);
int VOS_Shutdown(VosSocket s, int how);
int VOS_CloseSocket(VosSocket s);
int VOS_SetSockOpt(VosSocket s, int level, int option, const char* value, int valueLength);
int VOS_Getsockopt(VosSocket s, int level, int option, char* value, int* valueLength);
int VOS_RcvTimeoutSet(VosSocket s, uint32_t milliseconds);
int VOS_SendTimeoutSet(VosSocket s, uint32_t milliseconds);
int VOS_SetBlocking(VosSocket s);
int VOS_SetNonBlocking(VosSocket s);
int VOS_Ioctlsocket(VosSocket s, long command, u_long* argument);
int VOS_Getpeername(VosSocket s, struct sockaddr* address, int* addressLength);
int VOS_Getsockname(VosSocket s, struct sockaddr* address, int* addressLength);
int VOS_Gethostname(char* buffer, int length);
struct hostent* VOS_Gethostbyname(const char* name);
int VOS_GetSockErrNo();
int VOS_GetErrNo();

// Address texts. IPv4 addresses: host order for VOS_IpAddrToStr, network order for the
// inet_ pair. IPv6: 8 groups, group 0 first, each a host-order number.
constexpr uint32_t VOS_IPV4_TEXT_SIZE = 16;
char* VOS_IpAddrToStr(uint32_t hostOrderAddress, char* buffer);
uint32_t VOS_inet_addr(const char* text);
void VOS_inet_ntoa(uint32_t networkOrderAddress, char* buffer);
int VOS_Ipv6StrToAddr(const char* text, uint16_t groups[8]);

// Pieces of the IPv6 parser.
int Ipv6_IsHexChar(char c);
int Ipv6_HexToU32(const char* text, uint32_t* value);
char* Ipv6_TrimBlanks(char* text);
