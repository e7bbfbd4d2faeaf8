// The L2TP/IPsec login dialog: its form, its hooks, its set-up from the profile and the
// session read from the stand-in service over loopback, its small reactions, the session it
// stores, and the login that follows the service's status messages to the end.
#include <QtTest>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextCodec>
#include <QToolButton>
#include <QValidator>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "box_recorder.h"
#include "bubbling_widget.h"
#include "client_log_reader.h"
#include "form_table.h"
#include "gui_test_main.h"
#include "host_system_testing.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "login_key_ipsec_ui.h"
#include "login_key_ipsec_ui_private.h"
#include "login_key_ipsec_ui_testing.h"
#include "modal_driver.h"
#include "secret_record_testing.h"
#include "service_helpers.h"
#include "service_start.h"
#include "stub_config_store.h"
#include "stub_status_feed.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_handshake.h"
#include "ui_ipsec.h"

using namespace trelvio::guitest;
using namespace std::chrono_literals;
using trelvio::peers::Body;
using trelvio::peers::Link;
using trelvio::peers::Reply;
using trelvio::peers::StatusFeed;
using trelvio::peers::StatusStep;

struct LoginKeyIPSECUITestAccess {
  static LoginKeyIPSECUIPrivate* d(LoginKeyIPSECUI& dialog) { return dialog.d; }
};

namespace {

constexpr uint32_t kCfm = trelvio::peers::kModuleCfm;
constexpr uint32_t kAuth = trelvio::peers::kModuleAuth;
constexpr uint32_t kIpsec = trelvio::peers::kModuleIpsec;
constexpr size_t kHead = 24;
const char kSecret[] = "Ipw-5#cQx";
const QString kIpsecKeys = QStringLiteral("/RETURN_IPSEC_MSGCODE/IPSEC_MSGCODE_COMM_STATUS_");

// The main window's place: the signal the dialog connects to, and a record of the three
// signals the dialog sends, in order. Asked to show itself, it does, as the main window does.
class FakeParent : public QWidget {
  Q_OBJECT

 public:
  QStringList heard;
  bool statusReadBeforeSuccess = false;
  std::function<void()> onMainShow;

  void listenTo(LoginKeyIPSECUI& dialog) {
    connect(&dialog, &LoginKeyIPSECUI::signal_AutoFlag, this,
            [this](bool flag) { heard << QStringLiteral("AutoFlag(%1)").arg(flag ? "true" : "false"); });
    connect(&dialog, &LoginKeyIPSECUI::signal_setLoginSuccessIPSEC, this, [this](bool flag) {
      statusReadBeforeSuccess = clientLogHas("[IPSEC LogInRecv receive the MsgCode]");
      heard << QStringLiteral("setLoginSuccessIPSEC(%1)").arg(flag ? "true" : "false");
    });
    connect(&dialog, &LoginKeyIPSECUI::signal_setMainShow, this, [this](bool flag) {
      heard << QStringLiteral("setMainShow(%1)").arg(flag ? "true" : "false");
      if (flag) show();
      if (onMainShow) onMainShow();
    });
  }

 signals:
  void signal_Main_DisAutoLogin(bool flag);
};

// The IPsec profile as the service sends it: its words big-endian.
struct ProfileSeed {
  uint32_t ipsecEnable = 1;
  uint32_t method = 1;
  uint32_t sameServer = 0;
  std::string lns = "lns.example.com";
  std::string ipsecServer = "10.8.0.1";
};

trelvio::peers::Bytes profileWire(const ProfileSeed& seed) {
  Body body(2732);
  body.be32(0, 2).text(264, 128, seed.lns).be32(392, seed.ipsecEnable).be32(396, seed.method);
  body.text(1504, 128, seed.ipsecServer).be32(1632, seed.sameServer);
  return body.bytes();
}

std::string gbk(const QString& text) { return QTextCodec::codecForName("GBK")->fromUnicode(text).toStdString(); }

// The certificate list: full and short names in GBK, the count as stored.
trelvio::peers::Bytes certificates(const QVector<QPair<QString, QString>>& names, uint32_t count) {
  Body body(36996);
  for (int i = 0; i < names.size(); ++i) {
    body.text(static_cast<size_t>(i) * 1024, 1024, gbk(names[i].first));
    body.text(32768 + static_cast<size_t>(i) * 132, 132, gbk(names[i].second));
  }
  body.le32(36992, count);
  return body.bytes();
}

trelvio::peers::StoredSession session(uint32_t remPwd, uint32_t autoLogin, const std::string& password,
                                      const std::string& name = "office.ini") {
  trelvio::peers::StoredSession s;
  s.connectionType = 2;
  s.remPwd = remPwd;
  s.autoLogin = autoLogin;
  s.profileName = name;
  s.userName = "alice";
  s.password = password;
  return s;
}

QString requestName(uint32_t module, uint32_t code) {
  const char* family = module == kCfm ? "CFM" : module == kAuth ? "AUTH" : module == kIpsec ? "IPSEC" : "?";
  return QStringLiteral("%1 %2").arg(QLatin1String(family)).arg(code);
}

// The requests on the request link from the `from`-th on, hellos left out.
QStringList requestsFrom(const trelvio::peers::StubService& service, size_t from) {
  QStringList names;
  const auto all = service.receivedOn(Link::Request);
  for (size_t i = from; i < all.size(); ++i) {
    if (all[i].head().module == trelvio::peers::kModulePref) continue;
    names << requestName(all[i].head().module, all[i].head().code);
  }
  return names;
}

std::vector<trelvio::peers::Received> requestsOf(const trelvio::peers::StubService& service, uint32_t module,
                                                 uint32_t code) {
  std::vector<trelvio::peers::Received> found;
  for (const auto& r : service.receivedOn(Link::Request)) {
    if (r.head().module == module && r.head().code == code) found.push_back(r);
  }
  return found;
}

// A text field of a received request body, up to its first zero within the field.
std::string field(const trelvio::peers::Received& request, size_t offset, size_t width) {
  if (request.bytes.size() <= kHead + offset) return "<short>";
  width = std::min(width, request.bytes.size() - kHead - offset);
  const char* at = reinterpret_cast<const char*>(request.bytes.data()) + kHead + offset;
  return std::string(at, strnlen(at, width));
}

bool allZero(const trelvio::peers::Received& request, size_t offset, size_t width) {
  if (request.bytes.size() < kHead + offset + width) return false;
  for (size_t i = 0; i < width; ++i) {
    if (request.bytes[kHead + offset + i] != 0) return false;
  }
  return true;
}

uint32_t le32At(const trelvio::peers::Received& request, size_t offset) {
  uint32_t value = 0;
  if (request.bytes.size() >= kHead + offset + 4) std::memcpy(&value, request.bytes.data() + kHead + offset, 4);
  return value;
}

template <typename T>
T* child(QWidget* dialog, const char* name) {
  return dialog->findChild<T*>(QLatin1String(name));
}

void pressOn(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), button, button, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

QStringList bubbleTexts() {
  QStringList texts;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<BubblingWidget*>(top) == nullptr) continue;
    for (QLabel* label : top->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) texts << label->text();
    }
  }
  return texts;
}

