// Texts in the fixed records that cross to the service and the browser plugin. A field is
// cleared, then takes a text only whole: one longer than the limit (which counts bytes and
// is smaller than the field) leaves it empty, so every field is empty or terminated.
#pragma once

#include <QByteArray>

class QTextCodec;

#include <cstddef>
#include <cstdint>

// Clears `fieldSize` bytes and copies `text` when it holds at most `limit` bytes; 0 when it
// was copied (the bounded copy's result otherwise).
uint32_t recordSetText(char* field, size_t fieldSize, size_t limit, const QByteArray& text);

// The text of a field up to its first zero byte, never read beyond the field: a field
// without a terminator gives all its bytes.
QByteArray recordText(const char* field, size_t fieldSize);

template <size_t N>
QByteArray recordText(const char (&field)[N]) {
  return recordText(field, N);
}

// Copies the text of another record's field into `field`, as recordSetText does.
template <size_t N, size_t M>
uint32_t recordCopyText(char (&field)[N], size_t limit, const char (&source)[M]) {
  return recordSetText(field, N, limit, recordText(source));
}

// The code page of the names the service client carries (profile and session names,
// certificate names): the local 8-bit one on a host of system type 0, else GBK.
QTextCodec* serviceTextCodec();
