// The download dialog against loopback HTTP(S) servers and proxies of the test's own:
// downloads of known and of unknown length into the given path, over https with a test
// authority, through CONNECT and SOCKS5 proxies with credentials; failures that leave no
// file (error answers, refused port, early close, a cut body, untrusted certificates, a
// full disk); redirects that ask first and stay on https; cancel, decline, and a target
// that cannot be created.
#include <QtTest>

#include <QFile>
#include <QNetworkProxy>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "box_recorder.h"
#include "download_dialog.h"
#include "gui_test_main.h"
#include "http_test_server.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "service_helpers.h"
#include "test_proxies.h"
#include "ui_context.h"
#include "ui_dialog.h"
#include "update_plan.h"

using namespace trelvio::guitest;

class DialogTestAccess {
 public:
  static Ui_Dialog* ui(Dialog& d) { return d.ui; }
  static QProgressDialog* progress(Dialog& d) { return d.progressDialog; }
};

namespace {

using Tls = HttpTestServer::Tls;

// Records every box and answers a question with Yes or No by the button's role.
class QuestionAnswerer {
 public:
  explicit QuestionAnswerer(bool yes) {
    uiBoxTestingSetAnswerer([this, yes](const BoxRecord& record) {
      boxes.append(record);
      const QMessageBox::ButtonRole wanted = yes ? QMessageBox::YesRole : QMessageBox::NoRole;
      for (int i = 0; i < record.buttons.size(); ++i) {
        if (record.buttons[i].second == wanted) return BoxAnswer::click(i);
      }
      return BoxAnswer::close();
    });
  }
  ~QuestionAnswerer() { uiBoxTestingSetAnswerer(nullptr); }
  QVector<BoxRecord> boxes;
};

// Lets the process write at most `bytes` into one file, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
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

