#include "startup_value_store.h"

#include "util_log.h"

#ifdef Q_OS_WIN
#include <QSettings>
#else
#include <windows.h>

#include <QByteArray>
#endif

const char* const StartupValueStore::RUN_KEY = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

namespace {

QString quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

void logFailure(const char* what, const QString& name) {
  Util_WriteLog(0, 2, QStringLiteral("[Option ui start up][%1 of ").arg(QLatin1String(what)) + name + QStringLiteral(" failed]"));
}

}  // namespace

#ifdef Q_OS_WIN

bool StartupValueStore::write(const QString& name, const QString& path) {
  QSettings settings(QLatin1String(RUN_KEY), QSettings::NativeFormat);
  settings.setValue(name, quoted(path));
  settings.sync();
  if (settings.status() == QSettings::NoError) return true;
  logFailure("write", name);
  return false;
}

bool StartupValueStore::remove(const QString& name) {
  QSettings settings(QLatin1String(RUN_KEY), QSettings::NativeFormat);
  settings.remove(name);
  settings.sync();
  if (settings.status() == QSettings::NoError) return true;
  logFailure("removal", name);
  return false;
}

QString StartupValueStore::read(const QString& name) {
  QSettings settings(QLatin1String(RUN_KEY), QSettings::NativeFormat);
  return settings.value(name).toString();
}

#else

namespace {

// The Run key below HKEY_CURRENT_USER.
const char* runSubKey() { return StartupValueStore::RUN_KEY + sizeof "HKEY_CURRENT_USER"; }

}  // namespace

bool StartupValueStore::write(const QString& name, const QString& path) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, runSubKey(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                            nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    const QByteArray data = quoted(path).toUtf8();
    rc = RegSetValueExA(key, name.toUtf8().constData(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.constData()),
                        static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
  }
  if (rc == ERROR_SUCCESS) return true;
  logFailure("write", name);
  return false;
}

bool StartupValueStore::remove(const QString& name) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, runSubKey(), 0, KEY_SET_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc == ERROR_SUCCESS) {
    rc = RegDeleteValueA(key, name.toUtf8().constData());
    RegCloseKey(key);
  }
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return true;
  logFailure("removal", name);
  return false;
}

QString StartupValueStore::read(const QString& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, runSubKey(), 0, KEY_READ, &key) != ERROR_SUCCESS) return QString();
  char text[2048] = {};
  DWORD size = sizeof text - 1;
  const LONG rc = RegQueryValueExA(key, name.toUtf8().constData(), nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? QString::fromUtf8(text) : QString();
}

#endif
