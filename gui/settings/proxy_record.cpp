#include "proxy_record.h"

#include <QRegularExpression>

#include "system_profile.h"

ProxyRecord ProxyRecord::fromProfile() {
  SystemProfile* profile = SystemProfile::getInstance();
  ProxyRecord record;
  record.type = profile->getProxyType();
  record.address = profile->getProxyAddress();
  record.port = profile->getProxyPort();
  record.account = profile->getProxyAccount();
  record.password = profile->getProxyPassword();
  return record;
}

void ProxyRecord::storeInProfile() const {
  SystemProfile* profile = SystemProfile::getInstance();
  profile->setProxyAddress(address);
  profile->setProxyAccount(account);
  profile->setProxyPassword(password);
  profile->setProxyPort(port);
  profile->setProxyType(type);
}

QVector<ProxyTypeItem> proxyTypeItems(int linkType) {
  if (linkType < 2) {
    return {{"/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_NOPROXY", PROXY_NONE},
            {"/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_SYSTEMPROXY", PROXY_SYSTEM_HTTPS},
            {"/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_HTTPPROXY", PROXY_HTTPS},
            {"/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_SOCKS5PROXY", PROXY_SOCKS5}};
  }
  if (linkType == 2) {
    return {{"/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_NOPROXY", PROXY_NONE},
            {"/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_SOCKS5PROXY", PROXY_SOCKS5}};
  }
  return {};
}

int proxyTypePosition(int linkType, int storedType) {
  if (linkType < 2) {
    switch (storedType) {
      case PROXY_SYSTEM_HTTPS:
      case PROXY_SYSTEM_SOCKS5:
        return 1;
      case PROXY_HTTPS:
        return 2;
      case PROXY_SOCKS5:
        return 3;
      default:
        return 0;
    }
  }
  if (linkType == 2 && storedType == PROXY_SOCKS5) return 1;
  return 0;
}

QString proxyAddressShown(const QString& stored) {
  const int slash = stored.lastIndexOf(QLatin1Char('/'));
  return slash > 0 ? stored.mid(slash + 1) : stored;
}

namespace {

bool wholeMatch(const QString& pattern, const QString& text) {
  const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
  return expression.match(text).hasMatch();
}

bool isAsciiLetter(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }

}  // namespace

bool proxyIsIPv4Address(const QString& text) {
  return wholeMatch(QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"), text) ||
         wholeMatch(QStringLiteral("[0-9]{0,127}"), text);
}

bool proxyIsHostName(const QString& text) {
  if (text.isEmpty() || text.size() > 63) return false;
  if (text.front() == QLatin1Char('-') || text.back() == QLatin1Char('-')) return false;
  for (int i = 1; i + 1 < text.size(); ++i) {
    const QChar c = text.at(i);
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!isAsciiLetter(c) && !digit && c != QLatin1Char(':') && c != QLatin1Char('.') && c != QLatin1Char('/')) return false;
  }
  const QString last = text.mid(text.lastIndexOf(QLatin1Char('.')) + 1);
  for (const QChar c : last) {
    if (isAsciiLetter(c)) return true;
  }
  return false;
}

SystemProxyAnswer parseSystemProxyAnswer(const QString& answer) {
  SystemProxyAnswer parsed;
  const int colon = answer.indexOf(QLatin1Char(':'));
  const QString prefix = colon < 0 ? answer : answer.left(colon);
  parsed.host = colon < 0 ? answer : answer.mid(colon + 1);
  if (prefix == QLatin1String("Https")) parsed.kind = PROXY_SYSTEM_HTTPS;
  if (prefix == QLatin1String("Socks5")) parsed.kind = PROXY_SYSTEM_SOCKS5;
  return parsed;
}
