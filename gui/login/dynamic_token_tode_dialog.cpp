#include "dynamic_token_tode_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "language_setting.h"
#include "ui_dynamictokentodedialog.h"

DynamicTokenTodeDialog::DynamicTokenTodeDialog(QWidget* parent)
    : basewidget(parent), ui(new Ui::DynamicTokenTodeDialog) {
  ui->setupUi(this);
}

DynamicTokenTodeDialog::~DynamicTokenTodeDialog() {
  // The code was a secret: it does not stay in the box's memory longer than the dialog.
  ui->le_number->clear();
  delete ui;
}

void DynamicTokenTodeDialog::initUI() {
  basewidget::initUI();
  ui->le_number->installEventFilter(this);
}

void DynamicTokenTodeDialog::setLanguageText() {
  LanguageSetting* texts = LanguageSetting::getInstance();
  setWindowTitle(texts->getText(QStringLiteral("/UI_DYNAMICTOKENCODE/UI_DYNAMICTOKENCODE_TITLE")));
  ui->l_tip->setText(texts->getText(QStringLiteral("/UI_DYNAMICTOKENCODE/UI_DYNAMICTOKENCODE_TIP")));
  ui->pb_commit->setText(texts->getText(QStringLiteral("/UI_DYNAMICTOKENCODE/UI_DYNAMICTOKENCODE_COMMIT")));
}

bool DynamicTokenTodeDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->le_number) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy)) return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void DynamicTokenTodeDialog::on_pb_commit_clicked() {
  emit signal_SendCodeStr(ui->le_number->text());
  // The owner has the code now; the box keeps no copy.
  ui->le_number->clear();
  accept();
}
