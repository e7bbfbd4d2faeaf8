// UCS-2 to UTF-8 and unsigned numbers as text.
#include "vos_math64.h"

// Returns 0 on success and 1 on bad input. The output must have three bytes for each unit even for
// plain ASCII, and the product is taken in 64 bits so a large count cannot wrap. No terminator is
// added.
uint32_t VOS_Ucs2ToUtf8(const uint16_t* units, uint32_t count, uint8_t* out, uint32_t size, uint32_t* written) {
  if (units == nullptr || out == nullptr || written == nullptr) return 1;
  if (static_cast<uint64_t>(size) < static_cast<uint64_t>(count) * 3) return 1;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count && n < size; ++i) {
    const uint16_t unit = units[i];
    if (unit < 0x80) {
      out[n++] = static_cast<uint8_t>(unit);
    } else if (unit < 0x800) {
      if (size - n < 2) break;
      out[n++] = static_cast<uint8_t>(0xC0 | unit >> 6);
      out[n++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    } else {
      if (size - n < 3) break;
      // For example 0x20AC becomes E2 82 AC.
      out[n++] = static_cast<uint8_t>(0xE0 | unit >> 12);
      out[n++] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
      out[n++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    }
  }
  *written = n;
  return 0;
}

// Digits come out lowest first and are then reversed: 26 in base 16 yields 'A', '1' and so "1A".
// Base 2 can need 33 bytes with the terminator.
void VOS_UintToStr(uint32_t value, char* buffer, uint32_t base) {
  if (buffer == nullptr || base < 2 || base > 16) return;
  char digits[32];
  uint32_t n = 0;
  do {
    const uint32_t d = value % base;
    digits[n++] = static_cast<char>(d <= 9 ? '0' + d : 'A' + (d - 10));
    value /= base;
  } while (value != 0);
  for (uint32_t i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  buffer[n] = '\0';
}
