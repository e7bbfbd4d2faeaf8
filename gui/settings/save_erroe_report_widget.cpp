#include "save_erroe_report_widget.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "box_runner.h"
#include "dir_files.h"
#include "fault_report_archive.h"
#include "fault_report_files.h"
#include "file_dialog_runner.h"
#include "language_setting.h"
#include "message_box.h"
#include "sys_info_files.h"
#include "ui_context.h"
#include "ui_saveerroereportwidget.h"
#include "util_log.h"

namespace {

// The system-information commands the submit dialog started must have ended, or the route
// and adapter files would be packed half written.
constexpr uint32_t kSystemInfoWaitMs = 10000;

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

}  // namespace

SaveErroeReportWidget::SaveErroeReportWidget(QWidget* parent)
    : basewidget(parent), ui(new Ui::SaveErroeReportWidget) {
  ui->setupUi(this);
  setFixedSize(width(), height());
  UIContext* context = UIContext::getInstance();
  SetZipFilePath(
      FaultReport_DefaultFolder(context->getSystemType(), context->getUserDataPath(), context->getAppPath()));
}

SaveErroeReportWidget::~SaveErroeReportWidget() { delete ui; }

void SaveErroeReportWidget::setLanguageText() {
  ui->l_tip->setText(text("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_LABEL"));
  ui->pb_Browse->setText(text("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_BROWSE"));
  ui->pb_Commit->setText(text("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_COMMIT"));
  ui->pb_Cancle->setText(text("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_CANCLE"));
  setWindowTitle(text("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_TITLE"));
}

void SaveErroeReportWidget::SetZipFilePath(const QString& folder) {
  if (folder.isEmpty()) return;
  ui->le_Path->setText(FaultReport_ProposedPath(folder, UIContext::getInstance()->getSystemType()));
}

void SaveErroeReportWidget::on_pb_Browse_clicked() {
  const QString folder =
      FileDialog_GetExistingDirectory(this, LanguageSetting::getInstance()->getGlobalText().SAVEAS, QString());
  SetZipFilePath(folder);
}

QString SaveErroeReportWidget::CompressFolders(const QStringList& folders, const QString& archivePath) {
  Util_WriteLog(0, 1, QStringLiteral("[To compress errorreport][start windows zip]"));
  Diag_WaitSystemInfo(kSystemInfoWaitMs);
  QStringList files;
  if (!Util_ListDirFiles(folders, QStringList(), files)) {
    Util_WriteLog(0, 2, QStringLiteral("[To compress errorreport][no folder to pack]"));
    Util_WarningBox(text("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_FILE_PATH_INVAILD"), QString(), 0xFFFFFFFFu);
    return text("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_FAILED");
  }
  return FaultReport_OutcomeText(FaultReport_WriteArchive(files, archivePath));
}

void SaveErroeReportWidget::on_pb_Commit_clicked() {
  UIContext* context = UIContext::getInstance();
  const QStringList folders =
      FaultReport_Folders(context->getSystemType(), context->getUserDataPath(), context->getAppPath());
  const QString outcome = CompressFolders(folders, ui->le_Path->text());
  QMessageBox box(QMessageBox::Information, QString(), outcome, QMessageBox::NoButton, this,
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box.setTextFormat(Qt::PlainText);
  box.addButton(LanguageSetting::getInstance()->getGlobalText().OK, QMessageBox::AcceptRole);
  Box_Exec(box);
  close();
}

void SaveErroeReportWidget::on_pb_Cancle_clicked() {
  if (Util_QuestionBox(text("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_MEAAAGE_TEXT"))) close();
}
