// The dynamic-token dialog run with exec() under the modal driver: the commit's signal
// before exec() returns 1, the other ways out, the guards of the code box and its size.
#include <QtTest>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include "dynamic_token_tode_dialog.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "modal_driver.h"

using namespace trelvio::guitest;

namespace {

QLineEdit* codeBox(QWidget* dialog) { return dialog->findChild<QLineEdit*>(QStringLiteral("le_number")); }
QPushButton* commitButton(QWidget* dialog) { return dialog->findChild<QPushButton*>(QStringLiteral("pb_commit")); }

}  // namespace

class DynamicTokenTodeDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), keyNamingLanguageFile());
    QVERIFY(LanguageSetting::getInstance()->init(1033, app));
  }

  void theHooksSetTextsAndFlags() {
    DynamicTokenTodeDialog dialog;
    dialog.initialize();
    const QString k = QStringLiteral("/UI_DYNAMICTOKENCODE/UI_DYNAMICTOKENCODE_");
    QCOMPARE(dialog.windowTitle(), k + "TITLE");
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_tip"))->text(), k + "TIP");
    QCOMPARE(commitButton(&dialog)->text(), k + "COMMIT");
    // A dialog window whose title bar has the close button only.
    const Qt::WindowFlags flags = dialog.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The accessible names stay as the form set them.
    QCOMPARE(codeBox(&dialog)->accessibleName(), QString::fromUtf8("动态令牌码"));
  }

  // The code leaves once, as typed (empty too), before exec() gives 1; the box keeps no copy.
  void theCommitSendsTheCode_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("code") << "T0k-654321";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "  ";
  }
  void theCommitSendsTheCode() {
    QFETCH(QString, code);
    DynamicTokenTodeDialog dialog;
    dialog.initialize();
    bool returned = false;
    QStringList sent;
    QStringList boxAtSignal;
    connect(&dialog, &DynamicTokenTodeDialog::signal_SendCodeStr, [&](const QString& value) {
      QVERIFY(!returned);
      sent << value;
    });
    ModalDriver driver("DynamicTokenTodeDialog", QStringLiteral("basewidget"), [&](QWidget* modal) {
      QTest::keyClicks(codeBox(modal), code);
      QTest::mouseClick(commitButton(modal), Qt::LeftButton);
    });
    const int result = dialog.exec();
    returned = true;
    QVERIFY(driver.acted());
    QCOMPARE(result, 1);
    QCOMPARE(sent, QStringList{code});
    QVERIFY(codeBox(&dialog)->text().isEmpty());
  }

  // Escape, the window's close and Enter in the box: no code, and only the first two end it.
  void theOtherWaysOut_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("escape") << "escape";
    QTest::newRow("close") << "close";
  }
  void theOtherWaysOut() {
    QFETCH(QString, way);
    DynamicTokenTodeDialog dialog;
    dialog.initialize();
    QSignalSpy sent(&dialog, &DynamicTokenTodeDialog::signal_SendCodeStr);
    bool openAfterEnter = false;
    ModalDriver driver("DynamicTokenTodeDialog", QStringLiteral("basewidget"), [&](QWidget* modal) {
      QLineEdit* box = codeBox(modal);
      box->setFocus();
      QTest::keyClicks(box, QStringLiteral("123"));
      QTest::keyClick(box, Qt::Key_Return);
      QTest::keyClick(box, Qt::Key_Enter);
      openAfterEnter = modal->isVisible();
      if (way == QLatin1String("escape")) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        modal->close();
      }
    });
    QCOMPARE(dialog.exec(), 0);
    QVERIFY(driver.acted());
    QVERIFY(openAfterEnter);
    QCOMPARE(sent.count(), 0);
    QVERIFY(!commitButton(&dialog)->isDefault());
  }

  // Paste, copy and the middle button's release never reach the box; it takes 127
  // characters, masked; the window grows in width only.
  void theCodeBoxGuardsAndTheSize() {
    DynamicTokenTodeDialog dialog;
    dialog.initialize();
    QLineEdit* box = codeBox(&dialog);
    box->setText(QStringLiteral("abc"));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    QMouseEvent middle(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent left(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(dialog.eventFilter(box, &copy));
    QVERIFY(dialog.eventFilter(box, &paste));
    QVERIFY(dialog.eventFilter(box, &middle));
    QVERIFY(!dialog.eventFilter(box, &cut));
    QVERIFY(!dialog.eventFilter(box, &left));
    QVERIFY(!dialog.eventFilter(commitButton(&dialog), &paste));
    QCOMPARE(box->text(), QStringLiteral("abc"));
    box->clear();
    QTest::keyClicks(box, QString(130, QLatin1Char('7')));
    QCOMPARE(box->text(), QString(127, QLatin1Char('7')));
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.resize(600, 300);
    QTRY_COMPARE(dialog.width(), 600);
    QVERIFY2(dialog.height() <= 61, qPrintable(QString::number(dialog.height()) + QLatin1Char(' ') + QString::number(dialog.minimumSizeHint().height())));
    QVERIFY(box->width() > 200);
  }
};

TRELVIO_GUI_TEST_MAIN(DynamicTokenTodeDialogTest)
#include "test_dynamic_token_tode_dialog.moc"
