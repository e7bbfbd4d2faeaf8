#include "test_variant.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdlib>

#include "box_runner_testing.h"
#include "file_dialog_runner_testing.h"
#include "ui_transport_testing.h"
#include "variant_answers.h"

namespace {

BoxAnswer boxAnswer(const VariantAnswer& answer) {
  switch (answer.kind) {
    case VariantAnswer::kRunForReal: return BoxAnswer::runForReal();
    case VariantAnswer::kClick: return BoxAnswer::click(answer.index);
    case VariantAnswer::kClose: break;
  }
  return BoxAnswer::close();
}

}  // namespace

void TestVariant_Install() {
  uiBoxTestingSetAnswerer([answers = VariantAnswers()](const BoxRecord& box) mutable {
    QJsonArray buttons;
    for (const auto& button : box.buttons) buttons.append(QJsonArray{button.first, static_cast<int>(button.second)});
    variantRecord(QJsonObject{{QStringLiteral("kind"), QStringLiteral("box")},
                              {QStringLiteral("icon"), static_cast<int>(box.icon)},
                              {QStringLiteral("title"), box.title},
                              {QStringLiteral("text"), box.text},
                              {QStringLiteral("buttons"), buttons},
                              {QStringLiteral("default"), box.defaultButton},
                              {QStringLiteral("parent"), box.hadParent},
                              {QStringLiteral("flags"), static_cast<int>(box.windowFlags)},
                              {QStringLiteral("tag"), box.tag},
                              {QStringLiteral("tipCode"), static_cast<qint64>(box.tipCode)}});
    if (answers.empty()) return BoxAnswer::close();
    return boxAnswer(answers.next());
  });
  if (qEnvironmentVariableIsSet("TRELVIO_TEST_FILE_ANSWER")) {
    const QString path = variantEnvironment("TRELVIO_TEST_FILE_ANSWER");
    uiFileDialogTestingSetAnswerer([path](const FileDialogRecord& dialog) -> std::optional<QString> {
      variantRecord(QJsonObject{{QStringLiteral("kind"), QStringLiteral("file")},
                                {QStringLiteral("dialog"), static_cast<int>(dialog.kind)},
                                {QStringLiteral("caption"), dialog.caption},
                                {QStringLiteral("folder"), dialog.folder},
                                {QStringLiteral("filter"), dialog.filter}});
      return path;
    });
  }
  const int timeout = variantEnvironment("TRELVIO_TEST_TIMEOUT_MS").toInt();
  if (timeout > 0) {
    const auto ms = static_cast<uint32_t>(timeout);
    uiTransportTestingSetTimeouts(ms, ms, ms);
  }
}
