// The library clock's two text paths that take outside bytes: the 19-character time parse
// and the time-change record's text, written into a buffer of any size.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vos_calendar.h"
#include "vos_systime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  VosSysTime parsed{};
  if (vosSystimeStrParse(text.c_str(), &parsed) == 0 && !vosSystimeValid(&parsed)) __builtin_trap();

  if (size == 0) return 0;
  const uint32_t bufferSize = data[0];
  std::vector<char> buffer(bufferSize + 1u);
  uint32_t written = 0;
  (void)vosSystimeBoxInfoFormat(data + 1, static_cast<uint32_t>(size - 1), buffer.data(), bufferSize, &written);
  if (bufferSize != 0 && (written >= bufferSize || std::strlen(buffer.data()) != written)) __builtin_trap();

  char shortText[VOS_SYSTIME_STR_SIZE];
  if (size - 1 >= sizeof(VosSysTime)) {
    VosSysTime t;
    std::memcpy(&t, data + 1, sizeof t);
    if (VOS_Systime2Str(shortText, &t) == 0 && std::strlen(shortText) >= sizeof shortText) __builtin_trap();
    (void)VOS_SystimeAddMs(&t, static_cast<uint32_t>(size) * 977u);
    (void)vosSystimeSecAdd(&t, -static_cast<int32_t>(size) * 86401);
  }
  return 0;
}
