// The show-style dispatcher (an error box, a bubble, or only the log line), in plugin start
// mode too, where the untagged error box is shown and nothing goes to the stand-in plugin;
// and the bubble shortcut.
#include <QtTest>

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <string>

#include "box_recorder.h"
#include "bubbling_widget.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "message_box.h"
#include "service_helpers.h"
#include "show_style.h"
#include "ui_context.h"

using namespace trelvio::guitest;
using namespace std::chrono_literals;

namespace {

const QString kKey = QStringLiteral("/UI_MAIN/UI_MAIN_CNEM_VNIC_ERROR");
const QString kText = QString::fromUtf8("虚拟网卡异常 100%");

void loadTexts() {
  const QString app = freshAppFolder();
  writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"),
               captionsFile(2052) + "[UI_MAIN]\nUI_MAIN_CNEM_VNIC_ERROR=" + kText.toUtf8() + "\n");
  LanguageSetting::getInstance()->init(2052, app);
}

QStringList bubbleTexts() {
  QStringList texts;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* bubble = qobject_cast<BubblingWidget*>(widget)) {
      texts << bubble->findChild<QLabel*>(QStringLiteral("label"))->text();
    }
  }
  return texts;
}

}  // namespace

class ShowStyleTest : public QObject {
  Q_OBJECT

 private slots:
  // The client layer's own log (the plugin test needs the layer; the log reader follows it).
  void initTestCase() { QVERIFY(startClientLayer()); }
  void init() {
    loadTexts();
    UIContext::getInstance()->setStartMode(0);
  }
  void cleanup() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<BubblingWidget*>(widget)) delete widget;
    }
  }

  void byShowType_data() {
    QTest::addColumn<int>("showType");
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("bubble");
    QTest::newRow("1: error box") << 1 << true << false;
    QTest::newRow("2: bubble") << 2 << false << true;
    QTest::newRow("3: log line only") << 3 << false << false;
    QTest::newRow("0: log line only") << 0 << false << false;
    QTest::newRow("-1: log line only") << -1 << false << false;
  }
  void byShowType() {
    QFETCH(int, showType);
    QFETCH(bool, box);
    QFETCH(bool, bubble);
    BoxRecorder recorder;
    const size_t before = clientLogText().size();
    Util_ShowStyle(showType, kKey);
    const std::string line = "[Util ui show style][str is " + kText.toStdString() + "]";
    QVERIFY(clientLogText().find(line, before) != std::string::npos);
    QCOMPARE(recorder.boxes.size(), box ? 1 : 0);
    if (box) {
      const BoxRecord& shown = recorder.boxes.first();
      QCOMPARE(shown.icon, QMessageBox::Critical);
      QCOMPARE(shown.title, QStringLiteral("ERROR-2052"));
      QCOMPARE(shown.text, kText);
      QVERIFY(shown.tag.isEmpty());
      QCOMPARE(shown.tipCode, 0xFFFFFFFFu);
    }
    QCOMPARE(bubbleTexts(), bubble ? QStringList{kText} : QStringList{});
  }

  // A missing key shows its empty text the same way.
  void aMissingKeyShowsAnEmptyText() {
    BoxRecorder recorder;
    Util_ShowStyle(1, QStringLiteral("/UI_MAIN/UI_MAIN_NOT_THERE"));
    QCOMPARE(recorder.boxes.size(), 1);
    QVERIFY(recorder.boxes.first().text.isEmpty());
    QVERIFY(clientLogHas("[Util ui show style][str is ]"));
  }

  // Plugin start mode with the stand-in plugin connected: the box is shown and the plugin
  // receives nothing; a tagged error box after it is the first thing the plugin receives.
  void pluginModeShowsTheBoxAndSendsNothing() {
    trelvio::peers::StubPlugin* plugin = connectedStubPlugin();
    QVERIFY(plugin != nullptr);
    UIContext::getInstance()->setStartMode(1);
    UIContext::getInstance()->setPluginState(5);
    BoxRecorder recorder;
    Util_ShowStyle(1, kKey);
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes.first().text, kText);
    trelvio::peers::Packet packet;
    QCOMPARE(plugin->receive(packet, 500ms), trelvio::peers::ReadResult::Timeout);

    Util_ErrorBox(QStringLiteral("tagged"), QStringLiteral("main"), 1);
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(plugin->receive(packet, 3000ms), trelvio::peers::ReadResult::Ok);
    const std::optional<trelvio::peers::PluginTip> tip = trelvio::peers::decodeTip(packet);
    QVERIFY(tip.has_value());
    QCOMPARE(tip->tipCode, 1u);
    QCOMPARE(tip->text, std::string("tagged"));
  }

  void theBubbleShortcut() {
    Util_ShowBubble(QStringLiteral("Logged out by the gateway"));
    QCOMPARE(bubbleTexts(), QStringList{QStringLiteral("Logged out by the gateway")});
  }
};

TRELVIO_GUI_TEST_MAIN(ShowStyleTest)
#include "test_show_style.moc"
