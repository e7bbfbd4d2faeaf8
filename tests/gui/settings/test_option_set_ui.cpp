// The options dialog against the stand-in service and the stand-in registry: the language
// list, the four options as the configuration holds them on each system type, Apply (the
// language, the start-up value, the record in memory), Save and Cancel, and the banner.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "modal_driver.h"
#include "option_settings.h"
#include "optionsetui.h"
#include "service_start.h"
#include "settings_fixture.h"
#include "startup_value_store.h"
#include "system_profile.h"
#include "test_env.h"

using namespace trelvio::guitest;
using trelvio::peers::Reply;

namespace {

QByteArray optionTexts(int id) {
  QByteArray text = "[UI_OPTIONSET]\n";
  for (const char* key : {"UI_OPTIONSET_TITLE", "UI_OPTIONSET_LABEL_LATESTVERSION", "UI_OPTIONSET_CHECKBOX_STARTUP",
                          "UI_OPTIONSET_CHECKBOX_BLOCKCONNECTION", "UI_OPTIONSET_CHECKBOX_LATESTVERSION",
                          "UI_OPTIONSET_LABEL_UILANGUAGE", "UI_OPTIONSET_PUSHBUTTON_SAVE",
                          "UI_OPTIONSET_PUSHBUTTON_CANCEL", "UI_OPTIONSET_PUSHBUTTON_APPLY"}) {
    text += QByteArray(key) + "=" + key + "-" + QByteArray::number(id) + "\n";
  }
  return text + "[RETURN_CFM_MSGCODE]\nCFM_MSGCODE_SYSCONFIG_WRITE_FAIL=write-fail\n";
}

template <typename T>
T* child(QWidget* dialog, const char* name) {
  T* widget = dialog->findChild<T*>(QLatin1String(name));
  if (widget == nullptr) qFatal("no %s", name);
  return widget;
}

QString programName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

bool noRegistryFileInTheWorkingFolder() { return QDir::current().entryList({QStringLiteral("HKEY_*")}).isEmpty(); }

}  // namespace

