#include "message_box.h"

#include <QByteArray>
#include <QMessageBox>
#include <QPushButton>

#include <cstring>

#include "box_runner.h"
#include "language_setting.h"
#include "ui_context.h"
#include "ui_plugin.h"
#include "ui_support_wrappers.h"
#include "util_log.h"

namespace {

constexpr int kPluginStartMode = 1;

// A modal box without parent, standard message-box flags, no standard buttons.
void showBox(QMessageBox::Icon icon, const QString& title, const QString& text, const QString& tag,
             quint32 tipCode) {
  const GlobalText captions = LanguageSetting::getInstance()->getGlobalText();
  QMessageBox box(icon, title, text, QMessageBox::NoButton, nullptr);
  box.addButton(captions.OK, QMessageBox::AcceptRole);
  Box_Exec(box, tag, tipCode);
}

bool sendsTip(const QString& tag) {
  return !tag.isEmpty() && UIContext::getInstance()->getStartMode() == kPluginStartMode;
}

}  // namespace

bool Util_QuestionBox(const QString& text) {
  const GlobalText captions = LanguageSetting::getInstance()->getGlobalText();
  QMessageBox box(QMessageBox::Question, captions.WARNING, text, QMessageBox::NoButton, nullptr);
  QPushButton* ok = box.addButton(captions.OK, QMessageBox::AcceptRole);
  box.addButton(captions.CANCEL, QMessageBox::RejectRole);
  Box_Exec(box);
  return box.clickedButton() == ok;
}

void Util_WarningBox(const QString& text, const QString& tag, quint32 tipCode) {
  if (sendsTip(tag)) {
    Util_SendTipToPlugin(text, tipCode);
    return;
  }
  showBox(QMessageBox::Warning, LanguageSetting::getInstance()->getGlobalText().WARNING, text, tag, tipCode);
}

void Util_ErrorBox(const QString& text, const QString& tag, quint32 tipCode) {
  if (sendsTip(tag)) {
    Util_SendTipToPlugin(text, tipCode);
    return;
  }
  showBox(QMessageBox::Critical, LanguageSetting::getInstance()->getGlobalText().ERROR, text, tag, tipCode);
}

void Util_SendTipToPlugin(const QString& text, quint32 tipCode) {
  UIPLUGIN_TIP_S tip;
  std::memset(&tip, 0, sizeof tip);
  tip.uiTipCode = tipCode;
  const QByteArray utf8 = text.toUtf8();
  // A text that does not fit leaves the field empty: never cut.
  Support_MemCpy(tip.szTip, sizeof tip.szTip - 1, utf8.constData(), static_cast<size_t>(utf8.size()));
  const uint32_t code = static_cast<uint32_t>(UIContext::getInstance()->getPluginState());
  if (Process_SendTipToPlugin(code, &tip) != 0) {
    Util_WriteLog(0, 1, QStringLiteral("[util show waring][UI send tip to plugin faild]"));
    return;
  }
  const QString separator(18, QLatin1Char('='));
  Util_WriteLog(0, 1, QStringLiteral("[util show waring][UI send tip to plugin succed]"));
  Util_WriteLog(0, 1, separator);
  Util_WriteLog(0, 1, QStringLiteral("[util show waring][flag is ") + QString::number(tipCode) + QStringLiteral("]"));
  Util_WriteLog(0, 1, QStringLiteral("[util show waring][tip is ") + QString::fromLocal8Bit(tip.szTip) +
                          QStringLiteral("]"));
  Util_WriteLog(0, 1, QStringLiteral("[util show waring][str tip is ") + text + QStringLiteral("]"));
  Util_WriteLog(0, 1, separator);
}
