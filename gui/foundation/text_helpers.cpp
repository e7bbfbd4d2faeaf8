#include "text_helpers.h"

#include <QByteArray>
#include <QStringList>

#include <climits>
#include <cstring>

#include "shared_constants.h"
#include "util_log.h"

namespace {

constexpr int kModuleUi = 0;
constexpr int kLevelInfo = 1;
constexpr int kFirstNumberMax = 223;
constexpr int kFirstNumberMin = 1;
constexpr int kPortMax = 65535;
constexpr int kDefaultPort = 443;

// A decimal number; a text of digits too long for an int reads as the largest int, so a
// clamp still sees it above every bound.
int readDecimal(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (ok) return value;
  if (text.isEmpty()) return 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
  }
  return INT_MAX;
}

QString beforeLast(const QString& text, QChar separator) {
  const int at = text.lastIndexOf(separator);
  return at < 0 ? text : text.left(at);
}

QString afterLast(const QString& text, QChar separator) {
  const int at = text.lastIndexOf(separator);
  return at < 0 ? text : text.mid(at + 1);
}

void logVersionPart(int oldPart, int newPart) {
  Util_WriteLog(kModuleUi, kLevelInfo, QStringLiteral("[Downloading][* intold is") + QString::number(oldPart) +
                                           QStringLiteral("]"));
  Util_WriteLog(kModuleUi, kLevelInfo, QStringLiteral("[Downloading][* intnew is") + QString::number(newPart) +
                                           QStringLiteral("]"));
}

}  // namespace

bool Util_CheckUtf8Length(const QString& text, int limit) {
  const QByteArray utf8 = text.toUtf8();
  const size_t length = strnlen(utf8.constData(), static_cast<size_t>(utf8.size()));
  return static_cast<long long>(length) <= static_cast<long long>(limit);
}

QString Util_GetAddrHost(const QString& text) { return beforeLast(text, QLatin1Char(':')); }

QString Util_GetAddrPort(const QString& text) { return afterLast(text, QLatin1Char(':')); }

QString Util_GetBaseName(const QString& text) { return beforeLast(text, QLatin1Char('.')); }

int Util_GetLastPartNumber(const QString& text) { return afterLast(text, QLatin1Char('.')).toInt(nullptr, 10); }

QString Util_GetIniFileName(const QString& profileName) { return profileName + QLatin1String(INI_FILE_SUFFIX); }

int Util_CheckPort(int port) {
  return static_cast<unsigned int>(port) <= static_cast<unsigned int>(kPortMax) ? port : kDefaultPort;
}

QString Util_SplitFirstDot(const QString& address) {
  // Without a dot the whole text is the first part (left(-1) and mid(-1) would both give the
  // whole text and double it).
  const int dot = address.indexOf(QLatin1Char('.'));
  QString first = dot < 0 ? address : address.left(dot);
  const QString tail = dot < 0 ? QString() : address.mid(dot);
  if (first.isEmpty()) return address;
  if (readDecimal(first) > kFirstNumberMax) first = QString::number(kFirstNumberMax);
  if (readDecimal(first) < kFirstNumberMin) first = QString::number(kFirstNumberMin);
  return first + tail;
}

bool Util_CompareVersion(const QString& newVersion, const QString& oldVersion) {
  constexpr int kParts = 4;
  const QStringList newParts = newVersion.split(QLatin1Char('.'), Qt::SkipEmptyParts, Qt::CaseSensitive);
  const QStringList oldParts = oldVersion.split(QLatin1Char('.'), Qt::SkipEmptyParts, Qt::CaseSensitive);
  if (newParts.size() != kParts || oldParts.size() != kParts) return false;
  for (int i = 0; i < kParts; ++i) {
    const int newPart = newParts.at(i).toInt(nullptr, 10);
    const int oldPart = oldParts.at(i).toInt(nullptr, 10);
    if (newPart == oldPart) continue;
    logVersionPart(oldPart, newPart);
    return newPart > oldPart;
  }
  return false;
}
