// String and character functions of the library: null-tolerant wrappers that answer null
// pointers with fixed values, case functions and comparisons over ASCII letters only (bytes
// from 0x80 are never letters), size-limited copies under the copy-overflow protocol, URL
// encoding, and parsers from text to integers, doubles and IPv4 addresses. Nothing here
// reads the locale.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vos_types.h"

// Character functions: letters are 'A'..'Z' and 'a'..'z' only.
int VOS_CharIsLower(char c);
int VOS_CharIsUpper(char c);
char VOS_CharToLower(char c);
char VOS_CharToUpper(char c);

// Null-tolerant wrappers of the standard functions (the standard result otherwise).
size_t VOS_StrLen(const char* text);                      // null → 0
size_t VOS_StrNLen(const char* text, size_t maximum);     // null → 0
char* VOS_StrCat(char* dest, const char* src);            // null → dest, nothing appended
char* VOS_StrNCat(char* dest, const char* src, size_t n); // null → dest
char* VOS_StrCpy(char* dest, const char* src);            // null → dest, nothing copied
char* VOS_StrNCpy(char* dest, const char* src, size_t n); // null → dest
int VOS_StrCmp(const char* a, const char* b);             // both null → 0, one null → 1
int VOS_StrNCmp(const char* a, const char* b, size_t n);  // both null → 0, one null → 1
char* VOS_StrChr(const char* text, int c);                // null → null
char* VOS_StrRChr(const char* text, int c);               // null → null
char* VOS_StrStr(const char* text, const char* sought);   // either null → null
char* VOS_Strpbrk(const char* text, const char* set);     // either null → null
size_t VOS_StrSpn(const char* text, const char* set);     // either null → 0

// Case-insensitive comparison. Both null or the same pointer → 0; only a null → negative,
// only b null → positive; else the difference of the first differing folded bytes taken as
// signed 8-bit values (so a byte from 0x80 sorts below ASCII).
int VOS_StrICmp(const char* a, const char* b);
// At most n bytes; either null → 0. The difference of the bytes where the comparison
// stopped, as unsigned values (folded to lower case only when they had differed).
int VOS_StrNiCmp(const char* a, const char* b, size_t n);
// Fold 'A'..'Z' (resp. 'a'..'z') in place; null is ignored.
void VOS_StrToLower(char* text);
void VOS_StrToUpper(char* text);
// Cuts trailing spaces (0x20 only) and returns a pointer past the leading ones; a text of
// spaces becomes empty and its start is returned. Null and the uninitialised-memory fill
// pattern give null.
char* VOS_StrTrim(char* text);
// The next token of `token` (or, when null, of the rest kept in *context).
char* VOS_StrTok(char* token, const char* delimiters, char** context);

// Size-limited copies and concatenations under the copy-overflow protocol: dest on
// success, null on refusal (dest then untouched). A null dest or src gives dest untouched.
char* VOS_StrCat_Safe(char* dest, uint32_t destSize, const char* src);
char* VOS_StrNCat_Safe(char* dest, uint32_t destSize, const char* src, uint32_t count);
char* VOS_StrCpy_Safe(char* dest, uint32_t destSize, const char* src);
char* VOS_StrNCpy_Safe(char* dest, uint32_t destSize, const char* src, uint32_t count);

// Fills a fixed-size name field: at most fieldSize - 1 characters of src, the rest zero, so
// names compare over the stored characters whatever followed them in the record.
void vosNameFieldSet(char* field, size_t fieldSize, const char* src);

// Decodes "%hh" escapes and "+" into dest, terminated. dest is not bounded by a size: it
// must hold at least VOS_StrLen(src) + 1 bytes; the output is never longer than the input.
void VOS_urlDecode(const char* src, char* dest);
// Encodes at most n bytes of src (stopping at a zero byte): letters, digits and ' ( ) * - .
// _ ~ stay, every other byte becomes "%HH". Needs destSize >= 3 * n. *outLength = bytes
// written (no terminator). 0, or 1 on a null pointer or a too small destination.
uint32_t VOS_urlEncode(const char* src, uint32_t n, char* dest, uint32_t destSize, uint32_t* outLength);

// Parsers. VOS_StrToInt: leading white space, sign, saturation at Win32's 32-bit long.
VosResult VOS_StrToInt(const char* text, int32_t* out);
// Through VOS_sscanf_s "%u" / "%llu": a sign is accepted ("-1" gives the maximum), values
// wrap, trailing text is ignored. out8 receives 8 bytes (a uint64_t or two 32-bit words).
VosResult VOS_StrToUint(const char* text, uint32_t* out);
VosResult VOS_StrToUint64(const char* text, void* out8);
// [white space][sign]digits[.digits][(e|E|d|D)(+|-)digits]; the exponent's sign is
// required. Stores 8 bytes of a double; 0, or -1.
int32_t VOS_StrToDouble(const char* text, void* out8);
// Dotted quad, digits and dots only, first octet in the most significant byte; 0, or -1.
int32_t VOS_StrToIpAddr(const char* text, uint32_t* out);
// Win32 strtol: 32-bit result, saturating; 0 when text or end is null.
int32_t VOS_strtol(const char* text, char** end, int base);
// Unsigned parsers: all bits set on overflow whatever the sign, "-1" gives the maximum;
// end (may be null) points after the last digit, or at the text when there was none.
uint32_t VOS_strtoul(const char* text, char** end, int base);
uint64_t VOS_strtoull(const char* text, char** end, int base);
// "%d" into a buffer of at least 12 bytes; 0, or 22.
VosResult VOS_IntToStr(int32_t value, char* buffer);
