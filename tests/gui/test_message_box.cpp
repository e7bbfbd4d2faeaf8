// The three boxes as shown (icon, caption, buttons and roles, no parent, the box flags),
// the question box's answer, a box run for real under the modal driver, and the tip that
// replaces a warning or an error in plugin start mode.
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

#include <chrono>
#include <cstring>
#include <string>

#include "box_recorder.h"
#include "box_runner.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "message_box.h"
#include "modal_driver.h"
#include "service_helpers.h"
#include "service_start.h"
#include "stub_plugin.h"
#include "ui_context.h"
#include "ui_conn_table.h"
#include "ui_plugin.h"

using namespace trelvio::guitest;
using namespace std::chrono_literals;
using Role = QMessageBox::ButtonRole;

Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

constexpr quint32 kAllBits = 0xFFFFFFFFu;

void loadCaptions() {
  const QString app = freshAppFolder();
  writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"), captionsFile(2052));
  LanguageSetting::getInstance()->init(2052, app);
}

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    loadCaptions();
    UIContext::getInstance()->setStartMode(0);
  }

  void boxes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("question") << 0 << QMessageBox::Question << "WARNING-2052"
                              << QStringList{QStringLiteral("OK-2052"), QStringLiteral("CANCEL-2052")};
    QTest::newRow("warning") << 1 << QMessageBox::Warning << "WARNING-2052" << QStringList{QStringLiteral("OK-2052")};
    QTest::newRow("error") << 2 << QMessageBox::Critical << "ERROR-2052" << QStringList{QStringLiteral("OK-2052")};
  }
  void boxes() {
    QFETCH(int, kind);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    BoxRecorder recorder;
    const QString text = QStringLiteral("50% of the text");
    if (kind == 0) Util_QuestionBox(text);
    if (kind == 1) Util_WarningBox(text, QStringLiteral("main"), kAllBits);
    if (kind == 2) Util_ErrorBox(text, QString(), 0);
    QCOMPARE(recorder.boxes.size(), 1);
    const BoxRecord& box = recorder.boxes.first();
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons.size(), buttons.size());
    for (int i = 0; i < buttons.size(); ++i) {
      QCOMPARE(box.buttons.at(i).first, buttons.at(i));
      QCOMPARE(box.buttons.at(i).second, i == 0 ? Role::AcceptRole : Role::RejectRole);
    }
    QVERIFY(!box.hadParent);
    QVERIFY(box.modal);
    QCOMPARE(box.windowFlags & (Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
             Qt::WindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(box.tag, kind == 1 ? QStringLiteral("main") : QString());
    if (kind == 1) QCOMPARE(box.tipCode, kAllBits);
  }

  // Each box reads the captions when it is built: a change of language shows at once.
  void theCaptionsAreTakenEachTime() {
    BoxRecorder recorder;
    GlobalText captions = LanguageSetting::getInstance()->getGlobalText();
    captions.WARNING = QStringLiteral("Achtung");
    LanguageSetting::getInstance()->setGlobalText(captions);
    Util_WarningBox(QStringLiteral("x"), QString(), kAllBits);
    QCOMPARE(recorder.boxes.first().title, QStringLiteral("Achtung"));
  }

  void questionIsTrueOnlyForOk_data() {
    QTest::addColumn<int>("answer");  // button index, -1 for closing the window
    QTest::addColumn<bool>("result");
    QTest::newRow("OK") << 0 << true;
    QTest::newRow("CANCEL") << 1 << false;
    QTest::newRow("closed") << -1 << false;
  }
  void questionIsTrueOnlyForOk() {
    QFETCH(int, answer);
    QFETCH(bool, result);
    BoxRecorder recorder({answer < 0 ? BoxAnswer::close() : BoxAnswer::click(answer)});
    QCOMPARE(Util_QuestionBox(QStringLiteral("Sure?")), result);
  }

  // Run for real: Escape on the shown box (the modal driver presses it) gives false, OK true.
  void aQuestionRunForRealUnderTheModalDriver() {
    BoxRecorder recorder({BoxAnswer::runForReal()});
    // A driver for another window leaves the box alone.
    ModalDriver other("basewidget", QStringLiteral("basewidget"), [](QWidget* window) { window->close(); }, 500);
    ModalDriver escape("QMessageBox", QString(), [](QWidget* box) {
      QTest::keyClick(box, Qt::Key_Escape);
    });
    QVERIFY(!Util_QuestionBox(QStringLiteral("Sure?")));
    QVERIFY2(escape.acted(), qPrintable(escape.lastSeen()));
    QVERIFY(!other.acted());

    ModalDriver ok("QMessageBox", QString(), [](QWidget* box) {
      auto* messageBox = qobject_cast<QMessageBox*>(box);
      messageBox->buttons().at(0)->click();
    });
    QVERIFY(Util_QuestionBox(QStringLiteral("Sure?")));
    QVERIFY(ok.acted());
  }

  // The static functions' stand-in: standard buttons, the default, the parent.
  void theStaticFormGoesThroughTheRunner() {
    QWidget parent;
    BoxRecorder recorder({BoxAnswer::click(1)});
    const QMessageBox::StandardButton chosen =
        Box_Show(QMessageBox::Information, &parent, QStringLiteral("T"), QStringLiteral("X"),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    QCOMPARE(recorder.boxes.size(), 1);
    const BoxRecord& box = recorder.boxes.first();
    QCOMPARE(box.parent.data(), &parent);
    QCOMPARE(box.buttons.size(), 2);
    QCOMPARE(box.buttons.at(1).second, Role::NoRole);
    QCOMPARE(box.defaultButton, box.buttons.at(1).first);
    QCOMPARE(chosen, QMessageBox::No);
  }

  // In plugin start mode a tagged warning or error is a tip: the 1028-byte record with the
  // big-endian code and the UTF-8 text, under the plugin's last event type; then six lines.
  void aTaggedBoxInPluginModeIsATip_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("sent");
    const QString longest(1023, QLatin1Char('a'));
    QTest::newRow("warning, code -1") << false << QString::fromUtf8("网关 100%") << kAllBits << QString::fromUtf8("网关 100%");
    QTest::newRow("error, code 1") << true << QStringLiteral("failed") << 1u << QStringLiteral("failed");
    QTest::newRow("1023 bytes are kept") << false << longest << 0u << longest;
    QTest::newRow("1024 bytes go empty") << false << QString(1024, QLatin1Char('a')) << 0u << QString();
    QTest::newRow("1024 bytes of UTF-8 go empty") << false << QString(342, QChar(0x4e2d)) << 0u << QString();
  }
  void aTaggedBoxInPluginModeIsATip() {
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(quint32, code);
    QFETCH(QString, sent);
    trelvio::peers::StubPlugin* plugin = connectedStubPlugin();
    QVERIFY(plugin != nullptr);
    const size_t logBefore = clientLogText().size();
    UIContext::getInstance()->setStartMode(1);
    UIContext::getInstance()->setPluginState(5);
    BoxRecorder recorder;
    if (error) {
      Util_ErrorBox(text, QStringLiteral("LoginKeyUI"), code);
    } else {
      Util_WarningBox(text, QStringLiteral("main"), code);
    }
    QVERIFY(recorder.boxes.isEmpty());
    trelvio::peers::Packet packet;
    QCOMPARE(plugin->receive(packet, 3000ms), trelvio::peers::ReadResult::Ok);
    QCOMPARE(packet.head.code, 5u);
    QCOMPARE(packet.body.size(), size_t{1028});
    const uint32_t wireCode = (uint32_t{packet.body[0]} << 24) | (uint32_t{packet.body[1]} << 16) |
                              (uint32_t{packet.body[2]} << 8) | uint32_t{packet.body[3]};
    QCOMPARE(wireCode, code);
    const char* field = reinterpret_cast<const char*>(packet.body.data() + 4);
    QCOMPARE(QString::fromUtf8(field, static_cast<int>(strnlen(field, 1024))), sent);
    for (size_t i = 4 + static_cast<size_t>(sent.toUtf8().size()); i < packet.body.size(); ++i) {
      QCOMPARE(int{packet.body[i]}, 0);
    }
    const std::string separator(18, '=');
    // The log module bounds its lines: the long rows check the record only.
    if (text.size() > 100) return;
    const std::string log = clientLogText().substr(logBefore);
    const std::vector<std::string> expected = {
        "[util show waring][UI send tip to plugin succed]",
        separator,
        "[util show waring][flag is " + std::to_string(code) + "]",
        "[util show waring][tip is " + sent.toStdString() + "]",
        "[util show waring][str tip is " + text.toStdString() + "]",
        separator,
    };
    size_t at = 0;
    for (const std::string& line : expected) {
      at = log.find(line, at);
      QVERIFY2(at != std::string::npos, line.c_str());
      at += line.size();
    }
  }

  // Plugin mode shows the box all the same when the caller gives no tag; the question box
  // never becomes a tip.
  void untaggedBoxesAreShownInPluginMode() {
    UIContext::getInstance()->setStartMode(1);
    BoxRecorder recorder;
    Util_WarningBox(QStringLiteral("w"), QString(), kAllBits);
    Util_ErrorBox(QStringLiteral("e"), QString(), kAllBits);
    Util_QuestionBox(QStringLiteral("q"));
    QCOMPARE(recorder.boxes.size(), 3);
  }

  // With no plugin connected only the failure line is written.
  void aTipWithoutPluginIsOnlyLogged() {
    QVERIFY(startClientLayer());
    UIContext::getInstance()->setStartMode(1);
    BoxRecorder recorder;
    Util_WarningBox(QStringLiteral("w"), QStringLiteral("main"), kAllBits);
    QVERIFY(recorder.boxes.isEmpty());
    QVERIFY(QTest::qWaitFor([] { return clientLogHas("[util show waring][UI send tip to plugin faild]"); }, 3000));
    QVERIFY(!clientLogHas("[util show waring][UI send tip to plugin succed]"));
  }
};

TRELVIO_GUI_TEST_MAIN(MessageBoxTest)
#include "test_message_box.moc"
