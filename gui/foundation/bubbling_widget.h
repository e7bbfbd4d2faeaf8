// The notification bubble: a small window that slides up at the bottom-right corner of the
// desktop's available area, stays, slides back down and deletes itself, five seconds in all.
// Several may be on screen at once.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QPropertyAnimation;

namespace Ui {
class BubblingWidget;
}

class BubblingWidget : public QDialog {
  Q_OBJECT

 public:
  // A new parentless bubble with the text, shown at once; it deletes itself.
  static void showTip(const QString& text);

  explicit BubblingWidget(QWidget* parent = nullptr);
  ~BubblingWidget() override;

  void setText(const QString& text);
  // Shows the bubble and runs its slide; at the end the bubble is deleted.
  void startShow();

 public slots:
  void slot_Close();

 private:
  // Stays on top, just below the bottom edge of the available area, flush with its right edge.
  void placeBottomRight();

  Ui::BubblingWidget* ui;
  // Animates this window's geometry; no Qt parent, destroyed first by the destructor.
  std::unique_ptr<QPropertyAnimation> animation_;
};
