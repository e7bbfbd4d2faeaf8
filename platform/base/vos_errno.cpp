#include "vos_errno.h"

#include <windows.h>

#include <atomic>

#include "vos_hook.h"
#include "vos_print.h"

const uint32_t g_vosModuleNoTable[VOS_SRC_COUNT] = {
    0x209D,  // xkr_mem
    0x2118,  // vos_mempt
    0x2118,  // vos_mempt_ext
    0x2102,  // vos_handle
    0x2001,  // vos_task
    0x2005,  // vos_queue
    0x203B,  // vos_cputick
    0x211C,  // vos_rescb
    0x0000,  // os_sema: plain numbers reported here keep module 0
    0x2198,  // v_task
    0x211F,  // vos_tick
    0x2002,  // v_sm
    0x2006,  // vos_reltmrknl
    0x2125,  // xkr_timer
    0x210C,  // v_dlmem
    0x210C,  // v_dlmalloc
    0x212F,  // osal_cputick
    0x203C,  // vos_systime
    0xFFFF,  // osal_task
    0xFFFF,  // os_task
};

namespace {

const char* const kSourceFileNames[VOS_SRC_COUNT] = {
    "xkr_mem",   "vos_mempt",     "vos_mempt_ext", "vos_handle", "vos_task",   "vos_queue",
    "vos_cputick", "vos_rescb",   "os_sema",       "v_task",     "vos_tick",   "v_sm",
    "vos_reltmrknl", "xkr_timer", "v_dlmem",       "v_dlmalloc", "osal_cputick", "vos_systime",
    "osal_task", "os_task",
};

std::atomic<VosLogWriter> g_logWriter{nullptr};

}  // namespace

const char* vosSourceFileName(VosSourceFile file) {
  return file < VOS_SRC_COUNT ? kSourceFileNames[file] : "";
}

VosModuleNo vosReportModule(VosResult result, VosSourceFile file) {
  const VosModuleNo module = static_cast<VosModuleNo>(result >> 16);
  if (module != 0 || file >= VOS_SRC_COUNT) return module;
  return static_cast<VosModuleNo>(g_vosModuleNoTable[file] & 0xFFFFu);
}

VosResult VOS_ErrorNoSet(uint32_t code) {
  SetLastError(code);
  return 0;
}

uint32_t VOS_ErrorNoGet() { return GetLastError(); }

VosResult VOS_OsErrToVosErr(uint32_t osError) { return osError; }

void VOS_LogRecord(uint32_t, uint16_t, uint16_t, const char*, uint32_t, const char*, ...) {}

void OSAL_ErrorHook(uint32_t, uint16_t, uint16_t, const char*, uint32_t, const void*, uint32_t) {}

VosResult OSAL_ErrorHookReg(VosErrorHook hook) {
  vosHookStore(VOS_HOOK_ERROR, hook);
  return 0;
}

void OSAL_PrintHook(uint32_t level, uint16_t, uint16_t, const char*, uint32_t, const char* format, ...) {
  if (level > 3 || format == nullptr) return;
  char text[VOS_PRINT_HOOK_TEXT_MAX];
  text[0] = '\0';
  va_list args;
  va_start(args, format);
  // A count of 1023 keeps the cut text of an over-long report; with the full 1024 the
  // engine would empty it.
  (void)VOS_vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
  va_end(args);
  text[sizeof text - 1] = '\0';
  VosLogWriter writer = g_logWriter.load(std::memory_order_acquire);
  if (writer != nullptr) writer(VOS_PRINT_HOOK_LOG_MODULE, level + 1, "[Zarvo info]%s", text);
}

VosResult OSAL_PrintHookReg(VosPrintHook hook) {
  vosHookStore(VOS_HOOK_PRINT, hook != nullptr ? hook : &OSAL_PrintHook);
  return 0;
}

VosPrintHook vosPrintHookGet() {
  VosPrintHook hook = vosHookGet<VosPrintHook>(VOS_HOOK_PRINT);
  return hook != nullptr ? hook : &OSAL_PrintHook;
}

void vosLogWriterSet(VosLogWriter writer) { g_logWriter.store(writer, std::memory_order_release); }

VosLogWriter vosLogWriterGet() { return g_logWriter.load(std::memory_order_acquire); }
