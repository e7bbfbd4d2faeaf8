// One row of a connection or gateway list (the item widget of a combo box's list view).
// Connection rows show the connection's picture, its name and a remove button; gateway
// rows show the address, a delay picture and the delay. A click on the row and a click on
// the remove button are reported by signals.
#pragma once

#include <QMetaType>
#include <QString>
#include <QWidget>

#include "ui_config_records.h"

class QLabel;
class QMouseEvent;
class QPushButton;

Q_DECLARE_METATYPE(LINK_TYPE)

class MComboboxItem : public QWidget {
  Q_OBJECT

 public:
  // The row types a list passes.
  enum RowType : int {
    ROW_SSL = 0,
    ROW_IPSEC = 1,
    ROW_NEW_CONNECTION = 2,
    ROW_GATEWAY = 3,
  };
  // The link type a gateway row reports.
  static constexpr int GATEWAY_LINK_TYPE = 3;

  // `delay` (milliseconds) is shown by gateway rows only. Any other row type gives a
  // connection row with two empty buttons and link type 0.
  MComboboxItem(const QString& text, int rowType, int delay, QWidget* parent = nullptr);

  // The name label's text; on gateway rows the address.
  QString text() const;
  void setText(const QString& text);
  int linkType() const;
  // "" for -1, otherwise the number directly followed by "ms".
  void setDelay(int delay);

 signals:
  void signal_removeItem(QString name);
  // A connection or gateway row was clicked.
  void signal_showItem(QString text, LINK_TYPE linkType);
  // The new-connection row was clicked.
  void signal_showItem(QString text);

 private slots:
  void MComboboxItem_Item_Remove();

 protected:
  // A left press arms the row; the next release of any button emits once.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void buildConnectionRow(const QString& text, int rowType);
  void buildGatewayRow(const QString& text, int delay);

  int rowType_;
  int linkType_ = 0;
  bool pressed_ = false;
  // All six are children of the row; only the three of its row type are shown.
  QPushButton* pictureButton_;
  QLabel* nameLabel_;
  QPushButton* removeButton_;
  QLabel* gatewayLabel_;
  QLabel* delayPictureLabel_;
  QLabel* delayTextLabel_;
};
