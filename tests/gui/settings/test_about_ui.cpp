// The about dialog: the version line from the configuration, the texts, the fixed size and
// the logo that the customised picture replaces.
#include <QtTest>

#include <QLabel>

#include "gui_test_main.h"
#include "aboutui.h"
#include "service_start.h"
#include "settings_fixture.h"
#include "system_profile.h"

using namespace trelvio::guitest;

class AboutUITest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  bool started = false;

  bool open(const trelvio::peers::StoredConfig& config) {
    UIContext::getInstance()->setSystemType(1);
    if (!peer.service.seedConfig(config)) return false;
    if (!started && (!peer.start() || !Util_CheckPromoteService())) return false;
    started = true;
    languageFolder("[UI_ABOUT]\nUI_ABOUT_TITLE=about-title\nUI_ABOUT_LABEL_Description=<b>about</b> text\n", "");
    return SystemProfile::getInstance()->init();
  }

 private slots:
  void theVersionLineIsTheNameAndTheVersionWithoutItsLastPart_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("line");
    QTest::newRow("four numbers") << "Trelvio" << "3.0.3.21" << "Trelvio 3.0.3";
    QTest::newRow("no dot") << "Trelvio" << "7" << "Trelvio 7";
    QTest::newRow("empty name") << "" << "3.0.3.21" << " 3.0.3";
    // What the service supplies is shown as it is, never as markup.
    QTest::newRow("markup stays text") << "<i>x</i>" << "1.2" << "<i>x</i> 1";
  }
  void theVersionLineIsTheNameAndTheVersionWithoutItsLastPart() {
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, line);
    auto config = seededConfig();
    config.clientName = name.toStdString();
    config.clientVersion = version.toStdString();
    QVERIFY(open(config));
    AboutUI dialog;
    dialog.initialize();
    auto* versions = dialog.findChild<QLabel*>(QStringLiteral("l_Versions"));
    QVERIFY(versions != nullptr);
    QCOMPARE(versions->text(), line);
    QCOMPARE(versions->textFormat(), Qt::PlainText);
  }

  void titleDescriptionAndFixedSize() {
    QVERIFY(open(seededConfig()));
    AboutUI dialog;
    dialog.initialize();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("about-title"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_Description"))->text(), QStringLiteral("<b>about</b> text"));
    QCOMPARE(dialog.size(), QSize(411, 295));
    QCOMPARE(dialog.minimumSize(), QSize(411, 295));
    QCOMPARE(dialog.maximumSize(), QSize(411, 295));
  }

  void theLogoGivesWayToThePictureOnlyWithTheStyleFlag_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("changed");
    QTest::newRow("flag and picture") << "true" << true << true;
    QTest::newRow("no picture") << "true" << false << false;
    QTest::newRow("flag off") << "false" << true << false;
  }
  void theLogoGivesWayToThePictureOnlyWithTheStyleFlag() {
    QFETCH(QString, flag);
    QFETCH(bool, picture);
    QFETCH(bool, changed);
    auto config = seededConfig();
    config.styleFlag = flag.toStdString();
    QVERIFY(open(config));
    const QString images = freshAppFolder();
    if (picture) writeAppFile(images, QStringLiteral("image/Customized/common/mcur_background.png"), "png");
    UIContext::getInstance()->setImagePath(images);
    AboutUI dialog;
    dialog.initialize();
    const QString sheet = dialog.findChild<QLabel*>(QStringLiteral("sw_label"))->styleSheet();
    QCOMPARE(sheet, changed ? QStringLiteral("border-image: url(") + images +
                                  QStringLiteral("image/Customized/common/mcur_background.png);")
                            : QStringLiteral("border-image: url(:/Global/Resources/Bitmap/vexmora_logo.png);"));
  }
};

TRELVIO_GUI_TEST_MAIN(AboutUITest)
#include "test_about_ui.moc"