class OptionSetUITest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  bool started = false;  // data rows share one process and its service
  QString app;

  // The configuration read, the languages in place, the system type forced.
  bool open(trelvio::peers::StoredConfig config, int systemType) {
    UIContext::getInstance()->setSystemType(systemType);
    peer.service.clearScript();
    if (!peer.service.seedConfig(config)) return false;
    if (!started && (!peer.start() || !Util_CheckPromoteService())) return false;
    started = true;
    app = languageFolder(optionTexts(2052), optionTexts(1033));
    return SystemProfile::getInstance()->init();
  }

 private slots:
  void languageList_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("languageId");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("current");
    const QByteArray two = "[General]\n1033=a-English\n2052=b-Chinese\n";
    QTest::newRow("named folders only, the configured one current") << two << 2052 << QStringList{"English", "Chinese"} << 1;
    QTest::newRow("a configured language not listed") << two << 1031 << QStringList{"English", "Chinese"} << -1;
    QTest::newRow("a negative identifier lists nothing") << two << -1 << QStringList{} << -1;
    QTest::newRow("an empty shown name is not listed")
        << QByteArray("[General]\n1033=English\n2052=b-\n") << 1033 << QStringList{"English"} << 0;
    // The list file is read without a codec: non-ASCII names stand escaped in it.
    QTest::newRow("escaped names") << QByteArray("[General]\n2052=x-\\x4e2d\\x6587\n") << 2052
                                   << QStringList{QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87")} << 0;
  }
  void languageList() {
    QFETCH(QByteArray, list);
    QFETCH(int, languageId);
    QFETCH(QStringList, names);
    QFETCH(int, current);
    const QString folder = freshAppFolder();
    for (const char* id : {"1031", "1033", "2052"}) writeAppFile(folder, QStringLiteral("language/%1/l_UILabel.ini").arg(id), "");
    writeAppFile(folder, QStringLiteral("language/language.ini"), list);
    const LanguageChoice choice = OptionSettings::languageChoice(folder, languageId);
    QCOMPARE(choice.names, names);
    QCOMPARE(choice.current, current);
  }

  void noLanguageFolderGivesAnEmptyListAndIdentifierZero() {
    const QString folder = freshAppFolder();
    QVERIFY(OptionSettings::languageChoice(folder, 2052).names.isEmpty());
    QCOMPARE(OptionSettings::languageIdFor(folder, QString()), 0);
  }

  void theDialogShowsTheOptionsOnEachSystemType_data() {
    QTest::addColumn<int>("systemType");
    QTest::newRow("Windows") << 0;
    QTest::newRow("Linux") << 1;
    QTest::newRow("third system") << 2;
  }
  void theDialogShowsTheOptionsOnEachSystemType() {
    QFETCH(int, systemType);
    auto config = seededConfig();
    config.autoBoot = 1;
    config.serverCheck = 0;
    QVERIFY(open(config, systemType));
    OptionSetUI dialog;
    dialog.initialize();
    QCOMPARE(dialog.size(), QSize(405, 365));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("UI_OPTIONSET_TITLE-2052"));
    QVERIFY(child<QCheckBox>(&dialog, "cb_startUp")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "cb_blockConnection")->isChecked());
    QVERIFY(child<QCheckBox>(&dialog, "cb_LatestVersion")->isChecked());
    QCOMPARE(child<QCheckBox>(&dialog, "cb_startUp")->isEnabled(), systemType != 1);
    QCOMPARE(child<QCheckBox>(&dialog, "cb_blockConnection")->isEnabled(), systemType != 1);
    auto* combo = child<QComboBox>(&dialog, "cb_language");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"));
    QVERIFY(clientLogHas("[Start option ui init]"));
    QVERIFY(clientLogHas("[Finish option ui init]"));
  }

  void theVersionTipShowsOnlyForANewerVersionNotChecked_data() {
    QTest::addColumn<bool>("latest");
    QTest::addColumn<int>("versionCheck");
    QTest::addColumn<bool>("tip");
    QTest::newRow("newer version, check off") << false << 0 << true;
    QTest::newRow("newer version, check on") << false << 1 << false;
    QTest::newRow("latest, check off") << true << 0 << false;
  }
  void theVersionTipShowsOnlyForANewerVersionNotChecked() {
    QFETCH(bool, latest);
    QFETCH(int, versionCheck);
    QFETCH(bool, tip);
    auto config = seededConfig();
    config.versionCheck = static_cast<uint32_t>(versionCheck);
    QVERIFY(open(config, 1));
    UIContext::getInstance()->setLatestVersion(latest);
    OptionSetUI dialog;
    dialog.initialize();
    dialog.show();
    auto* label = child<QLabel>(&dialog, "l_VersionTip");
    QCOMPARE(label->isVisible(), tip);
    // The tip does not follow a toggle.
    child<QCheckBox>(&dialog, "cb_LatestVersion")->click();
    QCOMPARE(label->isVisible(), tip);
  }

  // On Windows Apply writes the start-up value (quoted, back slashes) or removes it; it
  // re-texts the dialog in the chosen language, signals once, and sends nothing.
  void applySwitchesTheLanguageWritesTheStartUpValueAndSendsNothing() {
    QVERIFY(open(seededConfig(), 0));
    OptionSetUI dialog;
    dialog.initialize();
    QSignalSpy changes(&dialog, &OptionSetUI::signal_languageChange);
    child<QComboBox>(&dialog, "cb_language")->setCurrentIndex(0);  // English
    child<QCheckBox>(&dialog, "cb_startUp")->setChecked(true);
    child<QCheckBox>(&dialog, "cb_blockConnection")->setChecked(false);
    child<QCheckBox>(&dialog, "cb_LatestVersion")->setChecked(false);
    child<QPushButton>(&dialog, "pb_advancedApply")->click();

    QCOMPARE(changes.count(), 1);
    QCOMPARE(LanguageSetting::getInstance()->getLanguageId(), 1033);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("UI_OPTIONSET_TITLE-1033"));
    QCOMPARE(child<QPushButton>(&dialog, "pb_advancedApply")->text(), QStringLiteral("UI_OPTIONSET_PUSHBUTTON_APPLY-1033"));
    SystemProfile* profile = SystemProfile::getInstance();
    QCOMPARE(profile->getLanguageId(), 1033);
    QCOMPARE(profile->getAutoBoot(), 1);
    QCOMPARE(profile->getServerCheck(), 0);
    QCOMPARE(profile->getVersionCheck(), 0);
    const QString expected =
        QLatin1Char('"') + QCoreApplication::applicationFilePath().replace(QLatin1Char('/'), QLatin1Char('\\')) + QLatin1Char('"');
    QCOMPARE(StartupValueStore::read(programName()), expected);
    QVERIFY(clientLogHas("[Start option ui to apply]"));
    QVERIFY(clientLogHas("[Finish option ui to apply]"));

    child<QCheckBox>(&dialog, "cb_startUp")->setChecked(false);
    child<QPushButton>(&dialog, "pb_advancedApply")->click();
    QCOMPARE(changes.count(), 2);
    QVERIFY(StartupValueStore::read(programName()).isEmpty());
    QCOMPARE(profile->getAutoBoot(), 0);
    QVERIFY(configWrites(peer.service).empty());
    QVERIFY(noRegistryFileInTheWorkingFolder());
  }

  // Linux and the third system keep no value; disabled boxes still apply what they show.
  void applyOnTheOtherSystemsWritesNoValue_data() {
    QTest::addColumn<int>("systemType");
    QTest::newRow("Linux") << 1;
    QTest::newRow("third system") << 2;
  }
  void applyOnTheOtherSystemsWritesNoValue() {
    QFETCH(int, systemType);
    auto config = seededConfig();
    config.autoBoot = 1;
    QVERIFY(open(config, systemType));
    OptionSetUI dialog;
    dialog.initialize();
    if (systemType == 2) child<QCheckBox>(&dialog, "cb_startUp")->setChecked(false);
    child<QPushButton>(&dialog, "pb_advancedApply")->click();
    QCOMPARE(SystemProfile::getInstance()->getAutoBoot(), systemType == 1 ? 1 : 0);
    QCOMPARE(SystemProfile::getInstance()->getServerCheck(), 1);
    QVERIFY(StartupValueStore::read(programName()).isEmpty());
    QVERIFY(noRegistryFileInTheWorkingFolder());
  }

  // Save is Apply, one write and the close, also when the service refuses or stays silent.
  void saveWritesOnceAndClosesWhateverTheAnswer_data() {
    QTest::addColumn<int>("answer");  // 0 stored, 1 refused, 2 silence
    QTest::addColumn<QString>("box");
    QTest::newRow("stored") << 0 << QString();
    QTest::newRow("refused") << 1 << QStringLiteral("write-fail");
    QTest::newRow("silence") << 2 << QStringLiteral("OVERTIMEERROR-1033");  // after Apply chose English
  }
  void saveWritesOnceAndClosesWhateverTheAnswer() {
    QFETCH(int, answer);
    QFETCH(QString, box);
    QVERIFY(open(seededConfig(), 1));
    const size_t writesBefore = configWrites(peer.service).size();
    if (answer == 1) peer.service.script(trelvio::peers::kModuleCfm, 1, Reply::answer(0xd0001));
    if (answer == 2) peer.service.script(trelvio::peers::kModuleCfm, 1, Reply::silence());
    BoxRecorder boxes;
    OptionSetUI dialog;
    dialog.initialize();
    QSignalSpy changes(&dialog, &OptionSetUI::signal_languageChange);
    child<QComboBox>(&dialog, "cb_language")->setCurrentIndex(0);
    ModalDriver driver("OptionSetUI", QStringLiteral("basewidget"),
                       [](QWidget* w) { child<QPushButton>(w, "pb_advancedSave")->click(); });
    dialog.exec();
    QVERIFY(driver.acted());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(configWrites(peer.service).size(), writesBefore + 1);
    QCOMPARE(boxes.boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) QCOMPARE(boxes.boxes[0].text, box);
    if (answer == 0) QCOMPARE(peer.service.storedConfig()->languageId, 1033u);
  }

  void cancelSendsNothingAndKeepsAnEarlierApply() {
    QVERIFY(open(seededConfig(), 0));
    OptionSetUI dialog;
    dialog.initialize();
    dialog.show();
    child<QComboBox>(&dialog, "cb_language")->setCurrentIndex(0);
    child<QCheckBox>(&dialog, "cb_startUp")->setChecked(true);
    child<QPushButton>(&dialog, "pb_advancedApply")->click();
    child<QPushButton>(&dialog, "pb_advancedCancel")->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(configWrites(peer.service).empty());
    QCOMPARE(SystemProfile::getInstance()->getLanguageId(), 1033);
    QCOMPARE(LanguageSetting::getInstance()->getLanguageId(), 1033);
    QVERIFY(!StartupValueStore::read(programName()).isEmpty());
    QVERIFY(noRegistryFileInTheWorkingFolder());
  }

  // The picture is looked for below the image folder, not in the working folder.
  void theBannerChangesOnlyWithTheStyleFlagAndThePicture_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("changed");
    QTest::newRow("flag and picture") << "true" << true << true;
    QTest::newRow("flag without picture") << "true" << false << false;
    QTest::newRow("picture, flag not exactly true") << "TRUE" << true << false;
  }
  void theBannerChangesOnlyWithTheStyleFlagAndThePicture() {
    QFETCH(QString, flag);
    QFETCH(bool, picture);
    QFETCH(bool, changed);
    auto config = seededConfig();
    config.styleFlag = flag.toStdString();
    QVERIFY(open(config, 1));
    const QString images = freshAppFolder();
    if (picture) writeAppFile(images, QStringLiteral("image/Customized/common/mcur_background.png"), "png");
    UIContext::getInstance()->setImagePath(images);
    OptionSetUI dialog;
    dialog.initialize();
    const QString sheet = child<QLabel>(&dialog, "sw_label")->styleSheet();
    const QString custom =
        QStringLiteral("border-image: url(") + images + QStringLiteral("image/Customized/common/mcur_background.png);");
    QCOMPARE(sheet == custom, changed);
    if (!changed) QCOMPARE(sheet, QStringLiteral("border-image: url(:/Global/Resources/Bitmap/background_mainwnd.png)"));
  }
};

TRELVIO_GUI_TEST_MAIN(OptionSetUITest)
#include "test_option_set_ui.moc"
