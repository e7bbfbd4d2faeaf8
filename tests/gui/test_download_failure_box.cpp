// ctest-labels: realtime
// The download's failure box runs for real and closes by itself after about a second.
#include <QtTest>

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "download_dialog.h"
#include "gui_test_main.h"
#include "http_test_server.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "modal_driver.h"
#include "test_timing.h"

using namespace trelvio::guitest;

class DownloadFailureBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void theFailureBoxClosesByItself() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"),
                 captionsFile(1033) + "[UI_DOWNLOAD]\nUI_DOWNLOAD_TITLE=DlTitle\nUI_DOWNLOAD_FAILED=FAILED\n");
    LanguageSetting::getInstance()->init(1033, app);
    QTemporaryDir temp;
    HttpTestServer server;
    Dialog dialog;
    const QString target = temp.path() + QStringLiteral("/new.exe");
    dialog.setUrl(server.url("/missing"));
    dialog.setTargetPath(target);

    QElapsedTimer clock;
    qint64 closedAfter = -1;
    QString shown;
    ModalDriver watch("QMessageBox", QString(), [&](QWidget* box) {
      clock.start();
      shown = static_cast<QMessageBox*>(box)->text();
      connect(static_cast<QMessageBox*>(box), &QDialog::finished, box, [&] { closedAfter = clock.elapsed(); });
    });
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>(QStringLiteral("downloadButton"))->click(); });
    dialog.exec();

    QVERIFY2(watch.acted(), qPrintable(watch.lastSeen()));
    QVERIFY(shown.startsWith(QLatin1String("FAILED:")));
    QVERIFY2(closedAfter >= 900, qPrintable(QString::number(closedAfter)));
    QVERIFY2(closedAfter <= 1500 * trelvio::test::kSlowdown, qPrintable(QString::number(closedAfter)));
    QVERIFY(!QFile::exists(target));
  }
};

TRELVIO_GUI_TEST_MAIN(DownloadFailureBoxTest)
#include "test_download_failure_box.moc"
