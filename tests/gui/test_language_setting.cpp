// The language texts: which file init opens and what it logs, how keys are looked up, the
// captions, and the check whether a language is installed.
#include <QtTest>

#include "client_log_reader.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "ui_context.h"

using namespace trelvio::guitest;

class LanguageSettingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { captureClientLog(); }

  void initOpensTheRequestedFileAndLogsIt() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), captionsFile(1033));
    writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"), captionsFile(2052));
    LanguageSetting* language = LanguageSetting::getInstance();
    QVERIFY(language->init(1033, app));
    QCOMPARE(language->getLanguageId(), 1033);
    QCOMPARE(language->getGlobalText().OK, QStringLiteral("OK-1033"));
    const std::string path = (app + QStringLiteral("language/1033/l_UILabel.ini")).toStdString();
    QVERIFY(clientLogHas("[Initialize language setting][" + path + "   languageSetting file is exit!]"));
  }

  // A missing file falls back to 2052's and keeps the identifier asked for; a missing
  // fallback is logged too and leaves every text empty.
  void aMissingFileFallsBackTo2052() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"), captionsFile(2052));
    LanguageSetting* language = LanguageSetting::getInstance();
    QVERIFY(language->init(1041, app));
    QCOMPARE(language->getLanguageId(), 1041);
    QCOMPARE(language->getGlobalText().WARNING, QStringLiteral("WARNING-2052"));
    const std::string asked = (app + QStringLiteral("language/1041/l_UILabel.ini")).toStdString();
    QVERIFY(clientLogHas("[Initialize language setting][" + asked + "   languageSetting file not exist]"));
    const std::string fallback = (app + QStringLiteral("language/2052/l_UILabel.ini")).toStdString();
    QVERIFY(!clientLogHas("[Initialize language setting][" + fallback + "    languageSetting file2 not exist]"));
  }

  void missingFilesGiveEmptyTexts() {
    const QString app = freshAppFolder();
    LanguageSetting* language = LanguageSetting::getInstance();
    QVERIFY(language->init(1033, app));
    QCOMPARE(language->getLanguageId(), 1033);
    QVERIFY(language->getGlobalText().OK.isEmpty());
    QVERIFY(language->getText(QStringLiteral("/GLOBAL/OK")).isEmpty());
    const std::string fallback = (app + QStringLiteral("language/2052/l_UILabel.ini")).toStdString();
    QVERIFY(clientLogHas("[Initialize language setting][" + fallback + "    languageSetting file2 not exist]"));
  }

  void getText_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("with the leading slash") << "/UI_MAIN/UI_MAIN_CN_DIR" << "Kein Pfad";
    QTest::newRow("without it") << "UI_MAIN/UI_MAIN_CN_DIR" << "Kein Pfad";
    QTest::newRow("slashes as QSettings takes them") << "//UI_MAIN//UI_MAIN_CN_DIR/" << "Kein Pfad";
    QTest::newRow("UTF-8 text") << "/UI_MAIN/UI_MAIN_PROCESS_EXIST" << QString::fromUtf8("客户端已运行");
    QTest::newRow("a quoted value with commas") << "/UI_MAIN/UI_MAIN_LIST" << "one, two, three";
    QTest::newRow("a percent sign") << "/UI_MAIN/UI_MAIN_PERCENT" << "100% done";
    QTest::newRow("a missing key gives no text, not the key") << "/UI_MAIN/UI_MAIN_NONE" << "";
    QTest::newRow("a missing section") << "/UI_NONE/UI_MAIN_CN_DIR" << "";
    QTest::newRow("keys are case-sensitive") << "/ui_main/ui_main_cn_dir" << "";
    QTest::newRow("the empty key") << "" << "";
  }
  void getText() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    static const QString app = [] {
      const QString folder = freshAppFolder();
      writeAppFile(folder, QStringLiteral("language/1033/l_UILabel.ini"),
                   "[UI_MAIN]\nUI_MAIN_CN_DIR=Kein Pfad\nUI_MAIN_PROCESS_EXIST=客户端已运行\n"
                   "UI_MAIN_LIST=\"one, two, three\"\nUI_MAIN_PERCENT=100% done\n");
      return folder;
    }();
    LanguageSetting::getInstance()->init(1033, app);
    QCOMPARE(LanguageSetting::getInstance()->getText(key), text);
  }

  void theSettersTouchNoFile() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"), captionsFile(2052));
    LanguageSetting* language = LanguageSetting::getInstance();
    language->init(2052, app);
    GlobalText captions;
    captions.OK = QStringLiteral("Fine");
    language->setGlobalText(captions);
    language->setLanguageId(1033);
    QCOMPARE(language->getGlobalText().OK, QStringLiteral("Fine"));
    QVERIFY(language->getGlobalText().CANCEL.isEmpty());
    QCOMPARE(language->getLanguageId(), 1033);
    QCOMPARE(language->getText(QStringLiteral("/GLOBAL/OK")), QStringLiteral("OK-2052"));
  }

  void languageList_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<bool>("listed");
    QTest::newRow("listed with a name") << QByteArray("1033=English\n") << true << true;
    QTest::newRow("a name after the last dash") << QByteArray("1033=en-English\n") << true << true;
    QTest::newRow("nothing after the last dash") << QByteArray("1033=en-\n") << true << false;
    QTest::newRow("an empty value") << QByteArray("1033=\n") << true << false;
    QTest::newRow("not listed") << QByteArray("2052=Chinese\n") << true << false;
    QTest::newRow("listed, no folder") << QByteArray("1033=English\n") << false << false;
    QTest::newRow("no list file") << QByteArray() << true << false;
  }
  void languageList() {
    QFETCH(QByteArray, list);
    QFETCH(bool, folderExists);
    QFETCH(bool, listed);
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"), captionsFile(2052));
    if (folderExists) writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), captionsFile(1033));
    if (!list.isNull()) writeAppFile(app, QStringLiteral("language/language.ini"), list);
    UIContext::getInstance()->setAppPath(app);
    QCOMPARE(Util_GetLanguageList(1033), listed);
  }

  void noLanguageFolderListsNothing() {
    UIContext::getInstance()->setAppPath(freshAppFolder());
    QVERIFY(!Util_GetLanguageList(2052));
  }
};

TRELVIO_GUI_TEST_MAIN(LanguageSettingTest)
#include "test_language_setting.moc"
