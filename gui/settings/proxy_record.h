// The proxy setting without its widgets: the five fields of the system configuration, the
// type list by link type and the item of a stored type, the address tests, and the reading
// of the system proxy's answer.
#pragma once

#include <QString>
#include <QVector>

// Proxy types of the configuration: none, the system's (HTTPS or SOCKS5), entered by the user.
enum ProxyType { PROXY_NONE = 0, PROXY_SYSTEM_HTTPS = 1, PROXY_SYSTEM_SOCKS5 = 2, PROXY_HTTPS = 3, PROXY_SOCKS5 = 4 };

struct ProxyRecord {
  int type = PROXY_NONE;
  QString address;
  int port = 0;
  QString account;
  QString password;  // a secret: never logged

  // The five fields as the configuration in memory holds them.
  static ProxyRecord fromProfile();
  // Into the configuration in memory: address, account, password, port, type, in this order.
  void storeInProfile() const;
};

struct ProxyTypeItem {
  const char* textKey;
  int data;  // the item data (Qt::UserRole); the system item carries 1 for both system kinds
};

// Below 2 (none chosen, SSL VPN): none, system, HTTPS, SOCKS5; 2 (L2TP/IPsec): none, SOCKS5;
// any other link type: no items.
QVector<ProxyTypeItem> proxyTypeItems(int linkType);
// The position of a stored type's item; 0 (the first) when the list has none for it.
int proxyTypePosition(int linkType, int storedType);
// How the address edit shows a stored address: the text after its last "/" when a "/"
// follows its first character, else as stored.
QString proxyAddressShown(const QString& stored);

// A dotted quad of parts 0 to 255, or digits only.
bool proxyIsIPv4Address(const QString& text);
// At most 63 characters, not starting or ending with "-", only letters, digits, ":", "."
// and "/" between the first and the last, and a letter after the last ".".
bool proxyIsHostName(const QString& text);

struct SystemProxyAnswer {
  int kind = -1;  // PROXY_SYSTEM_HTTPS, PROXY_SYSTEM_SOCKS5, or -1 for another prefix
  QString host;
};
// "Https:host" or "Socks5:host"; without ":" the whole text is both prefix and host.
SystemProxyAnswer parseSystemProxyAnswer(const QString& answer);
