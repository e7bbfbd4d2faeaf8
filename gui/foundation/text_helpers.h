// Small text helpers of the dialogs: a text's UTF-8 length against a record field, host and
// port of "host:port", base names and last parts of dotted texts, the profile file name of a
// connection, a port check, the first number of an IPv4 address, and dotted versions.
#pragma once

#include <QString>

// True when the text's UTF-8 form, counted up to its first zero byte, has at most `limit`
// bytes (the field's size without its terminator).
bool Util_CheckUtf8Length(const QString& text, int limit);

// The text before / after the last ":" (the whole text when there is none).
QString Util_GetAddrHost(const QString& text);
QString Util_GetAddrPort(const QString& text);
// The text before the last "." (the whole text when there is none).
QString Util_GetBaseName(const QString& text);
// The part after the last "." (the whole text when there is none) as a decimal number; 0
// when it is none.
int Util_GetLastPartNumber(const QString& text);
// The profile name followed by ".ini".
QString Util_GetIniFileName(const QString& profileName);

// The port when it lies in 0 to 65535, otherwise 443.
int Util_CheckPort(int port);

// The first dotted number clamped to 1..223 (one that is not a number reads 0); a number
// inside the range stays as written. An empty first part leaves the text as it is.
QString Util_SplitFirstDot(const QString& address);

// True when the new four-part dotted version is higher than the old one; false for equal
// versions and for either side without exactly four non-empty parts.
bool Util_CompareVersion(const QString& newVersion, const QString& oldVersion);
