// The update window in-process: its form's tree, its flags, a close before the outcome, the
// progress slot and the result box run for real under the modal driver.
#include <QtTest>

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "gui_test_main.h"
#include "modal_driver.h"
#include "update_window.h"

class UpdateWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void theFormBuildsItsTreeAndTheWindowSetsItUp() {
    updateWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("updateWindow"));
    QCOMPARE(window.size(), QSize(320, 71));
    QCOMPARE(window.minimumSize(), QSize(320, 71));
    QCOMPARE(window.maximumSize(), QSize(320, 71));
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(window.font().family(), QStringLiteral("Arial"));
    QCOMPARE(window.font().pointSize(), 10);

    auto* central = window.findChild<QWidget*>(QStringLiteral("centralWidget"));
    QVERIFY(central != nullptr);
    QCOMPARE(window.centralWidget(), central);
    auto* vertical = qobject_cast<QVBoxLayout*>(central->layout());
    QVERIFY(vertical != nullptr);
    QCOMPARE(vertical->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(vertical->spacing(), 6);
    QCOMPARE(vertical->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(vertical->count(), 2);
    auto* top = qobject_cast<QHBoxLayout*>(vertical->itemAt(0)->layout());
    auto* bottom = qobject_cast<QHBoxLayout*>(vertical->itemAt(1)->layout());
    QVERIFY(top != nullptr && bottom != nullptr);
    QCOMPARE(top->objectName(), QStringLiteral("horizontalLayout_2"));
    QCOMPARE(bottom->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(top->spacing(), 6);
    QCOMPARE(bottom->spacing(), 6);
    QCOMPARE(top->count(), 3);
    for (int i : {0, 2}) {
      QSpacerItem* spacer = top->itemAt(i)->spacerItem();
      QVERIFY(spacer != nullptr);
      QCOMPARE(spacer->sizeHint(), QSize(20, 20));
      QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
      QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }
    auto* label = qobject_cast<QLabel*>(top->itemAt(1)->widget());
    QVERIFY(label != nullptr);
    QCOMPARE(label->objectName(), QStringLiteral("label"));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    auto* bar = qobject_cast<QProgressBar*>(bottom->itemAt(0)->widget());
    auto* button = qobject_cast<QPushButton*>(bottom->itemAt(1)->widget());
    QVERIFY(bar != nullptr && button != nullptr);
    QCOMPARE(bar->objectName(), QStringLiteral("progressBar"));
    QCOMPARE(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(bar->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(button->objectName(), QStringLiteral("updateButton"));
    QCOMPARE(button->minimumSize(), QSize(0, 0));
    QCOMPARE(button->maximumSize(), QSize(0, 0));
    QVERIFY(button->isHidden());
    QVERIFY(!button->isEnabled());
    // No language file lies beside this test program: the texts stay empty.
    QCOMPARE(window.windowTitle(), QString());
    QCOMPARE(label->text(), QString());
    QCOMPARE(window.getText(QStringLiteral("/GLOBAL/OK")), QString());
  }

  void aCloseBeforeTheOutcomeChangesNothingAndTheSlotSetsTheBar() {
    updateWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
    QVERIFY(window.isVisible());
    QVERIFY(QMetaObject::invokeMethod(&window, "updateSlot", Q_ARG(int, 42)));
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 42);
  }

  void theResultBoxStaysUntilItsOnlyButtonIsPressed() {
    updateWindow window;
    QString text;
    int buttons = 0;
    bool fixed = false;
    ModalDriver driver("QMessageBox", QString(), [&](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      text = box->text();
      buttons = box->buttons().size();
      fixed = box->windowFlags() & Qt::MSWindowsFixedSizeDialogHint;
      QCOMPARE(box->icon(), QMessageBox::Information);
      QCOMPARE(box->buttonRole(box->buttons().at(0)), QMessageBox::AcceptRole);
      box->buttons().at(0)->click();
    });
    QVERIFY(QMetaObject::invokeMethod(&window, "aotoMsgBox", Q_ARG(QString, QStringLiteral("outcome"))));
    QVERIFY2(driver.acted(), qPrintable(driver.lastSeen()));
    QCOMPARE(text, QStringLiteral("outcome"));
    QCOMPARE(buttons, 1);
    QVERIFY(fixed);
  }
};

TRELVIO_GUI_TEST_MAIN(UpdateWindowTest)
#include "test_update_window.moc"
