// The system profile against the stand-in service's configuration store over loopback: what
// init reads and logs, what save and writeSession write, the boxes of their failures, and the
// record that a failed read must not wipe.
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <string>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "service_helpers.h"
#include "service_start.h"
#include "stub_config_store.h"
#include "system_profile.h"
#include "test_env.h"
#include "ui_context.h"
#include "ui_handshake.h"

using namespace trelvio::guitest;
using trelvio::peers::Link;
using trelvio::peers::Reply;
using trelvio::peers::StoredConfig;
using trelvio::peers::StoredSession;

namespace {

constexpr uint32_t kCfm = trelvio::peers::kModuleCfm;
// "测试.ini" and "测试连接.ini": as the GUI holds them, and in GBK as the service keeps them.
const QString kShortChinese = QString::fromUtf8("\xE6\xB5\x8B\xE8\xAF\x95.ini");
const std::string kShortChineseGbk = "\xB2\xE2\xCA\xD4.ini";
const QString kLongChinese = QString::fromUtf8("\xE6\xB5\x8B\xE8\xAF\x95\xE8\xBF\x9E\xE6\x8E\xA5.ini");
const std::string kLongChineseGbk = "\xB2\xE2\xCA\xD4\xC1\xAC\xBD\xD3.ini";

StoredSession storedSession(const std::string& profile, const std::string& user, const std::string& password) {
  StoredSession s;
  s.connectionType = 1;
  s.remPwd = 1;
  s.autoLogin = 1;
  s.lastLoginAddr = "vpn.example.com";
  s.profileName = profile;
  s.userName = user;
  s.password = password;
  return s;
}

StoredConfig seed() {
  StoredConfig c;
  c.clientName = "ABCDEFGHIJKLMNOP";  // all 16 bytes, no terminator
  c.clientVersion = "3.0.3.21";
  c.styleFlag = "true";
  c.versionCheck = 1;
  c.autoBoot = 1;
  c.languageId = 2052;
  c.serverCheck = 3;
  c.showLogflag = 4;
  c.lastAccessSession = kShortChineseGbk;
  c.proxyType = 3;
  c.proxyAddress = "proxy.example.com";
  c.proxyPort = 8080;
  c.proxyAccount = "proxy-account";
  c.proxyPassword = "proxy-secret";
  c.sessions = {storedSession("office.ini", "user-secret-1", "pass-secret-1"),
                storedSession(kShortChineseGbk, "user-secret-2", "pass-secret-2")};
  c.clientLogLevel = 0;  // the dump's DEBUG lines
  return c;
}

size_t requestsOf(const trelvio::peers::StubService& service, uint32_t code) {
  size_t n = 0;
  for (const auto& r : service.receivedOn(Link::Request)) {
    if (r.head().module == kCfm && r.head().code == code) ++n;
  }
  return n;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

template <size_t N>
void setField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

}  // namespace

class SystemProfileTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  SystemProfile* profile = SystemProfile::getInstance();

