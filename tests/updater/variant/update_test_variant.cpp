#include "update_test_variant.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "update_box_runner_testing.h"
#include "update_window_testing.h"

namespace {

QString environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

void append(const QJsonObject& record) {
  const QString path = environment("TRELVIO_TEST_RECORD");
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

int parseAnswer(const QString& word) {
  if (word == QLatin1String("real")) return kUpdateBoxRunForReal;
  bool number = false;
  const int index = word.toInt(&number);
  return number ? index : -1;
}

}  // namespace

void UpdateTestVariant_Install() {
  QStringList answers = environment("TRELVIO_TEST_BOX_ANSWERS").split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (answers.isEmpty()) answers.append(QStringLiteral("0"));
  updateBoxTestingSetAnswerer([answers, turn = 0](const QMessageBox& box) mutable {
    QJsonArray buttons;
    for (QAbstractButton* button : box.buttons()) {
      buttons.append(QJsonArray{button->text(), static_cast<int>(box.buttonRole(button))});
    }
    append(QJsonObject{{QStringLiteral("icon"), static_cast<int>(box.icon())},
                       {QStringLiteral("title"), box.windowTitle()},
                       {QStringLiteral("text"), box.text()},
                       {QStringLiteral("buttons"), buttons},
                       {QStringLiteral("flags"), static_cast<int>(box.windowFlags())},
                       {QStringLiteral("parent"), box.parentWidget() != nullptr}});
    return parseAnswer(answers.at(turn < answers.size() ? turn++ : answers.size() - 1));
  });
  updateTestingSetInstallerLimit(environment("TRELVIO_TEST_INSTALLER_LIMIT_MS").toInt());
}
