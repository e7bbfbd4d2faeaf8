// IPv4 addresses and masks as the route list and its records hold them: four dotted decimal
// octets, read digit by digit ("010" is ten, "08" is eight), never as octal or hex forms.
#pragma once

#include <QString>

#include <cstdint>

// True when the text is four dot-separated decimal numbers of one to three digits, each at
// most 255; `value` then holds them with the first octet most significant.
bool dottedQuadValue(const QString& text, uint32_t* value);
// "a.b.c.d" of a value, the first octet from the most significant byte.
QString dottedQuadText(uint32_t value);
// True when the text is four octets whose one-bits form one run from the top bit (0.0.0.0
// and 255.255.255.255 included).
bool isContiguousMaskText(const QString& text);
