// The IPv4 address edit and its four fields: places, labels, tab order and links; text and
// settext with their signals; the focus signal's order; typing that moves the focus on and
// back; over-limit values with their box; pastes.
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QRegExpValidator>
#include <QSignalSpy>

#include "box_recorder.h"
#include "gui_test_main.h"
#include "ip_addr_edit.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "modal_driver.h"

using namespace trelvio::guitest;

namespace {

const QByteArray kTexts =
    "[UI_NEWVPNNETWORK]\n"
    "UI_NEWVPNNETWORK_NOVALID_0233=is not from 1 to 223.\n"
    "UI_NEWVPNNETWORK_NOVALID_0255=is not from 0 to 255.\n";

// An address edit and a mask edit in one active window, named as the network dialog names
// them: the address edit's first field "ip_part1_".
struct Window {
  Window() {
    window.resize(200, 80);
    address = new MyIpAddrEdit(&window);
    mask = new MyIpAddrEdit(&window);
    mask->move(0, 40);
    address->part(1)->setObjectName(QLatin1String(MyIpPartLineEdit::FIRST_ADDRESS_PART_NAME));
    window.show();
    window.activateWindow();
  }
  QWidget window;
  MyIpAddrEdit* address;
  MyIpAddrEdit* mask;
};

// Each key goes where the focus is, as the user's keys do.
void typeKeys(const QString& keys) {
  for (const QChar c : keys) {
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target != nullptr);
    if (c == QLatin1Char('.')) {
      QTest::keyClick(target, Qt::Key_Period);
    } else if (c.isDigit()) {
      QTest::keyClick(target, static_cast<Qt::Key>(Qt::Key_0 + c.digitValue()));
    } else {
      QTest::keyClick(target, c.toLatin1());
    }
  }
}

}  // namespace

class IpAddrEditTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"), captionsFile(2052) + kTexts);
    LanguageSetting::getInstance()->init(2052, app);
  }

  void layoutLabelsTabOrderAndLinks() {
    QWidget owner;
    MyIpAddrEdit edit(&owner);
    QCOMPARE(QString::fromLatin1(edit.metaObject()->className()), QStringLiteral("MyIpAddrEdit"));
    QVERIFY(edit.layout() == nullptr);
    QVERIFY(edit.part(0) == nullptr && edit.part(5) == nullptr);
    for (int i = 1; i <= 4; ++i) {
      MyIpPartLineEdit* part = edit.part(i);
      QCOMPARE(QString::fromLatin1(part->metaObject()->className()), QStringLiteral("MyIpPartLineEdit"));
      QCOMPARE(part->parentWidget(), &edit);
      QCOMPARE(part->geometry(), QRect((i - 1) * 40, 0, 40, 30));
      QCOMPARE(part->maxLength(), 3);
      QVERIFY(!part->hasFrame());
      QCOMPARE(part->alignment(), Qt::AlignCenter);
      const auto* validator = qobject_cast<const QRegExpValidator*>(part->validator());
      QVERIFY(validator != nullptr);
      QCOMPARE(validator->regExp().pattern(), QStringLiteral("[0-9]+$"));
      QCOMPARE(validator->regExp().caseSensitivity(), Qt::CaseSensitive);
      QCOMPARE(validator->parent(), part);
      if (i < 4) QCOMPARE(part->nextInFocusChain(), edit.part(i + 1));
    }
    const QList<QLabel*> labels = edit.findChildren<QLabel*>();
    QCOMPARE(labels.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(labels.at(i)->text(), QStringLiteral(" ."));
      QCOMPARE(labels.at(i)->alignment(), Qt::AlignCenter);
      QCOMPARE(labels.at(i)->geometry(), QRect(37 + 40 * i, 1, 6, 18));
    }
    edit.setPartsStyleSheet(QStringLiteral("color: red;"));
    for (int i = 1; i <= 4; ++i) QCOMPARE(edit.part(i)->styleSheet(), QStringLiteral("color: red;"));
  }

  // Fields filled from a whole dotted address, otherwise all cleared; textchanged once per
  // field that changes, textedited never.
  void settext_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("changed");
    QTest::newRow("mask") << "" << "255.255.255.0" << "255.255.255.0" << 4;
    QTest::newRow("leading zeros") << "" << "010.001.0.9" << "010.001.0.9" << 4;
    QTest::newRow("one field changes") << "10.1.1.1" << "10.2.1.1" << "10.2.1.1" << 1;
    QTest::newRow("same address") << "10.1.1.1" << "10.1.1.1" << "10.1.1.1" << 0;
    QTest::newRow("256 clears") << "10.1.1.1" << "256.1.1.1" << "..." << 4;
    QTest::newRow("three numbers clear") << "10.1.1.1" << "10.1.1" << "..." << 4;
    QTest::newRow("leading blank clears") << "10.1.1.1" << " 1.1.1.1" << "..." << 4;
    QTest::newRow("trailing blank clears") << "10.1.1.1" << "1.1.1.1 " << "..." << 4;
    QTest::newRow("four digits clear") << "10.1.1.1" << "1000.1.1.1" << "..." << 4;
    QTest::newRow("empty clears") << "10.0.1.1" << "" << "..." << 4;
    QTest::newRow("empty on empty") << "" << "" << "..." << 0;
  }
  void settext() {
    QFETCH(QString, start);
    QFETCH(QString, set);
    QFETCH(QString, text);
    QFETCH(int, changed);
    MyIpAddrEdit edit;
    edit.settext(start);
    QSignalSpy changes(&edit, &MyIpAddrEdit::textchanged);
    QSignalSpy edits(&edit, &MyIpAddrEdit::textedited);
    edit.settext(set);
    QCOMPARE(edit.text(), text);
    QCOMPARE(changes.size(), changed);
    if (changed > 0) QCOMPARE(changes.last().at(0).toString(), text);
    QVERIFY(edits.isEmpty());
  }

  // A user's edit reports the whole text through both signals; the empty fields stay empty
  // places.
  void editsAreReportedWhole() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy changes(w.address, &MyIpAddrEdit::textchanged);
    QSignalSpy edits(w.address, &MyIpAddrEdit::textedited);
    w.address->part(2)->setFocus();
    typeKeys(QStringLiteral("1"));
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.first().at(0).toString(), QStringLiteral(".1.."));
    QCOMPARE(changes.last().at(0).toString(), QStringLiteral(".1.."));
  }

  // getfocus comes first, then the field selects its whole text: a slot that fills the field
  // finds its text selected afterwards. On every focus-in.
  void getfocusComesBeforeTheSelection() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    MyIpPartLineEdit* part = w.mask->part(3);
    int signals_ = 0;
    connect(part, &MyIpPartLineEdit::getfocus, part, [&] {
      ++signals_;
      QVERIFY(part->selectedText().isEmpty());
      part->setText(QStringLiteral("255"));
    });
    part->setFocus(Qt::MouseFocusReason);
    QCOMPARE(signals_, 1);
    QCOMPARE(part->selectedText(), QStringLiteral("255"));
    w.address->part(1)->setFocus();
    part->setFocus(Qt::OtherFocusReason);
    QCOMPARE(signals_, 2);
  }

  // Typing in the address edit, the focus where it ends, and what the fields hold.
  void typing_data() {
    QTest::addColumn<bool>("inMask");
    QTest::addColumn<int>("startPart");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("focusPart");
    QTest::addColumn<QString>("text");
    QTest::newRow("three digits move on") << false << 1 << "192" << 2 << "192...";
    QTest::newRow("a whole address") << false << 1 << "192168001010" << 4 << "192.168.001.010";
    QTest::newRow("dots move on") << false << 1 << "10.1.2.3" << 4 << "10.1.2.3";
    QTest::newRow("dot after 10 moves on, 10 stays") << false << 1 << "10." << 2 << "10...";
    QTest::newRow("dot in an empty field is dropped") << false << 1 << "." << 1 << "...";
    QTest::newRow("dot in the last field stays") << false << 4 << "5." << 4 << "...5";
    QTest::newRow("000 moves on") << false << 1 << "000" << 2 << "000...";
    QTest::newRow("letters refused") << false << 2 << "a1b" << 2 << ".1..";
    QTest::newRow("223 moves on") << false << 1 << "223" << 2 << "223...";
    QTest::newRow("mask: 224 in the first field moves on") << true << 1 << "224" << 2 << "224...";
    QTest::newRow("mask: 255 moves on") << true << 3 << "255" << 4 << "..255.";
  }
  void typing() {
    QFETCH(bool, inMask);
    QFETCH(int, startPart);
    QFETCH(QString, keys);
    QFETCH(int, focusPart);
    QFETCH(QString, text);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    MyIpAddrEdit* edit = inMask ? w.mask : w.address;
    BoxRecorder recorder;
    edit->part(startPart)->setFocus();
    typeKeys(keys);
    QCOMPARE(edit->text(), text);
    QCOMPARE(QApplication::focusWidget(), edit->part(focusPart));
    QVERIFY(recorder.boxes.isEmpty());
  }

  // Moving on selects the next field's whole text.
  void theNextFieldIsSelected() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.address->settext(QStringLiteral("1.168.1.1"));
    w.address->part(1)->setFocus();
    w.address->part(1)->clear();
    typeKeys(QStringLiteral("192"));
    QCOMPARE(QApplication::focusWidget(), w.address->part(2));
    QCOMPARE(w.address->part(2)->selectedText(), QStringLiteral("168"));
  }

  // Right and keypad Enter go to the next field, Left to the previous one, wherever the
  // cursor is; Return stays; at the ends only the cursor moves.
  void arrowKeys_data() {
    QTest::addColumn<int>("startPart");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("cursorAt");
    QTest::addColumn<int>("focusPart");
    QTest::addColumn<int>("cursorAfter");  // -1: not checked
    QTest::newRow("Right at the start") << 2 << int(Qt::Key_Right) << int(Qt::NoModifier) << 0 << 3 << -1;
    QTest::newRow("keypad Enter") << 2 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1 << 3 << -1;
    QTest::newRow("Return stays") << 2 << int(Qt::Key_Return) << int(Qt::NoModifier) << 1 << 2 << 1;
    QTest::newRow("Left at the end") << 3 << int(Qt::Key_Left) << int(Qt::NoModifier) << 2 << 2 << -1;
    QTest::newRow("Left in the first field") << 1 << int(Qt::Key_Left) << int(Qt::NoModifier) << 2 << 1 << 1;
    QTest::newRow("Right in the fourth field") << 4 << int(Qt::Key_Right) << int(Qt::NoModifier) << 0 << 4 << 1;
  }
  void arrowKeys() {
    QFETCH(int, startPart);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, cursorAt);
    QFETCH(int, focusPart);
    QFETCH(int, cursorAfter);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.address->settext(QStringLiteral("10.20.30.40"));
    MyIpPartLineEdit* start = w.address->part(startPart);
    start->setFocus();
    start->setCursorPosition(cursorAt);
    QTest::keyClick(start, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
    MyIpPartLineEdit* focused = w.address->part(focusPart);
    QCOMPARE(QApplication::focusWidget(), focused);
    if (focused != start) QCOMPARE(focused->selectedText(), focused->text());
    if (cursorAfter >= 0) QCOMPARE(start->cursorPosition(), cursorAfter);
    QCOMPARE(w.address->text(), QStringLiteral("10.20.30.40"));
  }

  // Over the limit: the box (warning icon, ERROR caption, "%1 %2", one OK, parent the
  // field, fixed-size dialog), then the limit in the field, the focus kept.
  void overTheLimit_data() {
    QTest::addColumn<bool>("inMask");
    QTest::addColumn<int>("partNumber");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("held");
    QTest::newRow("address, first field 224") << false << 1 << "224" << "224 is not from 1 to 223." << "223";
    QTest::newRow("address, first field 999") << false << 1 << "999" << "999 is not from 1 to 223." << "223";
    QTest::newRow("address, second field 256") << false << 2 << "256" << "256 is not from 0 to 255." << "255";
    QTest::newRow("mask, first field 256") << true << 1 << "256" << "256 is not from 0 to 255." << "255";
    QTest::newRow("mask, fourth field 300") << true << 4 << "300" << "300 is not from 0 to 255." << "255";
  }
  void overTheLimit() {
    QFETCH(bool, inMask);
    QFETCH(int, partNumber);
    QFETCH(QString, keys);
    QFETCH(QString, boxText);
    QFETCH(QString, held);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    MyIpPartLineEdit* part = (inMask ? w.mask : w.address)->part(partNumber);
    BoxRecorder recorder;
    part->setFocus();
    typeKeys(keys);
    QCOMPARE(recorder.boxes.size(), 1);
    const BoxRecord& box = recorder.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("ERROR-2052"));
    QCOMPARE(box.text, boxText);
    QCOMPARE(box.buttons.size(), 1);
    QCOMPARE(box.buttons.first().first, QStringLiteral("OK-2052"));
    QCOMPARE(box.buttons.first().second, QMessageBox::AcceptRole);
    QCOMPARE(box.parent.data(), part);
    QVERIFY(box.modal);
    QCOMPARE(box.windowFlags & (Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
             Qt::WindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(part->text(), held);
    QCOMPARE(QApplication::focusWidget(), part);
  }

  // The box run for real: after its OK the limit is in the field, which keeps the window's
  // focus (offscreen, nothing gives the window its activation back after the box).
  void overTheLimitWithTheBoxShown() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    BoxRecorder recorder({BoxAnswer::runForReal()});
    ModalDriver ok("QMessageBox", QString(), [](QWidget* box) {
      qobject_cast<QMessageBox*>(box)->buttons().at(0)->click();
    });
    w.address->part(2)->setFocus();
    typeKeys(QStringLiteral("300"));
    QVERIFY2(ok.acted(), qPrintable(ok.lastSeen()));
    QCOMPARE(w.address->part(2)->text(), QStringLiteral("255"));
    QCOMPARE(w.window.focusWidget(), w.address->part(2));
  }

  // A paste is a user's edit: cut to three characters, then checked; refused whole when it
  // holds anything but digits.
  void pastes_data() {
    QTest::addColumn<int>("partNumber");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("focusPart");
    QTest::newRow("1234 is cut to 123 and moves on") << 2 << "1234" << "123" << 0 << 3;
    QTest::newRow("9999 is cut to 999, refused, 255") << 2 << "9999" << "255" << 1 << 2;
    QTest::newRow("first field: 300 gives 223") << 1 << "300" << "223" << 1 << 1;
    QTest::newRow("1.2 refused") << 2 << "1.2" << "" << 0 << 2;
    QTest::newRow("letters refused") << 2 << "ab" << "" << 0 << 2;
    QTest::newRow("two digits stay") << 2 << "12" << "12" << 0 << 2;
  }
  void pastes() {
    QFETCH(int, partNumber);
    QFETCH(QString, pasted);
    QFETCH(QString, held);
    QFETCH(int, boxes);
    QFETCH(int, focusPart);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    BoxRecorder recorder;
    MyIpPartLineEdit* part = w.address->part(partNumber);
    part->setFocus();
    QApplication::clipboard()->setText(pasted);
    part->paste();
    QCOMPARE(part->text(), held);
    QCOMPARE(recorder.boxes.size(), boxes);
    QCOMPARE(QApplication::focusWidget(), w.address->part(focusPart));
  }
};

TRELVIO_GUI_TEST_MAIN(IpAddrEditTest)
#include "test_ip_addr_edit.moc"
