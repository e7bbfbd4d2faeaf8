#include "start_arguments.h"

#include <QByteArray>

#include <cstring>

#include "text_helpers.h"
#include "ui_support_wrappers.h"

namespace {

// The argument as the local 8-bit code page reads it, and its own bytes.
QByteArray argumentBytes(int argc, char* const argv[], int index) {
  if (index >= argc || argv[index] == nullptr) return QByteArray();
  return QByteArray(argv[index]);
}

template <size_t N>
void copyBounded(char (&field)[N], const QByteArray& bytes) {
  // A text over the bound copies nothing: the zeroed field stays empty.
  Support_MemCpy(field, N - 1, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString fieldText(const char* field, size_t size) {
  return QString::fromLocal8Bit(field, static_cast<int>(strnlen(field, size)));
}

}  // namespace

StartKind StartArguments_Parse(int argc, char* const argv[], PluginInfo& info) {
  if (argc < 2 || argv[1] == nullptr || std::strcmp(argv[1], "-p") != 0) return StartKind::Normal;
  std::memset(&info, 0, sizeof info);

  const QByteArray browser = argumentBytes(argc, argv, 2);
  if (browser.size() > static_cast<int>(sizeof info.BrowserPath) - 1) return StartKind::BrowserPathTooLong;
  if (!QString::fromLocal8Bit(browser).isEmpty()) copyBounded(info.BrowserPath, browser);

  const QByteArray address = argumentBytes(argc, argv, 3);
  if (!QString::fromLocal8Bit(address).isEmpty()) copyBounded(info.LoginAddr, address);

  const QByteArray option = argumentBytes(argc, argv, 4);
  if (!QString::fromLocal8Bit(option).isEmpty()) copyBounded(info.Option, option);

  const QString language = QString::fromLocal8Bit(argumentBytes(argc, argv, 5));
  if (!language.isEmpty()) info.BrowserLanguage = language.toInt(nullptr, 10);

  const QByteArray proxyBytes = argumentBytes(argc, argv, 6);
  const QString proxy = QString::fromLocal8Bit(proxyBytes);
  if (!proxy.isEmpty()) {
    if (proxy == QLatin1String("NoProxy")) {
      copyBounded(info.ProxyHost, proxyBytes);
    } else {
      copyBounded(info.ProxyHost, Util_GetAddrHost(proxy).toUtf8());
      info.iProxyPort = Util_GetAddrPort(proxy).toInt(nullptr, 10);
    }
  }
  return StartKind::Plugin;
}

QString StartArguments_LogLine(const PluginInfo& info) {
  return QStringLiteral("[plugin][browser dir is ") + fieldText(info.BrowserPath, sizeof info.BrowserPath) +
         QStringLiteral(",login address is ") + fieldText(info.LoginAddr, sizeof info.LoginAddr) +
         QStringLiteral(",browser language is ") + QString::number(info.BrowserLanguage) +
         QStringLiteral(",proxy address is ") + QString::fromUtf8(info.ProxyHost, static_cast<int>(strnlen(info.ProxyHost, sizeof info.ProxyHost))) +
         QStringLiteral(",proxy iProxyPort is ") + QString::number(info.iProxyPort) + QStringLiteral("]");
}
