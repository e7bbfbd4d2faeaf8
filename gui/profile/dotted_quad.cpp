#include "dotted_quad.h"

#include <QStringList>

bool dottedQuadValue(const QString& text, uint32_t* value) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  uint32_t result = 0;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3) return false;
    uint32_t octet = 0;
    for (QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
      octet = octet * 10 + static_cast<uint32_t>(c.unicode() - '0');
    }
    if (octet > 255) return false;
    result = (result << 8) | octet;
  }
  if (value) *value = result;
  return true;
}

QString dottedQuadText(uint32_t value) {
  return QStringLiteral("%1.%2.%3.%4").arg(value >> 24).arg((value >> 16) & 0xFF).arg((value >> 8) & 0xFF).arg(value & 0xFF);
}

bool isContiguousMaskText(const QString& text) {
  uint32_t v = 0;
  if (!dottedQuadValue(text, &v)) return false;
  return (v | (v - 1u)) == 0xFFFFFFFFu;
}