  static QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
  }

 private slots:
  void initTestCase() { QVERIFY2(testCertificates().ok, "openssl made no test certificates"); }

  void init() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"),
                 captionsFile(1033) + "[UI_DOWNLOAD]\nUI_DOWNLOAD_TITLE=DlTitle\nUI_DOWNLOAD_FAILED=FAILED\n"
                                      "UI_DOWNLOAD_SUCCESS=SUCCESS\nUI_DOWNLOAD_UNABLE_SAVE=UNABLE\n"
                                      "UI_DOWNLOAD_CANCLE_LABEL=CANCELLED\n");
    LanguageSetting::getInstance()->init(1033, app);
  }

  void downloadsIntoTheGivenPath_data() {
    QTest::addColumn<int>("tls");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("known length") << int(Tls::None) << QByteArray("/file");
    QTest::newRow("unknown total") << int(Tls::None) << QByteArray("/unknown");
    QTest::newRow("https with the test authority") << int(Tls::TestAuthority) << QByteArray("/file");
  }
  void downloadsIntoTheGivenPath() {
    QFETCH(int, tls);
    QFETCH(QByteArray, path);
    trustTestAuthority();
    HttpTestServer server(static_cast<Tls>(tls));
    Dialog dialog;
    BoxRecorder boxes;
    const QString target = run(dialog, server.url(path.constData()));
    QCOMPARE(contents(target), server.body);
    QCOMPARE(QFile(target).permissions() & (QFile::ReadGroup | QFile::WriteOther | QFile::ReadOther), QFile::Permissions());
    QCOMPARE(DialogTestAccess::ui(dialog)->statusLabel->text(), QStringLiteral("SUCCESS"));
    // Reaching the maximum did not end the progress dialog's run before the end of the request.
    QVERIFY(!DialogTestAccess::progress(dialog)->autoClose());
    QVERIFY(!DialogTestAccess::progress(dialog)->autoReset());
    if (path == "/file") {
      QCOMPARE(DialogTestAccess::progress(dialog)->maximum(), server.body.size());
      QCOMPARE(DialogTestAccess::progress(dialog)->value(), server.body.size());
    }
    QVERIFY(boxes.boxes.isEmpty());
  }

  // Without the check's path the address names the file in the temporary folder.
  void withoutAPathTheAddressNamesTheFile_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("its last part") << QByteArray("/app/x%20y.exe") << QStringLiteral("x y.exe");
    QTest::newRow("an empty name") << QByteArray("/app/") << QStringLiteral("Trelvio.zip");
  }
  void withoutAPathTheAddressNamesTheFile() {
    QFETCH(QByteArray, path);
    QFETCH(QString, name);
    HttpTestServer server;
    Dialog dialog;
    BoxRecorder boxes;
    dialog.setUrl(server.url(path.constData()));
    QTimer::singleShot(0, &dialog, [&dialog] { DialogTestAccess::ui(dialog)->downloadButton->click(); });
    dialog.exec();
    const QString target = updateTempFolder() + QLatin1Char('/') + name;
    QCOMPARE(contents(target), server.body);
    QFile::remove(target);
  }

  void failuresLeaveNoFile_data() {
    QTest::addColumn<int>("tls");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("404 with a body") << int(Tls::None) << QByteArray("/missing");
    QTest::newRow("500") << int(Tls::None) << QByteArray("/500");
    QTest::newRow("closed before an answer") << int(Tls::None) << QByteArray("/close");
    QTest::newRow("cut short") << int(Tls::None) << QByteArray("/short");
    QTest::newRow("5 GB announced, cut short") << int(Tls::None) << QByteArray("/huge");
    QTest::newRow("unknown authority") << int(Tls::TestAuthority) << QByteArray("/file");
    QTest::newRow("self-signed") << int(Tls::SelfSigned) << QByteArray("/file");
  }
  void failuresLeaveNoFile() {
    QFETCH(int, tls);
    QFETCH(QByteArray, path);
    // The test authority is not trusted here.
    HttpTestServer server(static_cast<Tls>(tls));
    Dialog dialog;
    BoxRecorder boxes;
    const QString target = run(dialog, server.url(path.constData()));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(DialogTestAccess::ui(dialog)->statusLabel->text(), QStringLiteral("FAILED"));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.startsWith(QLatin1String("FAILED:")));
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("DlTitle"));
    if (path == "/huge") {
      // Totals past the int range are counted in kilobytes.
      QCOMPARE(DialogTestAccess::progress(dialog)->maximum(), int(5000000000LL / 1024));
    }
  }

  void refusedPortFails() {
    const quint16 port = freeLoopbackPort();
    Dialog dialog;
    BoxRecorder boxes;
    const QString target = run(dialog, QStringLiteral("http://127.0.0.1:%1/x.exe").arg(port));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(boxes.boxes.size(), 1);
  }

  void aFullDiskFailsTheDownload() {
    HttpTestServer server;
    server.body = QByteArray(400000, 'f');
    Dialog dialog;
    BoxRecorder boxes;
    QString target;
    {
      FileSizeLimit limit(150000);
      target = run(dialog, server.url("/file"));
    }
    QVERIFY(!QFile::exists(target));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.startsWith(QLatin1String("FAILED:")));
  }

  // Yes fills the same emptied file from the new address; No leaves none.
  void aRedirectAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void aRedirectAsksFirst() {
    QFETCH(bool, yes);
    trustTestAuthority();
    HttpTestServer server(Tls::TestAuthority);
    Dialog dialog;
    QuestionAnswerer answers(yes);
    const QString target = run(dialog, server.url("/redirect"));
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].icon, QMessageBox::Question);
    QCOMPARE(answers.boxes[0].text, QStringLiteral("Redirect to ") + server.url("/file") + QLatin1Char(' '));
    QCOMPARE(QFile::exists(target), yes);
    if (yes) QCOMPARE(contents(target), server.body);
  }

  // Off https no question is asked; a loop stops after ten agreed redirects.
  void redirectsThatAreRefused_data() {
    QTest::addColumn<int>("tls");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("questions");
    QTest::newRow("off https") << int(Tls::None) << QByteArray("/redirect") << 0;
    QTest::newRow("a loop") << int(Tls::TestAuthority) << QByteArray("/loop") << 10;
  }
  void redirectsThatAreRefused() {
    QFETCH(int, tls);
    QFETCH(QByteArray, path);
    QFETCH(int, questions);
    trustTestAuthority();
    HttpTestServer server(static_cast<Tls>(tls));
    Dialog dialog;
    QuestionAnswerer answers(true);
    const QString target = run(dialog, server.url(path.constData()));
    QCOMPARE(answers.boxes.size(), questions);
    QVERIFY(!QFile::exists(target));
  }

  void throughProxiesWithCredentials_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("qtType");
    QTest::newRow("HTTP CONNECT") << int(TestProxy::Kind::HttpConnect) << int(QNetworkProxy::HttpProxy);
    QTest::newRow("SOCKS5") << int(TestProxy::Kind::Socks5) << int(QNetworkProxy::Socks5Proxy);
  }
  void throughProxiesWithCredentials() {
    QFETCH(int, kind);
    QFETCH(int, qtType);
    trustTestAuthority();
    HttpTestServer server(Tls::TestAuthority);
    TestProxy proxy(static_cast<TestProxy::Kind>(kind));
    proxy.user = QStringLiteral("pu");
    proxy.password = QStringLiteral("pw:1");
    Dialog dialog;
    dialog.setProxy(QNetworkProxy(static_cast<QNetworkProxy::ProxyType>(qtType), QStringLiteral("127.0.0.1"),
                                  proxy.serverPort(), proxy.user, proxy.password));
    BoxRecorder boxes;
    const QString target = run(dialog, server.url("/file", QStringLiteral("h.test")));
    QCOMPARE(contents(target), server.body);
    QCOMPARE(proxy.tunnels, 1);
    // The CONNECT proxy's 407 was answered with the credentials; SOCKS5 logs in at once.
    QCOMPARE(proxy.challenges, kind == int(TestProxy::Kind::HttpConnect) ? 1 : 0);
    QCOMPARE(proxy.targets.value(0), "h.test:" + QByteArray::number(server.serverPort()));
    QVERIFY(boxes.boxes.isEmpty());
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  }

  // No proxy goes direct, whatever was set for the process or its environment before.
  void noProxyGoesDirect() {
    HttpTestServer server;
    TestProxy proxy(TestProxy::Kind::HttpConnect);
    const QByteArray proxyAddress = "http://127.0.0.1:" + QByteArray::number(proxy.serverPort());
    qputenv("http_proxy", proxyAddress);
    qputenv("https_proxy", proxyAddress);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    Dialog dialog;
    dialog.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    const QString target = run(dialog, server.url("/file"));
    QCOMPARE(contents(target), server.body);
    QCOMPARE(proxy.targets.size(), 0);
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
  }

  // A second cancel finds nothing left to undo.
  void cancelDuringAStallLeavesNoFile() {
    HttpTestServer server;
    Dialog dialog;
    BoxRecorder boxes;
    QTimer::singleShot(300, &dialog, [&dialog] {
      emit DialogTestAccess::progress(dialog)->canceled();
      emit DialogTestAccess::progress(dialog)->canceled();
    });
    const QString target = run(dialog, server.url("/stall"));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(DialogTestAccess::ui(dialog)->statusLabel->text(), QStringLiteral("CANCELLED"));
    QVERIFY(DialogTestAccess::ui(dialog)->downloadButton->isEnabled());
    QVERIFY(boxes.boxes.isEmpty());
  }

  void declineAndAnExistingTargetWriteNothing() {
    HttpTestServer server;
    Dialog dialog;
    dialog.setUrl(server.url("/file"));
    const QString target = temp.path() + QStringLiteral("/declined.exe");
    dialog.setTargetPath(target);
    QTimer::singleShot(0, &dialog, [&dialog] { DialogTestAccess::ui(dialog)->quitButton->click(); });
    dialog.exec();
    QVERIFY(!QFile::exists(target));
    QCOMPARE(server.requests, 0);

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
    QCOMPARE(server.requests, 0);
  }

  // Started by the browser plugin, that box goes to the plugin as a tip.
  void aTargetThatCannotBeOpenedIsATipInPluginMode() {
    trelvio::peers::StubPlugin* plugin = connectedStubPlugin();
    QVERIFY(plugin != nullptr);
    UIContext::getInstance()->setStartMode(1);
    UIContext::getInstance()->setPluginState(5);
    const QString target = temp.path() + QStringLiteral("/taken.exe");
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    Dialog dialog;
    dialog.setUrl(QStringLiteral("https://h.test/x.exe"));
    dialog.setTargetPath(target);
    BoxRecorder boxes;
    DialogTestAccess::ui(dialog)->downloadButton->click();
    QVERIFY(boxes.boxes.isEmpty());
    trelvio::peers::Packet packet;
    QCOMPARE(plugin->receive(packet, std::chrono::milliseconds(3000)), trelvio::peers::ReadResult::Ok);
    QCOMPARE(packet.head.code, 5u);
    const char* field = reinterpret_cast<const char*>(packet.body.data() + 4);
    QVERIFY(QString::fromUtf8(field, static_cast<int>(strnlen(field, 1024))).startsWith(QStringLiteral("UNABLE") + target));
    UIContext::getInstance()->setStartMode(0);
  }
};

TRELVIO_GUI_TEST_MAIN(DownloadDialogTest)
#include "test_download_dialog.moc"
