// The library's random generator: an additive lagged-Fibonacci generator over 55 words,
// seeded from a 32-bit linear congruential sequence and two fixed tables.
#include "osal_task.h"
#include "vos_math64.h"

namespace {

constexpr int kWords = 55;

constexpr uint16_t kSeedHigh[kWords] = {
    0x4406, 0xA186, 0xFDE1, 0x72E8, 0x8E54, 0xD760, 0x1C22, 0xD3B5, 0xC59C, 0xF58D, 0x701E,
    0x07C2, 0xCE02, 0x3645, 0x0535, 0x0EAC, 0x7A10, 0xEAB7, 0x41DC, 0xFDD3, 0x2F5A, 0x2947,
    0x01C6, 0xFDDC, 0x6783, 0x17A0, 0xFA63, 0x7DB5, 0x731D, 0xAC57, 0x6ED1, 0x8297, 0x4788,
    0xCDF5, 0xA901, 0xAF23, 0x3639, 0x8D37, 0x45BD, 0xDA5C, 0xA41A, 0xDB51, 0xB812, 0x5E20,
    0xCDF3, 0x4F85, 0x384C, 0x8C5B, 0x189C, 0x598F, 0x9F57, 0x754E, 0x5B1B, 0xFEB7, 0xE3B6,
};
constexpr uint16_t kSeedLow[kWords] = {
    0x8241, 0x3C12, 0xFA5F, 0x5BA2, 0x73E2, 0x7A07, 0x70C0, 0x8285, 0xA6DE, 0xF18E, 0xE203,
    0x2487, 0x8BFA, 0x7B0A, 0x219C, 0x2574, 0xA09B, 0x65B4, 0xDFDF, 0x803D, 0x6045, 0xA0CB,
    0xB341, 0xA7BE, 0xD49B, 0x2E99, 0x7B3E, 0xFDE9, 0x7656, 0x9F7C, 0x79BF, 0x799C, 0xDC36,
    0x8B3E, 0x4B56, 0x1E90, 0xFD3F, 0xA0E2, 0xCCFD, 0xF233, 0xE81B, 0x16F6, 0x55BD, 0xD659,
    0xD58A, 0xFFC0, 0x879C, 0xD90A, 0xBA6B, 0x7F16, 0xE6A1, 0xA0A0, 0x53DC, 0xD6A0, 0xA9F0,
};

// Guarded by the generator's mutex.
uint32_t g_words[kWords];
int g_front = -1;
int g_rear = -1;  // -1 until the first seeding

uint32_t nextHigh(uint32_t* x) {
  *x = *x * 0x2F85382Du + 1;
  return *x >> 16;
}

void seedLocked(uint32_t seed) {
  uint32_t x = seed;
  for (int i = 0; i < 5; ++i) (void)nextHigh(&x);
  for (int i = 0; i < kWords; ++i) {
    g_words[i] = (static_cast<uint32_t>(kSeedHigh[i]) << 16 | kSeedLow[i]) ^ nextHigh(&x);
  }
  for (int i = 0; i < kWords; ++i) g_words[i] ^= nextHigh(&x) << 16;
  g_front = 31;
  g_rear = kWords;
}

}  // namespace

uint32_t VOS_SetRandomSeed(uint32_t seed) {
  OS_RandLockP();
  seedLocked(seed);
  return OS_RandLockV();
}

uint32_t VOS_Random(uint32_t n) {
  OS_RandLockP();
  if (g_rear < 0) {
    seedLocked(0);
  } else if (g_rear <= 0) {
    g_rear = kWords - 1;
  } else if (g_front <= 0) {
    g_front = kWords - 1;
  }
  g_rear = g_rear > 0 ? g_rear - 1 : 0;
  g_front = g_front > 0 ? g_front - 1 : 0;
  const uint32_t sum = g_words[g_rear] + g_words[g_front];
  g_words[g_rear] = sum;
  OS_RandLockV();
  // The high word of n × sum, with the carry of the full product kept.
  return static_cast<uint32_t>((static_cast<uint64_t>(n) * sum) >> 32);
}
