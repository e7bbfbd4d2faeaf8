#include "test_variant.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdlib>

#include "box_runner_testing.h"
#include "file_dialog_runner_testing.h"
#include "ui_transport_testing.h"

namespace {

QString environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

void append(const QJsonObject& record) {
  const QString path = environment("TRELVIO_TEST_RECORD");
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

BoxAnswer parseAnswer(const QString& word) {
  if (word == QLatin1String("real")) return BoxAnswer::runForReal();
  bool number = false;
  const int index = word.toInt(&number);
  return number ? BoxAnswer::click(index) : BoxAnswer::close();
}

}  // namespace

void TestVariant_Install() {
  const QStringList answers = environment("TRELVIO_TEST_BOX_ANSWERS").split(QLatin1Char(','), Qt::SkipEmptyParts);
  uiBoxTestingSetAnswerer([answers, turn = 0](const BoxRecord& box) mutable {
    QJsonArray buttons;
    for (const auto& button : box.buttons) buttons.append(QJsonArray{button.first, static_cast<int>(button.second)});
    append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("box")},
                       {QStringLiteral("icon"), static_cast<int>(box.icon)},
                       {QStringLiteral("title"), box.title},
                       {QStringLiteral("text"), box.text},
                       {QStringLiteral("buttons"), buttons},
                       {QStringLiteral("default"), box.defaultButton},
                       {QStringLiteral("parent"), box.hadParent},
                       {QStringLiteral("flags"), static_cast<int>(box.windowFlags)},
                       {QStringLiteral("tag"), box.tag},
                       {QStringLiteral("tipCode"), static_cast<qint64>(box.tipCode)}});
    if (answers.isEmpty()) return BoxAnswer::close();
    return parseAnswer(answers.at(turn < answers.size() ? turn++ : answers.size() - 1));
  });
  if (qEnvironmentVariableIsSet("TRELVIO_TEST_FILE_ANSWER")) {
    const QString path = environment("TRELVIO_TEST_FILE_ANSWER");
    uiFileDialogTestingSetAnswerer([path](const FileDialogRecord& dialog) -> std::optional<QString> {
      append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("file")},
                         {QStringLiteral("dialog"), static_cast<int>(dialog.kind)},
                         {QStringLiteral("caption"), dialog.caption},
                         {QStringLiteral("folder"), dialog.folder},
                         {QStringLiteral("filter"), dialog.filter}});
      return path;
    });
  }
  const int timeout = environment("TRELVIO_TEST_TIMEOUT_MS").toInt();
  if (timeout > 0) {
    const auto ms = static_cast<uint32_t>(timeout);
    uiTransportTestingSetTimeouts(ms, ms, ms);
  }
}
