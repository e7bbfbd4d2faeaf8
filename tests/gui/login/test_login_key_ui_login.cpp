// The SSL login run end to end against the stand-in service over loopback, one data row per
// outcome: the requests in order with their named bytes, the boxes, the bubbles, the signals
// in order, the windows' states, the flags of the UI state and the password box; every row
// also checks that each secret record was wiped before its release and that the client log
// holds none of the row's secrets.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <functional>
#include <string>
#include <vector>

#include "box_recorder.h"
#include "bubbling_widget.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "host_system_testing.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "login_key_fixture.h"
#include "login_key_ui.h"
#include "login_key_ui_private.h"
#include "login_sequence_support.h"
#include "modal_driver.h"
#include "optionsetui.h"
#include "secret_record_testing.h"
#include "service_helpers.h"
#include "service_start.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_handshake.h"

using namespace trelvio::guitest;
using trelvio::peers::Body;
using trelvio::peers::Reply;

struct LoginKeyUITestAccess {
  static LoginKeyUIPrivate* d(LoginKeyUI& dialog) { return dialog.d; }
};

namespace {

const char kRemembered[] = "Pw-0ld!x";
const char kTyped[] = "Pw-N3w!y";
const char kToken[] = "T0k-654321";
const QString kCertificate = QString::fromUtf8("CN=张三,O=甲");

// A box as "W|E text|tag|tip" (W warning, E error; tip -1 or a number).
QString box(char icon, const QString& key, const QString& tag = QString(), int tip = -1) {
  return QString(QLatin1Char(icon)) + QLatin1Char(' ') + keyNamingText(key) + QLatin1Char('|') + tag + QLatin1Char('|') +
         QString::number(tip);
}

QString boxSeen(const BoxRecord& record) {
  const char icon = record.icon == QMessageBox::Critical ? 'E' : 'W';
  return QString(QLatin1Char(icon)) + QLatin1Char(' ') + record.text + QLatin1Char('|') + record.tag + QLatin1Char('|') +
         QString::number(static_cast<int>(record.tipCode));
}

const QString kOvertime = QStringLiteral("/GLOBAL/OVERTIMEERROR");
const QString kFirstConnFail = QStringLiteral("/RETURN_PREF_MSGCODE/PREF_MSGCODE_FIRSTCONN_FAIL");
QString authKey(const char* name) { return QStringLiteral("/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_") + QLatin1String(name); }

const QStringList kPre = {"CFM 3", "CFM 2", "PREF 18"};

std::vector<Scripted> okReplies() {
  return {{kPref, 18, linkSelected("10.8.8.8", 8443)},
          {kAuth, 5, loginAnswer(0x20000)},
          {kCnem, 10, Reply::answer(0x70000)},
          {kAuth, 8, Reply::answer(0xa0000)}};
}

// The replies with those of (module, code) replaced by `replies`, in order.
std::vector<Scripted> with(std::vector<Scripted> base, uint32_t module, uint32_t code, std::vector<Reply> replies) {
  std::vector<Scripted> out;
  for (Scripted& s : base) {
    if (s.module != module || s.code != code) out.push_back(std::move(s));
  }
  for (Reply& r : replies) out.push_back({module, code, std::move(r)});
  return out;
}

using Check = std::function<void(const QVector<Sent>&, LoginKeyUI&, trelvio::peers::StubService&)>;

struct Row {
  int kind = 0;  // authentication kind: the page
  uint32_t remPwd = 1;
  uint32_t autoLogin = 0;
  QString user = QStringLiteral("alice");
  QString typed;      // typed into le_password; null: the remembered password untouched
  bool save = true;   // cb_savePass once typed
  QVector<QPair<QString, QString>> certificates;  // pages 1 and 2
  QString cerPassword;
  uint32_t languageId = 1033;
  uint32_t serverCheck = 1;
  std::vector<Scripted> replies = okReplies();
  QVector<ModalStep> modals;
  std::function<void(LoginKeyUI&)> prepare;
  QStringList requests;
  QStringList boxes;
  QStringList bubbles;
  QStringList events = {"autoFlag(false)"};
  bool parentHidden = true;
  bool dialogHidden = true;
  bool accepted = false;
  int cacheFlag = 0;
  bool modifyPwd = false;
  QString passwordAfter;  // "-": not checked
  QStringList logLines;
  Check check;
};

Row shownAfter(Row row) {
  row.parentHidden = false;
  row.dialogHidden = false;
  return row;
}

QStringList operator+(const QStringList& a, const char* b) { return a + QStringList{QString::fromLatin1(b)}; }

// What went out in a plain success on page 0 with the remembered password.
void checkPlainLogin(const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
  const QByteArray login = bodyOf(sent, "AUTH 5");
  QCOMPARE(login.size(), 1980);
  QCOMPARE(hostWord(login, 0), 1u);   // device CA check: ServerCheck
  QCOMPARE(hostWord(login, 4), 0u);   // kind
  QCOMPARE(hostWord(login, 8), 1u);   // remember password
  QCOMPARE(hostWord(login, 12), 1u);  // login type
  QCOMPARE(hostWord(login, 16), 1u);  // language 1033
  QVERIFY(allZero(login, 20, 1024));
  QCOMPARE(fieldText(login, 1044, 256), QByteArray("10.8.8.8:8443"));  // the link select's gateway
  QCOMPARE(fieldText(login, 1300, 384), QByteArray("alice"));
  QVERIFY(allZero(login, 1684, 160));  // the remembered password is not sent
  QCOMPARE(fieldText(login, 1844, 132), QByteArray("office.ini"));
  QVERIFY(allZero(login, 1976, 4));
  const QByteArray link = bodyOf(sent, "PREF 18");
  QCOMPARE(link.size(), 136);
  QCOMPARE(hostWord(link, 0), 0u);
  QCOMPARE(fieldText(link, 4, 128), QByteArray("10.1.1.2"));
  QCOMPARE(hostWord(link, 132), 443u);
  const QByteArray stored = bodyOf(sent, "CFM 3");
  QCOMPARE(fieldText(stored, 289, 256), QByteArray("alice"));
  QVERIFY(allZero(stored, 545, 128));
  QCOMPARE(fieldText(stored, 156, 133), QByteArray("office.ini"));
  QCOMPARE(bigWord(bodyOf(sent, "CNEM 10"), 0), 2u);  // the profile's tunnel mode
}

}  // namespace

