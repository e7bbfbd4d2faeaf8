#include "bubbling_widget.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QRect>
#include <QScreen>

#include "ui_bubblingwidget.h"
#include "util_log.h"

namespace {

constexpr int kShowMs = 5000;
constexpr qreal kUpAt = 0.125;   // 625 ms: in view
constexpr qreal kDownAt = 0.88;  // 4400 ms: slides back down

}  // namespace

void BubblingWidget::showTip(const QString& text) {
  auto* bubble = new BubblingWidget(nullptr);
  bubble->setText(text);
  bubble->startShow();
}

BubblingWidget::BubblingWidget(QWidget* parent)
    : QDialog(parent), ui(new Ui::BubblingWidget), animation_(new QPropertyAnimation(this, "geometry")) {
  ui->setupUi(this);
  placeBottomRight();
}

BubblingWidget::~BubblingWidget() {
  animation_.reset();
  delete ui;
}

void BubblingWidget::setText(const QString& text) { ui->label->setText(text); }

void BubblingWidget::placeBottomRight() {
  setWindowFlags(Qt::WindowStaysOnTopHint);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    Util_WriteLog(0, 2, QStringLiteral("[Bubbling widget place][no screen]"));
    return;
  }
  const QRect area = screen->availableGeometry();
  move(area.x() + area.width() - width(), area.y() + area.height());
}

void BubblingWidget::startShow() {
  show();
  connect(animation_.get(), &QPropertyAnimation::finished, this, &BubblingWidget::slot_Close, Qt::UniqueConnection);
  // Both rectangles from geometry(), the animated property itself: pos() includes the frame,
  // so a start from pos() would make the bubble jump by the frame's width.
  const QRect down = geometry();
  const QRect up = down.translated(0, -down.height());
  animation_->setDuration(kShowMs);
  animation_->setKeyValueAt(0.0, down);
  animation_->setKeyValueAt(kUpAt, up);
  animation_->setKeyValueAt(kDownAt, up);
  animation_->setKeyValueAt(1.0, down);
  animation_->start();
}

void BubblingWidget::slot_Close() { deleteLater(); }
