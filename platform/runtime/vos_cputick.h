// The library side of the CPU tick: start-up calibration of the base (counter increments
// per 10 ms system tick) and the conversions between counter values and time.
#pragma once

#include "osal_cputick.h"
#include "vos_types.h"

// Failure answer of the share functions.
constexpr uint32_t VOS_CPUTICK_SHARE_FAIL = 0xFFFFFFFFu;
// The largest high word whose value times 10 000 still fits 64 bits.
constexpr uint32_t VOS_CPUTICK_TEN_THOUSAND_HIGH_MAX = 0x68DB8;

// Base providers (hook slots 8 and 7): each answers a base instead of calibrating.
using VosCpuTickBaseProvider = uint32_t (*)();
// The anomaly hook (slot 85), called when a guard word around the base was overwritten.
using VosCpuTickAnomalyHook = void (*)();

// Reads the counter when both pointers are given.
void VOS_GetCpuTick(uint32_t* low, uint32_t* high);
VosResult VOS_CpuTickBaseSet(uint32_t base);
// 22 for null, an unset base or a base of 0.
VosResult VOS_CpuTickBaseGet(uint32_t* base);
// Start-up step 5: the start counter value and the base (one second of calibration
// unless a base provider answers).
VosResult VOS_CpuTickInit();

// *counter = now - start counter value.
void VOS_CpuTickElapseGet(VosCpuTick* counter);
VosResult VOS_CpuTick2Tick(const VosCpuTick* counter, uint32_t* ticks, uint32_t* remainder);
VosResult VOS_CpuTick2Ms(const VosCpuTick* counter, uint32_t* msHigh, uint32_t* msLow);
VosResult VOS_CpuTick2Us(const VosCpuTick* counter, uint32_t* usHigh, uint32_t* usLow);
// seconds may be null.
VosResult VOS_CpuTick2NanoSecs(const VosCpuTick* counter, uint32_t* seconds, uint32_t* nanoseconds);
VosResult VOS_CpuTickMs2CpuTick(VosCpuTick* counter, uint32_t msHigh, uint32_t msLow);
VosResult VOS_CpuTickLess1Ms2CpuTick(VosCpuTick* counter, uint32_t nanoseconds);
// The span's share of the time since start, 0..100, or 0xFFFFFFFF.
uint32_t VOS_CpuTickPercentGet(const VosCpuTick* span);

uint32_t vosCtkCalPercent(const VosCpuTick* part, const VosCpuTick* whole);
uint32_t vosCtkCalTenThousandth(const VosCpuTick* part, const VosCpuTick* whole);
// Leading decimal digits of the text, wrapping in 32 bits; 22 for a null pointer.
VosResult vosCtkStrToI(const char* text, uint32_t* number);
// Called by VCLK every pass; acts only while the anomaly hook is installed.
void vosCheckCpuTickMagic();
// Keeps the largest interval between two calls and the system time it occurred at.
void vosCpuTickIntervalRecord();
// The recorder's findings (for the debug views); false before a second call.
bool vosCpuTickIntervalMaxGet(VosCpuTick* interval, VosSysTime* when);

// Counter increments per millisecond for the current base (0 while it is unset).
uint32_t vosCpuTickPerMsGet();
