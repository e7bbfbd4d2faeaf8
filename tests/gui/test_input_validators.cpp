// The three validators, typed character by character and pasted whole, and the two border
// styles.
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QValidator>

#include "client_log_reader.h"
#include "gui_test_main.h"
#include "input_validators.h"

using namespace trelvio::guitest;

namespace {

enum Validator { NoChinese, Password, ConnectName };

void install(Validator kind, QLineEdit* edit) {
  if (kind == NoChinese) Util_SetNoChineseValidator(edit);
  if (kind == Password) Util_SetPasswordValidator(edit);
  if (kind == ConnectName) Util_SetConnectNameValidator(edit);
}

// One key event per character with its text: keyClicks cannot send an ideograph.
void type(QLineEdit* edit, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

const QString kIdeographFirst = QString(QChar(0x4e00));
const QString kIdeographLast = QString(QChar(0x9fa5));

}  // namespace

Q_DECLARE_METATYPE(Validator)

class InputValidatorsTest : public QObject {
  Q_OBJECT

 private slots:
  // What the field holds after typing (each refused character dropped) or pasting (a
  // paste with one refused character refused whole).
  void typedAndPasted_data() {
    QTest::addColumn<Validator>("kind");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("held");
    const QString a127(127, QLatin1Char('a'));
    const QString a128(128, QLatin1Char('a'));
    const QString keptNeighbours = QString(QChar(0x3007)) + QChar(0x9fa6) + QChar(0x4dff) + QChar(0x9fa6);
    QTest::newRow("no-chinese: letters, signs, blank") << NoChinese << false << "a B-1 !é" << "a B-1 !é";
    QTest::newRow("no-chinese: U+3007, U+9FA6, U+4DFF kept") << NoChinese << false << keptNeighbours << keptNeighbours;
    QTest::newRow("no-chinese: U+4E00, U+9FA5 refused")
        << NoChinese << false << (QStringLiteral("x") + kIdeographFirst + kIdeographLast + QStringLiteral("y")) << "xy";
    QTest::newRow("no-chinese: 128th refused") << NoChinese << false << a128 << a127;
    QTest::newRow("no-chinese: paste of 127") << NoChinese << true << a127 << a127;
    QTest::newRow("no-chinese: paste of 128 refused") << NoChinese << true << a128 << "";
    QTest::newRow("no-chinese: paste with an ideograph refused")
        << NoChinese << true << (QStringLiteral("ab") + kIdeographLast + QStringLiteral("c")) << "";
    QTest::newRow("password: the whole set") << Password << false << "Az09!@#$%^&*()<>?~_:" << "Az09!@#$%^&*()<>?~_:";
    QTest::newRow("password: blank, hyphen, dot, accent, ideograph refused")
        << Password << false << (QStringLiteral("a b-c.dé") + kIdeographFirst) << "abcd";
    QTest::newRow("password: 128th refused") << Password << false << a128 << a127;
    QTest::newRow("password: paste with a blank refused") << Password << true << "abc def" << "";
    QTest::newRow("connect name: letters, digits, dot, underscore, ideographs")
        << ConnectName << false << (QStringLiteral("Az09._") + kIdeographFirst + kIdeographLast)
        << (QStringLiteral("Az09._") + kIdeographFirst + kIdeographLast);
    QTest::newRow("connect name: blank, hyphen, signs, U+9FA6 refused")
        << ConnectName << false << (QStringLiteral("a b-c@d") + QChar(0x9fa6)) << "abcd";
    QTest::newRow("connect name: 128th refused") << ConnectName << false << a128 << a127;
    QTest::newRow("connect name: paste with a hyphen refused") << ConnectName << true << "vpn-1" << "";
    QTest::newRow("connect name: paste of ideographs")
        << ConnectName << true << (kIdeographFirst + kIdeographLast) << (kIdeographFirst + kIdeographLast);
  }
  void typedAndPasted() {
    QFETCH(Validator, kind);
    QFETCH(bool, paste);
    QFETCH(QString, input);
    QFETCH(QString, held);
    QLineEdit edit;
    install(kind, &edit);
    if (paste) {
      QApplication::clipboard()->setText(input);
      edit.paste();
    } else {
      type(&edit, input);
    }
    QCOMPARE(edit.text(), held);
  }

  // Each is a validator of the line edit, owned by it; the empty text is acceptable.
  void ownedByTheEditAndEmptyIsAcceptable_data() {
    QTest::addColumn<Validator>("kind");
    QTest::newRow("no-chinese") << NoChinese;
    QTest::newRow("password") << Password;
    QTest::newRow("connect name") << ConnectName;
  }
  void ownedByTheEditAndEmptyIsAcceptable() {
    QFETCH(Validator, kind);
    QPointer<const QValidator> validator;
    {
      QLineEdit edit;
      install(kind, &edit);
      validator = edit.validator();
      QVERIFY(validator != nullptr);
      QCOMPARE(validator->parent(), &edit);
      QString empty;
      int at = 0;
      QCOMPARE(validator->validate(empty, at), QValidator::Acceptable);
    }
    QVERIFY(validator.isNull());
  }

  void borderStyles() {
    QLineEdit edit;
    Util_SetErrorBorderStyle(&edit, QStringLiteral("the reason, not shown"));
    QCOMPARE(edit.styleSheet(), QStringLiteral("border:1px solid #e1e0e0;border-color: rgb(255, 0, 0);"));
    QVERIFY(edit.text().isEmpty());
    QVERIFY(edit.toolTip().isEmpty());
    Util_SetErrorBorderStyle(&edit);
    QCOMPARE(edit.styleSheet(), QStringLiteral("border:1px solid #e1e0e0;border-color: rgb(255, 0, 0);"));
    Util_SetNormalBorderStyle(&edit);
    QCOMPARE(edit.styleSheet(), QString());
  }

  // A missing field is logged and left alone.
  void nullWidgetsAreRefused() {
    captureClientLog();
    Util_SetNoChineseValidator(nullptr);
    Util_SetPasswordValidator(nullptr);
    Util_SetConnectNameValidator(nullptr);
    Util_SetErrorBorderStyle(nullptr);
    Util_SetNormalBorderStyle(nullptr);
    QVERIFY(clientLogHas("[Util set validator][no chinese has no line edit]"));
    QVERIFY(clientLogHas("[Util set validator][password has no line edit]"));
    QVERIFY(clientLogHas("[Util set validator][connect name has no line edit]"));
    QVERIFY(clientLogHas("[Util set border style][error has no widget]"));
    QVERIFY(clientLogHas("[Util set border style][normal has no widget]"));
  }
};

TRELVIO_GUI_TEST_MAIN(InputValidatorsTest)
#include "test_input_validators.moc"
