// Pictures of the fault-report dialogs for the README, taken by hand on a real display
// (tests/gui/support/run_under_xvfb build/linux/tools/dialog_shots PRODUCT_DIR OUT_DIR):
// the submit dialog, the file list over a small log folder with a file shown, and the
// archive dialog, in English. Everything it writes but the pictures lives in a temporary
// folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>

#include <cstdio>

#include "break_down_submit.h"
#include "error_report.h"
#include "language_setting.h"
#include "pictures.h"
#include "save_erroe_report_widget.h"
#include "system_profile.h"
#include "ui_context.h"
#include "window_picture.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: dialog_shots PRODUCT_DIR OUT_DIR\n");
    return 2;
  }
  const QString product = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  const QString out = QString::fromLocal8Bit(argv[2]);
  QTemporaryDir work;
  Pictures_Register();
  LanguageSetting::getInstance()->init(1033, product);
  SystemProfile::getInstance()->setClientVersion(QStringLiteral("3.0.3.21"));
  UIContext* context = UIContext::getInstance();
  context->setSystemType(1);
  context->setAppPath(work.filePath(QStringLiteral("app/")));
  const QString logs = work.filePath(QStringLiteral("log"));
  writeFile(logs + QStringLiteral("/TrelvioUI_0.log"),
            "2024-03-19 13:45:07 [UI][INFO][Util get logDir]\n2024-03-19 13:45:08 [UI][INFO][Show main window]\n");
  writeFile(logs + QStringLiteral("/route_info.txt"), "default via 192.168.1.1 dev eth0\n");
  writeFile(logs + QStringLiteral("/netcard_info.txt"), "1: lo: <LOOPBACK,UP>\n");
  writeFile(logs + QStringLiteral("/TrelvioUI.dmp"), QByteArray(4096, '\0'));

  BreakDownSubmit submit;
  submit.setLanguageText();
  submit.setFixedSize(submit.size());
  submit.findChild<QTextEdit*>(QStringLiteral("te_write"))->setPlainText(QStringLiteral("The tunnel dropped after login."));
  context->setUserDataPath(logs);
  bool ok = saveWindowPicture(submit, out + QStringLiteral("/fault-report-submit.png"));

  ErrorReport list;
  list.initialize();
  QTableWidget* table = list.findChild<QTableWidget*>(QStringLiteral("tw_error"));
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->item(row, 0)->text() == QLatin1String("TrelvioUI_0.log")) {
      table->setCurrentCell(row, 0);
      emit table->itemClicked(table->item(row, 0));
    }
  }
  ok = saveWindowPicture(list, out + QStringLiteral("/fault-report-files.png")) && ok;

  SaveErroeReportWidget archive;
  archive.initialize();
  ok = saveWindowPicture(archive, out + QStringLiteral("/fault-report-archive.png")) && ok;
  return ok ? 0 : 1;
}
