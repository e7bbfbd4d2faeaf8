// The proxy dialog against the stand-in service and the stand-in registry's system proxy:
// the form and the type list by link type, loading the stored setting, the system item's
// lookup, the checks, what OK sends (the password above all) and what a failed save leaves.
#include <QtTest>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "proxy_settings_fixture.h"
#include "proxysetting.h"
#include "service_start.h"
#include "settings_fixture.h"
#include "system_profile.h"

using namespace trelvio::guitest;
using trelvio::peers::Reply;
using trelvio::peers::StoredConfig;

namespace {

const QByteArray kTexts =
    "[UI_PROFILEINFO]\n"
    "UI_PROFILEINFO_COMBOBOX_NOPROXY=none\nUI_PROFILEINFO_COMBOBOX_SYSTEMPROXY=system\n"
    "UI_PROFILEINFO_COMBOBOX_HTTPPROXY=https\nUI_PROFILEINFO_COMBOBOX_SOCKS5PROXY=socks5\n"
    "UI_PROFILEINFO_LABEL_PROXYSETTING=proxy-title\nUI_PROFILEINFO_LABEL_ADDRESS=address\n"
    "[UI_PROXYSETTING]\nUI_PROXYSETTING_GETPROXT_FAIL=no-system-proxy\nUI_PROXYSETTING_OK=ok\n"
    "UI_PROXYSETTING_PASSWORD_TOOLTIP=password-tip\n"
    "[RETURN_CFM_MSGCODE]\nCFM_MSGCODE_SYSCONFIG_WRITE_FAIL=write-fail\n";

const char kRedBorder[] = "border:1px solid #e1e0e0;border-color: rgb(255, 0, 0);";

StoredConfig storedProxy(uint32_t type, const std::string& address, uint32_t port, const std::string& account,
                         const std::string& password) {
  StoredConfig c = seededConfig();
  c.proxyType = type;
  c.proxyAddress = address;
  c.proxyPort = port;
  c.proxyAccount = account;
  c.proxyPassword = password;
  return c;
}

// The dialog's widgets by their form names.
struct Form {
  explicit Form(QWidget* d)
      : type(d->findChild<QComboBox*>(QStringLiteral("cb_proxyType"))),
        group(d->findChild<QGroupBox*>(QStringLiteral("groupBox_2"))),
        address(d->findChild<QLineEdit*>(QStringLiteral("le_proxyAddress"))),
        port(d->findChild<QLineEdit*>(QStringLiteral("le_proxyPort"))),
        account(d->findChild<QLineEdit*>(QStringLiteral("le_proxyAccount"))),
        password(d->findChild<QLineEdit*>(QStringLiteral("le_proxyPassword"))),
        ok(d->findChild<QPushButton*>(QStringLiteral("pb_Commit"))),
        cancel(d->findChild<QPushButton*>(QStringLiteral("pb_Cancle"))) {}
  QComboBox* type;
  QGroupBox* group;
  QLineEdit* address;
  QLineEdit* port;
  QLineEdit* account;
  QLineEdit* password;
  QPushButton* ok;
  QPushButton* cancel;

  QStringList edits() const { return {address->text(), port->text(), account->text(), password->text()}; }
  QList<int> itemData() const {
    QList<int> data;
    for (int i = 0; i < type->count(); ++i) data << type->itemData(i, Qt::UserRole).toInt();
    return data;
  }
  // What the user types: textEdited comes only from typing.
  static void type_(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty()) {
      QTest::keyClick(edit, Qt::Key_Backspace);
    } else if (text.toLatin1() == text.toUtf8()) {
      QTest::keyClicks(edit, text);
    } else {
      // QTest types ASCII only; a key event with the whole text types the rest.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
      QCoreApplication::sendEvent(edit, &press);
    }
  }
};

}  // namespace

class ProxySettingTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  bool started = false;
  // Made after the client layer started: the user's profile it names is not the client's.
  std::unique_ptr<trelvio::test::ProxySettingsFixture> systemUser;
  std::unique_ptr<trelvio::test::RegistryFixture> registry;

  bool open(const StoredConfig& config, int linkType) {
    UIContext::getInstance()->setSystemType(1);
    UIContext::getInstance()->setLinkType(linkType);
    peer.service.clearScript();
    if (!peer.service.seedConfig(config)) return false;
    if (!started && (!peer.start() || !Util_CheckPromoteService())) return false;
    started = true;
    languageFolder(kTexts, kTexts);
    return true;
  }
  // The user's system proxy: flags and servers as Windows keeps them; none at all when
  // `readable` is false.
  void systemProxy(bool readable, uint32_t flags = 0, const std::string& servers = std::string()) {
    registry = std::make_unique<trelvio::test::RegistryFixture>();
    if (!systemUser) systemUser = std::make_unique<trelvio::test::ProxySettingsFixture>();
    if (readable) systemUser->addTo(*registry, flags, servers);
    QVERIFY(registry->apply());
  }
  std::string lastPasswordSent() {
    const auto writes = configWrites(peer.service);
    return writes.empty() ? std::string("<nothing sent>") : recordText(writes.back(), kProxyPasswordAt, 128);
  }

 private slots:
  void init() { registry.reset(); }
  void cleanup() {
    registry.reset();
    systemUser.reset();
  }

  void theFormAndTheTypeListByLinkType_data() {
    QTest::addColumn<int>("linkType");
    QTest::addColumn<QList<int>>("data");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("no connection yet") << 0 << QList<int>{0, 1, 3, 4} << QStringList{"none", "system", "https", "socks5"};
    QTest::newRow("SSL VPN") << 1 << QList<int>{0, 1, 3, 4} << QStringList{"none", "system", "https", "socks5"};
    QTest::newRow("L2TP/IPsec") << 2 << QList<int>{0, 4} << QStringList{"none", "socks5"};
    QTest::newRow("another kind") << 5 << QList<int>{} << QStringList{};
  }
  void theFormAndTheTypeListByLinkType() {
    QFETCH(int, linkType);
    QFETCH(QList<int>, data);
    QFETCH(QStringList, texts);
    QVERIFY(open(storedProxy(0, "", 0, "", ""), linkType));
    ProxySetting dialog;
    dialog.initialize();
    Form form(&dialog);
    QCOMPARE(form.itemData(), data);
    QStringList shown;
    for (int i = 0; i < form.type->count(); ++i) shown << form.type->itemText(i);
    QCOMPARE(shown, texts);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("proxy-title"));
    QCOMPARE(dialog.size(), QSize(306, 210));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(form.ok->isDefault());
    QCOMPARE(form.type->maxVisibleItems(), 5);
    QCOMPARE(form.password->maxLength(), 127);
    QCOMPARE(form.password->echoMode(), QLineEdit::Password);
    QCOMPARE(form.password->toolTip(), QStringLiteral("password-tip"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_proxyPassword"))->buddy(), form.password);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_proxyAddress"))->buddy(), form.address);
  }

  // Opening shows the stored setting; selecting its item while loading triggers nothing.
  void openingLoadsTheStoredSetting_data() {
    QTest::addColumn<int>("linkType");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<QString>("storedAddress");
    QTest::addColumn<int>("storedPort");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("groupEnabled");
    QTest::addColumn<QStringList>("edits");
    const QStringList filled{"proxy.example.com", "8080", "alice", "******"};
    QTest::newRow("HTTPS") << 1 << 3 << "proxy.example.com" << 8080 << 2 << true << filled;
    QTest::newRow("SOCKS5, port 0 as an empty edit")
        << 1 << 4 << "proxy.example.com" << 0 << 3 << true << QStringList{"proxy.example.com", "", "alice", "******"};
    QTest::newRow("no proxy: disabled edits show the stored values") << 1 << 0 << "proxy.example.com" << 8080 << 0
                                                                     << false << filled;
    QTest::newRow("an address with slashes shows its last part")
        << 1 << 3 << "http://proxy/example.com" << 8080 << 2 << true
        << QStringList{"example.com", "8080", "alice", "******"};
    QTest::newRow("L2TP/IPsec, stored HTTPS: the first item, nothing filled")
        << 2 << 3 << "proxy.example.com" << 8080 << 0 << false << QStringList{"", "", "", ""};
    QTest::newRow("L2TP/IPsec, stored SOCKS5") << 2 << 4 << "proxy.example.com" << 8080 << 1 << true << filled;
  }
  void openingLoadsTheStoredSetting() {
    QFETCH(int, linkType);
    QFETCH(int, storedType);
    QFETCH(QString, storedAddress);
    QFETCH(int, storedPort);
    QFETCH(int, position);
    QFETCH(bool, groupEnabled);
    QFETCH(QStringList, edits);
    QVERIFY(open(storedProxy(static_cast<uint32_t>(storedType), storedAddress.toStdString(),
                             static_cast<uint32_t>(storedPort), "alice", "stored-secret"),
                 linkType));
    BoxRecorder boxes;
    ProxySetting dialog;
    dialog.initialize();
    Form form(&dialog);
    QCOMPARE(form.type->currentIndex(), position);
    QCOMPARE(form.group->isEnabled(), groupEnabled);
    QCOMPARE(form.edits(), edits);
    QVERIFY(boxes.boxes.isEmpty());
  }

  // The system item: the lookup shows host and port read-only, or the box; a stored system
  // type shows its stored values after the lookup.
  void theSystemItemLooksTheProxyUp_data() {
    QTest::addColumn<bool>("readable");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("kind");
    QTest::newRow("HTTPS") << true << 3u << "proxy.corp:8080" << "proxy.corp" << "8080" << 1;
    QTest::newRow("SOCKS5") << true << 3u << "socks=10.0.0.1:1080" << "10.0.0.1" << "1080" << 2;
    QTest::newRow("none set") << true << 1u << "" << "" << "0" << -1;
    QTest::newRow("unreadable") << false << 0u << "" << "" << "" << -1;
  }
  void theSystemItemLooksTheProxyUp() {
    QFETCH(bool, readable);
    QFETCH(uint, flags);
    QFETCH(QString, servers);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(int, kind);
    QVERIFY(open(storedProxy(0, "", 0, "", ""), 1));
    const size_t writesBefore = configWrites(peer.service).size();
    systemProxy(readable, flags, servers.toStdString());
    UIContext::getInstance()->setStartMode(1);  // the box shows in plugin start mode too
    BoxRecorder boxes;
    ProxySetting dialog;
    dialog.initialize();
    Form form(&dialog);
    form.type->setCurrentIndex(1);
    QCOMPARE(form.address->text(), address);
    QCOMPARE(form.port->text(), port);
    QVERIFY(!form.address->isEnabled() && !form.port->isEnabled());
    QVERIFY(form.account->isEnabled() && form.password->isEnabled());
    QCOMPARE(boxes.boxes.size(), readable ? 0 : 1);
    if (!readable) QCOMPARE(boxes.boxes[0].text, QStringLiteral("no-system-proxy"));
    if (kind > 0) {
      QVERIFY(clientLogHas("[Get system proxy succed][address is    " + std::string(kind == 1 ? "Https:" : "Socks5:") +
                           address.toStdString() + ", port is " + port.toStdString() + "]"));
      form.ok->click();
      QCOMPARE(peer.service.storedConfig()->proxyType, static_cast<uint32_t>(kind));
      QCOMPARE(peer.service.storedConfig()->proxyAddress, address.toStdString());
    } else {
      // Nothing found: the checks fail, and a type of -1 is never stored.
      form.ok->click();
      QCOMPARE(configWrites(peer.service).size(), writesBefore);
      QCOMPARE(SystemProfile::getInstance()->getProxyType(), 0);
    }
  }

  void aStoredSystemTypeShowsItsValuesAfterTheLookup() {
    QVERIFY(open(storedProxy(2, "stored.example.com", 3128, "alice", "stored-secret"), 1));
    systemProxy(true, 3, "proxy.corp:8080");
    ProxySetting dialog;
    dialog.initialize();
    Form form(&dialog);
    QCOMPARE(form.type->currentIndex(), 1);
    QCOMPARE(form.edits(), (QStringList{"stored.example.com", "3128", "alice", "******"}));
    QVERIFY(clientLogHas("[Get system proxy succed][address is    Https:proxy.corp, port is 8080]"));
  }

  // OK sends one write with the fields typed; the password typed is sent, and is in no log
  // line; the edit is cleared when the dialog finishes.
  void okStoresTheTypedSettingAndSendsOneWrite() {
    QVERIFY(open(storedProxy(0, "", 0, "", ""), 1));
    ProxySetting dialog;
    dialog.initialize();
    dialog.show();
    Form form(&dialog);
    form.type->setCurrentIndex(2);
    Form::type_(form.address, QStringLiteral("proxy.example.com"));
    Form::type_(form.port, QStringLiteral("3128"));
    Form::type_(form.account, QStringLiteral("alice"));
    Form::type_(form.password, QStringLiteral("typed-secret"));
    form.ok->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(configWrites(peer.service).size(), size_t{1});
    QCOMPARE(lastPasswordSent(), std::string("typed-secret"));
    const StoredConfig stored = *peer.service.storedConfig();
    QCOMPARE(stored.proxyType, 3u);
    QCOMPARE(stored.proxyAddress, std::string("proxy.example.com"));
    QCOMPARE(stored.proxyPort, 3128u);
    QCOMPARE(stored.proxyAccount, std::string("alice"));
    QVERIFY(clientLogHas("[Save proxySetting succed]"));
    QVERIFY(!clientLogHas("[Proxy pswd is not changed]"));
    QVERIFY(form.password->text().isEmpty());
    QVERIFY(clientLogText().find("typed-secret") == std::string::npos);
  }

  // An untouched password goes out empty (the service keeps its own), and memory then holds
  // the kept one again; with no proxy chosen the disabled edits are stored as shown.
  void anUntouchedPasswordGoesOutEmpty_data() {
    QTest::addColumn<int>("storedType");
    QTest::newRow("HTTPS") << 3;
    QTest::newRow("no proxy") << 0;
  }
  void anUntouchedPasswordGoesOutEmpty() {
    QFETCH(int, storedType);
    QVERIFY(open(storedProxy(static_cast<uint32_t>(storedType), "proxy.example.com", 8080, "alice", "stored-secret"), 1));
    const size_t before = configWrites(peer.service).size();
    ProxySetting dialog;
    dialog.initialize();
    Form(&dialog).ok->click();
    QCOMPARE(configWrites(peer.service).size(), before + 1);
    QCOMPARE(lastPasswordSent(), std::string());
    QCOMPARE(recordText(configWrites(peer.service).back(), kProxyAddressAt, 128), std::string("proxy.example.com"));
    QCOMPARE(peer.service.storedConfig()->proxyType, static_cast<uint32_t>(storedType));
    QCOMPARE(peer.service.storedConfig()->proxyPassword, std::string("stored-secret"));
    QCOMPARE(SystemProfile::getInstance()->getProxyPassword(), QStringLiteral("stored-secret"));
    QVERIFY(clientLogHas("[Proxy pswd is not changed]"));
    QVERIFY(clientLogText().find("stored-secret") == std::string::npos);
  }

  // Typing into the mask starts a new password; six asterisks typed anew are a password.
  void typingIntoTheMaskStartsAfresh_data() {
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("typed after the mask") << false << "x" << "x";
    QTest::newRow("the mask replaced by typing") << false << "<select>y" << "y";
    QTest::newRow("cleared, then six asterisks") << true << "******" << "******";
  }
  void typingIntoTheMaskStartsAfresh() {
    QFETCH(bool, clearFirst);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QVERIFY(open(storedProxy(3, "proxy.example.com", 8080, "alice", "stored-secret"), 1));
    ProxySetting dialog;
    dialog.initialize();
    dialog.show();
    Form form(&dialog);
    form.password->setFocus();
    form.password->end(false);
    if (clearFirst) Form::type_(form.password, QString());
    if (typed.startsWith(QLatin1String("<select>"))) {
      form.password->selectAll();
      typed = typed.mid(8);
    }
    QTest::keyClicks(form.password, typed);
    QCOMPARE(form.password->text(), sent);
    form.ok->click();
    QCOMPARE(lastPasswordSent(), sent.toStdString());
  }

  void switchingToNoProxyClearsAndStoresAnEmptySettingUnchecked() {
    QVERIFY(open(storedProxy(3, "proxy.example.com", 8080, "alice", "stored-secret"), 1));
    ProxySetting dialog;
    dialog.initialize();
    Form form(&dialog);
    form.type->setCurrentIndex(0);
    QCOMPARE(form.edits(), (QStringList{"", "", "", ""}));
    QVERIFY(!form.group->isEnabled());
    form.ok->click();
    const StoredConfig stored = *peer.service.storedConfig();
    QCOMPARE(stored.proxyType, 0u);
    QCOMPARE(stored.proxyAddress, std::string());
    QCOMPARE(stored.proxyPort, 0u);
    QCOMPARE(stored.proxyAccount, std::string());
  }

  // Each failing check marks its edit with the red border only; nothing is sent.
  void theChecksMarkTheirEdits_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("marked");  // address, port, account, password
    QTest::addColumn<QString>("addressAfter");
    const QString e = QString::fromUtf8("\xC3\xA9");
    QTest::newRow("a dotted quad over 255 is cleared") << "256.1.1.1" << "80" << "" << "" << QStringList{"address"} << "";
    QTest::newRow("a hyphen inside a name") << "my-proxy.corp" << "80" << "" << "" << QStringList{"address"} << "";
    QTest::newRow("no letter after the last dot") << "example.123" << "80" << "" << "" << QStringList{"address"} << "";
    QTest::newRow("64 letters") << QString(64, QLatin1Char('a')) << "80" << "" << "" << QStringList{"address"} << "";
    QTest::newRow("empty address and port") << "" << "" << "" << "" << QStringList{"address", "port"} << "";
    QTest::newRow("a port the validator leaves intermediate") << "12345" << "70000" << "" << "" << QStringList{"port"}
                                                              << "12345";
    QTest::newRow("an account without a password") << "a.b1" << "80" << "alice" << "" << QStringList{"password"} << "a.b1";
    QTest::newRow("a password without an account") << "a.b1" << "80" << "" << "pw" << QStringList{"account"} << "a.b1";
    QTest::newRow("a password of 254 bytes") << "a.b1" << "80" << "alice" << QString(127, e[0]) << QStringList{"password"}
                                             << "a.b1";
  }
  void theChecksMarkTheirEdits() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QStringList, marked);
    QFETCH(QString, addressAfter);
    QVERIFY(open(storedProxy(0, "", 0, "", ""), 1));
    const size_t before = configWrites(peer.service).size();
    BoxRecorder boxes;
    ProxySetting dialog;
    dialog.initialize();
    dialog.show();
    Form form(&dialog);
    form.type->setCurrentIndex(2);
    if (!address.isEmpty()) Form::type_(form.address, address);
    if (!port.isEmpty()) Form::type_(form.port, port);
    if (!account.isEmpty()) Form::type_(form.account, account);
    if (!password.isEmpty()) Form::type_(form.password, password);
    QCOMPARE(form.password->text(), password);
    form.ok->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(configWrites(peer.service).size(), before);
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(form.address->text(), addressAfter);
    const QList<QPair<QString, QLineEdit*>> edits{
        {"address", form.address}, {"port", form.port}, {"account", form.account}, {"password", form.password}};
    for (const auto& edit : edits) {
      QCOMPARE(edit.second->styleSheet(), marked.contains(edit.first) ? QString::fromLatin1(kRedBorder) : QString());
    }
  }

  void portZeroPasses() {
    QVERIFY(open(storedProxy(0, "", 0, "", ""), 1));
    ProxySetting dialog;
    dialog.initialize();
    dialog.show();
    Form form(&dialog);
    form.type->setCurrentIndex(3);
    Form::type_(form.address, QStringLiteral("12345"));
    Form::type_(form.port, QStringLiteral("0"));
    form.ok->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(peer.service.storedConfig()->proxyType, 4u);
    QCOMPARE(peer.service.storedConfig()->proxyPort, 0u);
  }

  // A failed save keeps the dialog open and memory as it was before OK.
  void aFailedSavePutsTheFieldsBack_data() {
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("box");
    QTest::newRow("refused") << false << "write-fail";
    QTest::newRow("silence") << true << "OVERTIMEERROR-2052";
  }
  void aFailedSavePutsTheFieldsBack() {
    QFETCH(bool, silent);
    QFETCH(QString, box);
    QVERIFY(open(storedProxy(3, "proxy.example.com", 8080, "alice", "stored-secret"), 1));
    peer.service.script(trelvio::peers::kModuleCfm, 1, silent ? Reply::silence() : Reply::answer(0xd0001));
    BoxRecorder boxes;
    ProxySetting dialog;
    dialog.initialize();
    dialog.show();
    Form form(&dialog);
    form.type->setCurrentIndex(3);
    Form::type_(form.address, QStringLiteral("other.example.com"));
    Form::type_(form.port, QStringLiteral("1080"));
    Form::type_(form.account, QStringLiteral("bob"));
    Form::type_(form.password, QStringLiteral("new-secret"));
    form.ok->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, box);
    SystemProfile* profile = SystemProfile::getInstance();
    QCOMPARE(profile->getProxyType(), 3);
    QCOMPARE(profile->getProxyAddress(), QStringLiteral("proxy.example.com"));
    QCOMPARE(profile->getProxyPort(), 8080);
    QCOMPARE(profile->getProxyAccount(), QStringLiteral("alice"));
    QCOMPARE(profile->getProxyPassword(), QStringLiteral("stored-secret"));
    QCOMPARE(form.edits(), (QStringList{"other.example.com", "1080", "bob", "new-secret"}));
    QVERIFY(!clientLogHas("[Save proxySetting succed]"));
    QVERIFY(clientLogText().find("new-secret") == std::string::npos);
  }

  void onlineTheOkButtonIsOffAndCancelStoresNothing() {
    QVERIFY(open(storedProxy(3, "proxy.example.com", 8080, "alice", "stored-secret"), 1));
    UIContext::getInstance()->setOffline(false);
    ProxySetting dialog;
    dialog.initialize();
    dialog.show();
    Form form(&dialog);
    QVERIFY(!form.ok->isEnabled());
    Form::type_(form.address, QStringLiteral("other.example.com"));
    Form::type_(form.password, QStringLiteral("typed-secret"));
    form.cancel->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(form.password->text().isEmpty());
    QVERIFY(configWrites(peer.service).empty());
    QCOMPARE(SystemProfile::getInstance()->getProxyAddress(), QStringLiteral("proxy.example.com"));
  }

  // An account over 255 bytes goes back to the last one that fitted.
  void anAccountOverItsFieldGoesBack() {
    QVERIFY(open(storedProxy(3, "proxy.example.com", 8080, "alice", ""), 1));
    ProxySetting dialog;
    dialog.initialize();
    Form form(&dialog);
    const QString wide(128, QChar(0xE9));  // 256 bytes
    form.account->setText(wide);
    QCOMPARE(form.account->text(), QStringLiteral("alice"));
    form.account->setText(wide.left(127));
    QCOMPARE(form.account->text(), wide.left(127));
  }
};

TRELVIO_GUI_TEST_MAIN(ProxySettingTest)
#include "test_proxy_setting.moc"
