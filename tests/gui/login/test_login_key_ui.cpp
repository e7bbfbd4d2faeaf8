// The SSL login dialog: its form, its hooks, its set-up from the profile and the session
// read from the stand-in service over loopback, its small reactions, and the gateway and
// certificate lists with the requests they send.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QValidator>

#include <cstring>
#include <string>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "form_table.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "login_key_ui.h"
#include "login_key_fixture.h"
#include "login_key_ui_private.h"
#include "service_helpers.h"
#include "service_start.h"
#include "stub_config_store.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_handshake.h"

using namespace trelvio::guitest;
using trelvio::peers::Body;
using trelvio::peers::Link;
using trelvio::peers::Reply;

struct LoginKeyUITestAccess {
  static LoginKeyUIPrivate* d(LoginKeyUI& dialog) { return dialog.d; }
};

namespace {

constexpr uint32_t kCfm = trelvio::peers::kModuleCfm;
constexpr uint32_t kPref = trelvio::peers::kModulePref;
constexpr uint32_t kAuth = trelvio::peers::kModuleAuth;
const char kSecret[] = "Pw-0ld!x";

size_t requestCount(const trelvio::peers::StubService& service, uint32_t module, uint32_t code) {
  size_t n = 0;
  for (const auto& r : service.receivedOn(Link::Request)) n += r.head().module == module && r.head().code == code;
  return n;
}

QStringList rowTexts(LoginKeyUI& dialog) {
  QStringList texts;
  QListWidget* list = LoginKeyUITestAccess::d(dialog)->gatewayList;
  for (int i = 0; i < list->count(); ++i) texts << qobject_cast<MComboboxItem*>(list->itemWidget(list->item(i)))->text();
  return texts;
}

QStringList rowDelays(LoginKeyUI& dialog) {
  QStringList delays;
  QListWidget* list = LoginKeyUITestAccess::d(dialog)->gatewayList;
  for (int i = 0; i < list->count(); ++i) {
    QWidget* row = list->itemWidget(list->item(i));
    QStringList labels;
    for (QLabel* label : row->findChildren<QLabel*>()) {
      if (label->text().endsWith(QLatin1String("ms"))) labels << label->text();
    }
    delays << labels.join(QLatin1Char(','));
  }
  return delays;
}

template <typename T>
T* child(QWidget* dialog, const char* name) {
  return dialog->findChild<T*>(QLatin1String(name));
}

UIGATEWAY_ENTRY_S bestGateway(const char* address, uint32_t port, uint32_t delay) {
  UIGATEWAY_ENTRY_S entry = {};
  std::strncpy(entry.Address, address, sizeof entry.Address - 1);
  entry.Port = port;
  entry.Delay = delay;
  return entry;
}

void pressOn(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), button, button, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

}  // namespace

Q_DECLARE_METATYPE(ProfileSeed)