Q_DECLARE_METATYPE(Row)

class LoginSequenceTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  bool serviceStarted = false;

  void startService(const Row& row) {
    trelvio::peers::StoredConfig config;
    config.clientLogLevel = 0;
    config.languageId = row.languageId;
    config.serverCheck = row.serverCheck;
    config.sessions = {session(row.remPwd, row.autoLogin, kRemembered)};
    QVERIFY(peer.service.seedConfig(config));
    ProfileSeed seed{"10.1.1.2", 443, 30, 0, 0, -1, {}, 2};
    QVERIFY(peer.service.seedProfile("office.ini", 1, profileWire(seed)));
    if (row.kind != 0) {
      peer.service.script(kAuth, 16, Reply::answer(0, certificates(row.certificates, static_cast<uint32_t>(row.certificates.size()))));
    }
    for (const Scripted& s : row.replies) peer.service.script(s.module, s.code, s.reply);
    QVERIFY(peer.start(Reply::corePort(), 800));
    QVERIFY(Util_CheckPromoteService());
    serviceStarted = true;
    QVERIFY(QTest::qWaitFor([] { return clientLogHas("[Process send thread][ui send thread start!]"); }, 5000));
    QVERIFY(SystemProfile::getInstance()->init());
  }

 private slots:
  void init() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), keyNamingLanguageFile());
    QVERIFY(LanguageSetting::getInstance()->init(1033, app));
    UIContext::getInstance()->setConnectName(QStringLiteral("office"));
    UIContext::getInstance()->setStartMode(0);
    UIContext::getInstance()->setSystemType(1);
    UIContext::getInstance()->setLinkType(1);
    hostSystemTestingSetTrayAvailable(true);
  }

  void cleanupTestCase() {
    if (serviceStarted) Process_CloseAllSockets();
  }

  void theLoginRun_data();
  void theLoginRun() {
    QFETCH(Row, row);
    UIContext::getInstance()->setAuthKind(row.kind);
    startService(row);
    int alive = 0;
    int released = 0;
    int dirty = 0;
    secretRecordTestingSetObserver([&](SecretRecordEvent event, const void* data, size_t size) {
      if (event == SecretRecordEvent::Acquired) {
        ++alive;
        return;
      }
      --alive;
      ++released;
      const auto* bytes = static_cast<const unsigned char*>(data);
      for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
          ++dirty;
          break;
        }
      }
    });

    FakeParent parent;
    BoxRecorder boxes;
    auto* dialog = new LoginKeyUI(&parent);
    dialog->initialize();
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    QStringList events;
    connect(dialog, &LoginKeyUI::signal_setAutoFlag, [&](bool f) { events << QStringLiteral("autoFlag(%1)").arg(f ? "true" : "false"); });
    connect(dialog, &LoginKeyUI::signal_setLoginSuccess, [&](bool f) { events << QStringLiteral("success(%1)").arg(f ? "true" : "false"); });
    connect(dialog, &LoginKeyUI::signal_LoginkeyUIDelete, [&] { events << QStringLiteral("delete"); });
    connect(dialog, &LoginKeyUI::signal_ShowMainui, [&] { events << QStringLiteral("showMainui"); });
    parent.show();
    dialog->show();
    auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("le_password"));
    if (!row.user.isNull()) dialog->findChild<QLineEdit*>(QStringLiteral("le_username"))->setText(row.user);
    if (!row.typed.isNull()) {
      password->setFocus();
      QTest::keyClicks(password, row.typed);
      dialog->findChild<QCheckBox*>(QStringLiteral("cb_savePass"))->setChecked(row.save);
    }
    if (!row.cerPassword.isEmpty()) {
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("le_cerPassword")), row.cerPassword);
    }
    if (row.prepare) row.prepare(*dialog);
    const size_t before = requestTotal(peer.service);

    {
      ModalScript modals(row.modals);
      dialog->findChild<QPushButton*>(QStringLiteral("pb_login_SSL"))->click();
      QVERIFY2(modals.unexpected.isEmpty(), qPrintable(modals.unexpected.join(QLatin1Char(','))));
      QCOMPARE(modals.remaining(), 0);
    }
    const QVector<Sent> sent = sentRequests(peer.service, before);
    QCOMPARE(names(sent), row.requests);
    QStringList seenBoxes;
    for (const BoxRecord& record : boxes.boxes) seenBoxes << boxSeen(record);
    QCOMPARE(seenBoxes, row.boxes);
    QStringList bubbles;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* bubble = qobject_cast<BubblingWidget*>(widget)) {
        bubbles << bubble->findChild<QLabel*>(QStringLiteral("label"))->text();
        bubble->deleteLater();
      }
    }
    QCOMPARE(bubbles, row.bubbles);
    QCOMPARE(events, row.events);
    QCOMPARE(parent.isHidden(), row.parentHidden);
    QCOMPARE(dialog->isHidden(), row.dialogHidden);
    QCOMPARE(dialog->result() == QDialog::Accepted, row.accepted);
    QCOMPARE(UIContext::getInstance()->getCacheClearFlag(), row.cacheFlag);
    QCOMPARE(UIContext::getInstance()->getModifyPwdEnable(), row.modifyPwd);
    if (row.passwordAfter != QLatin1String("-")) QCOMPARE(password->text(), row.passwordAfter);
    for (const QString& line : row.logLines) QVERIFY2(clientLogHas(line.toStdString()), qPrintable(line));
    if (row.check) row.check(sent, *dialog, peer.service);
    if (QTest::currentTestFailed()) return;

    delete dialog;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    secretRecordTestingSetObserver(nullptr);
    QCOMPARE(alive, 0);
    QCOMPARE(dirty, 0);
    if (!row.requests.isEmpty()) QVERIFY(released >= 2);  // the session and the login record at least
    for (const char* secret : {kRemembered, kTyped, kToken}) QVERIFY2(!clientLogHas(secret), secret);
  }

  // The login dialog run with exec(), as the main window runs it: the press hides it, which
  // ends the modal run once the press's slot is through.
  void aPressDuringExecEndsTheModalRun() {
    Row row;
    startService(row);
    FakeParent parent;
    BoxRecorder boxes;
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    parent.show();
    const size_t before = requestTotal(peer.service);
    ModalDriver driver("LoginKeyUI", QStringLiteral("basewidget"),
                       [](QWidget* modal) { queueClick(modal, "pb_login_SSL"); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(driver.acted());
    QCOMPARE(names(sentRequests(peer.service, before)), kPre + "AUTH 5" + "CNEM 10");
    QVERIFY(dialog.isHidden());
    QVERIFY(boxes.boxes.isEmpty());
  }

  // A language chosen in the options dialog opened from the certificate warning reaches the
  // warning, the login dialog and the main window at once.
  void aLanguageChangeReachesEveryWindow() {
    Row row;
    row.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x3000b)});
    startService(row);
    FakeParent parent;
    BoxRecorder boxes;
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    parent.show();
    dialog.show();
    QString certificateTitle;
    QString loginTitle;
    ModalScript modals({clickIn("certificateDialog", "pb_ChangSetting"),
                        {QStringLiteral("OptionSetUI"), [&](QWidget* options) {
                           const QString app = freshAppFolder();
                           writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"),
                                        QByteArray("[UI_CERTIFICATE]\nUI_CERTIFICATE_TITLE=Titel-C\n"
                                                   "[UI_LOGINKEY]\nUI_LOGINKEY_TITLE=Titel-L\n"));
                           QVERIFY(LanguageSetting::getInstance()->init(2052, app));
                           emit qobject_cast<OptionSetUI*>(options)->signal_languageChange();
                           certificateTitle = options->parentWidget()->windowTitle();
                           loginTitle = dialog.windowTitle();
                           QMetaObject::invokeMethod(options, "reject", Qt::QueuedConnection);
                           // The warning stays until its own button.
                           QTimer::singleShot(50, options->parentWidget(),
                                              [warning = options->parentWidget()] { queueClick(warning, "pb_CancleConnect"); });
                         }}});
    dialog.findChild<QPushButton*>(QStringLiteral("pb_login_SSL"))->click();
    QVERIFY2(modals.unexpected.isEmpty(), qPrintable(modals.unexpected.join(QLatin1Char(','))));
    QCOMPARE(modals.remaining(), 0);
    QCOMPARE(certificateTitle, QStringLiteral("Titel-C"));
    QCOMPARE(loginTitle, QStringLiteral("Titel-L"));
    QCOMPARE(parent.languageChanges, 1);
    // Cancelled: both back.
    QVERIFY(!parent.isHidden());
    QVERIFY(!dialog.isHidden());
  }
};

