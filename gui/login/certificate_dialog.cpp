#include "certificate_dialog.h"

#include <memory>

#include "language_setting.h"
#include "optionsetui.h"
#include "ui_certificatedialog.h"

certificateDialog::certificateDialog(QWidget* parent) : basewidget(parent), ui(new Ui::certificateDialog) {
  ui->setupUi(this);
  setWindowFlags(Qt::WindowCloseButtonHint);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
}

certificateDialog::~certificateDialog() { delete ui; }

void certificateDialog::setLanguageText() {
  LanguageSetting* texts = LanguageSetting::getInstance();
  setWindowTitle(texts->getText(QStringLiteral("/UI_CERTIFICATE/UI_CERTIFICATE_TITLE")));
  ui->pb_KeepSafe->setText(texts->getText(QStringLiteral("/UI_CERTIFICATE/UI_CERTIFICATE_PB_KEEP_SAFE")));
  ui->pb_CancleConnect->setText(texts->getText(QStringLiteral("/UI_CERTIFICATE/UI_CERTIFICATE_PB_CANCLE_CONNECT")));
  ui->l_title->setText(texts->getText(QStringLiteral("/UI_CERTIFICATE/UI_CERTIFICATE_LABEL1")));
  ui->l_tip->setText(texts->getText(QStringLiteral("/UI_CERTIFICATE/UI_CERTIFICATE_LABEL2")));
  ui->pb_OpenHelp->setText(texts->getText(QStringLiteral("/UI_CERTIFICATE/UI_CERTIFICATE_PB_OPENHELP")));
  ui->pb_ChangSetting->setText(texts->getText(QStringLiteral("/UI_CERTIFICATE/UI_CERTIFICATE_PB_CHANGE_SETTING")));
}

void certificateDialog::SetContext(void*) {}

void certificateDialog::on_pb_ChangSetting_clicked() {
  auto options = std::make_unique<OptionSetUI>(this);
  options->initialize();
  // A language chosen there reaches every open window at once, this one first.
  connect(options.get(), &OptionSetUI::signal_languageChange, this, &certificateDialog::setLanguageText);
  connect(options.get(), &OptionSetUI::signal_languageChange, this, &certificateDialog::signal_languageChange);
  options->exec();
}

void certificateDialog::on_pb_KeepSafe_clicked() { accept(); }

void certificateDialog::on_pb_CancleConnect_clicked() { reject(); }

void certificateDialog::on_pb_OpenHelp_clicked() { emit signal_OpenHelp(); }
