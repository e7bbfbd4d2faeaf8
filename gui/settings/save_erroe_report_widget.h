// The last step of a fault report: proposes the archive's path, lets the user change it or
// choose another folder, and on OK packs the log folders into one ZIP file there.
#pragma once

#include <QStringList>

#include "basewidget.h"

namespace Ui {
class SaveErroeReportWidget;
}

class SaveErroeReportWidget : public basewidget {
  Q_OBJECT

 public:
  explicit SaveErroeReportWidget(QWidget* parent = nullptr);
  ~SaveErroeReportWidget() override;

  void setLanguageText() override;

 private slots:
  void on_pb_Browse_clicked();
  void on_pb_Commit_clicked();
  void on_pb_Cancle_clicked();

 private:
  // Puts the proposed path for the folder into le_Path; an empty folder changes nothing.
  void SetZipFilePath(const QString& folder);
  // Lists and packs the folders; the outcome box's text.
  QString CompressFolders(const QStringList& folders, const QString& archivePath);

  Ui::SaveErroeReportWidget* ui;
};