void LoginSequenceTest::theLoginRun_data() {
  QTest::addColumn<Row>("row");
  const auto add = [](const char* name, Row row) { QTest::newRow(name) << row; };
  const QStringList success = {"autoFlag(false)", "success(true)", "delete"};
  const QStringList started = kPre + "AUTH 5" + "CNEM 10";

  // Input checks: a box of the page, nothing sent, not even the auto-login flag.
  {
    Row r = shownAfter(Row{});
    r.events = QStringList{};
    r.passwordAfter = QStringLiteral("******");
    r.user = QString(QStringLiteral(""));
    r.boxes = QStringList{box('E', "/UI_LOGINKEY/UI_LOGINKEY_USERPWD_EMPTY", "LoginKeyUI")};
    add("empty user", r);
    r.user = QStringLiteral("  ");
    add("blank user", r);
    r.user = QStringLiteral("alice");
    r.typed = QStringLiteral("   ");
    r.passwordAfter = QStringLiteral("   ");
    add("blank password", r);
    Row c = shownAfter(Row{});
    c.events = QStringList{};
    c.passwordAfter = QStringLiteral("-");
    c.kind = 2;
    c.cerPassword = QStringLiteral("c3rt");
    c.boxes = QStringList{box('E', "/UI_LOGINKEY/UI_LOGINKEY_PWD_CERT_EMPTY", "LoginKeyUI")};
    add("no certificate on page 1", c);
    c.certificates = {{kCertificate, QString::fromUtf8("张三")}};
    c.cerPassword = QString();
    add("no certificate password", c);
    c.kind = 1;
    c.certificates = {};
    c.boxes = QStringList{box('E', "/UI_LOGINKEY/UI_LOGINKEY_CERT_EMPTY", "LoginKeyUI")};
    add("no certificate on page 2", c);
    // Too long for its field: refused, never sent empty.
    c.certificates = {{QString(511, QChar(0x4E2D)), QStringLiteral("long")}};
    c.boxes = QStringList{box('E', "/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_USER_CERT_ERROR", "LoginKeyUI")};
    add("certificate name too long", c);
    Row p = shownAfter(Row{});
    p.events = QStringList{};
    p.passwordAfter = QString(64, QChar(0xE9));
    p.prepare = [](LoginKeyUI& dialog) {
      dialog.findChild<QLineEdit*>(QStringLiteral("le_password"))->setText(QString(64, QChar(0xE9)));
      LoginKeyUITestAccess::d(dialog)->passwordEdited = true;
    };
    p.boxes = QStringList{box('E', "/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_LEN_ERROR", "LoginKeyUI")};
    add("password too long", p);
  }

  // The link select confirms no gateway: its box, no login, both stay hidden.
  {
    Row r;
    r.requests = kPre;
    r.boxes = QStringList{box('W', kFirstConnFail)};
    r.replies = with(okReplies(), kPref, 18, {Reply::answer(0x10005)});
    add("link select refused", r);
    r.replies = with(okReplies(), kPref, 18, {Reply::silence()});
    r.boxes = QStringList{box('W', kFirstConnFail)};
    add("link select withheld", r);
    r.replies = with(okReplies(), kPref, 18, {Reply::close()});
    add("link select closed", r);
    r.replies = with(okReplies(), kPref, 18, {Reply::answer(0x10004)});
    add("link select without body", r);
    r.replies = with(okReplies(), kPref, 18, {linkSelected("", 8443)});
    add("link select without address", r);
  }

  {
    Row r = shownAfter(Row{});
    r.replies = with(okReplies(), kAuth, 5, {Reply::silence()});
    r.requests = kPre + "AUTH 5";
    r.boxes = QStringList{box('W', kOvertime)};
    r.passwordAfter = QString();
    add("login withheld", r);
    // A typed password stays for the next try.
    r.typed = QStringLiteral(" ") + QLatin1String(kTyped);
    r.passwordAfter = r.typed;
    add("login withheld, typed password kept", r);
  }

  {
    Row r;
    r.requests = started;
    r.events = success;
    r.dialogHidden = true;
    r.accepted = true;
    r.check = checkPlainLogin;
    add("success", r);
    // The answer's body is optional: straight to the tunnel.
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x20000)});
    add("success without body", r);
    r.check = {};
    r.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x20000, 1)});
    r.replies.push_back({kEps, 12, Reply::answer(0x50000)});
    r.requests = kPre + "AUTH 5" + "EPS 12" + "CNEM 10";
    r.logLines = QStringList{"[host check succed]"};
    add("host check passed", r);
    r.logLines = QStringList{};

    Row h = shownAfter(Row{});
    h.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x20000, 1)});
    h.replies.push_back({kEps, 12, Reply::answer(0x50001)});
    h.requests = kPre + "AUTH 5" + "EPS 12" + "AUTH 8";
    h.boxes = QStringList{box('W', "/RETURN_EPS_MSGCODE/EPS_MSGCODE_HOSTCHECK_FAIL")};
    add("host check refused", h);
    h.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x20000, 1)});
    h.boxes = QStringList{box('W', kOvertime)};
    add("host check withheld", h);
    h.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x20000, 2)});
    h.requests = kPre + "AUTH 5" + "AUTH 8";
    h.boxes = QStringList{};
    h.logLines = QStringList{"[LoginKey ui  host check failed!]"};
    add("host check word 2", h);

    Row c = r;
    c.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x20000, 0, 1)});
    c.replies.push_back({kEps, 13, Reply::answer(0x50003)});
    c.requests = kPre + "AUTH 5" + "EPS 13" + "CNEM 10";
    c.cacheFlag = 1;
    c.logLines = QStringList{"[LoginKey ui cache clear failed!]", "[cache clear faild]"};
    add("cache clear failed", c);
  }

  // The tunnel start refused or withheld.
  {
    Row r = shownAfter(Row{});
    r.replies = with(okReplies(), kCnem, 10, {Reply::answer(0x70001)});
    r.requests = started + "AUTH 8";
    r.boxes = QStringList{box('W', "/RETURN_CNEM_MSGCODE/CNEM_MSGCODE_START_FAIL", "LoginKeyUI", 0)};
    add("tunnel start refused", r);
    Row w;
    w.replies = with(okReplies(), kCnem, 10, {Reply::silence()});
    w.requests = started;
    w.boxes = QStringList{box('E', kOvertime, "LoginKeyUI", 0)};
    add("tunnel start withheld", w);
  }

  // The password's expiry notice after the tunnel start.
  {
    Row r;
    r.requests = started;
    r.events = success;
    r.accepted = true;
    r.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x20000, 0, 0, 1, 1, 5)});
    r.bubbles = QStringList{QStringLiteral("/UI_LOGINKEY/UI_LOGINKEY_MATURITY 5 (15)")};
    add("expiry in 5 days", r);
    r.bubbles = QStringList{};
    r.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x20000, 0, 0, 1, 1, 0)});
    add("expiry in 0 days", r);
    r.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x20000, 0, 0, 1, 1, 0xFFFF)});
    add("expiry in -1 days", r);
    r.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x20000, 0, 0, 0, 1, 5)});
    add("expiry without change", r);
  }

  // The first login: the change dialog, then the main window, the logout and the close.
  {
    Row r;
    r.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x30006, 0, 0, 1)});
    r.requests = kPre + "AUTH 5" + "AUTH 8";
    r.bubbles = QStringList{keyNamingText(authKey("LOGIN_USER_FIRST_LOGIN_ERROR"))};
    r.modals = {escapeIn("ChangePwd")};
    r.parentHidden = false;
    r.accepted = true;
    r.modifyPwd = true;
    add("first login, change escaped", r);
    r.replies.push_back({kAuth, 11, Reply::answer(0x40000)});
    r.requests = kPre + "AUTH 5" + "AUTH 11" + "AUTH 8";
    r.modals = {{QStringLiteral("ChangePwd"), [](QWidget* modal) {
                   QTest::keyClicks(modal->findChild<QLineEdit*>(QStringLiteral("le_oldPwd")), QLatin1String(kRemembered));
                   QTest::keyClicks(modal->findChild<QLineEdit*>(QStringLiteral("le_newPwd")), QLatin1String(kTyped));
                   QTest::keyClicks(modal->findChild<QLineEdit*>(QStringLiteral("le_confirmPwd")), QLatin1String(kTyped));
                   queueClick(modal, "pb_ok");
                 }}};
    add("first login, changed", r);

    Row h = shownAfter(Row{});
    h.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x30006, 1, 0, 1)});
    h.replies.push_back({kEps, 12, Reply::answer(0x50001)});
    h.requests = kPre + "AUTH 5" + "EPS 12" + "AUTH 8";
    h.boxes = QStringList{box('W', "/RETURN_EPS_MSGCODE/EPS_MSGCODE_HOSTCHECK_FAIL")};
    h.modifyPwd = true;
    h.passwordAfter = QString();
    add("first login, host refused", h);
    // The change is not offered: the key's text, the logout and the way back.
    h.replies = with(okReplies(), kAuth, 5, {loginAnswer(0x30006, 0, 0, 0)});
    h.requests = kPre + "AUTH 5" + "AUTH 8";
    h.boxes = QStringList{box('W', authKey("LOGIN_USER_FIRST_LOGIN_ERROR"))};
    add("first login, change disabled", h);
  }

  // Expired passwords: the box and the logout; the windows stay hidden.
  {
    Row r;
    r.requests = kPre + "AUTH 5" + "AUTH 8";
    r.passwordAfter = QString();
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x30007)});
    r.boxes = QStringList{box('W', authKey("LOGIN_USEREXPIRESTRONG_ERROR"))};
    add("expired strong", r);
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x30008)});
    r.boxes = QStringList{box('W', authKey("LOGIN_USEREXPIREWEAK_ERROR"))};
    add("expired weak", r);
    // The logout's own outcomes.
    r.replies = with(r.replies, kAuth, 8, {Reply::answer(0xa0001)});
    r.boxes = QStringList{box('W', authKey("LOGIN_USEREXPIREWEAK_ERROR")),
               box('W', "/RETURN_LOGOUT_MSGCODE/LOGOUT_MSGCODE_FAIL", "LoginKeyUI")};
    add("logout refused", r);
    r.replies = with(r.replies, kAuth, 8, {Reply::silence()});
    r.boxes = QStringList{box('W', authKey("LOGIN_USEREXPIREWEAK_ERROR")), box('W', kOvertime, "LoginKeyUI")};
    add("logout withheld", r);
    r.replies = with(r.replies, kAuth, 8, {Reply::answer(0xa0000).stray(0x80001)});
    r.boxes = QStringList{box('W', authKey("LOGIN_USEREXPIREWEAK_ERROR"))};
    add("logout after another packet", r);
  }

  // The dynamic code.
  {
    Row r = shownAfter(Row{});
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x3000a)});
    r.requests = kPre + "AUTH 5";
    r.modals = {escapeIn("DynamicTokenTodeDialog")};
    r.events = QStringList{"autoFlag(false)", "success(false)"};
    r.boxes = QStringList{box('W', "/UI_LOGINKEY/UI_LOGINKEY_DYNAMIC_CODE_EMPTY")};
    add("token dialog closed", r);

    Row c;
    c.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x3000a)});
    c.replies.push_back({kAuth, 17, loginAnswer(0x20000)});
    c.requests = kPre + "AUTH 5" + "AUTH 17" + "CNEM 10";
    c.modals = {commitCode(QLatin1String(kToken))};
    c.events = success;
    c.accepted = true;
    c.check = [](const QVector<Sent>& sent, LoginKeyUI& dialog, trelvio::peers::StubService&) {
      const QByteArray code = bodyOf(sent, "AUTH 17");
      QCOMPARE(code.size(), 1980);
      QCOMPARE(hostWord(code, 0), 0u);
      QCOMPARE(fieldText(code, 4, 128), QByteArray(kToken));
      QVERIFY(allZero(code, 132, 1980 - 132));
      QVERIFY(LoginKeyUITestAccess::d(dialog)->dynamicCode.isEmpty());
    };
    add("code accepted", c);
    c.modals = {commitCode(QString())};
    c.check = [](const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
      QVERIFY(allZero(bodyOf(sent, "AUTH 17"), 0, 1980));
    };
    add("empty code sent", c);
    c.check = {};
    c.modals = {commitCode(QLatin1String(kToken))};

    Row x = c;
    x.replies = with(c.replies, kAuth, 17, {Reply::answer(0x30007)});
    x.requests = kPre + "AUTH 5" + "AUTH 17" + "AUTH 8";
    x.events = QStringList{"autoFlag(false)"};
    x.accepted = false;
    x.boxes = QStringList{box('W', authKey("LOGIN_USEREXPIRESTRONG_ERROR"))};
    add("code, then expired", x);
    // A second demand is a refusal: no second dialog.
    Row again = shownAfter(c);
    again.replies = with(c.replies, kAuth, 17, {Reply::answer(0x3000a)});
    again.requests = kPre + "AUTH 5" + "AUTH 17";
    again.events = QStringList{"autoFlag(false)", "success(false)"};
    again.accepted = false;
    again.boxes = QStringList{box('W', authKey("LOGIN_SMSCHECK_WARNING"))};
    add("code demanded again", again);
    Row w = shownAfter(c);
    w.replies = with(c.replies, kAuth, 17, {Reply::silence()});
    w.requests = kPre + "AUTH 5" + "AUTH 17";
    w.events = QStringList{"autoFlag(false)"};
    w.accepted = false;
    w.boxes = QStringList{box('W', kOvertime)};
    add("code withheld", w);
  }

  // The untrusted gateway certificate: go on once with the check off, or cancel.
  {
    Row r;
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x3000b), loginAnswer(0x20000)});
    r.modals = {clickIn("certificateDialog", "pb_KeepSafe")};
    r.requests = kPre + "AUTH 5" + "CFM 3" + "CFM 2" + "PREF 18" + "AUTH 5" + "CNEM 10";
    r.events = QStringList{"autoFlag(false)", "autoFlag(false)", "success(true)", "delete"};
    r.accepted = true;
    r.check = [](const QVector<Sent>& sent, LoginKeyUI& dialog, trelvio::peers::StubService& service) {
      QCOMPARE(hostWord(bodyOf(sent, "AUTH 5", 0), 0), 1u);
      QCOMPARE(hostWord(bodyOf(sent, "AUTH 5", 1), 0), 0u);
      QVERIFY(!LoginKeyUITestAccess::d(dialog)->certificateAccepted);
      // A later press asks for the check again.
      dialog.findChild<QLineEdit*>(QStringLiteral("le_password"))->setText(QStringLiteral("******"));
      const size_t before = requestTotal(service);
      dialog.LoginKeyUI_Login_click();
      QCOMPARE(hostWord(bodyOf(sentRequests(service, before), "AUTH 5"), 0), 1u);
    };
    add("certificate accepted", r);
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x3000b), Reply::answer(0x3000b), loginAnswer(0x20000)});
    r.modals = {clickIn("certificateDialog", "pb_KeepSafe"), clickIn("certificateDialog", "pb_KeepSafe")};
    r.requests = kPre + "AUTH 5" + "CFM 3" + "CFM 2" + "PREF 18" + "AUTH 5" + "CFM 3" + "CFM 2" + "PREF 18" +
                 "AUTH 5" + "CNEM 10";
    r.events = QStringList{"autoFlag(false)", "autoFlag(false)", "autoFlag(false)", "success(true)", "delete"};
    r.check = {};
    add("certificate accepted twice", r);
    Row c = shownAfter(Row{});
    c.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x3000b)});
    c.modals = {clickIn("certificateDialog", "pb_CancleConnect")};
    c.requests = kPre + "AUTH 5";
    c.passwordAfter = QString();
    add("certificate refused", c);
  }

  // Other refusals.
  {
    Row r = shownAfter(Row{});
    r.requests = kPre + "AUTH 5";
    r.events = QStringList{"autoFlag(false)", "success(false)"};
    r.passwordAfter = QString();
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x30004)});
    r.boxes = QStringList{box('W', authKey("LOGIN_USERPASSWD_ERROR"))};
    add("wrong password", r);
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x30011)});
    r.boxes = QStringList{box('W', QStringLiteral("/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL"))};
    add("unknown refusal", r);
    r.events = QStringList{"autoFlag(false)"};
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x30009)});
    r.boxes = QStringList{box('W', authKey("LOGIN_USER_CERT_ERROR"))};
    add("user certificate error", r);
    r.replies = with(okReplies(), kAuth, 5, {Reply::answer(0x3000c)});
    r.boxes = QStringList{box('W', authKey("LOGIN_DEVICEREJECT_ERROR"))};
    add("device rejected", r);
  }

  // The record's fields: a typed password, the language, the certificate pages, the gateway text.
  {
    Row r;
    r.requests = started;
    r.events = success;
    r.accepted = true;
    r.typed = QStringLiteral(" ") + QLatin1String(kTyped) + QStringLiteral(" ");
    r.check = [](const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
      QCOMPARE(fieldText(bodyOf(sent, "AUTH 5"), 1684, 160), QByteArray(kTyped));
      QCOMPARE(fieldText(bodyOf(sent, "CFM 3"), 545, 128), QByteArray(" ") + kTyped + " ");
      QCOMPARE(hostWord(bodyOf(sent, "AUTH 5"), 8), 1u);
    };
    add("typed password, remembered", r);
    r.save = false;
    r.check = [](const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
      QCOMPARE(fieldText(bodyOf(sent, "AUTH 5"), 1684, 160), QByteArray(kTyped));
      QVERIFY(allZero(bodyOf(sent, "CFM 3"), 545, 128));
      QVERIFY(allZero(bodyOf(sent, "CFM 3"), 289, 256));
      QCOMPARE(hostWord(bodyOf(sent, "AUTH 5"), 8), 0u);
    };
    add("typed password, not remembered", r);

    Row l;
    l.requests = started;
    l.events = success;
    l.accepted = true;
    l.languageId = 2052;
    l.serverCheck = 0;
    l.check = [](const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
      QCOMPARE(hostWord(bodyOf(sent, "AUTH 5"), 16), 2u);
      QCOMPARE(hostWord(bodyOf(sent, "AUTH 5"), 0), 0u);
    };
    add("language 2052", l);
    l.languageId = 1041;
    l.check = [](const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
      QCOMPARE(hostWord(bodyOf(sent, "AUTH 5"), 16), 0u);
    };
    add("language 1041", l);
    l.languageId = 1033;
    l.autoLogin = 1;
    l.events = QStringList{"autoFlag(true)", "success(true)", "delete"};
    l.check = {};
    add("auto login flag", l);

    Row g = l;
    g.autoLogin = 0;
    g.events = success;
    g.prepare = [](LoginKeyUI& dialog) { LoginKeyUITestAccess::d(dialog)->currentGateway = QStringLiteral("gw.example"); };
    g.check = [](const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
      QCOMPARE(fieldText(bodyOf(sent, "PREF 18"), 4, 128), QByteArray("gw.example"));
      QCOMPARE(hostWord(bodyOf(sent, "PREF 18"), 132), 0u);
    };
    add("gateway without port", g);
    g.prepare = [](LoginKeyUI& dialog) { LoginKeyUITestAccess::d(dialog)->currentGateway = QStringLiteral("gw:x"); };
    g.check = [](const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
      QCOMPARE(fieldText(bodyOf(sent, "PREF 18"), 4, 128), QByteArray("gw"));
      QCOMPARE(hostWord(bodyOf(sent, "PREF 18"), 132), 0u);
    };
    add("gateway with a word for port", g);
    g.prepare = [](LoginKeyUI& dialog) { dialog.findChild<QCheckBox*>(QStringLiteral("cb_Best"))->setChecked(true); };
    g.check = [](const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
      QCOMPARE(hostWord(bodyOf(sent, "PREF 18"), 0), 1u);
    };
    add("best gateway option", g);

    Row c;
    c.kind = 2;
    c.certificates = {{kCertificate, QString::fromUtf8("张三")}};
    c.cerPassword = QStringLiteral(" c3rt ");
    c.requests = QStringList{"PREF 18", "AUTH 5", "CNEM 10"};
    c.events = success;
    c.accepted = true;
    c.check = [](const QVector<Sent>& sent, LoginKeyUI& dialog, trelvio::peers::StubService&) {
      const QByteArray login = bodyOf(sent, "AUTH 5");
      QCOMPARE(hostWord(login, 4), 2u);
      QCOMPARE(fieldText(login, 20, 1024), kCertificate.toUtf8());
      QCOMPARE(fieldText(login, 1684, 160), QByteArray("c3rt"));
      QCOMPARE(fieldText(login, 1044, 256), QByteArray("10.8.8.8:8443"));
      QVERIFY(allZero(login, 1300, 384));
      QVERIFY(dialog.findChild<QLineEdit*>(QStringLiteral("le_cerPassword"))->text().isEmpty());
    };
    add("certificate and password", c);
    c.kind = 1;
    c.cerPassword = QString();
    c.check = [](const QVector<Sent>& sent, LoginKeyUI&, trelvio::peers::StubService&) {
      const QByteArray login = bodyOf(sent, "AUTH 5");
      QCOMPARE(hostWord(login, 4), 1u);
      QCOMPARE(fieldText(login, 20, 1024), kCertificate.toUtf8());
      QVERIFY(allZero(login, 1684, 160));
    };
    add("certificate only", c);
  }
}

TRELVIO_GUI_TEST_MAIN(LoginSequenceTest)
#include "test_login_key_ui_login.moc"
#include "moc_login_key_fixture.cpp"
