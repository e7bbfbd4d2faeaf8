// Stands in for the download dialog until it is built: it downloads nothing, as a user who
// declines would.
#include "ddm_log.h"
#include "download_dialog.h"
#include "util_log.h"

Dialog::Dialog(QWidget* parent) : QDialog(parent), proxy(QNetworkProxy::NoProxy) {}
Dialog::~Dialog() = default;

void Dialog::setUrl(const QString& address) {
  urlText = address;
  url = QUrl(address, QUrl::TolerantMode);
}
void Dialog::setProxy(const QNetworkProxy& value) { proxy = value; }
void Dialog::setTargetPath(const QString& path) { targetPath = path; }

int Dialog::exec() {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Dialog][not built yet]"));
  return QDialog::Rejected;
}