int logCount(const std::string& text) {
  const std::string log = clientLogText();
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// Watches every wiping holder: each one acquired is released wiped, none holds the secret.
struct WipeWatch {
  int acquired = 0;
  int released = 0;
  QStringList problems;
  WipeWatch() {
    secretRecordTestingSetObserver([this](SecretRecordEvent event, const void* data, size_t size) {
      if (event == SecretRecordEvent::Acquired) {
        ++acquired;
        return;
      }
      ++released;
      const auto* bytes = static_cast<const unsigned char*>(data);
      for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
          problems << QStringLiteral("a record of %1 bytes was not wiped").arg(size);
          return;
        }
      }
    });
  }
  ~WipeWatch() { secretRecordTestingSetObserver(nullptr); }
};

}  // namespace

Q_DECLARE_METATYPE(ProfileSeed)

class LoginKeyIPSECUITest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  FakeParent parent;
  bool serviceStarted = false;

  // The stand-in with one session and the profile, the client layer and the system
  // configuration read.
  void startService(const ProfileSeed& seed, const trelvio::peers::StoredSession& stored,
                    const std::string& profileFile = "office.ini") {
    trelvio::peers::StoredConfig config;
    config.clientLogLevel = 0;
    config.sessions = {stored};
    QVERIFY(peer.service.seedConfig(config));
    QVERIFY(peer.service.seedProfile(profileFile, 2, profileWire(seed)));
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

  // A certificate-mode dialog for "office" whose list holds `names`, and the typed login.
  void typeLogin(LoginKeyIPSECUI& dialog, const QString& user, const QString& password) {
    child<QLineEdit>(&dialog, "le_username")->setText(user);
    auto* box = child<QLineEdit>(&dialog, "le_password");
    pressOn(box);
    QTest::keyClicks(box, password);
  }

 private slots:
  void init() {
    useLanguage(1033);
    UIContext::getInstance()->setConnectName(QStringLiteral("office"));
    UIContext::getInstance()->setStartMode(0);
    UIContext::getInstance()->setSystemType(1);
    UIContext::getInstance()->setLinkType(2);
    hostSystemTestingSetTrayAvailable(true);
  }

  // The client closes its links before the stand-in goes.
  void cleanupTestCase() {
    if (serviceStarted) Process_CloseAllSockets();
  }

  void theFormHasItsTreeAndSize() {
    LoginKeyIPSECUI dialog(&parent);
    const QVector<FormEntry> table = {
        {"sw_label", "QLabel", "basewidget", {}, {}},
        {"gb_login", "QGroupBox", "basewidget", {}, {}},
        {"l_serverAddress", "QLabel", "gb_login", "le_serverAddress", {}},
        {"le_serverAddress", "QLineEdit", "gb_login", {}, QString::fromUtf8("服务器地址：")},
        {"l_username", "QLabel", "gb_login", "le_username", {}},
        {"le_username", "QLineEdit", "gb_login", {}, QString::fromUtf8("用户名：")},
        {"l_password", "QLabel", "gb_login", "le_password", {}},
        {"le_password", "QLineEdit", "gb_login", {}, QString::fromUtf8("密码：")},
        {"l_certificate", "QLabel", "gb_login", "cb_CertList", {}},
        {"cb_CertList", "QComboBox", "gb_login", {}, {}},
        {"tb_refreshCertificate", "QToolButton", "gb_login", {}, QStringLiteral("...")},
        {"cb_savePass", "QCheckBox", "gb_login", {}, QString::fromUtf8("记住密码")},
        {"cb_autoLogin", "QCheckBox", "gb_login", {}, QString::fromUtf8("自动登录")},
        {"pb_login", "QPushButton", "basewidget", {}, {}},
    };
    const QStringList problems = formTableMismatches(&dialog, table);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(QString::fromLatin1(dialog.metaObject()->className()), QStringLiteral("LoginKeyIPSECUI"));
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.size(), QSize(400, 314));
    QCOMPARE(dialog.minimumSize(), QSize(400, 314));
    QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, 314));
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
    QVERIFY(!dialog.windowIcon().isNull());

    // The grid: label and field of each row, the certificate pair in one row.
    auto* grid = child<QGroupBox>(&dialog, "gb_login")->findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    QVERIFY(grid != nullptr);
    const QStringList labels = {"l_serverAddress", "l_username", "l_password", "l_certificate"};
    const QStringList fields = {"le_serverAddress", "le_username", "le_password", ""};
    for (int row = 0; row < 4; ++row) {
      QCOMPARE(grid->itemAtPosition(row, 0)->widget()->objectName(), labels[row]);
      if (!fields[row].isEmpty()) QCOMPARE(grid->itemAtPosition(row, 1)->widget()->objectName(), fields[row]);
    }
    QLayout* certRow = grid->itemAtPosition(3, 1)->layout();
    QVERIFY(certRow != nullptr);
    QCOMPARE(certRow->itemAt(0)->widget()->objectName(), QStringLiteral("cb_CertList"));
    QCOMPARE(certRow->itemAt(1)->widget()->objectName(), QStringLiteral("tb_refreshCertificate"));

    const QStringList chain = tabFocusChain(&dialog);
    const int first = chain.indexOf(QStringLiteral("le_username"));
    QVERIFY2(first >= 0, qPrintable(chain.join(',')));
    QCOMPARE(chain.mid(first, 4), (QStringList{"le_username", "le_password", "cb_savePass", "pb_login"}));

    QCOMPARE(child<QLineEdit>(&dialog, "le_password")->echoMode(), QLineEdit::Password);
    QVERIFY(child<QLineEdit>(&dialog, "le_serverAddress")->isReadOnly());
    QVERIFY(child<QLineEdit>(&dialog, "le_serverAddress")->text().isEmpty());
    QCOMPARE(child<QComboBox>(&dialog, "cb_CertList")->maxVisibleItems(), 8);
    auto* refresh = child<QToolButton>(&dialog, "tb_refreshCertificate");
    QVERIFY(!refresh->icon().isNull());
    QCOMPARE(refresh->iconSize(), QSize(18, 18));
    QCOMPARE(refresh->text(), QStringLiteral("..."));
    QCOMPARE(refresh->toolButtonStyle(), Qt::ToolButtonIconOnly);
    auto* login = child<QPushButton>(&dialog, "pb_login");
    QCOMPARE(login->styleSheet(), QStringLiteral("QPushButton\n{\n\tcolor:rgb(0,0,0)\n}"));
    QCOMPARE(login->iconSize(), QSize(24, 24));
    QCOMPARE(child<QLabel>(&dialog, "sw_label")->styleSheet(),
             QStringLiteral("border-image: url(:/Global/Resources/Bitmap/background_mainwnd.png);"));
  }

  // The hooks: bounds, echo and guards of the boxes, the texts and tool tips, the fixed
  // size; the skin goes on the banner only with the style flag and the picture present.
  void theHooks_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("picture");
    QTest::newRow("skinned") << "true" << true;
    QTest::newRow("flag off") << "false" << true;
    QTest::newRow("no picture") << "true" << false;
  }
  void theHooks() {
    QFETCH(QString, flag);
    QFETCH(bool, picture);
    startService(ProfileSeed{}, session(0, 0, ""));
    const QString images = freshAppFolder();
    if (picture) writeAppFile(images, QStringLiteral("image/Customized/common/mcur_background.png"), "png");
    UIContext::getInstance()->setImagePath(images);
    SystemProfile::getInstance()->setStyleFlag(flag);
    LoginKeyIPSECUI dialog(&parent);
    dialog.initialize();
    const bool skinned = flag == QLatin1String("true") && picture;
    QCOMPARE(child<QLabel>(&dialog, "sw_label")->styleSheet(),
             skinned ? QStringLiteral("border-image: url(") + images +
                           QStringLiteral("image/Customized/common/mcur_background.png);")
                     : QStringLiteral("border-image: url(:/Global/Resources/Bitmap/background_mainwnd.png);"));
    QCOMPARE(child<QLineEdit>(&dialog, "le_serverAddress")->maxLength(), 127);
    QCOMPARE(child<QLineEdit>(&dialog, "le_username")->maxLength(), 255);
    auto* password = child<QLineEdit>(&dialog, "le_password");
    QCOMPARE(password->maxLength(), 127);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->contextMenuPolicy(), Qt::NoContextMenu);
    QString chinese = QString::fromUtf8("中");
    int at = 0;
    QVERIFY(password->validator() != nullptr);
    QCOMPARE(password->validator()->validate(chinese, at), QValidator::Invalid);
    const QString k = QStringLiteral("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_");
    QCOMPARE(dialog.windowTitle(), k + "TITLE");
    QCOMPARE(child<QGroupBox>(&dialog, "gb_login")->title(), k + "GROUPBOX_LOGIN");
    QCOMPARE(child<QLabel>(&dialog, "l_serverAddress")->text(), k + "LABEL_SERVERADDRESS");
    QCOMPARE(child<QLabel>(&dialog, "l_username")->text(), k + "LABEL_USERNAME");
    QCOMPARE(child<QLabel>(&dialog, "l_password")->text(), k + "LABEL_PASSWORD");
    QCOMPARE(child<QLabel>(&dialog, "l_certificate")->text(), k + "LABEL_CERTIFICATE");
    QCOMPARE(child<QCheckBox>(&dialog, "cb_savePass")->text(), k + "CHECKBOX_SAVEPASS");
    QCOMPARE(child<QCheckBox>(&dialog, "cb_autoLogin")->text(), k + "LABEL_AUTOLOGIN");
    QCOMPARE(child<QPushButton>(&dialog, "pb_login")->text(), k + "PUSHBUTTON_LOGIN");
    QCOMPARE(child<QToolButton>(&dialog, "tb_refreshCertificate")->text(), QStringLiteral("..."));
    const QString tip = QStringLiteral("/UI_LOGINKEYIPSEC/UI_LOGINKEY_USERNAME_TOOLTIP");
    QCOMPARE(child<QLineEdit>(&dialog, "le_username")->toolTip(), tip);
    QCOMPARE(password->toolTip(), tip);
    QCOMPARE(dialog.minimumSize(), QSize(400, 314));
    QCOMPARE(dialog.maximumSize(), QSize(400, 314));
  }

  // The profile decides the gateway shown and whether the certificate row is there; the
  // profile read carries the file name in GBK.
  void theProfileSetsUpTheDialog_data() {
    QTest::addColumn<ProfileSeed>("seed");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("certificates");
    QTest::newRow("IPsec off, method 3") << ProfileSeed{0, 3, 0} << "office" << "lns.example.com" << false;
    QTest::newRow("certificate, IPsec server") << ProfileSeed{1, 3, 0} << "office" << "10.8.0.1" << true;
    QTest::newRow("certificate, same server") << ProfileSeed{1, 3, 1} << "office" << "lns.example.com" << true;
    QTest::newRow("pre-shared key") << ProfileSeed{1, 1, 0} << "office" << "10.8.0.1" << false;
    QTest::newRow("enabled 2") << ProfileSeed{2, 3, 1} << "office" << "lns.example.com" << false;
    QTest::newRow("name in GBK") << ProfileSeed{1, 1, 1} << QString::fromUtf8("办公室") << "lns.example.com" << false;
  }
  void theProfileSetsUpTheDialog() {
    QFETCH(ProfileSeed, seed);
    QFETCH(QString, connection);
    QFETCH(QString, shown);
    QFETCH(bool, certificates);
    const std::string file = gbk(connection + QStringLiteral(".ini"));
    UIContext::getInstance()->setConnectName(connection);
    startService(seed, session(0, 0, "", file), file);
    peer.service.script(kAuth, 16, Reply::answer(0, ::certificates({{"CN=bob", "bob"}}, 1)));
    BoxRecorder boxes;
    LoginKeyIPSECUI dialog(&parent);
    dialog.initialize();
    QVERIFY(boxes.boxes.isEmpty());
    const auto reads = requestsOf(peer.service, kCfm, 8);
    QCOMPARE(reads.size(), size_t{1});
    QCOMPARE(QByteArray::fromStdString(field(reads[0], 0, 132)), QByteArray::fromStdString(file));
    QCOMPARE(requestsOf(peer.service, kAuth, 16).size(), static_cast<size_t>(certificates ? 1 : 0));
    QCOMPARE(child<QLineEdit>(&dialog, "le_serverAddress")->text(), shown);
    for (const char* name : {"l_certificate", "cb_CertList", "tb_refreshCertificate"}) {
      QCOMPARE(child<QWidget>(&dialog, name)->isHidden(), !certificates);
    }
    QCOMPARE(LoginKeyIPSECUITestAccess::d(dialog)->certificateMode, certificates);
    QCOMPARE(child<QComboBox>(&dialog, "cb_CertList")->count(), certificates ? 1 : 0);
    QVERIFY(clientLogHas("[Init IPSEC of ui serverAddress][serverAddress is lns.example.com]"));
  }

  // The session only ever checks the boxes; user and placeholder only with RemPwd 1.
  void theSessionFillsTheFields_data() {
    QTest::addColumn<uint>("remPwd");
    QTest::addColumn<uint>("autoLogin");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("saveChecked");
    QTest::newRow("remembered") << 1u << 0u << kSecret << "******" << "alice" << true;
    QTest::newRow("remembered, no password") << 1u << 0u << "" << "" << "alice" << true;
    QTest::newRow("auto login") << 1u << 1u << kSecret << "******" << "alice" << true;
    QTest::newRow("auto login without remember") << 0u << 1u << kSecret << "" << "" << true;
    QTest::newRow("not remembered") << 0u << 0u << kSecret << "" << "" << false;
  }
  void theSessionFillsTheFields() {
    QFETCH(uint, remPwd);
    QFETCH(uint, autoLogin);
    QFETCH(QString, password);
    QFETCH(QString, shown);
    QFETCH(QString, user);
    QFETCH(bool, saveChecked);
    startService(ProfileSeed{}, session(remPwd, autoLogin, password.toStdString()));
    BoxRecorder boxes;
    LoginKeyIPSECUI dialog(&parent);
    dialog.initialize();
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    QCOMPARE(child<QLineEdit>(&dialog, "le_password")->text(), shown);
    QCOMPARE(child<QLineEdit>(&dialog, "le_username")->text(), user);
    QCOMPARE(child<QCheckBox>(&dialog, "cb_savePass")->isChecked(), saveChecked);
    QCOMPARE(child<QCheckBox>(&dialog, "cb_autoLogin")->isChecked(), autoLogin == 1);
    // A second fill never unchecks.
    child<QCheckBox>(&dialog, "cb_autoLogin")->setChecked(true);
    dialog.LoginKeyIPSECUI_UserPwd_Init();
    QVERIFY(child<QCheckBox>(&dialog, "cb_autoLogin")->isChecked());
    QVERIFY(child<QCheckBox>(&dialog, "cb_savePass")->isChecked());
  }

  // A failed profile read: its box, the ERROR line, no field filled, a dead login button.
  // No session: its box and nothing changed.
  void aFailedReadLeavesTheDialogBare_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box");
    QTest::newRow("no answer") << "silence" << keyNamingText("/GLOBAL/OVERTIMEERROR");
    QTest::newRow("refused") << "missing" << "";
    QTest::newRow("no session") << "nosession"
                                << keyNamingText("/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL");
  }
  void aFailedReadLeavesTheDialogBare() {
    QFETCH(QString, kind);
    QFETCH(QString, box);
    trelvio::peers::StoredSession stored = session(1, 1, kSecret);
    if (kind == QLatin1String("nosession")) stored.profileName = "other.ini";
    startService(ProfileSeed{}, stored);
    if (kind == QLatin1String("silence")) peer.service.script(kCfm, 8, Reply::silence());
    if (kind == QLatin1String("missing")) UIContext::getInstance()->setConnectName(QStringLiteral("absent"));
    BoxRecorder boxes;
    LoginKeyIPSECUI dialog(&parent);
    parent.listenTo(dialog);
    dialog.initialize();
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(!boxes.boxes[0].text.isEmpty());
    if (!box.isEmpty()) QCOMPARE(boxes.boxes[0].text, box);
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.boxes[0].tag, QString());
    QCOMPARE(boxes.boxes[0].tipCode, 0xFFFFFFFFu);
    const bool read = kind == QLatin1String("nosession");
    QCOMPARE(clientLogHas("[Init IPSEC buf faild!]"), !read);
    QVERIFY(child<QLineEdit>(&dialog, "le_username")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&dialog, "le_password")->text().isEmpty());
    QVERIFY(!child<QCheckBox>(&dialog, "cb_savePass")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "cb_autoLogin")->isChecked());
    QCOMPARE(child<QLineEdit>(&dialog, "le_serverAddress")->text(), read ? "10.8.0.1" : "");
    child<QPushButton>(&dialog, "pb_login")->click();
    QCOMPARE(parent.heard, read ? QStringList{"AutoFlag(false)"} : QStringList{});
    QCoreApplication::processEvents();
  }

  // Check-box coupling, the main window's switch-off, the user-name guard, the password
  // box's guards and the refresh of the certificate list.
  void theSmallReactions() {
    startService(ProfileSeed{1, 3, 0}, session(1, 1, kSecret));
    const QVector<QPair<QString, QString>> names = {{QString::fromUtf8("CN=张三,O=甲"), QString::fromUtf8("张三")},
                                                    {QStringLiteral("CN=nobody"), QString()},
                                                    {QStringLiteral("CN=bob"), QStringLiteral("bob")}};
    peer.service.script(kAuth, 16, Reply::answer(0, certificates(names, 3)));
    peer.service.script(kAuth, 16, Reply::answer(0, certificates({{"CN=y", "y"}}, 1)));
    peer.service.script(kAuth, 16, Reply::answer(0, certificates({{"CN=x", "x"}}, 33)));
    LoginKeyIPSECUI dialog(&parent);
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

    // The password box: 127 bytes at most however typed; copy, paste and the middle
    // button's release do nothing.
    auto* password = child<QLineEdit>(&dialog, "le_password");
    QCOMPARE(password->text(), QStringLiteral("******"));
    pressOn(password);
    QVERIFY(password->text().isEmpty());
    const QString twoBytes = QString::fromUtf8("é");
    for (int i = 0; i < 64; ++i) QTest::sendKeyEvent(QTest::Click, password, Qt::Key_unknown, twoBytes, Qt::NoModifier);
    QCOMPARE(password->text(), twoBytes.repeated(63));
    QVERIFY(LoginKeyIPSECUITestAccess::d(dialog)->passwordEdited);
    pressOn(password);
    QCOMPARE(password->text(), twoBytes.repeated(63));
    password->setText(QStringLiteral("abc"));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QMouseEvent middle(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(dialog.eventFilter(password, &copy));
    QVERIFY(dialog.eventFilter(password, &paste));
    QCOMPARE(dialog.eventFilter(password, &insert), insert.matches(QKeySequence::Paste));
    QVERIFY(dialog.eventFilter(password, &middle));
    QCOMPARE(password->text(), QStringLiteral("abc"));

    // The list: full names paired with the shown short names, an empty short name skipped.
    auto* list = child<QComboBox>(&dialog, "cb_CertList");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->itemText(0), QString::fromUtf8("张三"));
    QCOMPARE(list->itemText(1), QStringLiteral("bob"));
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(LoginKeyIPSECUITestAccess::d(dialog)->certificateNames,
             (QStringList{QString::fromUtf8("CN=张三,O=甲"), QStringLiteral("CN=bob")}));
    // A refresh clears, refills and opens the list; a count above 32 leaves it empty.
    auto* refresh = child<QToolButton>(&dialog, "tb_refreshCertificate");
    refresh->click();
    QCOMPARE(list->count(), 1);
    QCOMPARE(LoginKeyIPSECUITestAccess::d(dialog)->certificateNames, QStringList{"CN=y"});
    QVERIFY(list->view()->isVisible());
    list->hidePopup();
    refresh->click();
    QCOMPARE(requestsOf(peer.service, kAuth, 16).size(), size_t{3});
    QCOMPARE(list->count(), 0);
    QVERIFY(LoginKeyIPSECUITestAccess::d(dialog)->certificateNames.isEmpty());
    list->hidePopup();
  }

  // However the focus came, the first edit of the untouched placeholder starts empty.
  void thePlaceholderGoesAtTheFirstEdit() {
    startService(ProfileSeed{}, session(1, 0, kSecret));
    LoginKeyIPSECUI dialog(&parent);
    dialog.initialize();
    auto* password = child<QLineEdit>(&dialog, "le_password");
    QCOMPARE(password->text(), QStringLiteral("******"));
    QTest::keyClicks(password, QStringLiteral("abc"));
    QCOMPARE(password->text(), QStringLiteral("abc"));
    QVERIFY(LoginKeyIPSECUITestAccess::d(dialog)->passwordEdited);
  }

  // The dialog's fields go into the session record and to the service: the password as
  // typed, and user and password only while one of the two boxes is checked.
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
    startService(ProfileSeed{}, session(1, 0, "old"));
    LoginKeyIPSECUI dialog(&parent);
    dialog.initialize();
    typeLogin(dialog, QStringLiteral(" bob "), QStringLiteral(" Ipw-5#cQx "));
    child<QCheckBox>(&dialog, "cb_savePass")->setChecked(save);
    child<QCheckBox>(&dialog, "cb_autoLogin")->setChecked(autoLogin);
    UISESSION_S record = {};
    record.ConnectionType = 2;
    std::strcpy(record.ProfileName, "office.ini");
    dialog.LoginKeyIPSECUI_Remember_UserPwd(record);
    QCOMPARE(requestsOf(peer.service, kCfm, 3).size(), size_t{1});
    const auto stored = peer.service.storedConfig();
    QVERIFY(stored.has_value());
    QCOMPARE(stored->sessions.size(), size_t{1});
    const trelvio::peers::StoredSession& written = stored->sessions[0];
    QCOMPARE(written.userName, std::string(save ? " bob " : ""));
    QCOMPARE(written.password, std::string(save ? " Ipw-5#cQx " : ""));
    QCOMPARE(written.lastLoginAddr, std::string("10.8.0.1"));
    QCOMPARE(written.remPwd, save ? 1u : 0u);
    QCOMPARE(written.autoLogin, autoLogin ? 1u : 0u);
    QCOMPARE(clientLogHas("[IPSEC to remember user and pswd]"), save);
    QCOMPARE(clientLogHas("[IPSEC to clear user and pswd]"), !save);
    QVERIFY(clientLogHas("[IPSEC to remember server address][10.8.0.1]"));
    // The configuration is read again after the write.
    QCOMPARE(requestsFrom(peer.service, 0).mid(requestsFrom(peer.service, 0).indexOf("CFM 3")),
             (QStringList{"CFM 3", "CFM 2"}));
    QVERIFY(!clientLogHas(kSecret));
  }

  // The login, end to end: each row a stand-in behaviour or a user's input, the requests
  // that go out, the boxes, the bubble, the signals in order and the windows afterwards.
  void theLogin_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("signalsHeard");
    QTest::addColumn<QString>("box");  // "W:text" warning, "E:text" error
    QTest::addColumn<QString>("bubble");
    QTest::addColumn<bool>("bothHidden");  // afterwards; otherwise both shown
    QTest::addColumn<bool>("passwordCleared");
    const QStringList none;
    const QStringList all = {"CFM 3", "CFM 2", "IPSEC 5"};
    const QStringList refused = {"AutoFlag(false)"};
    const QStringList connected = {"AutoFlag(false)", "setLoginSuccessIPSEC(true)"};
    const QStringList failed = {"AutoFlag(false)", "setLoginSuccessIPSEC(true)", "setMainShow(true)"};
    const QString timeout = "W:" + keyNamingText("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_CONNECT_TIMEOUT");
    const QString success = keyNamingText(kIpsecKeys + "CONNECT_SUCCESS");
    const QString userPwdEmpty = "E:" + keyNamingText("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_USERPWD_EMPTY");
    const QString certPwdEmpty = "E:" + keyNamingText("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_CERT_PWD_EMPTY");
    QTest::newRow("1 blank user") << "blank user" << none << refused << userPwdEmpty << "" << false << false;
    QTest::newRow("1 blank password") << "blank password" << none << refused << userPwdEmpty << "" << false << false;
    QTest::newRow("1 certificate, empty list") << "empty list" << none << refused << certPwdEmpty << "" << false
                                               << false;
    QTest::newRow("1 password over its bound")
        << "long password" << none << refused
        << "E:" + keyNamingText("/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_LEN_ERROR") << "" << false
        << false;
    QTest::newRow("1 certificate name over its bound")
        << "long certificate" << none << refused
        << "E:" + keyNamingText("/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_USER_CERT_ERROR") << "" << false << false;
    QTest::newRow("2 request link shut") << "link shut" << QStringList{"CFM 3", "CFM 2"} << refused
                                         << "W:" + keyNamingText("/GLOBAL/OVERTIMEERROR") << "" << false << true;
    QTest::newRow("3 connected") << "connected" << all << connected << "" << success << true << false;
    QTest::newRow("3 connected, certificate") << "connected, certificate" << all << connected << "" << success << true
                                              << false;
    QTest::newRow("3 a status with a body") << "status with body" << all << connected << "" << success << true
                                            << false;
    QTest::newRow("4 bad remote address") << "bad remote" << all << failed
                                          << "W:" + keyNamingText(kIpsecKeys + "STEP1_BAD_REMOTEIP") << "" << false
                                          << true;
    QTest::newRow("5 index 48") << "index 48" << all << failed
                                << "W:" + keyNamingText("/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL") << ""
                                << false << true;
    QTest::newRow("6 another kind") << "another kind" << all << failed << timeout << "" << false << true;
    QTest::newRow("6 silence") << "silence" << all << failed << timeout << "" << false << true;
    QTest::newRow("6 closed mid-loop") << "closed" << all << failed << timeout << "" << false << true;
    QTest::newRow("6 reset mid-loop") << "reset" << all << failed << timeout << "" << false << true;
    QTest::newRow("7 progress without end") << "endless" << all << failed << timeout << "" << false << true;
    QTest::newRow("8 session refused") << "session refused" << all << connected << "" << success << true << false;
    QTest::newRow("8 session withheld") << "session withheld" << all << connected
                                        << "W:" + keyNamingText("/GLOBAL/OVERTIMEERROR") << success << true << false;
  }
  void theLogin() {
    QFETCH(QString, row);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, signalsHeard);
    QFETCH(QString, box);
    QFETCH(QString, bubble);
    QFETCH(bool, bothHidden);
    QFETCH(bool, passwordCleared);
    const bool certificateMode = row == QLatin1String("empty list") || row == QLatin1String("long certificate") ||
                                 row == QLatin1String("connected, certificate");
    startService(certificateMode ? ProfileSeed{1, 3, 0} : ProfileSeed{}, session(0, 0, ""));
    const QString longName = QString::fromUtf8("证").repeated(512);  // 1024 GBK bytes, 1536 in UTF-8
    if (row == QLatin1String("empty list")) peer.service.script(kAuth, 16, Reply::answer(0, certificates({}, 0)));
    if (row == QLatin1String("long certificate")) {
      peer.service.script(kAuth, 16, Reply::answer(0, certificates({{longName, "long"}}, 1)));
    }
    if (row == QLatin1String("connected, certificate")) {
      peer.service.script(kAuth, 16,
                          Reply::answer(0, certificates({{"CN=first", "first"}, {QString::fromUtf8("CN=李四"), "li"}}, 2)));
    }
    if (row == QLatin1String("link shut")) {
      peer.service.script(kCfm, 2, Reply::answer(trelvio::peers::kCfmConfigRead, {}).length(0x7fffffff));
    }
    if (row == QLatin1String("session refused")) {
      peer.service.script(kCfm, 3, Reply::answer(trelvio::peers::kCfmSessionWriteFailed));
    }
    if (row == QLatin1String("session withheld")) peer.service.script(kCfm, 3, Reply::silence());

    std::vector<StatusStep> steps;
    const auto progress = [&steps](std::initializer_list<uint32_t> codes) {
      for (uint32_t code : codes) steps.push_back(StatusStep::status(code, 20ms));
    };
    if (row.startsWith(QLatin1String("connected")) || row.startsWith(QLatin1String("session"))) {
      progress({0x80000, 0x80006, 0x80008, 0x8000b, 0x80016, 0x80022, 0x80029, 0x8002f});
    }
    if (row == QLatin1String("status with body")) {
      steps.push_back(StatusStep::status(0x80000, 20ms, {1, 2, 3, 4}));
      progress({0x8002f});
    }
    if (row == QLatin1String("bad remote")) progress({0x80000, 0x80006, 0x80008, 0x80001});
    if (row == QLatin1String("index 48")) progress({0x80030});
    if (row == QLatin1String("another kind")) progress({0x10000});
    if (row == QLatin1String("closed")) steps = {StatusStep::status(0x80000, 20ms), StatusStep::close(20ms)};
    if (row == QLatin1String("reset")) steps = {StatusStep::status(0x80000, 20ms), StatusStep::reset(20ms)};
    StatusFeed feed(peer.service, kIpsec, 5, steps, kIpsec);
    if (row == QLatin1String("endless")) {
      feed.thenRepeat(0x80000, 50ms, 400);
      loginKeyIpsecTestingSetStatusDeadline(1000);
    }
    feed.start();

    LoginKeyIPSECUI dialog(&parent);
    parent.listenTo(dialog);
    dialog.initialize();
    WipeWatch wipes;
    BoxRecorder boxes;
    if (row != QLatin1String("blank user")) {
      typeLogin(dialog, QStringLiteral("bob"), row == QLatin1String("blank password") ? "" : " Ipw-5#cQx ");
    } else {
      typeLogin(dialog, QStringLiteral("   "), QStringLiteral(" Ipw-5#cQx "));
    }
    if (row == QLatin1String("long password")) {
      child<QLineEdit>(&dialog, "le_password")->setText(QString::fromUtf8("é").repeated(100));
    }
    if (row == QLatin1String("connected, certificate")) child<QComboBox>(&dialog, "cb_CertList")->setCurrentIndex(1);
    child<QCheckBox>(&dialog, "cb_savePass")->setChecked(true);
    parent.show();
    dialog.show();
    const size_t before = peer.service.receivedOn(Link::Request).size();

    child<QPushButton>(&dialog, "pb_login")->click();

    QCOMPARE(requestsFrom(peer.service, before), requests);
    QCOMPARE(parent.heard, signalsHeard);
    QVERIFY(!parent.statusReadBeforeSuccess);
    QStringList shownBoxes;
    for (const BoxRecord& record : boxes.boxes) {
      shownBoxes << (record.icon == QMessageBox::Critical ? "E:" : "W:") + record.text;
      QCOMPARE(record.tag, QString());
      QCOMPARE(record.tipCode, 0xFFFFFFFFu);
    }
    QCOMPARE(shownBoxes, box.isEmpty() ? QStringList{} : QStringList{box});
    QCOMPARE(bubbleTexts(), bubble.isEmpty() ? QStringList{} : QStringList{bubble});
    QCOMPARE(parent.isHidden(), bothHidden);
    QCOMPARE(dialog.isHidden(), bothHidden);
    QCOMPARE(child<QLineEdit>(&dialog, "le_password")->text().isEmpty(), passwordCleared || row == "blank password");

    const auto logins = requestsOf(peer.service, kIpsec, 5);
    if (requests.contains(QStringLiteral("IPSEC 5"))) {
      const trelvio::peers::Received& login = logins.at(0);
      QCOMPARE(login.bytes.size(), kHead + 1932);
      QCOMPARE(le32At(login, 0), 1u);
      QCOMPARE(field(login, 4, 256), std::string("10.8.0.1"));
      QCOMPARE(field(login, 260, 384), std::string("bob"));
      QCOMPARE(field(login, 644, 128), std::string(kSecret));
      QCOMPARE(field(login, 772, 1024), row == QLatin1String("connected, certificate")
                                            ? QString::fromUtf8("CN=李四").toUtf8().toStdString()
                                            : std::string());
      QCOMPARE(field(login, 1796, 133), std::string("office.ini"));
      QVERIFY(allZero(login, 1929, 3));
      // The session was written before the send, the password as typed.
      const auto stored = peer.service.storedConfig();
      if (row != QLatin1String("session refused") && row != QLatin1String("session withheld")) {
        QCOMPARE(stored->sessions.at(0).password, std::string(" Ipw-5#cQx "));
        QCOMPARE(stored->sessions.at(0).userName, std::string("bob"));
      }
      QCOMPARE(logCount("[IPSEC LogInRecv receive the MsgCode][MsgCode is "),
               row.startsWith("connected") || row.startsWith("session") ? 8
               : row == "bad remote"                                   ? 4
               : row == "status with body"                             ? 2
               : row == "index 48" || row == "closed" || row == "reset" ? 1
               : row == "endless"                                      ? logCount("STEP1_OK]")
                                                                       : 0);
    } else {
      QVERIFY(logins.empty());
      QCOMPARE(requestsOf(peer.service, kCfm, 3).size(), static_cast<size_t>(requests.contains("CFM 3") ? 1 : 0));
    }
    if (row == QLatin1String("link shut")) QVERIFY(clientLogHas("[IPSEC get login ret is failed!]"));
    if (row == QLatin1String("connected")) {
      for (const char* step : {"STEP1_OK", "STEP2_OK", "STEP3_OK", "STEP4_OK", "STEP5_OK", "STEP6_OK", "STEP7_OK",
                               "CONNECT_SUCCESS"}) {
        QVERIFY2(clientLogHas("[IPSEC LogInRecv receive the MsgCode][MsgCode is " + kIpsecKeys.toStdString() + step +
                              "]"),
                 step);
      }
    }
    if (row == QLatin1String("connected, certificate")) {
      QVERIFY(clientLogHas("[IPSEC send the login cert name][cert name is " +
                           QString::fromUtf8("CN=李四").toStdString() + "]"));
    }
    // The loop ended at its own deadline while the service was still sending.
    if (row == QLatin1String("endless")) {
      QVERIFY(!feed.waitFinished(0ms));
      QVERIFY(feed.sent() < 400);
    }

    // Every holder of a secret was wiped; no log line carries the password.
    QVERIFY2(wipes.problems.isEmpty(), qPrintable(wipes.problems.join('\n')));
    QCOMPARE(wipes.released, wipes.acquired);
    if (requests.contains(QStringLiteral("CFM 3"))) QVERIFY(wipes.acquired >= 1);
    QVERIFY(!clientLogHas(kSecret));
    feed.stop();
    loginKeyIpsecTestingSetStatusDeadline(0);
  }

  // An untouched placeholder: the request's password field zero, the box emptied, the
  // session written with an empty password (the service then keeps the stored one).
  void anUntouchedPlaceholderSendsNoPassword() {
    startService(ProfileSeed{}, session(1, 0, kSecret));
    StatusFeed feed(peer.service, kIpsec, 5, {StatusStep::status(0x8002f)}, kIpsec);
    feed.start();
    LoginKeyIPSECUI dialog(&parent);
    parent.listenTo(dialog);
    dialog.initialize();
    QCOMPARE(child<QLineEdit>(&dialog, "le_password")->text(), QStringLiteral("******"));
    BoxRecorder boxes;
    dialog.LoginKeyIPSECUI_Login();
    QVERIFY(boxes.boxes.isEmpty());
    const auto logins = requestsOf(peer.service, kIpsec, 5);
    QCOMPARE(logins.size(), size_t{1});
    QVERIFY(allZero(logins[0], 644, 128));
    QCOMPARE(field(logins[0], 260, 384), std::string("alice"));
    QVERIFY(clientLogHas("[IPSEC pswd is not changed]"));
    QVERIFY(child<QLineEdit>(&dialog, "le_password")->text().isEmpty());
    const auto writes = requestsOf(peer.service, kCfm, 3);
    QCOMPARE(writes.size(), size_t{1});
    QVERIFY(allZero(writes[0], 545, 128));
    QCOMPARE(peer.service.storedConfig()->sessions.at(0).password, std::string(kSecret));
    QVERIFY(!clientLogHas(kSecret));
  }

  // A profile file name over its 132 bytes goes out as empty name fields in both the
  // request and the session, as written; the login still goes on.
  void aProfileNameOverItsFieldGoesOutEmpty() {
    const QString connection(129, QLatin1Char('n'));  // 133 bytes with ".ini"
    const std::string file = connection.toStdString() + ".ini";
    UIContext::getInstance()->setConnectName(connection);
    startService(ProfileSeed{}, session(0, 0, ""), file);
    StatusFeed feed(peer.service, kIpsec, 5, {StatusStep::status(0x8002f)}, kIpsec);
    feed.start();
    LoginKeyIPSECUI dialog(&parent);
    parent.listenTo(dialog);
    BoxRecorder boxes;
    dialog.initialize();
    typeLogin(dialog, QStringLiteral("bob"), QString::fromLatin1(kSecret));
    dialog.LoginKeyIPSECUI_Login();
    // No session can hold such a name: the set-up says so, and the service client refuses
    // to store a session without one; the login goes on.
    QStringList texts;
    for (const BoxRecord& record : boxes.boxes) texts << record.text;
    QCOMPARE(texts, (QStringList{keyNamingText("/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL"),
                                 keyNamingText("/GLOBAL/OVERTIMEERROR")}));
    QVERIFY(requestsOf(peer.service, kCfm, 3).empty());
    const auto logins = requestsOf(peer.service, kIpsec, 5);
    QCOMPARE(logins.size(), size_t{1});
    QVERIFY(allZero(logins[0], 1796, 136));
    QCOMPARE(field(logins[0], 260, 384), std::string("bob"));
    QCOMPARE(parent.heard, (QStringList{"AutoFlag(false)", "setLoginSuccessIPSEC(true)"}));
  }

  // Where the windows go: started from the tray (main window hidden) nothing is hidden and
  // the dialog stays visible; the automatic login runs on both hidden and shows nothing.
  void theWindowsByHowTheLoginStarted_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("parentHidden");
    QTest::addColumn<bool>("dialogHidden");
    QTest::newRow("from the tray") << "tray" << true << false;
    QTest::newRow("from the tray, refused") << "tray refused" << true << false;
    QTest::newRow("automatic") << "automatic" << true << true;
  }
  void theWindowsByHowTheLoginStarted() {
    QFETCH(QString, start);
    QFETCH(bool, parentHidden);
    QFETCH(bool, dialogHidden);
    startService(ProfileSeed{}, session(1, 1, kSecret));
    StatusFeed feed(peer.service, kIpsec, 5, {StatusStep::status(0x80000), StatusStep::status(0x8002f, 20ms)}, kIpsec);
    feed.start();
    LoginKeyIPSECUI dialog(&parent);
    parent.listenTo(dialog);
    dialog.initialize();
    BoxRecorder boxes;
    parent.hide();
    if (start != QLatin1String("automatic")) dialog.show();
    if (start == QLatin1String("tray refused")) child<QLineEdit>(&dialog, "le_username")->clear();
    if (start == QLatin1String("automatic")) dialog.LoginKeyIPSECUI_UserPwd_Init();
    dialog.LoginKeyIPSECUI_Login();
    QCOMPARE(parent.isHidden(), parentHidden);
    QCOMPARE(dialog.isHidden(), dialogHidden);
    QCOMPARE(parent.heard.value(0), QStringLiteral("AutoFlag(true)"));
    QCOMPARE(boxes.boxes.size(), start == QLatin1String("tray refused") ? 1 : 0);
    QCOMPARE(requestsOf(peer.service, kIpsec, 5).size(), static_cast<size_t>(start == QLatin1String("tray refused") ? 0 : 1));
  }

  // Under exec(), scripted to click the login button first: the login hides both windows,
  // and the run returns 0 once the slot has returned.
  void theLoginEndsTheModalRun() {
    startService(ProfileSeed{}, session(1, 0, kSecret));
    StatusFeed feed(peer.service, kIpsec, 5, {StatusStep::status(0x8002f, 20ms)}, kIpsec);
    feed.start();
    LoginKeyIPSECUI dialog(&parent);
    parent.listenTo(dialog);
    dialog.initialize();
    parent.show();
    bool clicked = false;
    ModalDriver driver("LoginKeyIPSECUI", QStringLiteral("basewidget"), [&clicked](QWidget* window) {
      child<QPushButton>(window, "pb_login")->click();
      clicked = true;
    });
    QCOMPARE(dialog.exec(), 0);
    QVERIFY(clicked);
    QVERIFY(parent.isHidden());
    QVERIFY(dialog.isHidden());
    QCOMPARE(parent.heard, (QStringList{"AutoFlag(false)", "setLoginSuccessIPSEC(true)"}));
  }

  // The request link is in step after the loop: a request the main window makes inside the
  // failure's emit, or one after a stray status past the success, gets its own answer.
  void aRequestAfterTheLoopGetsItsOwnAnswer_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("inside the failure's emit") << "emit";
    QTest::newRow("after a stray status past the success") << "stray";
  }
  void aRequestAfterTheLoopGetsItsOwnAnswer() {
    QFETCH(QString, when);
    startService(ProfileSeed{}, session(1, 0, kSecret));
    peer.service.script(kIpsec, 8, Reply::answer(0xA0000));
    const bool stray = when == QLatin1String("stray");
    StatusFeed feed(peer.service, kIpsec, 5,
                    stray ? std::vector<StatusStep>{StatusStep::status(0x8002f), StatusStep::status(0x80000, 20ms)}
                          : std::vector<StatusStep>{StatusStep::status(0x80001)},
                    kIpsec);
    feed.start();
    LoginKeyIPSECUI dialog(&parent);
    parent.listenTo(dialog);
    dialog.initialize();
    uint32_t logout = 99;
    uint32_t done = 99;
    char key[256] = {};
    parent.onMainShow = [&] { logout = Process_IpsecLogout(key, &done); };
    BoxRecorder boxes;
    dialog.LoginKeyIPSECUI_Login();
    if (stray) {
      QVERIFY(feed.waitFinished(2000ms));
      QTest::qWait(50);
      logout = Process_IpsecLogout(key, &done);
    }
    QCOMPARE(logout, 0u);
    QCOMPARE(done, 1u);
    QCOMPARE(requestsOf(peer.service, kIpsec, 8).size(), size_t{1});
  }
};

TRELVIO_GUI_TEST_MAIN(LoginKeyIPSECUITest)
#include "test_login_key_ipsec_ui.moc"
