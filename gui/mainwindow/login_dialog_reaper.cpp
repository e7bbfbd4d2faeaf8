#include "login_dialog_reaper.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

void LoginDialogReaper::watch(QWidget* dialog) {
  if (dialog != nullptr) dialog->installEventFilter(new LoginDialogReaper(dialog));
}

void LoginDialogReaper::letGo(QWidget* dialog) {
  if (dialog == nullptr) return;
  if (dialog->isHidden()) {
    dialog->deleteLater();
  } else {
    watch(dialog);
  }
}

LoginDialogReaper::LoginDialogReaper(QWidget* dialog) : QObject(dialog), dialog_(dialog) {}

bool LoginDialogReaper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dialog_ && event->type() == QEvent::Hide) {
    // A deferred deletion runs only when control returns to the loop it was asked in, not in
    // the loops of boxes opened meanwhile: the token's end marks the attempt's end.
    // The token has no parent, so that it never goes down with a dialog being destroyed.
    auto* token = new QObject();
    QPointer<QWidget> dialog(dialog_);
    connect(token, &QObject::destroyed, [dialog] {
      if (dialog != nullptr && dialog->isHidden()) dialog->deleteLater();
    });
    token->deleteLater();
  }
  return QObject::eventFilter(watched, event);
}
