// The fault-file list: every file a fault report carries, in a four-column table (name,
// detail, type, size); a click shows a text file's lines beneath it, never a crash dump's.
#pragma once

#include "basewidget.h"

namespace Ui {
class ErrorReport;
}

class ErrorReport : public basewidget {
  Q_OBJECT

 public:
  explicit ErrorReport(QWidget* parent = nullptr);
  ~ErrorReport() override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  // Sets the table up and fills it from the log folders.
  void initUI() override;

  // The type text of a complete suffix; empty for an unknown one.
  static QString GetFileType(const QString& completeSuffix);

 private slots:
  void ItemChangedSlot();

 private:
  Ui::ErrorReport* ui;
};
