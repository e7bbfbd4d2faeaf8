#include "break_down_submit.h"

#include <QFile>

#include "error_detail_file.h"
#include "error_report.h"
#include "language_setting.h"
#include "message_box.h"
#include "save_erroe_report_widget.h"
#include "sys_info_files.h"
#include "system_profile.h"
#include "ui_breakdownsubmit.h"
#include "ui_context.h"
#include "util_log.h"

BreakDownSubmit::BreakDownSubmit(QWidget* parent) : basewidget(parent), ui(new Ui::BreakDownSubmit) {
  ui->setupUi(this);
}

BreakDownSubmit::~BreakDownSubmit() { delete ui; }

void BreakDownSubmit::initUI() {
  basewidget::initUI();
  setFixedSize(width(), height());
  const QString logDir = Util_GetLogDir();
  UIContext::getInstance()->setUserDataPath(logDir);
  // The route and adapter commands run on after this returns; the archive waits for them.
  const QByteArray local = QFile::encodeName(logDir);
  Process_SetSystemInfo(local.constData());
}

void BreakDownSubmit::setLanguageText() {
  LanguageSetting* texts = LanguageSetting::getInstance();
  ui->l_title->setText(texts->getText(QStringLiteral("/UI_BREAKDOWN/UI_BREAKDOWN_LABEL_TITLE")));
  ui->l_please->setText(texts->getText(QStringLiteral("/UI_BREAKDOWN/UI_BREAKDOWN_LABEL_PLEASE")));
  ui->te_write->setTabChangesFocus(true);
  ui->te_write->setPlaceholderText(texts->getText(QStringLiteral("/UI_BREAKDOWN/UI_BREAKDOWN_TEXTEDIT_WRITE")));
  ui->tb_errorMsg->setText(texts->getText(QStringLiteral("/UI_BREAKDOWN/UI_BREAKDOWN_TOOLBUTTON_ERRORMSG")));
  ui->pb_cancel->setText(texts->getText(QStringLiteral("/UI_BREAKDOWN/UI_BREAKDOWN_PUSHBUTTON_CANCEL")));
  ui->pb_ok->setText(texts->getText(QStringLiteral("/UI_BREAKDOWN/UI_BREAKDOWN_PUSHBUTTON_OK")));
  setWindowTitle(texts->getText(QStringLiteral("/UI_BREAKDOWN/UI_BREAKDOWN_TITLE")));
}

void BreakDownSubmit::on_tb_errorMsg_clicked() {
  ErrorReport* report = new ErrorReport(this);
  report->initialize();
  report->exec();
  delete report;
}

void BreakDownSubmit::on_pb_ok_clicked() {
  LanguageSetting* texts = LanguageSetting::getInstance();
  const QString versionLine = texts->getText(QStringLiteral("/UI_BREAKDOWN/UI_BREAKDOWN_VERSION_INFO")) +
                              SystemProfile::getInstance()->getClientVersion();
  const ErrorDetailResult written =
      ErrorDetail_Write(UIContext::getInstance()->getUserDataPath(), versionLine, ui->te_write->toPlainText());
  if (written == ErrorDetailResult::PathTooLong) return;
  if (written == ErrorDetailResult::OpenFailed) {
    Util_ErrorBox(texts->getText(QStringLiteral("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_FILE_PATH_INVAILD")),
                  QString(), 0xFFFFFFFFu);
  }
  close();
  SaveErroeReportWidget* archive = new SaveErroeReportWidget(this);
  archive->initialize();
  archive->exec();
  delete archive;
}

void BreakDownSubmit::on_pb_cancel_clicked() { close(); }
