#include "language_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

#include "test_env.h"

namespace trelvio::guitest {

QString freshAppFolder() {
  return QString::fromStdString(trelvio::test::freshDir("app")) + QLatin1Char('/');
}

void writeAppFile(const QString& appFolder, const QString& relativePath, const QByteArray& text) {
  const QString path = appFolder + relativePath;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text);
}

QByteArray captionsFile(int languageId) {
  QByteArray text = "[GLOBAL]\n";
  for (const char* name : {"APPLICATION_NAME", "NOTICE", "ERROR", "WARNING", "OK", "CANCEL", "SAVEAS", "OPENAS",
                           "OVERTIMEERROR"}) {
    text += QByteArray(name) + "=" + name + "-" + QByteArray::number(languageId) + "\n";
  }
  return text;
}

namespace {

// Keys whose shipped English text holds a "0".
const QHash<QString, bool>& numberedKeys() {
  static const QHash<QString, bool> keys = [] {
    QHash<QString, bool> found;
    QSettings shipped(QStringLiteral(TRELVIO_LANGUAGE_DIR "/1033/l_UILabel.ini"), QSettings::IniFormat);
    shipped.setIniCodec("UTF_8");
    for (const QString& key : shipped.allKeys()) {
      if (shipped.value(key).toString().contains(QLatin1Char('0'))) found.insert(QLatin1Char('/') + key, true);
    }
    return found;
  }();
  return keys;
}

}  // namespace

QString keyNamingText(const QString& key) {
  return numberedKeys().contains(key) ? key + QStringLiteral(" 0 (10)") : key;
}

QByteArray keyNamingLanguageFile() {
  QFile list(QStringLiteral(TRELVIO_KEY_LIST));
  if (!list.open(QIODevice::ReadOnly)) return QByteArray();
  // Grouped by section, in the order of the list.
  QStringList sections;
  QHash<QString, QByteArray> lines;
  for (const QByteArray& raw : list.readAll().split('\n')) {
    const QString key = QString::fromUtf8(raw.trimmed());
    const int split = key.indexOf(QLatin1Char('/'), 1);
    if (!key.startsWith(QLatin1Char('/')) || split < 0) continue;
    const QString section = key.mid(1, split - 1);
    if (!lines.contains(section)) sections << section;
    lines[section] += key.mid(split + 1).toUtf8() + "=\"" + keyNamingText(key).toUtf8() + "\"\n";
  }
  QByteArray text;
  for (const QString& section : sections) text += "[" + section.toUtf8() + "]\n" + lines.value(section);
  return text;
}

}  // namespace trelvio::guitest
