#include "mcombobox_item.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "shared_constants.h"
#include "ui_context.h"

namespace {

constexpr char kFontFamily[] = "TakaoPGothic";
constexpr int kFontWeight = 1;  // Qt's 0..99 scale
constexpr int kThirdSystemType = 2;

QFont rowFont(int pointSize) { return QFont(QLatin1String(kFontFamily), pointSize, kFontWeight, false); }

}  // namespace

MComboboxItem::MComboboxItem(const QString& text, int rowType, int delay, QWidget* parent)
    : QWidget(parent),
      rowType_(rowType),
      pictureButton_(new QPushButton(this)),
      nameLabel_(new QLabel(this)),
      removeButton_(new QPushButton(this)),
      gatewayLabel_(new QLabel(this)),
      delayPictureLabel_(new QLabel(this)),
      delayTextLabel_(new QLabel(this)) {
  qRegisterMetaType<LINK_TYPE>("LINK_TYPE");
  if (rowType_ == ROW_GATEWAY) {
    buildGatewayRow(text, delay);
  } else {
    buildConnectionRow(text, rowType);
  }
}

void MComboboxItem::buildConnectionRow(const QString& text, int rowType) {
  const char* picture = nullptr;
  const char* removePicture = nullptr;
  switch (rowType) {
    case ROW_SSL:
      linkType_ = LINK_TYPE_SSL;
      picture = ICON_SSL;
      removePicture = ICON_DELETE;
      break;
    case ROW_IPSEC:
      linkType_ = LINK_TYPE_IPSEC;
      picture = ICON_IPSEC;
      removePicture = ICON_DELETE;
      break;
    case ROW_NEW_CONNECTION:
      picture = ICON_ADD;
      break;
    default:
      break;
  }
  for (QPushButton* button : {pictureButton_, removeButton_}) {
    button->setIconSize(ICON_SIZE);
    button->setStyleSheet(QStringLiteral("background:transparent;"));
  }
  if (picture != nullptr) pictureButton_->setIcon(QIcon(QLatin1String(picture)));
  if (removePicture != nullptr) removeButton_->setIcon(QIcon(QLatin1String(removePicture)));
  // A row without a delete picture keeps its button, drawn flat: no empty frame.
  if (removePicture == nullptr) removeButton_->setFlat(true);
  connect(removeButton_, &QPushButton::clicked, this, &MComboboxItem::MComboboxItem_Item_Remove);

  nameLabel_->setText(text);
  nameLabel_->setFont(rowFont(10));

  const bool narrow = UIContext::getInstance()->getSystemType() == kThirdSystemType;
  pictureButton_->setGeometry(8, 5, 20, 20);
  nameLabel_->setGeometry(37, 4, narrow ? 140 : 170, 20);
  removeButton_->setGeometry(narrow ? 175 : 205, 5, 20, 20);
  for (QWidget* unused : {static_cast<QWidget*>(gatewayLabel_), static_cast<QWidget*>(delayPictureLabel_),
                          static_cast<QWidget*>(delayTextLabel_)}) {
    unused->hide();
  }
}

void MComboboxItem::buildGatewayRow(const QString& text, int delay) {
  linkType_ = GATEWAY_LINK_TYPE;
  delayPictureLabel_->setStyleSheet(QStringLiteral("border-image: url(") + QLatin1String(ICON_DELAY) +
                                    QStringLiteral(");"));
  delayPictureLabel_->setFixedWidth(26);
  gatewayLabel_->setText(text);
  gatewayLabel_->setFont(rowFont(9));
  setDelay(delay);
  delayTextLabel_->setFixedWidth(40);
  delayTextLabel_->setFont(rowFont(9));

  gatewayLabel_->setGeometry(5, 5, 140, 20);
  delayPictureLabel_->setGeometry(140, 5, 26, 20);
  delayTextLabel_->setGeometry(165, 5, 40, 20);
  for (QWidget* unused : {static_cast<QWidget*>(pictureButton_), static_cast<QWidget*>(nameLabel_),
                          static_cast<QWidget*>(removeButton_)}) {
    unused->hide();
  }
}

QString MComboboxItem::text() const {
  return rowType_ == ROW_GATEWAY ? gatewayLabel_->text() : nameLabel_->text();
}

void MComboboxItem::setText(const QString& text) { nameLabel_->setText(text); }

int MComboboxItem::linkType() const { return linkType_; }

void MComboboxItem::setDelay(int delay) {
  delayTextLabel_->setText(delay == -1 ? QString() : QString::number(delay) + QStringLiteral("ms"));
}

void MComboboxItem::MComboboxItem_Item_Remove() { emit signal_removeItem(nameLabel_->text()); }

void MComboboxItem::mousePressEvent(QMouseEvent* event) {
  // Not passed on: the press stays accepted, so the list view does not take it.
  if (event->button() == Qt::LeftButton) pressed_ = true;
}

void MComboboxItem::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!pressed_) return;
  // Disarmed before the emission: a slot may run a modal editor or rebuild the list, and
  // a release delivered meanwhile must not count again.
  pressed_ = false;
  if (rowType_ == ROW_GATEWAY) {
    emit signal_showItem(gatewayLabel_->text(), static_cast<LINK_TYPE>(GATEWAY_LINK_TYPE));
  } else if (rowType_ == ROW_NEW_CONNECTION) {
    emit signal_showItem(nameLabel_->text());
  } else {
    emit signal_showItem(nameLabel_->text(), static_cast<LINK_TYPE>(linkType_));
  }
}
