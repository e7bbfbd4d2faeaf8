#include "show_style.h"

#include "bubbling_widget.h"
#include "language_setting.h"
#include "message_box.h"
#include "util_log.h"

void Util_ShowBubble(const QString& text) { BubblingWidget::showTip(text); }

void Util_ShowStyle(int showType, const QString& key) {
  const QString text = LanguageSetting::getInstance()->getText(key);
  Util_WriteLog(0, 1, QStringLiteral("[Util ui show style][str is ") + text + QStringLiteral("]"));
  if (showType == SHOW_STYLE_ERROR_BOX) {
    Util_ErrorBox(text, QString(), 0xFFFFFFFFu);
  } else if (showType == SHOW_STYLE_BUBBLE) {
    BubblingWidget::showTip(text);
  }
}
