#include "update_test_variant.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>

#include "update_box_runner_testing.h"
#include "update_window_testing.h"
#include "variant_answers.h"

namespace {

int boxAnswer(const VariantAnswer& answer) {
  switch (answer.kind) {
    case VariantAnswer::kRunForReal: return kUpdateBoxRunForReal;
    case VariantAnswer::kClick: return answer.index;
    case VariantAnswer::kClose: break;
  }
  return -1;
}

}  // namespace

void UpdateTestVariant_Install() {
  updateBoxTestingSetAnswerer([answers = VariantAnswers(QStringLiteral("0"))](const QMessageBox& box) mutable {
    QJsonArray buttons;
    for (QAbstractButton* button : box.buttons()) {
      buttons.append(QJsonArray{button->text(), static_cast<int>(box.buttonRole(button))});
    }
    variantRecord(QJsonObject{{QStringLiteral("icon"), static_cast<int>(box.icon())},
                              {QStringLiteral("title"), box.windowTitle()},
                              {QStringLiteral("text"), box.text()},
                              {QStringLiteral("buttons"), buttons},
                              {QStringLiteral("flags"), static_cast<int>(box.windowFlags())},
                              {QStringLiteral("parent"), box.parentWidget() != nullptr}});
    return boxAnswer(answers.next());
  });
  updateTestingSetInstallerLimit(variantEnvironment("TRELVIO_TEST_INSTALLER_LIMIT_MS").toInt());
}
