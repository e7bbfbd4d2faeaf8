#include "win32_prio.h"

namespace {

struct Band {
  uint32_t lowest;  // first library priority of the band
  int os;           // Win32 thread priority
};

// Win32's idle, lowest, below normal, normal, above normal, highest and time critical.
constexpr Band kBands[] = {{0, -15}, {32, -2}, {64, -1}, {96, 0}, {128, 1}, {160, 2}, {192, 15}};

}  // namespace

int Win32_VosPrioToOsPrio(uint32_t vosPriority) {
  int os = kBands[0].os;
  for (const Band& band : kBands) {
    if (vosPriority >= band.lowest) os = band.os;
  }
  return os;
}

uint32_t Win32_OsPrioToVosPrio(int osPriority) {
  for (const Band& band : kBands) {
    if (band.os == osPriority) return band.lowest;
  }
  return 0xFFFFFFFFu;
}
