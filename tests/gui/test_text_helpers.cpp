// The text helpers, one table per family: UTF-8 length, the splitters, the port check, the
// first number of an address, and dotted versions with their two log lines.
#include <QtTest>

#include <string>

#include "client_log_reader.h"
#include "gui_test_main.h"
#include "text_helpers.h"

using namespace trelvio::guitest;

namespace {

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace

class TextHelpersTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { captureClientLog(); }

  void utf8Length_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("fits");
    QTest::newRow("empty, 0") << "" << 0 << true;
    QTest::newRow("255 of 255") << QString(255, QLatin1Char('a')) << 255 << true;
    QTest::newRow("256 of 255") << QString(256, QLatin1Char('a')) << 255 << false;
    QTest::newRow("42 ideographs are 126 bytes") << QString(42, QChar(0x4e2d)) << 127 << true;
    QTest::newRow("43 ideographs are 129 bytes") << QString(43, QChar(0x4e2d)) << 127 << false;
    QTest::newRow("two-byte letters") << QString(64, QChar(0xe9)) << 127 << false;
    QTest::newRow("counted up to a zero") << (QStringLiteral("ab") + QChar(0) + QString(300, QLatin1Char('c'))) << 2
                                          << true;
    QTest::newRow("negative limit") << "" << -1 << false;
  }
  void utf8Length() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(bool, fits);
    QCOMPARE(Util_CheckUtf8Length(text, limit), fits);
  }

  void splitters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("lastNumber");
    QTest::newRow("address and port") << "10.1.1.1:443" << "10.1.1.1" << "443" << "10.1.1" << 0;  // "1:443"
    QTest::newRow("no colon, no dot") << "gateway" << "gateway" << "gateway" << "gateway" << 0;
    QTest::newRow("IPv6 text") << "[::1]:443" << "[::1]" << "443" << "[::1]:443" << 0;
    QTest::newRow("two dots") << "a.b.ini" << "a.b.ini" << "a.b.ini" << "a.b" << 0;
    QTest::newRow("dot first") << ".ini" << ".ini" << ".ini" << "" << 0;
    QTest::newRow("last part a number") << "1.2.30" << "1.2.30" << "1.2.30" << "1.2" << 30;
    QTest::newRow("trailing separators") << "host:" << "host" << "" << "host:" << 0;
    QTest::newRow("empty") << "" << "" << "" << "" << 0;
  }
  void splitters() {
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, base);
    QFETCH(int, lastNumber);
    QCOMPARE(Util_GetAddrHost(text), host);
    QCOMPARE(Util_GetAddrPort(text), port);
    QCOMPARE(Util_GetBaseName(text), base);
    QCOMPARE(Util_GetLastPartNumber(text), lastNumber);
  }

  void iniFileName() {
    QCOMPARE(Util_GetIniFileName(QStringLiteral("office")), QStringLiteral("office.ini"));
    QCOMPARE(Util_GetIniFileName(QString()), QStringLiteral(".ini"));
  }

  void port_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("checked");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("8443") << 8443 << 8443;
    QTest::newRow("65535") << 65535 << 65535;
    QTest::newRow("65536") << 65536 << 443;
    QTest::newRow("-1") << -1 << 443;
    QTest::newRow("most negative") << INT_MIN << 443;
  }
  void port() {
    QFETCH(int, port);
    QFETCH(int, checked);
    QCOMPARE(Util_CheckPort(port), checked);
  }

  void firstDot_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("clamped");
    QTest::newRow("0 becomes 1") << "0.0.0.0" << "1.0.0.0";
    QTest::newRow("255 becomes 223") << "255.1.2.3" << "223.1.2.3";
    QTest::newRow("inside stays") << "10.1.2.3" << "10.1.2.3";
    QTest::newRow("leading zeros kept") << "010.1.2.3" << "010.1.2.3";
    QTest::newRow("223 and 1 stay") << "223.0.0.1" << "223.0.0.1";
    QTest::newRow("not a number") << "abc.1.1.1" << "1.1.1.1";
    QTest::newRow("too long for a number") << "99999999999.1.1.1" << "223.1.1.1";
    QTest::newRow("negative") << "-5.1.1.1" << "1.1.1.1";
    QTest::newRow("empty first part") << ".1.1.1" << ".1.1.1";
    QTest::newRow("no dot: the whole text is the first part") << "300" << "223";
    QTest::newRow("no dot, inside") << "7" << "7";
    QTest::newRow("empty") << "" << "";
  }
  void firstDot() {
    QFETCH(QString, address);
    QFETCH(QString, clamped);
    QCOMPARE(Util_SplitFirstDot(address), clamped);
  }

  // The two lines are written only at the part that decides, the old value first.
  void version_data() {
    QTest::addColumn<QString>("newVersion");
    QTest::addColumn<QString>("oldVersion");
    QTest::addColumn<bool>("higher");
    QTest::addColumn<int>("oldPart");  // -1: no lines
    QTest::addColumn<int>("newPart");
    QTest::newRow("last part higher") << "2.0.0.1" << "2.0.0.0" << true << 0 << 1;
    QTest::newRow("last part lower") << "2.0.0.0" << "2.0.0.1" << false << 1 << 0;
    QTest::newRow("first part decides") << "3.0.0.0" << "2.9.9.9" << true << 2 << 3;
    QTest::newRow("numbers, not texts") << "1.10.0.0" << "1.9.0.0" << true << 9 << 10;
    QTest::newRow("equal") << "1.2.3.4" << "1.2.3.4" << false << -1 << -1;
    QTest::newRow("three parts new") << "2.0.1" << "1.0.0.0" << false << -1 << -1;
    QTest::newRow("three parts old") << "2.0.0.0" << "1.0.0" << false << -1 << -1;
    QTest::newRow("five parts") << "2.0.0.0.1" << "1.0.0.0" << false << -1 << -1;
    QTest::newRow("empty part dropped") << "2..0.0.1" << "2.0.0.0" << true << 0 << 1;
    QTest::newRow("1a reads 0") << "1a.0.0.0" << "0.0.0.1" << false << 1 << 0;
    QTest::newRow("1a equals 0") << "1a.0.0.0" << "0.0.0.0" << false << -1 << -1;
    QTest::newRow("empty texts") << "" << "" << false << -1 << -1;
  }
  void version() {
    QFETCH(QString, newVersion);
    QFETCH(QString, oldVersion);
    QFETCH(bool, higher);
    QFETCH(int, oldPart);
    QFETCH(int, newPart);
    const size_t before = clientLogText().size();
    QCOMPARE(Util_CompareVersion(newVersion, oldVersion), higher);
    const std::string log = clientLogText().substr(before);
    if (oldPart < 0) {
      QVERIFY2(log.find("[Downloading]") == std::string::npos, log.c_str());
      return;
    }
    QCOMPARE(countOf(log, "[Downloading][* intold is"), size_t{1});
    QCOMPARE(countOf(log, "[Downloading][* intnew is"), size_t{1});
    const size_t oldAt = log.find("[Downloading][* intold is" + std::to_string(oldPart) + "]");
    const size_t newAt = log.find("[Downloading][* intnew is" + std::to_string(newPart) + "]");
    QVERIFY2(oldAt != std::string::npos && newAt != std::string::npos, log.c_str());
    QVERIFY(oldAt < newAt);
  }
};

TRELVIO_GUI_TEST_MAIN(TextHelpersTest)
#include "test_text_helpers.moc"
