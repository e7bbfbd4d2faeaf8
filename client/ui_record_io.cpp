#include "ui_record_io.h"

#include <winsock2.h>

#include <cstring>

namespace {

// The part of [offset, offset + width) that a body of `bodyLength` bytes holds.
uint32_t heldBytes(uint32_t bodyLength, uint32_t offset, uint32_t width) {
  if (offset >= bodyLength) return 0;
  const uint32_t left = bodyLength - offset;
  return left < width ? left : width;
}

}  // namespace

bool Support_BodyBe32(const char* body, uint32_t bodyLength, uint32_t offset, uint32_t* value) {
  if (body == nullptr || value == nullptr || heldBytes(bodyLength, offset, 4) < 4) return false;
  uint32_t word = 0;
  std::memcpy(&word, body + offset, sizeof word);
  *value = ntohl(word);
  return true;
}

bool Support_BodyBe16(const char* body, uint32_t bodyLength, uint32_t offset, uint16_t* value) {
  if (body == nullptr || value == nullptr || heldBytes(bodyLength, offset, 2) < 2) return false;
  uint16_t word = 0;
  std::memcpy(&word, body + offset, sizeof word);
  *value = ntohs(word);
  return true;
}

bool Support_BodyLe32(const char* body, uint32_t bodyLength, uint32_t offset, uint32_t* value) {
  if (body == nullptr || value == nullptr || heldBytes(bodyLength, offset, 4) < 4) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(body + offset);
  *value = uint32_t{at[0]} | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 24);
  return true;
}

uint32_t Support_BodyCopy(const char* body, uint32_t bodyLength, uint32_t offset, void* dest, uint32_t width) {
  if (body == nullptr || dest == nullptr) return 0;
  const uint32_t held = heldBytes(bodyLength, offset, width);
  if (held != 0) std::memcpy(dest, body + offset, held);
  return held;
}

bool Support_BodyText(const char* body, uint32_t bodyLength, uint32_t offset, char* dest, uint32_t width) {
  if (body == nullptr || dest == nullptr || width == 0) return false;
  const uint32_t held = heldBytes(bodyLength, offset, width);
  const void* end = held != 0 ? std::memchr(body + offset, '\0', held) : nullptr;
  if (end == nullptr) {
    if (held < width) return false;
    std::memset(dest, 0, width);
    return true;
  }
  const size_t length = static_cast<size_t>(static_cast<const char*>(end) - (body + offset));
  std::memcpy(dest, body + offset, length + 1);
  return true;
}

void Support_PutBe32(char* at, uint32_t value) {
  const uint32_t word = htonl(value);
  std::memcpy(at, &word, sizeof word);
}

uint32_t Support_PutText(char* field, uint32_t width, const char* text) {
  if (field == nullptr || width == 0) return 1;
  const size_t length = text != nullptr ? strnlen(text, width) : width;
  if (length >= width) {
    std::memset(field, 0, width);
    return 1;
  }
  std::memcpy(field, text, length + 1);
  return 0;
}

const char* Support_FieldText(const char* field, uint32_t width, char* out) {
  if (out == nullptr) return "";
  const size_t length = field != nullptr ? strnlen(field, width) : 0;
  if (length != 0) std::memcpy(out, field, length);
  out[length] = '\0';
  return out;
}
