#include "input_validators.h"

#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>
#include <QWidget>

#include "text_helpers.h"
#include "util_log.h"

namespace {

constexpr int kModuleUi = 0;
constexpr int kLevelError = 3;

// The validator whole-matches the pattern, so a paste with one refused character is refused
// whole; the line edit owns it.
void setPatternValidator(QLineEdit* edit, const QString& pattern, const char* caller) {
  if (edit == nullptr) {
    Util_WriteLog(kModuleUi, kLevelError, QStringLiteral("[Util set validator][") + QLatin1String(caller) +
                                              QStringLiteral(" has no line edit]"));
    return;
  }
  edit->setValidator(new QRegExpValidator(QRegExp(pattern, Qt::CaseSensitive), edit));
}

bool checkWidget(QWidget* widget, const char* caller) {
  if (widget != nullptr) return true;
  Util_WriteLog(kModuleUi, kLevelError,
                QStringLiteral("[Util set border style][") + QLatin1String(caller) + QStringLiteral(" has no widget]"));
  return false;
}

}  // namespace

void Util_SetNoChineseValidator(QLineEdit* edit) {
  setPatternValidator(edit, QStringLiteral(u"[^\u4e00-\u9fa5]{0,127}"), "no chinese");
}

void Util_SetPasswordValidator(QLineEdit* edit) {
  setPatternValidator(edit, QStringLiteral("[A-Za-z0-9!@#$%^&*()<>?~_:]{0,127}"), "password");
}

void Util_SetConnectNameValidator(QLineEdit* edit) {
  setPatternValidator(edit, QStringLiteral(u"^[a-zA-Z0-9._\u4e00-\u9fa5]{0,127}"), "connect name");
}

void Util_SetErrorBorderStyle(QWidget* widget, const QString& text) {
  Q_UNUSED(text);
  if (!checkWidget(widget, "error")) return;
  widget->setStyleSheet(QStringLiteral("border:1px solid #e1e0e0;border-color: rgb(255, 0, 0);"));
}

void Util_SetNormalBorderStyle(QWidget* widget) {
  if (!checkWidget(widget, "normal")) return;
  widget->setStyleSheet(QString());
}

void Util_KeepUtf8Length(QLineEdit* edit, int limit) {
  QString value = edit->text();
  if (Util_CheckUtf8Length(value, limit)) return;
  int cursor = edit->cursorPosition();
  while (cursor > 0 && !Util_CheckUtf8Length(value, limit)) {
    const int width = cursor > 1 && value.at(cursor - 1).isLowSurrogate() && value.at(cursor - 2).isHighSurrogate() ? 2 : 1;
    value.remove(cursor - width, width);
    cursor -= width;
  }
  edit->setText(value);
  edit->setCursorPosition(cursor);
}
