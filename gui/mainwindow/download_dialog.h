// The installer download dialog: asks whether to download, then fetches the installer into
// the path the update check gives, through the proxy it gives. The caller judges the
// outcome by whether the installer file exists after exec().
#pragma once

#include <QDialog>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

class Dialog : public QDialog {
  Q_OBJECT

 public:
  explicit Dialog(QWidget* parent = nullptr);
  ~Dialog() override;

  void setUrl(const QString& address);
  void setProxy(const QNetworkProxy& proxy);
  // The one installer path the update check derived; the download writes nowhere else.
  void setTargetPath(const QString& path);

  int exec() override;

 private:
  QUrl url;
  QString urlText;
  QNetworkProxy proxy;
  QString targetPath;
};
