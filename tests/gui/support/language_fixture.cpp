#include "language_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

}  // namespace trelvio::guitest
