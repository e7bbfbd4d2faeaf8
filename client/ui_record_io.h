// Reading record fields out of answer bodies and writing them into request bodies.
//
// An answer body may be shorter than the record it carries: every reader takes only what the
// body holds and leaves the rest of the caller's record as the caller set it. A word is taken
// only when all of its bytes arrived. Big-endian words go through Winsock's htonl/ntohl, the
// one byte-order helper of the client.
#pragma once

#include <cstdint>

// The big-endian word at `offset` of the body, in host order, into *value; false (nothing
// written) when the body does not hold all four bytes.
bool Support_BodyBe32(const char* body, uint32_t bodyLength, uint32_t offset, uint32_t* value);
bool Support_BodyBe16(const char* body, uint32_t bodyLength, uint32_t offset, uint16_t* value);
// The same for a word that travels as stored (the sender's host order, little-endian).
bool Support_BodyLe32(const char* body, uint32_t bodyLength, uint32_t offset, uint32_t* value);

// Copies the bytes of [offset, offset + width) that the body holds to `dest`; the count copied.
uint32_t Support_BodyCopy(const char* body, uint32_t bodyLength, uint32_t offset, void* dest, uint32_t width);

// Copies the terminated text of the field [offset, offset + width) into `dest` (width bytes).
// A text without its terminator inside a field the body holds whole does not fit: the field
// is cleared. A field the body cuts short is taken only when its terminator arrived;
// otherwise `dest` is left as it was. True when `dest` was written.
bool Support_BodyText(const char* body, uint32_t bodyLength, uint32_t offset, char* dest, uint32_t width);

// Writes `value` big-endian at `at`.
void Support_PutBe32(char* at, uint32_t value);

// Copies `text` with its terminator into the field of `width` bytes; a text of width
// characters or more does not fit: the field is cleared and 1 returned.
uint32_t Support_PutText(char* field, uint32_t width, const char* text);

// A field of a record (not necessarily terminated) as a terminated text for a log line:
// at most width characters copied into `out`, which holds width + 1 bytes.
const char* Support_FieldText(const char* field, uint32_t width, char* out);
