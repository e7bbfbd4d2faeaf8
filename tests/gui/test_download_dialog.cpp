// The download dialog against a loopback HTTP server of the test's own: a download of known
// and of unknown length into the given path, failures that leave no file (404, a refused
// port, a body cut short), a redirect off https refused without a question, cancel, decline,
// and a target that cannot be created.
#include <QtTest>

#include <QFile>
#include <QNetworkProxy>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "box_recorder.h"
#include "download_dialog.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "ui_dialog.h"

using namespace trelvio::guitest;

class DialogTestAccess {
 public:
  static Ui_Dialog* ui(Dialog& d) { return d.ui; }
  static QProgressDialog* progress(Dialog& d) { return d.progressDialog; }
};

namespace {

// Answers each request by its path; the body of /file is `body`.
class HttpServer : public QObject {
 public:
  QByteArray body = QByteArray(100000, 'i');
  explicit HttpServer(QObject* parent = nullptr) : QObject(parent) {
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(QLatin1String(path));
  }

 private:
  void serve(QTcpSocket* socket) {
    const QByteArray request = socket->readAll();
    const QByteArray path = request.split(' ').value(1);
    QByteArray answer;
    if (path == "/file") {
      answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    } else if (path == "/unknown") {
      answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
    } else if (path == "/short") {
      answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size() * 2) + "\r\nConnection: close\r\n\r\n" + body;
    } else if (path == "/redirect") {
      answer = "HTTP/1.1 302 Found\r\nLocation: /file\r\nContent-Length: 0\r\n\r\n";
    } else if (path == "/stall") {
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nabc");
      return;
    } else {
      answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot here!";
    }
    socket->write(answer);
    if (answer.contains("Connection: close")) socket->disconnectFromHost();
  }
  QTcpServer server;
};

}  // namespace

class DownloadDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir temp;

  // Runs the prompt and presses YES; the path the file was to go to.
  QString run(Dialog& dialog, const QString& address, const QString& name = QStringLiteral("new.exe")) {
    const QString path = temp.path() + QLatin1Char('/') + name;
    QFile::remove(path);
    dialog.setUrl(address);
    dialog.setTargetPath(path);
    QTimer::singleShot(0, &dialog, [&dialog] { DialogTestAccess::ui(dialog)->downloadButton->click(); });
    dialog.exec();
    return path;
  }

 private slots:
  void init() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"),
                 captionsFile(1033) + "[UI_DOWNLOAD]\nUI_DOWNLOAD_TITLE=DlTitle\nUI_DOWNLOAD_FAILED=FAILED\n"
                                      "UI_DOWNLOAD_SUCCESS=SUCCESS\nUI_DOWNLOAD_UNABLE_SAVE=UNABLE\n"
                                      "UI_DOWNLOAD_CANCLE_LABEL=CANCELLED\n");
    LanguageSetting::getInstance()->init(1033, app);
  }

  void downloadsIntoTheGivenPath_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("known length") << QByteArray("/file");
    QTest::newRow("unknown total") << QByteArray("/unknown");
  }
  void downloadsIntoTheGivenPath() {
    QFETCH(QByteArray, path);
    HttpServer server;
    Dialog dialog;
    BoxRecorder boxes;
    const QString target = run(dialog, server.url(path.constData()));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), server.body);
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteOther | QFile::ReadOther), QFile::Permissions());
    QCOMPARE(DialogTestAccess::ui(dialog)->statusLabel->text(), QStringLiteral("SUCCESS"));
    QVERIFY(!DialogTestAccess::progress(dialog)->autoClose());
    QVERIFY(boxes.boxes.isEmpty());
  }

  void failuresLeaveNoFile_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("questions");
    QTest::newRow("404") << QStringLiteral("/missing") << 0;
    QTest::newRow("cut short") << QStringLiteral("/short") << 0;
    QTest::newRow("redirect off https") << QStringLiteral("/redirect") << 0;
  }
  void failuresLeaveNoFile() {
    QFETCH(QString, address);
    HttpServer server;
    Dialog dialog;
    BoxRecorder boxes;
    const QString target = run(dialog, server.url(address.toLatin1().constData()));
    QVERIFY(!QFile::exists(target));
    if (address != QLatin1String("/redirect")) {
      QCOMPARE(DialogTestAccess::ui(dialog)->statusLabel->text(), QStringLiteral("FAILED"));
      QCOMPARE(boxes.boxes.size(), 1);
      QVERIFY(boxes.boxes[0].text.startsWith(QLatin1String("FAILED:")));
    } else {
      QVERIFY(boxes.boxes.isEmpty());  // no question for a plain http target
    }
  }

  void refusedPortFails() {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    Dialog dialog;
    BoxRecorder boxes;
    const QString target = run(dialog, QStringLiteral("http://127.0.0.1:%1/x.exe").arg(port));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(boxes.boxes.size(), 1);
  }

  void cancelDuringAStallLeavesNoFile() {
    HttpServer server;
    Dialog dialog;
    BoxRecorder boxes;
    QTimer::singleShot(300, &dialog, [&dialog] { emit DialogTestAccess::progress(dialog)->canceled(); });
    const QString target = run(dialog, server.url("/stall"));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(DialogTestAccess::ui(dialog)->statusLabel->text(), QStringLiteral("CANCELLED"));
    QVERIFY(boxes.boxes.isEmpty());
  }

  void declineAndAnExistingTargetWriteNothing() {
    HttpServer server;
    Dialog dialog;
    dialog.setUrl(server.url("/file"));
    const QString target = temp.path() + QStringLiteral("/declined.exe");
    dialog.setTargetPath(target);
    QTimer::singleShot(0, &dialog, [&dialog] { DialogTestAccess::ui(dialog)->quitButton->click(); });
    dialog.exec();
    QVERIFY(!QFile::exists(target));

    // A file already there is never written into: the box, and the prompt stays.
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    BoxRecorder boxes;
    DialogTestAccess::ui(dialog)->downloadButton->click();
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("UNABLE") + target + QLatin1Char(':')));
    QCOMPARE(boxes.boxes[0].tag, QStringLiteral("dialog"));
    QVERIFY(DialogTestAccess::ui(dialog)->downloadButton->isEnabled());
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep"));
  }
};

TRELVIO_GUI_TEST_MAIN(DownloadDialogTest)
#include "test_download_dialog.moc"
