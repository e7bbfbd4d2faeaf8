// The password change's decisions without its widgets: the order of the local checks and
// the policy texts of the three strength refusals, on texts that name their keys.
#include <QtTest>

#include "change_pwd_rules.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"

using namespace trelvio::guitest;

namespace {

const QString kKeyPrefix = QStringLiteral("/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_");
const QString kLabelPrefix = QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_");

UIPWD_POLICY_S policy(uint32_t minimum, uint32_t maximum, uint32_t mixCase, uint32_t userDiffer) {
  UIPWD_POLICY_S p = {};
  p.uiMinLength = minimum;
  p.uiMaxLength = maximum;
  p.uiMinDigits = 5;
  p.uiMinLetters = 6;
  p.uiMixCase = mixCase;
  p.uiNewOldDiffer = 7;
  p.uiUserPwdDiffer = userDiffer;
  return p;
}

}  // namespace

Q_DECLARE_METATYPE(UIPWD_POLICY_S)

class ChangePwdRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), keyNamingLanguageFile());
    LanguageSetting::getInstance()->init(1033, app);
  }

  void localChecks_data() {
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<QString>("newPwd");
    QTest::addColumn<QString>("confirmPwd");
    QTest::addColumn<QString>("key");
    const QString empty = QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PWD_EMPTY");
    const QString unequal = QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PWD_UNEQUAL");
    const QString same = QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PWD_NEWOLDPW_SAME");
    const QString tooLong = kKeyPrefix + QStringLiteral("LEN_ERROR");
    const QString e64 = QString(64, QChar(0xE9));  // 128 UTF-8 bytes
    QTest::newRow("old empty") << "" << "abc1" << "abc1" << empty;
    QTest::newRow("new empty") << "x" << "" << "" << empty;
    QTest::newRow("confirmation empty") << "x" << "abc1" << "" << empty;
    QTest::newRow("blanks are text") << " " << "  " << "  " << QString();
    QTest::newRow("confirmation differs") << "Abc1" << "abc1" << "abc2" << unequal;
    QTest::newRow("unequal before same") << "abc1" << "abc1" << "abc2" << unequal;
    QTest::newRow("confirmation differs in case") << "x" << "abc1" << "ABC1" << unequal;
    QTest::newRow("all equal") << "abc1" << "abc1" << "abc1" << same;
    QTest::newRow("differ in case only") << "Abc1" << "abc1" << "abc1" << QString();
    QTest::newRow("old over 127 bytes") << e64 << "abc1" << "abc1" << tooLong;
    QTest::newRow("new over 127 bytes") << "abc1" << e64 << e64 << tooLong;
    QTest::newRow("127 bytes fit") << QString(63, QChar(0xE9)) + "a" << "abc1" << "abc1" << QString();
    QTest::newRow("same before too long") << e64 << e64 << e64 << same;
  }
  void localChecks() {
    QFETCH(QString, oldPwd);
    QFETCH(QString, newPwd);
    QFETCH(QString, confirmPwd);
    QFETCH(QString, key);
    QCOMPARE(ChangePwd_LocalCheckKey(oldPwd, newPwd, confirmPwd), key);
  }

  void policyTexts_data() {
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<UIPWD_POLICY_S>("words");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("low") << "ISLOW_ERROR" << policy(8, 16, 1, 1)
                         << QStringList{kLabelPrefix + "MINLEN 8 (18)", kLabelPrefix + "MAXLEN 16 (116)",
                                        kLabelPrefix + "COMPLEXITY_LOW", " "};
    QTest::newRow("low, no policy") << "ISLOW_ERROR" << policy(0, 0, 0, 0)
                                    << QStringList{kLabelPrefix + "MINLEN 0 (10)", kLabelPrefix + "MAXLEN 0 (10)",
                                                   kLabelPrefix + "COMPLEXITY_LOW", " "};
    QTest::newRow("high, user rule 1") << "ISHIGH_ERROR" << policy(8, 16, 2, 1)
                                       << QStringList{kLabelPrefix + "MINLEN 8 (18)", kLabelPrefix + "MAXLEN 16 (116)",
                                                      kLabelPrefix + "USE_PSWD_SAME_INVALD",
                                                      kLabelPrefix + "COMPLEXITY 3 (13)"};
    QTest::newRow("middle, user rule 0") << "ISMIDDLE_ERROR" << policy(6, 20, 0, 0)
                                         << QStringList{kLabelPrefix + "MINLEN 6 (16)", kLabelPrefix + "MAXLEN 20 (120)",
                                                        kLabelPrefix + "USE_PSWD_SAME",
                                                        kLabelPrefix + "COMPLEXITY 1 (11)"};
    QTest::newRow("middle, user rule 2") << "ISMIDDLE_ERROR" << policy(1, 2, 3, 2)
                                         << QStringList{kLabelPrefix + "MINLEN 1 (11)", kLabelPrefix + "MAXLEN 2 (12)",
                                                        kLabelPrefix + "USE_PSWD_SAME",
                                                        kLabelPrefix + "COMPLEXITY 4 (14)"};
    QTest::newRow("largest mixed-case word") << "ISHIGH_ERROR" << policy(0, 0, 0xFFFFFFFFu, 0)
                                             << QStringList{kLabelPrefix + "MINLEN 0 (10)",
                                                            kLabelPrefix + "MAXLEN 0 (10)",
                                                            kLabelPrefix + "USE_PSWD_SAME",
                                                            kLabelPrefix + "COMPLEXITY 4294967296 (14294967296)"};
  }
  void policyTexts() {
    QFETCH(QString, refusal);
    QFETCH(UIPWD_POLICY_S, words);
    QFETCH(QStringList, texts);
    QVERIFY(ChangePwd_IsPolicyRefusal(kKeyPrefix + refusal));
    QCOMPARE(ChangePwd_PolicyTexts(kKeyPrefix + refusal, words), texts);
  }

  void otherKeysAreNoPolicyRefusal() {
    for (const QString& key : {kKeyPrefix + "OLDPW_ERROR", kKeyPrefix + "islow_error", kKeyPrefix + "ISLOW_ERROR ",
                               QStringLiteral("/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL"), QString()}) {
      QVERIFY2(!ChangePwd_IsPolicyRefusal(key), qPrintable(key));
    }
  }
};

TRELVIO_GUI_TEST_MAIN(ChangePwdRulesTest)
#include "test_change_pwd_rules.moc"
