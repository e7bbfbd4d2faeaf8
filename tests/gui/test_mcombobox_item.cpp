// The list row: widgets, pictures, fonts and places per row type (the third system type's
// narrower variant included), the delay text, and the signals of a click on the row and on
// its buttons.
#include <QtTest>

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include "gui_test_main.h"
#include "mcombobox_item.h"
#include "shared_constants.h"
#include "ui_context.h"

Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// The visible children in creation order: the buttons and the name label, or the three
// gateway labels.
QList<QWidget*> shown(const MComboboxItem& item) {
  QList<QWidget*> visible;
  for (QWidget* child : item.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->isVisibleTo(&item)) visible.append(child);
  }
  return visible;
}

QImage imageOf(const QIcon& icon) { return icon.isNull() ? QImage() : icon.pixmap(ICON_SIZE).toImage(); }

QImage pictureAt(const QString& path) { return path.isEmpty() ? QImage() : imageOf(QIcon(path)); }

void checkFont(const QWidget* widget, int pointSize) {
  const QFont font = widget->font();
  QCOMPARE(font.family(), QStringLiteral("TakaoPGothic"));
  QCOMPARE(font.pointSize(), pointSize);
  QCOMPARE(font.weight(), 1);
  QVERIFY(!font.italic());
}

// The show signals of a row, whichever form it emits.
struct ShowSpies {
  explicit ShowSpies(MComboboxItem* item)
      : withType(item, qOverload<QString, LINK_TYPE>(&MComboboxItem::signal_showItem)),
        textOnly(item, qOverload<QString>(&MComboboxItem::signal_showItem)),
        remove(item, &MComboboxItem::signal_removeItem) {}
  QSignalSpy withType;
  QSignalSpy textOnly;
  QSignalSpy remove;
};

const QPoint kOnTheRow(100, 12);  // on the name or gateway label, clear of the buttons

}  // namespace

class MComboboxItemTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { UIContext::getInstance()->setSystemType(0); }

  void connectionRows_data() {
    QTest::addColumn<int>("rowType");
    QTest::addColumn<int>("systemType");
    QTest::addColumn<int>("linkType");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("removePicture");
    QTest::addColumn<QRect>("labelPlace");
    QTest::addColumn<QRect>("removePlace");
    const QRect label(37, 4, 170, 20);
    const QRect remove(205, 5, 20, 20);
    QTest::newRow("SSL VPN") << 0 << 0 << 1 << ICON_SSL << ICON_DELETE << label << remove;
    QTest::newRow("L2TP/IPsec") << 1 << 1 << 2 << ICON_IPSEC << ICON_DELETE << label << remove;
    QTest::newRow("new connection") << 2 << 0 << 0 << ICON_ADD << "" << label << remove;
    QTest::newRow("unknown row type 4") << 4 << 0 << 0 << "" << "" << label << remove;
    QTest::newRow("unknown row type -1") << -1 << 1 << 0 << "" << "" << label << remove;
    QTest::newRow("SSL VPN, third system") << 0 << 2 << 1 << ICON_SSL << ICON_DELETE << QRect(37, 4, 140, 20)
                                           << QRect(175, 5, 20, 20);
  }
  void connectionRows() {
    QFETCH(int, rowType);
    QFETCH(int, systemType);
    QFETCH(int, linkType);
    QFETCH(QString, picture);
    QFETCH(QString, removePicture);
    QFETCH(QRect, labelPlace);
    QFETCH(QRect, removePlace);
    UIContext::getInstance()->setSystemType(systemType);
    MComboboxItem item(QStringLiteral("office"), rowType, 0);
    QCOMPARE(QString::fromLatin1(item.metaObject()->className()), QStringLiteral("MComboboxItem"));
    QCOMPARE(item.linkType(), linkType);
    QCOMPARE(item.text(), QStringLiteral("office"));
    QVERIFY(item.layout() == nullptr);
    const QList<QWidget*> visible = shown(item);
    QCOMPARE(visible.size(), 3);
    auto* pictureButton = qobject_cast<QPushButton*>(visible.at(0));
    auto* nameLabel = qobject_cast<QLabel*>(visible.at(1));
    auto* removeButton = qobject_cast<QPushButton*>(visible.at(2));
    QVERIFY(pictureButton && nameLabel && removeButton);
    QCOMPARE(pictureButton->geometry(), QRect(8, 5, 20, 20));
    QCOMPARE(nameLabel->geometry(), labelPlace);
    QCOMPARE(removeButton->geometry(), removePlace);
    QCOMPARE(nameLabel->text(), QStringLiteral("office"));
    checkFont(nameLabel, 10);
    for (QPushButton* button : {pictureButton, removeButton}) {
      QCOMPARE(button->iconSize(), QSize(16, 16));
      QCOMPARE(button->styleSheet(), QStringLiteral("background:transparent;"));
    }
    QCOMPARE(imageOf(pictureButton->icon()), pictureAt(picture));
    QCOMPARE(imageOf(removeButton->icon()), pictureAt(removePicture));
    QVERIFY(picture.isEmpty() || !imageOf(pictureButton->icon()).isNull());
  }

  void gatewayRow() {
    MComboboxItem item(QStringLiteral("10.1.1.1:443"), 3, 35);
    QCOMPARE(item.linkType(), 3);
    QCOMPARE(item.text(), QStringLiteral("10.1.1.1:443"));
    const QList<QWidget*> visible = shown(item);
    QCOMPARE(visible.size(), 3);
    auto* gateway = qobject_cast<QLabel*>(visible.at(0));
    auto* delayPicture = qobject_cast<QLabel*>(visible.at(1));
    auto* delayText = qobject_cast<QLabel*>(visible.at(2));
    QVERIFY(gateway && delayPicture && delayText);
    // Found by content, not by creation order.
    if (gateway->text() != item.text()) std::swap(gateway, delayText);
    QCOMPARE(gateway->text(), QStringLiteral("10.1.1.1:443"));
    QCOMPARE(gateway->geometry(), QRect(5, 5, 140, 20));
    checkFont(gateway, 9);
    QCOMPARE(delayPicture->styleSheet(), QStringLiteral("border-image: url(:/Global/Resources/Icon/delay1.png);"));
    QCOMPARE(delayPicture->geometry(), QRect(140, 5, 26, 20));
    QCOMPARE(delayPicture->minimumWidth(), 26);
    QCOMPARE(delayPicture->maximumWidth(), 26);
    QCOMPARE(delayText->text(), QStringLiteral("35ms"));
    QCOMPARE(delayText->geometry(), QRect(165, 5, 40, 20));
    QCOMPARE(delayText->minimumWidth(), 40);
    QCOMPARE(delayText->maximumWidth(), 40);
    checkFont(delayText, 9);
    // setText re-texts the name label, not the gateway.
    item.setText(QStringLiteral("other"));
    QCOMPARE(item.text(), QStringLiteral("10.1.1.1:443"));
  }

  void delayText_data() {
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("text");
    QTest::newRow("-1 empties") << -1 << "";
    QTest::newRow("0") << 0 << "0ms";
    QTest::newRow("1500") << 1500 << "1500ms";
    QTest::newRow("-2") << -2 << "-2ms";
  }
  void delayText() {
    QFETCH(int, delay);
    QFETCH(QString, text);
    MComboboxItem item(QStringLiteral("gw"), 3, 7);
    item.setDelay(delay);
    QLabel* delayLabel = nullptr;
    for (QLabel* label : item.findChildren<QLabel*>()) {
      if (label->isVisibleTo(&item) && label->geometry().x() == 165) delayLabel = label;
    }
    QVERIFY(delayLabel != nullptr);
    QCOMPARE(delayLabel->text(), text);
  }

  void setTextRetextsTheRow() {
    MComboboxItem item(QStringLiteral("New connection"), 2, 0);
    item.setText(QStringLiteral("Neue Verbindung"));
    QCOMPARE(item.text(), QStringLiteral("Neue Verbindung"));
  }

  // A left press arms the row and the next release of any button emits once, in the form
  // of the row type; the press and release are sent to the label under the pointer, as a
  // real click would be, and reach the row.
  void clicksOnTheRow_data() {
    QTest::addColumn<int>("rowType");
    QTest::addColumn<Qt::MouseButton>("press");  // Qt::NoButton: no press
    QTest::addColumn<Qt::MouseButton>("release");
    QTest::addColumn<int>("releases");
    QTest::addColumn<int>("emitted");
    for (int rowType : {0, 1, 2, 3, 7}) {
      const QByteArray row = "row type " + QByteArray::number(rowType);
      QTest::addRow("%s, left click", row.constData()) << rowType << Qt::LeftButton << Qt::LeftButton << 1 << 1;
      QTest::addRow("%s, left press, right release", row.constData()) << rowType << Qt::LeftButton << Qt::RightButton << 1 << 1;
      QTest::addRow("%s, right click", row.constData()) << rowType << Qt::RightButton << Qt::RightButton << 1 << 0;
      QTest::addRow("%s, release alone", row.constData()) << rowType << Qt::NoButton << Qt::LeftButton << 1 << 0;
      QTest::addRow("%s, two releases", row.constData()) << rowType << Qt::LeftButton << Qt::LeftButton << 2 << 1;
    }
  }
  void clicksOnTheRow() {
    QFETCH(int, rowType);
    QFETCH(Qt::MouseButton, press);
    QFETCH(Qt::MouseButton, release);
    QFETCH(int, releases);
    QFETCH(int, emitted);
    MComboboxItem item(QStringLiteral("10.2.2.2"), rowType, 5);
    item.resize(240, 30);
    item.show();
    QWidget* under = item.childAt(kOnTheRow);
    QVERIFY(qobject_cast<QLabel*>(under) != nullptr);
    const QPoint at = under->mapFrom(&item, kOnTheRow);
    ShowSpies spies(&item);
    if (press != Qt::NoButton) QTest::mousePress(under, press, Qt::NoModifier, at);
    for (int i = 0; i < releases; ++i) QTest::mouseRelease(under, release, Qt::NoModifier, at);
    QVERIFY(spies.remove.isEmpty());
    if (rowType == 2) {
      QVERIFY(spies.withType.isEmpty());
      QCOMPARE(spies.textOnly.size(), emitted);
      if (emitted) QCOMPARE(spies.textOnly.first().at(0).toString(), QStringLiteral("10.2.2.2"));
      return;
    }
    QVERIFY(spies.textOnly.isEmpty());
    QCOMPARE(spies.withType.size(), emitted);
    if (emitted) {
      QCOMPARE(spies.withType.first().at(0).toString(), QStringLiteral("10.2.2.2"));
      QCOMPARE(static_cast<int>(spies.withType.first().at(1).value<LINK_TYPE>()), item.linkType());
    }
  }

  // The remove button emits the removal only (also without a picture, on the new-connection
  // row); the picture button emits nothing.
  void buttons_data() {
    QTest::addColumn<int>("rowType");
    QTest::newRow("SSL VPN") << 0;
    QTest::newRow("new connection") << 2;
    QTest::newRow("unknown") << 9;
  }
  void buttons() {
    QFETCH(int, rowType);
    MComboboxItem item(QStringLiteral("office"), rowType, 0);
    item.show();
    const QList<QWidget*> visible = shown(item);
    auto* pictureButton = qobject_cast<QPushButton*>(visible.at(0));
    auto* removeButton = qobject_cast<QPushButton*>(visible.at(2));
    QVERIFY(pictureButton && removeButton);
    ShowSpies spies(&item);
    QTest::mouseClick(pictureButton, Qt::LeftButton);
    QVERIFY(spies.remove.isEmpty());
    QTest::mouseClick(removeButton, Qt::LeftButton);
    QCOMPARE(spies.remove.size(), 1);
    QCOMPARE(spies.remove.first().at(0).toString(), QStringLiteral("office"));
    // Neither button armed the row.
    QTest::mouseRelease(&item, Qt::LeftButton, Qt::NoModifier, kOnTheRow);
    QVERIFY(spies.withType.isEmpty());
    QVERIFY(spies.textOnly.isEmpty());
  }

  // The row is disarmed before it emits: a release that reaches it while a slot runs (a
  // modal editor's event loop) does not count again.
  void aReleaseDuringTheEmissionDoesNotCount() {
    MComboboxItem item(QStringLiteral("office"), 0, 0);
    int calls = 0;
    connect(&item, qOverload<QString, LINK_TYPE>(&MComboboxItem::signal_showItem), &item, [&] {
      if (++calls > 3) return;  // the fault would recurse
      QTest::mouseRelease(&item, Qt::LeftButton, Qt::NoModifier, kOnTheRow);
    });
    QTest::mousePress(&item, Qt::LeftButton, Qt::NoModifier, kOnTheRow);
    QTest::mouseRelease(&item, Qt::LeftButton, Qt::NoModifier, kOnTheRow);
    QCOMPARE(calls, 1);
  }

  // A list that takes the row out on its removal signal deletes it later, safely.
  void aRowRemovedFromItsOwnSignal() {
    QPointer<MComboboxItem> item = new MComboboxItem(QStringLiteral("office"), 1, 0);
    connect(item.data(), &MComboboxItem::signal_removeItem, item.data(), &QObject::deleteLater);
    item->show();
    QTest::mouseClick(shown(*item).at(2), Qt::LeftButton);
    QTRY_VERIFY(item.isNull());
  }
};

TRELVIO_GUI_TEST_MAIN(MComboboxItemTest)
#include "test_mcombobox_item.moc"
