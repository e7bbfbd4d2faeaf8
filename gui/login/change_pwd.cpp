#include "change_pwd.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include "box_runner.h"
#include "change_pwd_rules.h"
#include "input_validators.h"
#include "language_setting.h"
#include "secret_record.h"
#include "text_helpers.h"
#include "ui_changepwd.h"
#include "ui_context.h"
#include "ui_ssl_auth.h"
#include "ui_support_wrappers.h"

namespace {

QString text(const QString& key) { return LanguageSetting::getInstance()->getText(key); }

// Puts the text's UTF-8 form into the field; the temporary is wiped at once.
void fillPasswordField(char* field, const QString& password) {
  QByteArray utf8 = password.toUtf8();
  Support_MemCpy(field, CHANGEPWD_MAX_PASSWORD_BYTES, utf8.constData(), static_cast<size_t>(utf8.size()));
  Util_SecureWipe(utf8);
}

}  // namespace

ChangePwd::ChangePwd(QWidget* parent) : basewidget(parent), ui(new Ui::ChangePwd) {
  ui->setupUi(this);
  setFixedSize(size());
  for (QLineEdit* edit : {ui->le_oldPwd, ui->le_newPwd, ui->le_confirmPwd}) {
    connect(edit, &QLineEdit::textEdited, this, [edit] { Util_KeepUtf8Length(edit, CHANGEPWD_MAX_PASSWORD_BYTES); });
  }
}

ChangePwd::~ChangePwd() { delete ui; }

void ChangePwd::initValidator() {
  const QList<QLineEdit*> fields = {ui->le_oldPwd, ui->le_newPwd, ui->le_confirmPwd};
  for (QLineEdit* edit : fields) edit->setEchoMode(QLineEdit::Password);
  for (QLineEdit* edit : fields) edit->installEventFilter(this);
  ui->pb_cancel->installEventFilter(this);
  ui->pb_ok->installEventFilter(this);
  for (QLineEdit* edit : fields) edit->setMaxLength(127);
  for (QLineEdit* edit : fields) Util_SetNoChineseValidator(edit);
  for (QLineEdit* edit : fields) edit->setContextMenuPolicy(Qt::NoContextMenu);
  // Installing again moves the filter to the front; each field keeps one.
  for (QLineEdit* edit : fields) edit->installEventFilter(this);
}

void ChangePwd::setLanguageText() {
  ui->l_oldPwd->setText(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_OLDPWD")));
  ui->l_newPwd->setText(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_NEWPWD")));
  ui->l_confirmPwd->setText(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_CONFIRMPWD")));
  ui->l_tip->setText(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_TIPS")));
  ui->gb_pwdDemand->setTitle(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_GROUPBOX_PWDDEMAND")));
  ui->pb_cancel->setText(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PUSHBUTTON_CANCEL")));
  ui->pb_ok->setText(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PUSHBUTTON_OK")));
  setWindowTitle(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_TITLE")));
}

void ChangePwd::setToolTips() {
  ui->le_oldPwd->setToolTip(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_OLDPWD_TOOLTIP")));
  ui->le_newPwd->setToolTip(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_NEWPWD_TOOLTIP")));
  ui->le_confirmPwd->setToolTip(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_CONFIRMPWD_TOOLTIP")));
}

bool ChangePwd::checkNotEmpty() const {
  return !ui->le_oldPwd->text().isEmpty() && !ui->le_newPwd->text().isEmpty() && !ui->le_confirmPwd->text().isEmpty();
}

bool ChangePwd::checkConfirm() const { return ui->le_newPwd->text() == ui->le_confirmPwd->text(); }

void ChangePwd::on_pb_cancel_clicked() { reject(); }

void ChangePwd::on_pb_ok_clicked() {
  const QString refusal =
      ChangePwd_LocalCheckKey(ui->le_oldPwd->text(), ui->le_newPwd->text(), ui->le_confirmPwd->text());
  if (!refusal.isEmpty()) {
    showNotice(text(refusal));
    return;
  }

  char key[256] = {};
  uint32_t done = 0;
  UIPWD_POLICY_S policy = {};
  uint32_t failed = 1;
  {
    // Both passwords in the clear: wiped as soon as the request is out.
    SecretRecord<UIPWD_MODIFY_S> request;
    fillPasswordField(request->szOldPassword, ui->le_oldPwd->text());
    fillPasswordField(request->szNewPassword, ui->le_newPwd->text());
    failed = Process_SslPwdModify(&request.get(), key, &done, &policy);
  }

  if (failed != 0) {
    showNotice(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR);
    return;
  }
  if (done == 1) {
    accept();
    return;
  }
  const QString answerKey = QString::fromLatin1(key);
  if (ChangePwd_IsPolicyRefusal(answerKey)) {
    const QStringList rules = ChangePwd_PolicyTexts(answerKey, policy);
    ui->lb_pwd1->setText(rules.value(0));
    ui->lb_pwd2->setText(rules.value(1));
    ui->lb_pwd3->setText(rules.value(2));
    ui->lb_pwd4->setText(rules.value(3));
    showNotice(text(QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_TIP")));
    return;
  }
  showNotice(text(answerKey));
  clearPolicyLabels();
}

void ChangePwd::showNotice(const QString& message) {
  QMessageBox box(QMessageBox::Information, LanguageSetting::getInstance()->getGlobalText().WARNING, message,
                  QMessageBox::NoButton, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box.addButton(LanguageSetting::getInstance()->getGlobalText().OK, QMessageBox::AcceptRole);
  Box_Exec(box);
}

void ChangePwd::clearPolicyLabels() {
  ui->lb_pwd1->clear();
  ui->lb_pwd2->clear();
  ui->lb_pwd3->clear();
  ui->lb_pwd4->clear();
}

void ChangePwd::clearFields() {
  ui->le_oldPwd->clear();
  ui->le_newPwd->clear();
  ui->le_confirmPwd->clear();
}

void ChangePwd::done(int result) {
  clearFields();
  basewidget::done(result);
}

void ChangePwd::closeEvent(QCloseEvent* event) {
  // The close() branch hides the dialog without done(): the fields are emptied here too.
  clearFields();
  if (UIContext::getInstance()->getModifyPwdEnable()) {
    reject();
  } else {
    QWidget::close();
  }
  event->accept();
}

bool ChangePwd::isField(const QObject* object) const {
  return object == ui->le_oldPwd || object == ui->le_newPwd || object == ui->le_confirmPwd;
}

bool ChangePwd::eventFilter(QObject* watched, QEvent* event) {
  const bool field = isField(watched);
  if (!field && watched != ui->pb_cancel && watched != ui->pb_ok) return basewidget::eventFilter(watched, event);

  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Left) {
      if (ui->pb_ok->hasFocus()) ui->pb_cancel->setFocus(Qt::OtherFocusReason);
      return true;
    }
    if (key->key() == Qt::Key_Right) {
      if (ui->pb_cancel->hasFocus()) ui->pb_ok->setFocus(Qt::OtherFocusReason);
      return true;
    }
    if (field && (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy))) return true;
  }
  if (field && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
    return true;
  }
  return basewidget::eventFilter(watched, event);
}