  void expectOneWarningBox(const BoxRecorder& boxes, const QString& text) {
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("WARNING-2052"));
    QCOMPARE(boxes.boxes[0].text, text);
  }

 private slots:
  // Each test function runs in its own process: the store, the client layer started against
  // it (log level from the store's sysconfig.ini), captions and two CFM keys.
  void init() {
    UIContext::getInstance()->setSystemType(1);
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"),
                 captionsFile(2052) +
                     "[RETURN_CFM_MSGCODE]\nCFM_MSGCODE_SYSCONFIG_READ_FAIL=read-fail\n"
                     "CFM_MSGCODE_SYSCONFIG_WRITE_FAIL=write-fail\n");
    LanguageSetting::getInstance()->init(2052, app);
    QVERIFY(peer.service.seedConfig(seed()));
    QVERIFY(peer.start());
    QVERIFY(Util_CheckPromoteService());
  }

  // The client closes its links before the stand-in goes, so its receive task reports no
  // closed link while the process's private folder is being removed.
  void cleanupTestCase() { Process_CloseAllSockets(); }

  void initReadsTheStoreAndLogsNoSecret() {
    QCOMPARE(profile->getLanguageId(), 0);
    QCOMPARE(profile->getSessionIndex(QStringLiteral("office.ini")), -1);
    QVERIFY(!clientLogHas("[Get profile session index]"));

    QVERIFY(profile->init());
    QVERIFY(profile->isLoaded());
    QCOMPARE(profile->getClientName(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    QCOMPARE(profile->getClientVersion(), QStringLiteral("3.0.3.21"));
    QCOMPARE(profile->getStyleFlag(), QStringLiteral("true"));
    QCOMPARE(profile->getVersionCheck(), 1);
    QCOMPARE(profile->getAutoBoot(), 1);
    QCOMPARE(profile->getLanguageId(), 2052);
    QCOMPARE(profile->getServerCheck(), 3);
    QCOMPARE(profile->getShowLogflag(), 4);
    QCOMPARE(profile->getLastAccessSession(), kShortChinese);
    QCOMPARE(profile->getProxyType(), 3);
    QCOMPARE(profile->getProxyAddress(), QStringLiteral("proxy.example.com"));
    QCOMPARE(profile->getProxyPort(), 8080);
    QCOMPARE(profile->getProxyAccount(), QStringLiteral("proxy-account"));
    QCOMPARE(profile->getProxyPassword(), QStringLiteral("proxy-secret"));

    QCOMPARE(profile->getSessionIndex(QStringLiteral("office.ini")), 0);
    QCOMPARE(profile->getSessionIndex(kShortChinese), 1);
    QCOMPARE(profile->getSessionIndex(QStringLiteral("Office.ini")), -1);
    QCOMPARE(profile->getSessionIndex(QString()), -1);
    QVERIFY(profile->getSession(QStringLiteral("missing.ini")) == nullptr);
    QCOMPARE(std::string(profile->getSession(QStringLiteral("office.ini"))->UserName), std::string("user-secret-1"));
    QVERIFY(clientLogHas("[Get profile session index][index is 1]"));
    QVERIFY(clientLogHas("[Get profile session index][index is -1]"));

    const std::string log = clientLogText();
    const std::string separator(33, '=');
    for (const std::string& line :
         {separator, std::string("[AutoBoot :][1]"), std::string("[LanguageID :][2052]"),
          std::string("[ServerCheck :][3]"), std::string("[ShowLogflag :][4]"),
          "[LastAccessSession :][" + kShortChinese.toStdString() + "]", std::string("[ConnectionType :][1]"),
          std::string("[RemPwd :][1]"), std::string("[AutoLogin :][1]"), std::string("[LastLoginAddr :][vpn.example.com]"),
          std::string("[ProfileName :][office.ini]"), "[ProfileName :][" + kShortChinese.toStdString() + "]"}) {
      QVERIFY2(log.find(line) != std::string::npos, line.c_str());
    }
    QCOMPARE(occurrences(log, separator), size_t{2});
    for (const char* secret : {"user-secret", "pass-secret", "proxy-secret"}) {
      QVERIFY2(log.find(secret) == std::string::npos, secret);
    }
  }

  // A read that fails, or brings something else, leaves the record and the pointers into it
  // as they were; the next good read fills the same record.
  void aFailedReadKeepsTheRecordAndItsPointers() {
    QVERIFY(profile->init());
    UISYSCONFIG_S* config = profile->getConfig();
    UISESSION_S* office = profile->getSession(QStringLiteral("office.ini"));
    QVERIFY(office != nullptr);

    peer.service.script(kCfm, 2, Reply::silence());
    QVERIFY(!profile->init());
    QVERIFY(clientLogHas("[Init ui SystemProfile][read systemProfile failed!]"));
    peer.service.clearScript();
    peer.service.script(kCfm, 2, Reply::answer(0xd0003));
    QVERIFY(profile->init());
    QVERIFY(clientLogHas("[Init ui SystemProfile][read systemProfile not success!]"));
    QCOMPARE(profile->getLanguageId(), 2052);
    QCOMPARE(std::string(office->UserName), std::string("user-secret-1"));
    QVERIFY(profile->isLoaded());

    peer.service.clearScript();
    StoredConfig changed = seed();
    changed.languageId = 1033;
    changed.sessions[0].userName = "someone-else";
    QVERIFY(peer.service.seedConfig(changed));
    QVERIFY(profile->init());
    QCOMPARE(profile->getConfig(), config);
    QCOMPARE(config->LanguageID, 1033u);
    QCOMPARE(std::string(office->UserName), std::string("someone-else"));
  }

  // A record that was never read is zeros: saved, it would wipe the service's sessions.
  void saveOfAnUnreadRecordIsRefused() {
    BoxRecorder boxes;
    peer.service.script(kCfm, 2, Reply::silence());
    QVERIFY(!profile->init());
    QCOMPARE(profile->getLanguageId(), 0);
    QVERIFY(!profile->save());
    expectOneWarningBox(boxes, QStringLiteral("read-fail"));

    peer.service.clearScript();
    peer.service.script(kCfm, 2, Reply::answer(0xd0003));
    QVERIFY(profile->init());
    QVERIFY(!profile->isLoaded());
    QVERIFY(!profile->save());
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(requestsOf(peer.service, 1), size_t{0});
    QCOMPARE(peer.service.storedConfig()->sessions.size(), size_t{2});
  }

  void saveWritesTheRecordAndShowsRefusalsAndSilence() {
    QVERIFY(profile->init());
    profile->setLanguageId(1033);
    profile->setProxyAddress(QStringLiteral("other.example.com"));
    profile->setProxyPassword(QString());  // left unchanged in the proxy dialog
    {
      BoxRecorder boxes;
      QVERIFY(profile->save());
      QVERIFY(boxes.boxes.isEmpty());
    }
    QVERIFY(clientLogHas("[To save the UI system profile]"));
    QVERIFY(clientLogHas("[Save the ui system profile succed]"));
    const StoredConfig stored = *peer.service.storedConfig();
    QCOMPARE(stored.languageId, 1033u);
    QCOMPARE(stored.proxyAddress, std::string("other.example.com"));
    QCOMPARE(stored.proxyPassword, std::string("proxy-secret"));
    QCOMPARE(stored.sessions.at(1).profileName, kShortChineseGbk);
    QCOMPARE(trelvio::test::readFile(trelvio::peers::sysconfigIniPath()),
             std::string("[GLOBAL]\nClientLogLevel=0\n[ADVANCED]\nClientLanguageID=1033\n"));

    peer.service.script(kCfm, 1, Reply::answer(0xd0001));
    {
      BoxRecorder boxes;
      QVERIFY(!profile->save());
      expectOneWarningBox(boxes, QStringLiteral("write-fail"));
    }
    peer.service.clearScript();
    peer.service.script(kCfm, 1, Reply::silence());
    {
      BoxRecorder boxes;
      QVERIFY(!profile->save());
      expectOneWarningBox(boxes, QStringLiteral("OVERTIMEERROR-2052"));
    }
  }

  // The login dialogs send the name in GBK; read back, the same name finds its session.
  void writeSessionStoresAndIsTrueOnARefusal() {
    UISESSION_S session{};
    session.ConnectionType = 1;
    session.RemPwd = 1;
    setField(session.ProfileName, kLongChinese.toStdString());
    setField(session.UserName, "carol");
    setField(session.Password, "pw");
    BoxRecorder boxes;
    QVERIFY(SystemProfile::writeSession(session, true));
    QCOMPARE(std::string(session.ProfileName), kLongChinese.toStdString());
    QCOMPARE(peer.service.storedConfig()->sessions.at(2).profileName, kLongChineseGbk);
    QVERIFY(profile->init());
    QCOMPARE(profile->getSessionIndex(kLongChinese), 2);
    const std::string succeeded = "[Write profile session succed]";
    QCOMPARE(occurrences(clientLogText(), succeeded), size_t{1});

    peer.service.script(kCfm, 3, Reply::answer(0xd0005));
    QVERIFY(SystemProfile::writeSession(session, true));
    QCOMPARE(occurrences(clientLogText(), succeeded), size_t{1});
    QVERIFY(boxes.boxes.isEmpty());

    peer.service.clearScript();
    peer.service.script(kCfm, 3, Reply::silence());
    QVERIFY(!SystemProfile::writeSession(session, true));
    expectOneWarningBox(boxes, QStringLiteral("OVERTIMEERROR-2052"));
    QCOMPARE(occurrences(clientLogText(), "[To write profile session]"), size_t{3});
  }

  void settersKeepTheirByteBounds() {
    struct Text {
      const char* name;
      void (SystemProfile::*set)(const QString&);
      QString (SystemProfile::*get)() const;
      int limit;
    };
    const Text texts[] = {
        {"client name", &SystemProfile::setClientName, &SystemProfile::getClientName, 15},
        {"client version", &SystemProfile::setClientVersion, &SystemProfile::getClientVersion, 31},
        {"style flag", &SystemProfile::setStyleFlag, &SystemProfile::getStyleFlag, 15},
        {"last access", &SystemProfile::setLastAccessSession, &SystemProfile::getLastAccessSession, 132},
        {"proxy address", &SystemProfile::setProxyAddress, &SystemProfile::getProxyAddress, 127},
        {"proxy account", &SystemProfile::setProxyAccount, &SystemProfile::getProxyAccount, 255},
        {"proxy password", &SystemProfile::setProxyPassword, &SystemProfile::getProxyPassword, 127},
    };
    for (const Text& t : texts) {
      const QString longest(t.limit, QLatin1Char('a'));
      (profile->*t.set)(longest);
      QVERIFY2((profile->*t.get)() == longest, t.name);
      (profile->*t.set)(longest + QLatin1Char('a'));
      QVERIFY2((profile->*t.get)().isEmpty(), t.name);
      (profile->*t.set)(longest);
      (profile->*t.set)(QStringLiteral("ab"));
      QVERIFY2((profile->*t.get)() == QStringLiteral("ab"), t.name);
    }
    // Bounds count bytes: five three-byte characters fit the name's 15, six do not.
    const QString five = QString::fromUtf8("\xE4\xB8\xAD").repeated(5);
    profile->setClientName(five);
    QCOMPARE(profile->getClientName(), five);
    profile->setClientName(five + QString::fromUtf8("\xE4\xB8\xAD"));
    QVERIFY(profile->getClientName().isEmpty());
    const UISYSCONFIG_S& c = *profile->getConfig();
    QVERIFY(std::all_of(c.ClientName, c.ClientName + sizeof c.ClientName, [](char b) { return b == 0; }));
  }

  void setSessionCopiesIntoTheNamedSessionOnly() {
    // A profile name filling all 133 bytes has no terminator: read within its field.
    StoredConfig c = seed();
    c.sessions.push_back(storedSession(std::string(133, 'p'), "u", "p"));
    QVERIFY(peer.service.seedConfig(c));
    QVERIFY(profile->init());
    QCOMPARE(profile->getSessionIndex(QString(133, QLatin1Char('p'))), 2);
    UISESSION_S source{};
    source.ConnectionType = 2;
    source.RemPwd = 0;
    source.AutoLogin = 0;
    setField(source.LastLoginAddr, std::string(143, 'g'));
    setField(source.ProfileName, "office.ini");
    setField(source.UserName, std::string(256, 'u'));  // no terminator: too long, left empty
    setField(source.Password, "new-pw");

    const UISYSCONFIG_S before = *profile->getConfig();
    QVERIFY(profile->setSession(source, QStringLiteral("missing.ini")) != 0);
    QVERIFY(std::memcmp(&before, profile->getConfig(), sizeof before) == 0);

    QCOMPARE(profile->setSession(source, QStringLiteral("office.ini")), 0);
    const UISESSION_S& office = profile->getConfig()->Sessions[0];
    QCOMPARE(office.ConnectionType, 2u);
    QCOMPARE(office.RemPwd, 0u);
    QCOMPARE(std::string(office.LastLoginAddr), std::string(143, 'g'));
    QCOMPARE(std::string(office.UserName), std::string());
    QCOMPARE(std::string(office.Password), std::string("new-pw"));
    QVERIFY(std::memcmp(&before.Sessions[1], &profile->getConfig()->Sessions[1], sizeof(UISESSION_S)) == 0);
  }
};

TRELVIO_GUI_TEST_MAIN(SystemProfileTest)

#include "test_system_profile.moc"