class LoginKeyUITest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  FakeParent parent;
  bool serviceStarted = false;

  // The stand-in with one session and the profile, the client layer and the system
  // configuration read; then the dialog for "office" in start mode 0.
  void startService(const ProfileSeed& seed, const trelvio::peers::StoredSession& stored) {
    trelvio::peers::StoredConfig config;
    config.clientLogLevel = 0;
    config.sessions = {stored};
    QVERIFY(peer.service.seedConfig(config));
    QVERIFY(peer.service.seedProfile("office.ini", 1, profileWire(seed)));
    QVERIFY(peer.start());
    QVERIFY(Util_CheckPromoteService());
    serviceStarted = true;
    QVERIFY(QTest::qWaitFor([] { return clientLogHas("[Process send thread][ui send thread start!]"); }, 5000));
    QVERIFY(SystemProfile::getInstance()->init());
  }

  static void useLanguage(int id) {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/%1/l_UILabel.ini").arg(id), keyNamingLanguageFile());
    QVERIFY(LanguageSetting::getInstance()->init(id, app));
  }

 private slots:
  void init() {
    useLanguage(1033);
    UIContext::getInstance()->setConnectName(QStringLiteral("office"));
    UIContext::getInstance()->setStartMode(0);
    UIContext::getInstance()->setAuthKind(0);
    UIContext::getInstance()->setSystemType(1);
  }

  // The client closes its links before the stand-in goes.
  void cleanupTestCase() {
    if (serviceStarted) Process_CloseAllSockets();
  }

  // Start mode 1: the hooks run, nothing is sent, no list is built; the guards hold on both
  // password boxes and the user name has no length limit.
  void theHooksInPluginStartMode() {
    UIContext::getInstance()->setStartMode(1);
    BoxRecorder boxes;
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(LoginKeyUITestAccess::d(dialog)->gatewayList->count(), 0);
    QCOMPARE(child<QComboBox>(&dialog, "cb_ipAddress")->count(), 0);
    QCOMPARE(child<QLineEdit>(&dialog, "le_username")->maxLength(), 32767);
    for (const char* name : {"le_password", "le_cerPassword"}) {
      auto* edit = child<QLineEdit>(&dialog, name);
      QCOMPARE(edit->echoMode(), QLineEdit::Password);
      QCOMPARE(edit->maxLength(), 127);
      QCOMPARE(edit->contextMenuPolicy(), Qt::NoContextMenu);
      QString chinese = QString::fromUtf8("中");
      int at = 0;
      QVERIFY(edit->validator() != nullptr);
      QCOMPARE(edit->validator()->validate(chinese, at), QValidator::Invalid);
    }
    const QString k = QStringLiteral("/UI_LOGINKEY/UI_LOGINKEY_");
    QCOMPARE(dialog.windowTitle(), k + "TITLE");
    QCOMPARE(child<QGroupBox>(&dialog, "groupBox")->title(), k + "GROUPBOX_LOGIN");
    QCOMPARE(child<QLabel>(&dialog, "l_serverAddress")->text(), k + "LABEL_SERVERADDRESS");
    QCOMPARE(child<QCheckBox>(&dialog, "cb_Best")->text(), k + "CHECKBOX_BEST");
    QCOMPARE(child<QLabel>(&dialog, "l_username")->text(), k + "LABEL_USERNAME");
    QCOMPARE(child<QLabel>(&dialog, "l_password")->text(), k + "LABEL_PASSWORD");
    QCOMPARE(child<QCheckBox>(&dialog, "cb_savePass")->text(), k + "CHECKBOX_SAVEPASS");
    QCOMPARE(child<QCheckBox>(&dialog, "cb_autoLogin")->text(), k + "CHECKBOX_AUTOLOGIN");
    QCOMPARE(child<QLabel>(&dialog, "l_certificate")->text(), k + "LABEL_CERTIFICATE");
    QCOMPARE(child<QLabel>(&dialog, "l_cerPassword")->text(), k + "LABEL_CERPASSWORD");
    QCOMPARE(child<QLabel>(&dialog, "l_certificateAnony")->text(), k + "LABEL_CERTIFICATEANONY");
    QCOMPARE(child<QPushButton>(&dialog, "pb_login_SSL")->text(), k + "PUSHBUTTON_LOGIN");
    QCOMPARE(child<QLineEdit>(&dialog, "le_username")->toolTip(), k + "USERNAME_TOOLTIP");
    QCOMPARE(child<QLineEdit>(&dialog, "le_password")->toolTip(), k + "PASSWORD_TOOLTIP");
    QCOMPARE(child<QLineEdit>(&dialog, "le_cerPassword")->toolTip(), k + "CERTPASSWORDTOOLTIP");
    QCOMPARE(dialog.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  }

  void theWindowSizeFollowsTheLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("banner");  // invalid: as the form left it
    QTest::newRow("1033") << 1033 << QSize(400, 314) << QSize();
    QTest::newRow("1036") << 1036 << QSize(500, 336) << QSize(500, 113);
    QTest::newRow("1049") << 1049 << QSize(480, 332) << QSize(480, 108);
    QTest::newRow("1031") << 1031 << QSize(430, 320) << QSize();
    QTest::newRow("2070") << 2070 << QSize(550, 348) << QSize(550, 125);
  }
  void theWindowSizeFollowsTheLanguage() {
    QFETCH(int, language);
    QFETCH(QSize, window);
    QFETCH(QSize, banner);
    useLanguage(language);
    LoginKeyUI dialog(&parent);
    const QSize formBanner = child<QLabel>(&dialog, "sw_label")->size();
    dialog.setLanguageText();
    QCOMPARE(dialog.size(), window);
    QCOMPARE(dialog.minimumSize(), window);
    QCOMPARE(dialog.maximumSize(), window);
    QCOMPARE(child<QLabel>(&dialog, "sw_label")->size(), banner.isValid() ? banner : formBanner);
  }

  // The first gateway row as the profile and the selected gateway give it, in start mode 0.
  void theFirstGatewayRow_data() {
    QTest::addColumn<ProfileSeed>("seed");
    QTest::addColumn<QString>("best");  // address of the selected gateway, port 443, delay 12
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<bool>("bestChecked");
    const std::vector<Gateway> three = {{"10.3.0.0", 1, 5, 1}, {"10.3.0.1", 2, 6, 1}, {"10.3.0.2", 3, 7, 1}};
    QTest::newRow("profile address") << ProfileSeed{"10.1.1.2", 8443, 30, 0, 0, -1, {}} << "" << "10.1.1.2:8443"
                                     << "30ms" << false;
    QTest::newRow("entry 0") << ProfileSeed{"", 0, 0, 0, 1, -1, three} << "" << "10.3.0.0:1" << "5ms" << false;
    QTest::newRow("nothing") << ProfileSeed{"", 0, 0, 0, 0, -1, {}} << "" << ":" << "70ms" << false;
    QTest::newRow("index 2") << ProfileSeed{"x", 9, 9, 0, 3, 2, three} << "" << "10.3.0.2:3" << "7ms" << false;
    QTest::newRow("index 99 as none") << ProfileSeed{"10.1.1.2", 8443, 30, 0, 3, 99, three} << ""
                                      << "10.1.1.2:8443" << "30ms" << false;
    QTest::newRow("best") << ProfileSeed{"10.1.1.2", 8443, 30, 1, 0, -1, {}} << "10.0.0.1" << "10.0.0.1:443"
                          << "12ms" << true;
    QTest::newRow("best, none selected") << ProfileSeed{"10.1.1.2", 8443, 30, 1, 0, -1, {}} << "" << ":" << "70ms"
                                         << true;
  }
  void theFirstGatewayRow() {
    QFETCH(ProfileSeed, seed);
    QFETCH(QString, best);
    QFETCH(QString, row);
    QFETCH(QString, delay);
    QFETCH(bool, bestChecked);
    startService(seed, session(0, 0, ""));
    UIContext::getInstance()->setSitePrefReturn(bestGateway(best.toLatin1().constData(), 443, 12));
    BoxRecorder boxes;
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(requestCount(peer.service, kCfm, 6), size_t{1});
    QCOMPARE(rowTexts(dialog), QStringList{row});
    QCOMPARE(rowDelays(dialog), QStringList{delay});
    QCOMPARE(LoginKeyUITestAccess::d(dialog)->gatewayTexts, QStringList{row});
    QCOMPARE(LoginKeyUITestAccess::d(dialog)->currentGateway, row);
    auto* gateways = child<QComboBox>(&dialog, "cb_ipAddress");
    QCOMPARE(gateways->currentText(), row);
    QCOMPARE(gateways->currentIndex(), 0);
    QCOMPARE(child<QCheckBox>(&dialog, "cb_Best")->isChecked(), bestChecked);
    QCOMPARE(gateways->isEnabled(), !bestChecked);
    QVERIFY(gateways->styleSheet().contains(QLatin1String("hover{background-color:rgb(232, 94, 53);}")));
    if (bestChecked) QVERIFY(clientLogHas("[Has no best gateway enable]"));
  }

  // The session's fields; the stored password never reaches the dialog.
  void theSessionFillsTheFields_data() {
    QTest::addColumn<uint>("remPwd");
    QTest::addColumn<uint>("autoLogin");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("user");
    QTest::newRow("remembered") << 1u << 0u << kSecret << "******" << "alice";
    QTest::newRow("remembered, no password") << 1u << 0u << "" << "" << "alice";
    QTest::newRow("auto login") << 1u << 1u << kSecret << "******" << "alice";
    QTest::newRow("not remembered") << 0u << 0u << kSecret << "" << "";
  }
  void theSessionFillsTheFields() {
    QFETCH(uint, remPwd);
    QFETCH(uint, autoLogin);
    QFETCH(QString, password);
    QFETCH(QString, shown);
    QFETCH(QString, user);
    startService(ProfileSeed{"10.1.1.2", 443, 1, 0, 0, -1, {}}, session(remPwd, autoLogin, password.toStdString()));
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    QCOMPARE(child<QLineEdit>(&dialog, "le_password")->text(), shown);
    QCOMPARE(child<QLineEdit>(&dialog, "le_username")->text(), user);
    QCOMPARE(child<QCheckBox>(&dialog, "cb_savePass")->isChecked(), remPwd == 1);
    QCOMPARE(child<QCheckBox>(&dialog, "cb_autoLogin")->isChecked(), autoLogin == 1);
    QCOMPARE(child<QLineEdit>(&dialog, "le_username")->maxLength(), 255);
  }

  // A failed profile read: its box, no row, no session fields, a dead login button. No
  // session: its box, the rest built.
  void aFailedReadLeavesTheDialogBare_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box");
    QTest::newRow("no answer") << "silence" << "/GLOBAL/OVERTIMEERROR";
    QTest::newRow("refused") << "missing" << "";
    QTest::newRow("no session") << "nosession" << "/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL";
  }
  void aFailedReadLeavesTheDialogBare() {
    QFETCH(QString, kind);
    QFETCH(QString, box);
    trelvio::peers::StoredSession stored = session(1, 0, kSecret);
    if (kind == QLatin1String("nosession")) stored.profileName = "other.ini";
    startService(ProfileSeed{"10.1.1.2", 443, 1, 0, 0, -1, {}}, stored);
    if (kind == QLatin1String("silence")) peer.service.script(kCfm, 6, Reply::silence());
    if (kind == QLatin1String("missing")) UIContext::getInstance()->setConnectName(QStringLiteral("absent"));
    BoxRecorder boxes;
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    QCOMPARE(boxes.boxes.size(), 1);
    if (!box.isEmpty()) QVERIFY2(boxes.boxes[0].text.startsWith(box), qPrintable(boxes.boxes[0].text));
    QVERIFY(!boxes.boxes[0].text.isEmpty());
    QCOMPARE(boxes.boxes[0].tag, QStringLiteral("LoginKeyUI"));
    QCOMPARE(boxes.boxes[0].tipCode, 0xFFFFFFFFu);
    const bool built = kind == QLatin1String("nosession");
    QCOMPARE(LoginKeyUITestAccess::d(dialog)->gatewayList->count(), built ? 1 : 0);
    QVERIFY(child<QLineEdit>(&dialog, "le_username")->text().isEmpty());
    QVERIFY(!child<QCheckBox>(&dialog, "cb_savePass")->isChecked());
    // The live button answers with the input check's box; the dead one with nothing.
    child<QPushButton>(&dialog, "pb_login_SSL")->click();
    QCOMPARE(boxes.boxes.size(), built ? 2 : 1);
    if (built) QCOMPARE(boxes.boxes[1].text, QStringLiteral("/UI_LOGINKEY/UI_LOGINKEY_USERPWD_EMPTY"));
  }

  // The check boxes' coupling, the main window's switch-off, the user-name guard and the
  // close's two signals.
  void theSmallReactions() {
    startService(ProfileSeed{"10.1.1.2", 443, 1, 0, 0, -1, {}}, session(1, 1, kSecret));
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    auto* save = child<QCheckBox>(&dialog, "cb_savePass");
    auto* autoLogin = child<QCheckBox>(&dialog, "cb_autoLogin");
    QVERIFY(save->isChecked() && autoLogin->isChecked());
    emit parent.signal_Main_DisAutoLogin(false);
    QVERIFY(save->isChecked() && !autoLogin->isChecked());
    autoLogin->setChecked(true);
    save->setChecked(false);
    QVERIFY(!autoLogin->isChecked());
    autoLogin->setChecked(true);
    QVERIFY(save->isChecked());

    // 85 ideographs are 255 bytes; the 86th comes back out.
    auto* user = child<QLineEdit>(&dialog, "le_username");
    user->clear();
    const QString ideograph = QString::fromUtf8("中");
    for (int i = 0; i < 86; ++i) QTest::sendKeyEvent(QTest::Click, user, Qt::Key_unknown, ideograph, Qt::NoModifier);
    QCOMPARE(user->text(), ideograph.repeated(85));

    QSignalSpy shown(&dialog, &LoginKeyUI::signal_ShowMainui);
    QSignalSpy deleted(&dialog, &LoginKeyUI::signal_LoginkeyUIDelete);
    QVector<QString> order;
    connect(&dialog, &LoginKeyUI::signal_ShowMainui, [&order] { order << "show"; });
    connect(&dialog, &LoginKeyUI::signal_LoginkeyUIDelete, [&order] { order << "delete"; });
    dialog.show();
    dialog.close();
    QCOMPARE(order, (QVector<QString>{"show", "delete"}));
    QVERIFY(dialog.isHidden());
    QVERIFY(child<QLineEdit>(&dialog, "le_password")->text().isEmpty());
  }

  // The placeholder goes at the first press, or at the first edit however the focus came;
  // copy, paste and the middle button's release do nothing in either box.
  void thePasswordBoxes_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("press") << "press";
    QTest::newRow("tab") << "tab";
  }
  void thePasswordBoxes() {
    QFETCH(QString, way);
    startService(ProfileSeed{"10.1.1.2", 443, 1, 0, 0, -1, {}}, session(1, 0, kSecret));
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    auto* password = child<QLineEdit>(&dialog, "le_password");
    QCOMPARE(password->text(), QStringLiteral("******"));
    if (way == QLatin1String("press")) {
      pressOn(password);
      QVERIFY(password->text().isEmpty());
    }
    QTest::keyClicks(password, QStringLiteral("abc"));
    QCOMPARE(password->text(), QStringLiteral("abc"));
    QVERIFY(LoginKeyUITestAccess::d(dialog)->passwordEdited);
    pressOn(password);
    QCOMPARE(password->text(), QStringLiteral("abc"));

    for (auto* box : {password, child<QLineEdit>(&dialog, "le_cerPassword")}) {
      box->setText(QStringLiteral("abc"));
      QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
      QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
      QMouseEvent middle(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
      QVERIFY(dialog.eventFilter(box, &copy));
      QVERIFY(dialog.eventFilter(box, &paste));
      QVERIFY(dialog.eventFilter(box, &middle));
      QCOMPARE(box->text(), QStringLiteral("abc"));
    }
  }

  // A press on the list refreshes it: new gateways are added, known ones get their delay,
  // nothing goes; a failed answer changes nothing; no refresh while the best option is on.
  void theGatewayListRefreshes() {
    startService(ProfileSeed{"10.1.1.2", 443, 30, 0, 0, -1, {}}, session(0, 0, ""));
    UIContext::getInstance()->setSitePrefReturn(bestGateway("10.0.0.1", 443, 12));
    // The last address fills its field with no terminator: it is read within the field.
    const std::string unterminated(128, 'a');
    const std::vector<Gateway> answer = {
        {"10.1.1.2", 443, 9, 1}, {"", 1, 1, 1}, {"10.9.9.9", 4433, 50, 0}, {unterminated, 7, 8, 1}};
    peer.service.script(kPref, 19, Reply::answer(0x10002, siteList(answer)));
    peer.service.script(kPref, 19, Reply::answer(0x10003, siteList({{"10.7.7.7", 1, 1, 1}})));
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    auto* gateways = child<QComboBox>(&dialog, "cb_ipAddress");
    pressOn(gateways);
    gateways->hidePopup();
    QCOMPARE(requestCount(peer.service, kPref, 19), size_t{1});
    // Never more than the field: the address ends within its 128 bytes.
    const QString longRow = rowTexts(dialog).value(2);
    QVERIFY2(longRow.startsWith(QString(127, QLatin1Char('a'))) && longRow.endsWith(QLatin1String("a:7")) &&
                 longRow.size() <= 130,
             qPrintable(longRow));
    QCOMPARE(rowTexts(dialog).mid(0, 2), (QStringList{"10.1.1.2:443", "10.9.9.9:4433"}));
    QCOMPARE(rowDelays(dialog), (QStringList{"9ms", "", "8ms"}));
    QCOMPARE(LoginKeyUITestAccess::d(dialog)->gatewayTexts, (QStringList{"10.1.1.2:443", "10.9.9.9:4433", longRow}));
    QCOMPARE(gateways->currentText(), QStringLiteral("10.1.1.2:443"));
    pressOn(gateways);
    gateways->hidePopup();
    QCOMPARE(requestCount(peer.service, kPref, 19), size_t{2});
    QCOMPARE(rowTexts(dialog).size(), 3);

    // A row's click puts its text on row 0.
    QListWidget* list = LoginKeyUITestAccess::d(dialog)->gatewayList;
    auto* second = qobject_cast<MComboboxItem*>(list->itemWidget(list->item(1)));
    emit second->signal_showItem(second->text(), LINK_TYPE_SSL);
    QCOMPARE(gateways->itemText(0), QStringLiteral("10.9.9.9:4433"));
    QCOMPARE(gateways->currentIndex(), 0);
    QCOMPARE(LoginKeyUITestAccess::d(dialog)->currentGateway, QStringLiteral("10.9.9.9:4433"));
    QCOMPARE(second->text(), QStringLiteral("10.9.9.9:4433"));

    auto* best = child<QCheckBox>(&dialog, "cb_Best");
    best->setChecked(true);
    QVERIFY(!gateways->isEnabled());
    QCOMPARE(gateways->itemText(0), QStringLiteral("10.0.0.1:443"));
    QCOMPARE(LoginKeyUITestAccess::d(dialog)->currentGateway, QStringLiteral("10.0.0.1:443"));
    pressOn(gateways);
    QCOMPARE(requestCount(peer.service, kPref, 19), size_t{2});
    best->setChecked(false);
    QVERIFY(gateways->isEnabled());
    QCOMPARE(gateways->itemText(0), QStringLiteral("10.0.0.1:443"));

    // Rows from a list of address:port:delay texts; the texts list stays.
    dialog.LoginKeyUI_AutoBest_IPList({QStringLiteral("10.2.0.1:443:25"), QStringLiteral("10.2.0.2:80:x")});
    QCOMPARE(rowTexts(dialog).mid(3), (QStringList{"10.2.0.1:443", "10.2.0.2:80"}));
    QCOMPARE(rowDelays(dialog).mid(3), (QStringList{"25ms", "0ms"}));
    QCOMPARE(LoginKeyUITestAccess::d(dialog)->gatewayTexts.size(), 3);
    QCOMPARE(dialog.LoginKeyUI_GetCurrentIpIndex(QStringLiteral("10.9.9.9:4433")), 1);
    QCOMPARE(dialog.LoginKeyUI_GetCurrentIpIndex(QStringLiteral("10.2.0.1:443")), -1);
  }

  // The dialog's fields go into the session record and to the service: the typed password
  // as typed, and user and password only while one of the two boxes is checked.
  void theFieldsAreRemembered_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("autoLogin");
    QTest::newRow("save") << true << false;
    QTest::newRow("auto login") << true << true;
    QTest::newRow("neither") << false << false;
  }
  void theFieldsAreRemembered() {
    QFETCH(bool, save);
    QFETCH(bool, autoLogin);
    startService(ProfileSeed{"10.1.1.2", 443, 1, 0, 0, -1, {}}, session(1, 0, "old"));
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    child<QLineEdit>(&dialog, "le_username")->setText(QStringLiteral("bob"));
    auto* password = child<QLineEdit>(&dialog, "le_password");
    pressOn(password);
    QTest::keyClicks(password, QStringLiteral(" Pw-0ld!x "));
    child<QCheckBox>(&dialog, "cb_savePass")->setChecked(save);
    child<QCheckBox>(&dialog, "cb_autoLogin")->setChecked(autoLogin);
    UISESSION_S record = {};
    record.ConnectionType = 1;
    std::strcpy(record.ProfileName, "office.ini");
    dialog.LoginKeyUI_Remember_UserPwd(record);
    QCOMPARE(requestCount(peer.service, kCfm, 3), size_t{1});
    const auto stored = peer.service.storedConfig();
    QVERIFY(stored.has_value());
    QCOMPARE(stored->sessions.size(), size_t{1});
    const trelvio::peers::StoredSession& written = stored->sessions[0];
    QCOMPARE(written.userName, std::string(save ? "bob" : ""));
    QCOMPARE(written.password, std::string(save ? " Pw-0ld!x " : ""));
    QCOMPARE(written.lastLoginAddr, std::string("10.1.1.2:443"));
    QCOMPARE(written.remPwd, save ? 1u : 0u);
    QCOMPARE(written.autoLogin, autoLogin ? 1u : 0u);
    QVERIFY(clientLogHas("[Loginkey ui remmeber the ip is10.1.1.2:443]"));
    QVERIFY(!clientLogHas(kSecret));
  }

  // A password box takes no more than its request field's 127 bytes, however it is typed;
  // the skin goes on the banner when its picture is there and the style flag says so.
  void theBoxesAreBoundedAndTheBannerSkinned() {
    UIContext::getInstance()->setStartMode(1);
    const QString images = freshAppFolder();
    writeAppFile(images, QStringLiteral("image/Customized/common/mcur_background.png"), QByteArray("png"));
    UIContext::getInstance()->setImagePath(images);
    SystemProfile::getInstance()->setStyleFlag(QStringLiteral("true"));
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    QCOMPARE(child<QLabel>(&dialog, "sw_label")->styleSheet(),
             QStringLiteral("border-image: url(") + images + QStringLiteral("image/Customized/common/mcur_background.png);"));
    for (const char* name : {"le_password", "le_cerPassword"}) {
      auto* edit = child<QLineEdit>(&dialog, name);
      const QString twoBytes = QString::fromUtf8("é");
      for (int i = 0; i < 64; ++i) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, twoBytes, Qt::NoModifier);
      QCOMPARE(edit->text(), twoBytes.repeated(63));
    }
  }

  // The page by the authentication kind, its certificate list (a certificate without a
  // short name skipped in both lists), and the refresh buttons.
  void theLoginPageAndCertificates_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("list");
    QTest::newRow("password") << 0 << 0 << "";
    QTest::newRow("certificate") << 1 << 2 << "cb_CertificateList_2";
    QTest::newRow("certificate and password") << 2 << 1 << "USBKeyList";
    QTest::newRow("unknown") << 5 << 0 << "";
  }
  void theLoginPageAndCertificates() {
    QFETCH(int, kind);
    QFETCH(int, page);
    QFETCH(QString, list);
    startService(ProfileSeed{"10.1.1.2", 443, 1, 0, 0, -1, {}}, session(0, 0, ""));
    const QVector<QPair<QString, QString>> names = {{QString::fromUtf8("CN=张三,O=甲"), QString::fromUtf8("张三")},
                                                    {QStringLiteral("CN=nobody"), QString()},
                                                    {QStringLiteral("CN=bob"), QStringLiteral("bob")}};
    peer.service.script(kAuth, 16, Reply::answer(0, certificates(names, 3)));
    peer.service.script(kAuth, 16, Reply::answer(0, certificates({{QStringLiteral("CN=x"), QStringLiteral("x")}}, 33)));
    UIContext::getInstance()->setAuthKind(kind);
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    QCOMPARE(child<QStackedWidget>(&dialog, "stackedWidget")->currentIndex(), page);
    QCOMPARE(dialog.LoginKeyUI_GetCertIndex(kind), list.isEmpty() ? -1 : 0);
    if (list.isEmpty()) {
      QCOMPARE(requestCount(peer.service, kAuth, 16), size_t{0});
      return;
    }
    auto* combo = dialog.findChild<QComboBox*>(list);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QString::fromUtf8("张三"));
    QCOMPARE(combo->itemText(1), QStringLiteral("bob"));
    QCOMPARE(LoginKeyUITestAccess::d(dialog)->certificateNames,
             (QStringList{QString::fromUtf8("CN=张三,O=甲"), QStringLiteral("CN=bob")}));
    // A refresh clears and refills; a count above 32 leaves the cleared list.
    dialog.findChild<QToolButton*>(kind == 1 ? "tb_refreshCertificate_2" : "tb_refreshCertificate")->click();
    combo->hidePopup();
    QCOMPARE(requestCount(peer.service, kAuth, 16), size_t{2});
    QCOMPARE(combo->count(), 0);
    QVERIFY(LoginKeyUITestAccess::d(dialog)->certificateNames.isEmpty());
  }
};

TRELVIO_GUI_TEST_MAIN(LoginKeyUITest)
#include "test_login_key_ui.moc"
#include "moc_login_key_fixture.cpp"
