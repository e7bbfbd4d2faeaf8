// The notification bubble: its window and form, where it starts, the slide up and down over
// five seconds and its deletion, two bubbles at once, closing it, and a long text.
#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScreen>

#include "bubbling_widget.h"
#include "gui_test_main.h"

namespace {

QList<BubblingWidget*> bubbles() {
  QList<BubblingWidget*> found;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* bubble = qobject_cast<BubblingWidget*>(widget)) found.append(bubble);
  }
  return found;
}

BubblingWidget* showOne(const QString& text) {
  const QList<BubblingWidget*> before = bubbles();
  BubblingWidget::showTip(text);
  for (BubblingWidget* bubble : bubbles()) {
    if (!before.contains(bubble)) return bubble;
  }
  return nullptr;
}

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

QLabel* labelOf(BubblingWidget* bubble) { return bubble->findChild<QLabel*>(QStringLiteral("label")); }

}  // namespace

class BubblingWidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { qDeleteAll(bubbles()); }

  // A parentless stay-on-top window of 276 x 83 with the form's label and spacer, just
  // below the bottom-right corner of the available area.
  void theBubbleAsShown() {
    BubblingWidget* bubble = showOne(QStringLiteral("Password expires in 3 days"));
    QVERIFY(bubble != nullptr);
    QCOMPARE(QString::fromLatin1(bubble->metaObject()->className()), QStringLiteral("BubblingWidget"));
    QCOMPARE(bubble->objectName(), QStringLiteral("BubblingWidget"));
    QVERIFY(bubble->parentWidget() == nullptr);
    QVERIFY(bubble->isVisible());
    QVERIFY(!bubble->isModal());
    QCOMPARE(bubble->windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowStaysOnTopHint);
    QCOMPARE(bubble->windowTitle(), QStringLiteral("Trelvio"));
    QCOMPARE(bubble->size(), QSize(276, 83));
    QCOMPARE(bubble->minimumSize(), QSize(276, 83));
    QCOMPARE(bubble->pos(), QPoint(available().x() + available().width() - 276, available().y() + available().height()));
    QLabel* label = labelOf(bubble);
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), QStringLiteral("Password expires in 3 days"));
    QVERIFY(label->wordWrap());
    QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(label->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QLayout* layout = bubble->findChild<QLayout*>(QStringLiteral("verticalLayout"));
    QVERIFY(layout != nullptr && layout->count() == 2);
    QSpacerItem* spacer = layout->itemAt(1)->spacerItem();
    QVERIFY(spacer != nullptr);
    QCOMPARE(spacer->sizeHint(), QSize(20, 17));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  }

  // Up by its own height in view at about a second, down again after 4.4 s, deleted after
  // 5 s. The times are lower bounds: a slow run only comes later.
  void itSlidesUpStaysSlidesDownAndGoes() {
    QElapsedTimer clock;
    clock.start();
    QPointer<BubblingWidget> bubble = showOne(QStringLiteral("tip"));
    QVERIFY(bubble);
    const QRect down = bubble->geometry();
    QTest::qWait(1000);
    QVERIFY(bubble);
    QCOMPARE(bubble->geometry(), down.translated(0, -83));
    const int upY = bubble->geometry().y();
    QVERIFY(QTest::qWaitFor([&] { return bubble.isNull() || bubble->geometry().y() > upY; }, 8000));
    QVERIFY2(bubble, "deleted before it was seen sliding down");
    QVERIFY(clock.elapsed() >= 4400);
    QVERIFY(QTest::qWaitFor([&] { return bubble.isNull(); }, 8000));
    QVERIFY(clock.elapsed() >= 5000);
  }

  // Each call is a bubble of its own at the same place; each goes 5 s after its start.
  void twoCallsGiveTwoBubbles() {
    QPointer<BubblingWidget> first = showOne(QStringLiteral("one"));
    QPointer<BubblingWidget> second = showOne(QStringLiteral("two"));
    QVERIFY(first && second && first != second);
    QCOMPARE(first->pos(), second->pos());
    QCOMPARE(labelOf(second)->text(), QStringLiteral("two"));
    QVERIFY(QTest::qWaitFor([&] { return first.isNull() && second.isNull(); }, 12000));
  }

  // Closing the window only hides it; the slide goes on and still deletes it.
  void closingOnlyHides() {
    QPointer<BubblingWidget> bubble = showOne(QStringLiteral("tip"));
    QVERIFY(bubble);
    bubble->close();
    QTest::qWait(100);
    QVERIFY(bubble);
    QVERIFY(!bubble->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return bubble.isNull(); }, 12000));
  }

  // A text of several lines wraps inside the bubble's width.
  void aLongTextWraps() {
    const QString text = QStringLiteral("The gateway announced a maintenance window; the connection may drop for a "
                                        "few minutes tonight, and reconnects on its own when it ends.");
    BubblingWidget* bubble = showOne(text);
    QVERIFY(bubble != nullptr);
    QLabel* label = labelOf(bubble);
    QCOMPARE(bubble->width(), 276);
    QVERIFY(label->geometry().right() < 276);
    QVERIFY(label->fontMetrics().horizontalAdvance(text) > label->width());
    QVERIFY(label->heightForWidth(label->width()) > label->fontMetrics().height());
  }
};

TRELVIO_GUI_TEST_MAIN(BubblingWidgetTest)
#include "test_bubbling_widget.moc"
