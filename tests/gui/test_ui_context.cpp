#include <QTest>

#include <cstring>
#include <string>

#include "gui_test_main.h"
#include "ui_context.h"

namespace {

bool allZero(const void* record, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// `length` bytes of 'x' with no terminator inside the field when it fills it.
template <size_t N>
void fill(char (&field)[N], size_t length, char c = 'x') {
  std::memset(field, 0, N);
  std::memset(field, c, length);
}

}  // namespace

class UIContextTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test function runs in a process of its own: this one sees the instance as created.
  void freshStateIsOfflineWithZeroedRecords() {
    UIContext* ui = UIContext::getInstance();
    QCOMPARE(ui->getSystemType(), 0);
    QVERIFY(ui->getOffline());
    QVERIFY(!ui->getLoginState());
    QCOMPARE(ui->getLinkType(), 0);
    QCOMPARE(ui->getStartMode(), 0);
    QVERIFY(ui->getLatestVersion());
    QCOMPARE(ui->getAuthKind(), 0);
    QCOMPARE(ui->getCacheClearFlag(), 0);
    QCOMPARE(ui->getPluginState(), 0);
    QVERIFY(!ui->getUserLogoutFlag());
    QVERIFY(!ui->getCnemStarted());
    QVERIFY(!ui->getModifyPwdEnable());
    QVERIFY(!ui->getNewProfileFlag());
    QVERIFY(!ui->getIpsecAutoLoginFlag());
    QVERIFY(ui->getImagePath().isEmpty() && ui->getAppPath().isEmpty() && ui->getUserDataPath().isEmpty());
    QVERIFY(ui->getConnectName().isEmpty());
    QVERIFY(ui->getPluginInfo() != nullptr && allZero(ui->getPluginInfo(), sizeof(PluginInfo)));
    QVERIFY(ui->getFirstConnectConf() != nullptr && allZero(ui->getFirstConnectConf(), sizeof(UIGATEWAY_ENTRY_S)));
    QCOMPARE(UIContext::getInstance(), ui);
  }

  void setLoginArgsKeepsEachFieldsByteBound() {
    UIContext* ui = UIContext::getInstance();
    PluginInfo& held = *ui->getPluginInfo();
    struct Field {
      const char* name;
      size_t offset;
      size_t width;
    };
    const Field fields[] = {
        {"browser path", offsetof(PluginInfo, BrowserPath), 1024}, {"login address", offsetof(PluginInfo, LoginAddr), 144},
        {"user name", offsetof(PluginInfo, UserName), 384},       {"password", offsetof(PluginInfo, Password), 128},
        {"option", offsetof(PluginInfo, Option), 16},             {"proxy host", offsetof(PluginInfo, ProxyHost), 128},
    };
    for (const Field& f : fields) {
      // Longest text first, so a shorter one must clear what it left.
      for (size_t length : {f.width, f.width - 1, size_t{2}}) {
        PluginInfo info{};
        std::memset(reinterpret_cast<char*>(&info) + f.offset, 'a', length);
        ui->setLoginArgs(info);
        const char* got = reinterpret_cast<const char*>(&held) + f.offset;
        const std::string expected = length < f.width ? std::string(length, 'a') : std::string();
        QVERIFY2(std::string(got, strnlen(got, f.width)) == expected, f.name);
        QVERIFY2(allZero(got + expected.size(), f.width - expected.size()), f.name);
      }
    }

    PluginInfo info{};
    info.BrowserLanguage = 2;
    info.LoginRetFirst = 0xFFFFFFFFu;
    info.LoginRetSecond = 7;
    info.iProxyPort = 1080;
    fill(info.LoginRetText, 10);
    fill(info.LoginRetMessage, 10);
    fill(info.VerifyCode, 10);
    std::memset(info.Reserved, 0x5a, sizeof info.Reserved);
    ui->setLoginArgs(info);
    QCOMPARE(held.BrowserLanguage, 2);
    QCOMPARE(held.LoginRetFirst, 0xFFFFFFFFu);
    QCOMPARE(held.LoginRetSecond, 7u);
    QCOMPARE(held.iProxyPort, 1080);
    QVERIFY(allZero(held.LoginRetText, sizeof held.LoginRetText));
    QVERIFY(allZero(held.LoginRetMessage, sizeof held.LoginRetMessage));
    QVERIFY(allZero(held.VerifyCode, sizeof held.VerifyCode));
    QVERIFY(allZero(held.Reserved, sizeof held.Reserved));
  }

  void setSitePrefReturnCopiesAtMost127AddressBytes() {
    UIContext* ui = UIContext::getInstance();
    UIGATEWAY_ENTRY_S* held = ui->getFirstConnectConf();
    UIGATEWAY_ENTRY_S gateway{};
    gateway.Port = 443;
    gateway.Delay = 12;
    gateway.Flag = 1;
    fill(gateway.Address, 127);
    ui->setSitePrefReturn(gateway);
    QCOMPARE(std::string(held->Address), std::string(127, 'x'));
    QCOMPARE(held->Port, 443u);
    QCOMPARE(held->Delay, 12u);
    QCOMPARE(held->Flag, 1u);
    fill(gateway.Address, 128);  // no terminator: read within the field, too long to copy
    gateway.Port = 8443;
    ui->setSitePrefReturn(gateway);
    QVERIFY(allZero(held->Address, sizeof held->Address));
    QCOMPARE(held->Port, 8443u);
    QCOMPARE(ui->getFirstConnectConf(), held);
  }
};

TRELVIO_GUI_TEST_MAIN(UIContextTest)

#include "test_ui_context.moc"
