#include "ip_addr_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStringList>

#include "box_runner.h"
#include "language_setting.h"

namespace {

constexpr int kMaxDigits = 3;
constexpr int kFirstAddressPartMax = 223;
constexpr int kPartMax = 255;
constexpr int kPartWidth = 40;

}  // namespace

MyIpPartLineEdit::MyIpPartLineEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(kMaxDigits);
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]+$"), Qt::CaseSensitive), this));
  connect(this, &QLineEdit::textEdited, this, &MyIpPartLineEdit::text_edited);
}

void MyIpPartLineEdit::setNextPart(MyIpPartLineEdit* next) { next_ = next; }

void MyIpPartLineEdit::setPreviousPart(MyIpPartLineEdit* previous) { previous_ = previous; }

void MyIpPartLineEdit::focusPart(MyIpPartLineEdit* part) {
  if (part == nullptr) return;
  part->setFocus(Qt::OtherFocusReason);
  part->selectAll();
}

void MyIpPartLineEdit::focusInEvent(QFocusEvent* event) {
  emit getfocus();
  selectAll();
  QLineEdit::focusInEvent(event);
}

void MyIpPartLineEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Period:
      if (text().isEmpty()) return;  // dropped
      focusPart(next_);
      break;
    case Qt::Key_Right:
    case Qt::Key_Enter:  // the keypad's; Return does not move on
      focusPart(next_);
      break;
    case Qt::Key_Left:
      focusPart(previous_);
      break;
    default:
      break;
  }
  // The validator refuses a ".", so no dot is ever inserted.
  QLineEdit::keyPressEvent(event);
}

void MyIpPartLineEdit::text_edited(const QString& tempText) {
  if (tempText.size() != kMaxDigits) return;
  const int value = tempText.toInt(nullptr, 10);
  const bool firstOfAddress = objectName() == QLatin1String(FIRST_ADDRESS_PART_NAME);
  if (firstOfAddress && value > kFirstAddressPartMax) {
    refuseValue(tempText, "/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_NOVALID_0233", QString::number(kFirstAddressPartMax));
  } else if (!firstOfAddress && value > kPartMax) {
    refuseValue(tempText, "/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_NOVALID_0255", QString::number(kPartMax));
  } else {
    focusPart(next_);
  }
}

void MyIpPartLineEdit::refuseValue(const QString& typed, const char* key, const QString& limit) {
  LanguageSetting* language = LanguageSetting::getInstance();
  const GlobalText captions = language->getGlobalText();
  QMessageBox box(QMessageBox::Warning, captions.ERROR,
                  QStringLiteral("%1 %2").arg(typed, language->getText(QLatin1String(key))), QMessageBox::NoButton,
                  this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box.addButton(captions.OK, QMessageBox::AcceptRole);
  Box_Exec(box);
  setText(limit);
}

MyIpAddrEdit::MyIpAddrEdit(QWidget* parent) : QWidget(parent) {
  const int h = height();
  for (int i = 0; i < PART_COUNT; ++i) {
    parts_[i] = new MyIpPartLineEdit(this);
    parts_[i]->setGeometry(i * kPartWidth, 0, kPartWidth, h);
  }
  for (int i = 0; i < PART_COUNT - 1; ++i) {
    dots_[i] = new QLabel(QStringLiteral(" ."), this);
    dots_[i]->setAlignment(Qt::AlignCenter);
    dots_[i]->setGeometry((i + 1) * kPartWidth - 3, 1, 6, 18);
  }
  for (int i = 0; i + 1 < PART_COUNT; ++i) {
    QWidget::setTabOrder(parts_[i], parts_[i + 1]);
    parts_[i]->setNextPart(parts_[i + 1]);
    parts_[i + 1]->setPreviousPart(parts_[i]);
  }
  for (MyIpPartLineEdit* part : parts_) {
    connect(part, &QLineEdit::textChanged, this, &MyIpAddrEdit::textchangedslot);
    connect(part, &QLineEdit::textEdited, this, &MyIpAddrEdit::texteditedslot);
  }
}

MyIpPartLineEdit* MyIpAddrEdit::part(int number) const {
  return number >= 1 && number <= PART_COUNT ? parts_[number - 1] : nullptr;
}

QString MyIpAddrEdit::text() const {
  return QStringLiteral("%1.%2.%3.%4").arg(parts_[0]->text(), parts_[1]->text(), parts_[2]->text(), parts_[3]->text());
}

void MyIpAddrEdit::settext(const QString& text) {
  const QRegExp address(QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"),
                        Qt::CaseSensitive);
  QStringList pieces;
  if (address.exactMatch(text)) {
    pieces = text.split(QLatin1Char('.'));
  } else {
    for (int i = 0; i < PART_COUNT; ++i) pieces.append(QString());
  }
  for (int i = 0; i < PART_COUNT; ++i) parts_[i]->setText(pieces.at(i));
}

void MyIpAddrEdit::setPartsStyleSheet(const QString& styleSheet) {
  for (MyIpPartLineEdit* part : parts_) part->setStyleSheet(styleSheet);
}

void MyIpAddrEdit::textchangedslot(const QString& text) {
  Q_UNUSED(text);
  emit textchanged(this->text());
}

void MyIpAddrEdit::texteditedslot(const QString& text) {
  Q_UNUSED(text);
  emit textedited(this->text());
}
