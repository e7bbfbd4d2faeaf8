// 64-bit quantities as pairs of 32-bit words (high, low), unsigned, and the small numeric
// and text helpers and random generator that live beside them.
#pragma once

#include "vos_types.h"

// Answer of VOS_U64Sub when the subtrahend is larger.
constexpr uint32_t VOS_U64_NEGATIVE = 0xFFFFFFFFu;

// In place: (*high, *low) += (high, low); wraps. 22 for an absent word.
VosResult VOS_64Add(uint32_t addHigh, uint32_t addLow, uint32_t* high, uint32_t* low);
// In place: (*high, *low) -= (high, low); wraps. 22 for an absent word.
VosResult VOS_64Sub(uint32_t subHigh, uint32_t subLow, uint32_t* high, uint32_t* low);
// a + b (wraps). 22 for an absent out word.
VosResult VOS_U64Add(uint32_t aHigh, uint32_t aLow, uint32_t bHigh, uint32_t bLow, uint32_t* outHigh,
                     uint32_t* outLow);
// a - b; VOS_U64_NEGATIVE when a < b (outputs untouched). 22 for an absent out word.
uint32_t VOS_U64Sub(uint32_t aHigh, uint32_t aLow, uint32_t bHigh, uint32_t bLow, uint32_t* outHigh,
                    uint32_t* outLow);
// The in-place add and subtract (low word first); nothing happens for an absent word.
void VOS_U64AddTo(uint32_t* low, uint32_t* high, uint32_t addLow, uint32_t addHigh);
void VOS_U64SubFrom(uint32_t* low, uint32_t* high, uint32_t subLow, uint32_t subHigh);
// a × factor; 74 with both outputs 0 when the product needs more than 64 bits.
VosResult VOS_64Multi32(uint32_t high, uint32_t low, uint32_t factor, uint32_t* outHigh, uint32_t* outLow);
// Exact quotient and remainder; the remainder outputs may be absent. 22 for absent
// quotient outputs or a zero divisor.
VosResult VOS_64Div64(uint32_t dividendHigh, uint32_t dividendLow, uint32_t divisorHigh, uint32_t divisorLow,
                      uint32_t* quotientHigh, uint32_t* quotientLow, uint32_t* remainderHigh,
                      uint32_t* remainderLow);
VosResult VOS_64Div32(uint32_t dividendHigh, uint32_t dividendLow, uint32_t divisor, uint32_t* quotientHigh,
                      uint32_t* quotientLow, uint32_t* remainder);
// As VOS_64Div32, the quotient raised by one when the divisor is at least 2 and the
// remainder at least half the divisor rounded down (7 / 3 gives 3).
VosResult VOS_64Div32Round(uint32_t dividendHigh, uint32_t dividendLow, uint32_t divisor, uint32_t* quotientHigh,
                           uint32_t* quotientLow);

// UCS-2 to UTF-8 (surrogates as plain units, no terminator). 1 for an absent argument or
// a size below 3 × count; else 0 with the bytes written.
uint32_t VOS_Ucs2ToUtf8(const uint16_t* units, uint32_t count, uint8_t* out, uint32_t size, uint32_t* written);
// Digits of `value` in `base` (2 to 16, upper case), terminated; 33 bytes hold base 2.
// Nothing happens for an absent buffer or another base.
void VOS_UintToStr(uint32_t value, char* buffer, uint32_t base);

// The random generator (additive lagged Fibonacci, 55 words), guarded by its own mutex.
uint32_t VOS_SetRandomSeed(uint32_t seed);
// A number below n (0 for n = 0).
uint32_t VOS_Random(uint32_t n);
