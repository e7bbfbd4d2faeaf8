// Results, the per-thread last error and the two roads by which the library reports a
// fault: the error record (which keeps nothing) and the print hook (which reaches the log).
#pragma once

#include <cstdarg>

#include "vos_types.h"

// One entry per library source file; the entry's module number names the module in a
// report of a plain number.
enum VosSourceFile : uint32_t {
  VOS_SRC_XKR_MEM,
  VOS_SRC_VOS_MEMPT,
  VOS_SRC_VOS_MEMPT_EXT,
  VOS_SRC_VOS_HANDLE,
  VOS_SRC_VOS_TASK,
  VOS_SRC_VOS_QUEUE,
  VOS_SRC_VOS_CPUTICK,
  VOS_SRC_VOS_RESCB,
  VOS_SRC_OS_SEMA,
  VOS_SRC_V_TASK,
  VOS_SRC_VOS_TICK,
  VOS_SRC_V_SM,
  VOS_SRC_VOS_RELTMRKNL,
  VOS_SRC_XKR_TIMER,
  VOS_SRC_V_DLMEM,
  VOS_SRC_V_DLMALLOC,
  VOS_SRC_OSAL_CPUTICK,
  VOS_SRC_VOS_SYSTIME,
  VOS_SRC_OSAL_TASK,
  VOS_SRC_OS_TASK,
  VOS_SRC_COUNT
};

// Each entry is a 32-bit word of which the low 16 bits are read.
extern const uint32_t g_vosModuleNoTable[VOS_SRC_COUNT];
// The reporting file's name as it appears in a report ("vos_mempt").
const char* vosSourceFileName(VosSourceFile file);
// Module number for a result: its high half, or the file's own number for a plain code.
VosModuleNo vosReportModule(VosResult result, VosSourceFile file);

VosResult VOS_ErrorNoSet(uint32_t code);
uint32_t VOS_ErrorNoGet();
// An OS error number as a result: the same number.
VosResult VOS_OsErrToVosErr(uint32_t osError);

// The error record: accepts a report and keeps, prints and forwards nothing.
void VOS_LogRecord(uint32_t level, uint16_t detail, uint16_t module, const char* file, uint32_t line,
                   const char* format, ...);

using VosErrorHook = void (*)(uint32_t level, uint16_t detail, uint16_t module, const char* file,
                              uint32_t line, const void* record, uint32_t recordLength);
using VosPrintHook = void (*)(uint32_t level, uint16_t detail, uint16_t module, const char* file,
                              uint32_t line, const char* format, ...);

void OSAL_ErrorHook(uint32_t level, uint16_t detail, uint16_t module, const char* file, uint32_t line,
                    const void* record, uint32_t recordLength);
VosResult OSAL_ErrorHookReg(VosErrorHook hook);
void OSAL_PrintHook(uint32_t level, uint16_t detail, uint16_t module, const char* file, uint32_t line,
                    const char* format, ...);
// A null hook restores the default: every report calls the slot without testing it.
VosResult OSAL_PrintHookReg(VosPrintHook hook);

// The current print hook (never null).
VosPrintHook vosPrintHookGet();

// The log writer the default print hook writes through. The log module registers its
// writer when it starts; until then reports of the print road go nowhere, as the log
// would drop them anyway.
using VosLogWriter = uint32_t (*)(uint32_t module, uint32_t level, const char* format, ...);
void vosLogWriterSet(VosLogWriter writer);
VosLogWriter vosLogWriterGet();

// Log module tag and the print hook's text, shared with the log module.
constexpr uint32_t VOS_PRINT_HOOK_LOG_MODULE = 4;  // ZARVO
constexpr int VOS_PRINT_HOOK_TEXT_MAX = 1024;

// Reporting a fault: store it as last error, then hand level, detail, module, file, line
// and the text (whose first argument is the reporting function's own name) to the road.
#define VOS_REPORT_RECORD(srcFile, level, result, format, ...) \
  VOS_REPORT_RECORD_AS(srcFile, level, result, __func__, format, ##__VA_ARGS__)

// The same for code shared by several entry points: the text names the entry point given.
#define VOS_REPORT_RECORD_AS(srcFile, level, result, funcName, format, ...)                        \
  do {                                                                                             \
    const VosResult vosRep_ = (result);                                                           \
    VOS_ErrorNoSet(vosRep_);                                                                       \
    VOS_LogRecord((level), static_cast<uint16_t>(vosRep_ & 0xFFFFu), vosReportModule(vosRep_, (srcFile)), \
                  vosSourceFileName(srcFile), __LINE__, format, (funcName), ##__VA_ARGS__);        \
  } while (0)

#define VOS_REPORT_PRINT(srcFile, level, result, format, ...) \
  VOS_REPORT_PRINT_AS(srcFile, level, result, __func__, format, ##__VA_ARGS__)

// The same for code shared by several entry points: the text names the entry point given.
#define VOS_REPORT_PRINT_AS(srcFile, level, result, funcName, format, ...)                         \
  do {                                                                                             \
    const VosResult vosRep_ = (result);                                                           \
    VOS_ErrorNoSet(vosRep_);                                                                       \
    vosPrintHookGet()((level), static_cast<uint16_t>(vosRep_ & 0xFFFFu),                           \
                      vosReportModule(vosRep_, (srcFile)), vosSourceFileName(srcFile), __LINE__,   \
                      format, (funcName), ##__VA_ARGS__);                                          \
  } while (0)
