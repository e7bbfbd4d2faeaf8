// The version comparison with the gateway and the request that asks the service to start
// the updater.
#pragma once

#include <cstdint>

// The body of the update-start request, texts as the main window stores them.
struct UIUPDATE_START_INFO_S {
  char updaterPath[260];    // followed by ";"
  char installerPath[260];
  char downloadAddress[256];
  char userName[32];
  char pluginFlag;          // 'Y' in plugin start mode, else 0
};
static_assert(sizeof(UIUPDATE_START_INFO_S) == 809, "the service reads the record at these offsets");

// The client's own version, "a.b.c.d".
extern const char* const UI_CLIENT_VERSION;

// 1 when the gateway's version (major part a << 16 | b, minor part c << 16 | d) is newer
// than the client's, else 0.
uint32_t Process_Update(uint32_t gatewayMajor, uint32_t gatewayMinor);

// Sends the record, followed by one zero byte, on the control link ({client, control,
// async}, PREF 0x1000e); no answer is read. 0 when sent, 1 otherwise.
uint32_t Process_UpdateStart(const void* record, uint32_t length);
