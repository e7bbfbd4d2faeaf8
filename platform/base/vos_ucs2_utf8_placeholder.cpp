// PLACEHOLDER until the 64-bit arithmetic and number functions land with their own
// UCS-2 to UTF-8 encoder: the same rules, enough for the GBK to UTF-8 conversion.
#include "vos_codeconv.h"

uint32_t VOS_Ucs2ToUtf8(const uint16_t* units, uint32_t unitCount, uint8_t* dst, uint32_t dstSize, uint32_t* outLen) {
  if (units == nullptr || dst == nullptr || outLen == nullptr) return 1;
  if (static_cast<uint64_t>(dstSize) < uint64_t{3} * unitCount) return 1;
  uint32_t written = 0;
  for (uint32_t i = 0; i < unitCount && written < dstSize; ++i) {
    const uint32_t unit = units[i];
    if (unit < 0x80) {
      dst[written++] = static_cast<uint8_t>(unit);
    } else if (unit < 0x800) {
      if (dstSize - written < 2) break;
      dst[written++] = static_cast<uint8_t>(0xC0 | unit >> 6);
      dst[written++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    } else {
      if (dstSize - written < 3) break;
      dst[written++] = static_cast<uint8_t>(0xE0 | unit >> 12);
      dst[written++] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
      dst[written++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    }
  }
  *outLen = written;
  return 0;
}
