// Small services of the client for the GUI that need no request to the service: free disk
// space for the updater, the platform line, the start-with-system setting, the system
// proxy for the proxy dialog and the interface language.
#pragma once

#include <cstdint>

// The free space the updater needs (200 MiB).
constexpr uint64_t UI_UPDATE_DISK_NEED = 209715200;

// 1 when the file system of `folder` (null: the current folder) has at least
// UI_UPDATE_DISK_NEED bytes free, else 0 (also when the size cannot be had). On Windows the
// folder's drive root is asked.
uint32_t Process_EnoughDisk(const char* folder = nullptr);
// Logs the platform line; 0 (32-bit), unless a test chose the answer.
uint32_t Process_LogPlatform();
// The start-with-system setting of the third desktop system: takes the options dialog's
// flag and does nothing; 0.
uint32_t Process_SetAutoStart(uint32_t enable);
// The system proxy ("Socks5:host" or "Https:host" and its port, empty and 0 when none is
// set): 0 with *found 1; 1 with *found 0 when the proxy settings cannot be read; 1 when a
// pointer is null (keyBuffer is only tested, never written).
uint32_t Process_GetProxyServerInfo(char* text, uint32_t size, uint16_t* port, char* keyBuffer, uint32_t* found);
// The user's interface language as one of the languages the client offers (1033 when its
// own is not among them).
int32_t Process_GetUILanguageId();
