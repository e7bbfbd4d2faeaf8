// The plugin start's command line: which starts are plugin starts, how the five values fill
// the plugin record (bounds, numbers, the proxy's split), and the log line.
#include <QtTest>

#include <cstring>
#include <string>
#include <vector>

#include "gui_test_main.h"
#include "start_arguments.h"

namespace {

struct Parsed {
  StartKind kind;
  PluginInfo info;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "Trelvio");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p{StartKind::Normal, {}};
  std::memset(&p.info, 0x5a, sizeof p.info);  // a plugin start zeroes the record first
  p.kind = StartArguments_Parse(static_cast<int>(args.size()), argv.data(), p.info);
  return p;
}

QString text(const char* field) { return QString::fromUtf8(field); }

}  // namespace

class StartArgumentsTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyExactlyDashLowerPIsAPluginStart_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("plugin");
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("-P") << QStringList{"-P", "/usr/bin/firefox"} << false;
    QTest::newRow("p") << QStringList{"p", "/usr/bin/firefox"} << false;
    QTest::newRow("-p with more") << QStringList{"-px"} << false;
    QTest::newRow("-p alone") << QStringList{"-p"} << true;
  }
  void onlyExactlyDashLowerPIsAPluginStart() {
    QFETCH(QStringList, args);
    QFETCH(bool, plugin);
    std::vector<std::string> list;
    for (const QString& a : args) list.push_back(a.toStdString());
    QCOMPARE(parse(list).kind == StartKind::Plugin, plugin);
  }

  void aloneItLeavesTheRecordZero() {
    const Parsed p = parse({"-p"});
    PluginInfo zero;
    std::memset(&zero, 0, sizeof zero);
    QVERIFY(std::memcmp(&p.info, &zero, sizeof zero) == 0);
    QCOMPARE(StartArguments_LogLine(p.info),
             QStringLiteral("[plugin][browser dir is ,login address is ,browser language is 0,proxy address is ,proxy "
                            "iProxyPort is 0]"));
  }

  void fieldsAreBoundedAndNeverCut() {
    const std::string path1023(1023, 'b');
    Parsed p = parse({"-p", path1023, std::string(143, 'a'), std::string(15, 'o'), "2", "Https:proxy:8080"});
    QCOMPARE(p.kind, StartKind::Plugin);
    QCOMPARE(std::string(p.info.BrowserPath), path1023);
    QCOMPARE(std::strlen(p.info.LoginAddr), size_t{143});
    QCOMPARE(std::strlen(p.info.Option), size_t{15});

    QCOMPARE(parse({"-p", std::string(1024, 'b')}).kind, StartKind::BrowserPathTooLong);

    p = parse({"-p", "/b", std::string(144, 'a'), std::string(16, 'o'), "1", "NoProxy"});
    QCOMPARE(p.kind, StartKind::Plugin);
    QCOMPARE(text(p.info.LoginAddr), QString());
    QCOMPARE(text(p.info.Option), QString());
    QCOMPARE(p.info.BrowserLanguage, 1);
  }

  void languageAndProxy_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<int>("languageId");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host and port") << "2" << "proxy.example.com:8080" << 2 << "proxy.example.com" << 8080;
    QTest::newRow("two colons split at the second") << "1" << "a:b:c" << 1 << "a:b" << 0;
    QTest::newRow("scheme, host, port") << "1" << "Socks5:10.0.0.1:1080" << 1 << "Socks5:10.0.0.1" << 1080;
    QTest::newRow("host without colon") << "x" << "proxyhost" << 0 << "proxyhost" << 0;
    QTest::newRow("NoProxy") << "7" << "NoProxy" << 7 << "NoProxy" << 0;
    QTest::newRow("noproxy is a host") << "1" << "noproxy" << 1 << "noproxy" << 0;
    QTest::newRow("host over 127 bytes") << "1" << QString(128, QLatin1Char('h')) + ":80" << 1 << "" << 80;
  }
  void languageAndProxy() {
    QFETCH(QString, language);
    QFETCH(QString, proxy);
    QFETCH(int, languageId);
    QFETCH(QString, host);
    QFETCH(int, port);
    const Parsed p = parse({"-p", "/usr/bin/firefox", "vpn.example.com:443", "-nu", language.toStdString(),
                            proxy.toStdString()});
    QCOMPARE(p.info.BrowserLanguage, languageId);
    QCOMPARE(text(p.info.ProxyHost), host);
    QCOMPARE(p.info.iProxyPort, port);
    QCOMPARE(text(p.info.Option), QStringLiteral("-nu"));
  }

  void logLineJoinsTheStoredValues() {
    const Parsed p = parse({"-p", "/usr/bin/firefox", "vpn.example.com:443", "-nu", "2", "Https:proxy:8080"});
    QCOMPARE(StartArguments_LogLine(p.info),
             QStringLiteral("[plugin][browser dir is /usr/bin/firefox,login address is vpn.example.com:443,browser "
                            "language is 2,proxy address is Https:proxy,proxy iProxyPort is 8080]"));
  }
};

TRELVIO_GUI_TEST_MAIN(StartArgumentsTest)
#include "test_start_arguments.moc"
