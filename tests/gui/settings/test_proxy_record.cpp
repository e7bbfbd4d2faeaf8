// The proxy logic without widgets: the address tests, the item of a stored type, the shown
// form of a stored address, the system proxy's answer, and the five fields in memory.
#include <QtTest>

#include "gui_test_main.h"
#include "proxy_record.h"
#include "system_profile.h"
#include "ui_config_records.h"

class ProxyRecordTest : public QObject {
  Q_OBJECT

 private slots:
  void addressTests_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ipv4");
    QTest::addColumn<bool>("host");
    QTest::newRow("dotted quad") << "10.0.0.1" << true << false;
    QTest::newRow("a part over 255") << "256.1.1.1" << false << false;
    QTest::newRow("digits only") << "12345" << true << false;
    QTest::newRow("letter after the last dot") << "a.b1" << false << true;
    QTest::newRow("no letter after the last dot") << "example.123" << false << false;
    QTest::newRow("ends with a dot") << "example." << false << false;
    QTest::newRow("hyphen inside") << "my-proxy.corp" << false << false;
    QTest::newRow("underscore inside") << "my_proxy.corp" << false << false;
    QTest::newRow("leading hyphen") << "-proxy.corp" << false << false;
    QTest::newRow("63 letters") << QString(63, QLatin1Char('a')) << false << true;
    QTest::newRow("64 letters") << QString(64, QLatin1Char('a')) << false << false;
    QTest::newRow("colon and slash inside") << "http://proxy.corp" << false << true;
    QTest::newRow("non-ASCII inside") << QString::fromUtf8("pr\xC3\xB6xy.corp") << false << false;
  }
  void addressTests() {
    QFETCH(QString, text);
    QFETCH(bool, ipv4);
    QFETCH(bool, host);
    QCOMPARE(proxyIsIPv4Address(text), ipv4);
    QCOMPARE(proxyIsHostName(text), host);
  }

  void positionsOfStoredTypes() {
    // Stored -1 to 5 below link type 2: none, system (both kinds), HTTPS, SOCKS5, else the first.
    const int belowTwo[] = {0, 0, 1, 1, 2, 3, 0};
    for (int stored = -1; stored <= 5; ++stored) QCOMPARE(proxyTypePosition(1, stored), belowTwo[stored + 1]);
    QCOMPARE(proxyTypePosition(2, 4), 1);
    QCOMPARE(proxyTypePosition(2, 3), 0);
    QCOMPARE(proxyTypePosition(5, 4), 0);
    QVERIFY(proxyTypeItems(5).isEmpty());
  }

  void shownAddressesAndSystemAnswers() {
    QCOMPARE(proxyAddressShown(QStringLiteral("http://proxy/example.com")), QStringLiteral("example.com"));
    QCOMPARE(proxyAddressShown(QStringLiteral("/proxy.corp")), QStringLiteral("/proxy.corp"));
    QCOMPARE(proxyAddressShown(QStringLiteral("proxy.corp")), QStringLiteral("proxy.corp"));
    const SystemProxyAnswer https = parseSystemProxyAnswer(QStringLiteral("Https:proxy.corp"));
    QCOMPARE(https.kind, 1);
    QCOMPARE(https.host, QStringLiteral("proxy.corp"));
    QCOMPARE(parseSystemProxyAnswer(QStringLiteral("Socks5:10.0.0.1")).kind, 2);
    const SystemProxyAnswer other = parseSystemProxyAnswer(QStringLiteral("https:proxy.corp"));
    QCOMPARE(other.kind, -1);  // the prefix is case-sensitive
    const SystemProxyAnswer bare = parseSystemProxyAnswer(QStringLiteral("Https"));
    QCOMPARE(bare.kind, 1);
    QCOMPARE(bare.host, QStringLiteral("Https"));
    QCOMPARE(parseSystemProxyAnswer(QString()).host, QString());
  }

  // A text too wide for its field is stored empty by the profile: the dialog checks first.
  void theFiveFieldsGoIntoMemory() {
    UISYSCONFIG_S config{};
    SystemProfile::getInstance()->setConfig(&config);
    ProxyRecord record;
    record.type = PROXY_SOCKS5;
    record.address = QStringLiteral("proxy.corp");
    record.port = 1080;
    record.account = QStringLiteral("alice");
    record.password = QString(64, QChar(0xE9));  // 128 bytes: one too many
    record.storeInProfile();
    const ProxyRecord back = ProxyRecord::fromProfile();
    QCOMPARE(back.type, PROXY_SOCKS5);
    QCOMPARE(back.address, record.address);
    QCOMPARE(back.port, 1080);
    QCOMPARE(back.account, record.account);
    QCOMPARE(back.password, QString());
  }
};

TRELVIO_GUI_TEST_MAIN(ProxyRecordTest)
#include "test_proxy_record.moc"
