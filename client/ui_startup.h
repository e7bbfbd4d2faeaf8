// The service client's start-up: the platform library, the log with the user's level, the
// connection table, the queues "SEND" and "FAST" and the tasks "RECV" and "SEND".
#pragma once

#include <cstdint>

// 1 when Process_StartUpInit failed, else 0. The client passes "TrelvioUI".
uint32_t Process_StartUp(const char* moduleName);
// The start-up steps in their order; the first failure ends it with 1.
uint32_t Process_StartUpInit(const char* moduleName);
// Names the log after the module and applies the level of "<app data>\Trelvio\sysconfig.ini".
uint32_t UI_InitializeLogfile(const char* moduleName);
uint32_t Process_QueueInit();
uint32_t Process_ThreadInit();
// What it made is recorded in ui_client_state.h.
