// The library's own clock: three VosSysTime records (system, LMT, local), zero until
// someone sets the system time. Nothing in this system derives the LMT and local records
// (that is the job of a time-zone package this system does not contain), so they and
// vosSystimeGet stay zero. The module never reads the OS clock on its own, and the one
// debug command that writes the OS clock is refused on the Linux host.
#pragma once

#include "vos_types.h"

struct VosSysTimeAll {
  VosSysTime sys;
  VosSysTime lmt;
  VosSysTime local;
};

// vosSystimeSetCmd's kinds of time.
enum : uint32_t {
  VOS_SYSTIME_KIND_SYS = 0,
  VOS_SYSTIME_KIND_LMT = 1,
  VOS_SYSTIME_KIND_LOCAL = 2,
};
constexpr uint32_t VOS_SYSTIME_DEFAULT_SET_TYPE = 1;
constexpr uint32_t VOS_SYSTIME_ALL_GET_FAIL = 0xFFFFFFFFu;
constexpr uint32_t VOS_SYSTIME_PARSE_LENGTH = 19;  // "2016-02-29/23:59:59"

// The time-change record: 36 bytes, marked "RCTS".
struct VosSystimeChangeBox {
  char magic[4];
  uint32_t cpuTickPerMs;
  VosSysTime time;
  uint32_t startLow;
  uint32_t startHigh;
  uint32_t lastLow;
  uint32_t lastHigh;
};
static_assert(sizeof(VosSystimeChangeBox) == 36, "the time-change record keeps its 36 bytes");
constexpr char VOS_SYSTIME_BOX_MAGIC[4] = {'R', 'C', 'T', 'S'};

// Hooks (all empty in this system).
using VosSystimeConvHook = VosResult (*)(const VosSysTime* in, VosSysTime* out);
using VosSystimeKindChangeHook = void (*)(const VosSysTime* oldTime, const VosSysTime* newTime, uint32_t notify,
                                          uint32_t kind);
using VosSystimeChangeHook = void (*)(const VosSysTime* oldTime, const VosSysTime* newTime, uint32_t zero);
using VosSystimeCheckHook = VosResult (*)(const VosSysTime* newTime);
using VosSystimeNotifyHook = void (*)(const VosSysTime* oldLmt, const VosSysTime* newLmt, const VosSysTime* oldSys,
                                      const VosSysTime* newSys, const VosSysTime* oldLocal,
                                      const VosSysTime* newLocal, uint32_t flags);
using VosSystimeDaylightHook = uint32_t (*)(const VosSysTime* lmt);
using VosSystimeNewTimeHook = void (*)(const VosSysTime* newTime);
using VosSystimeRecordHook = void (*)(const void* record, uint32_t length);
using VosSystimeSpareHook = void (*)();
using VosOsExtTimeHook = VosResult (*)(VosSysTime* out);
// The table of further change hooks (hook slot 88): a count of pairs whose second word
// is the function.
struct VosSystimeChangeEntry {
  uintptr_t word;
  VosSystimeChangeHook hook;
};
struct VosSystimeChangeTable {
  uint32_t count;
  const VosSystimeChangeEntry* entries;
};

VosResult vosSystimeGet(VosSysTime* out);
VosResult vosSystimeGetNoLock(VosSysTime* out);
VosResult vosSystimeSysGet(VosSysTime* out);
VosResult vosSystimeSysGetNoLock(VosSysTime* out);
VosResult vosSystimeLocalGet(VosSysTime* out);
VosResult vosSystimeLocalGetNoLock(VosSysTime* out);
uint32_t vosSystimeAllGet(VosSysTimeAll* out);

VosResult VOS_SystimeSet(const VosSysTime* time);
VosResult vosSystimeSetSys(const VosSysTime* time);
VosResult vosSystimeSetCore(uint32_t setType, const VosSysTime* time, uint32_t notify);
// Validates, stores the weekday into *time and writes the system-time record.
VosResult vosSystimeSysStore(VosSysTime* time);

VosResult VOS_SystimeSecSince1970Get(uint32_t* high, uint32_t* low);
VosResult vosGetSecsSince1970(uint32_t* high, uint32_t* low);
// "yyyy-mm-dd/hh:mm:ss"; *out is written only when the text is a valid time.
VosResult vosSystimeStrParse(const char* text, VosSysTime* out);

// Debug commands; their lines go to the show sink.
VosResult vosSystimeSetCmd(uint32_t kind, const char* text, uint32_t channel);
VosResult vosSystimeToOsCmd(uint32_t channel);
VosResult vosSystimeFromOsCmd(uint32_t channel);
VosResult VOS_BootTimeShow(uint32_t channel);
VosResult VOS_SystimeChangeBoxShow(uint32_t channel);
VosResult vosBootTimeRecord();
VosResult vosSystimeBoxInit();
// 1 when the whole box info was written; 0 when it was not: bad arguments, a record with
// a wrong magic or length (the buffer then says which), or a buffer that ran out (writing
// stops at the first piece that does not fit). *written counts the bytes kept.
uint32_t vosSystimeBoxInfoFormat(const void* record, uint32_t recordLength, char* buffer, uint32_t bufferSize,
                                 uint32_t* written);

VosResult OS_ExtTimeGet(VosSysTime* out);
VosResult OS_ExtTime2Get(VosSysTime* out);
VosResult OS_ExtTimeHookSet(VosOsExtTimeHook hook);
VosResult OS_ExtTime2HookSet(VosOsExtTimeHook hook);
VosResult VOS_SystimeLmtConvHookReg(VosSystimeConvHook hook);
VosResult VOS_SystimeLocalConvHookReg(VosSystimeConvHook hook);
VosResult VOS_SystimeLmtSetHookReg(VosSystimeConvHook hook);
VosResult VOS_SystimeLocalSetHookReg(VosSystimeConvHook hook);
// Ignores null.
VosResult VOS_SystimeChangeHookReg(VosSystimeKindChangeHook hook);
VosResult VOS_SystimeNotifyHookReg(VosSystimeNotifyHook hook);
VosResult VOS_SystimeSpareHookReg(VosSystimeSpareHook hook);
// The time-change record switch.
VosResult VOS_CpuTickRecordSwitchSet(uint32_t on);
// The set hooks the debug set command turns an LMT or local time into system time with.
VosSystimeConvHook vosSystimeLmtSetHookGet();
VosSystimeConvHook vosSystimeLocalSetHookGet();
