// The SSL VPN gateway list with its default mark, and the L2TP/IPsec route list fed by the
// add-network dialog.
#include <QTreeWidget>

#include "ddm_log.h"
#include "language_setting.h"
#include "message_box.h"
#include "newvpnnetwork.h"
#include "profileinfoui.h"
#include "ui_profileinfoui.h"
#include "util_log.h"

namespace {

constexpr int kGatewayAddLimit = 14;  // rows the list may hold before an add: 15 at most
constexpr int kRouteAddLimit = 63;
const QString kDefaultGatewayKey = QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_DEFAULT_GATEWAY");
const QString kHttpPrefix = QStringLiteral("http://");

QString text(const QString& key) { return LanguageSetting::getInstance()->getText(key); }
QString warningTitle() { return LanguageSetting::getInstance()->getGlobalText().WARNING; }

// Takes the selected rows out one by one, as the current row, in the selection's order.
void removeSelectedRows(QTreeWidget* list, const QList<QTreeWidgetItem*>& selected) {
  for (QTreeWidgetItem* item : selected) {
    list->setCurrentItem(item);
    delete list->takeTopLevelItem(list->currentIndex().row());
  }
}

}  // namespace

void ProfileInfoUI::ProfileInfoUI_BestAdd_Click() {
  if (ui->tw_serverAddress->topLevelItemCount() > kGatewayAddLimit) {
    Util_WarningBox(text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_GATEWAYIP_MAX")), QString(), 0xFFFFFFFFu);
    return;
  }
  if (!checkGatewayInput(ui->le_gatewayAddress->text(), ui->le_port->text())) return;
  const QString address = ui->le_gatewayAddress->text();
  if (!isIPv4Address(address) && !isHostName(address)) {
    ui->le_gatewayAddress->clear();
    Util_WarningBox(text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_GATEWAYIP_FAIL")), QString(), 0xFFFFFFFFu);
    return;
  }
  QString normalized = address;
  normalizeAddress(normalized);
  // The list holds addresses without the prefix, so the repeat check compares them so too.
  if (normalized.startsWith(kHttpPrefix)) normalized.remove(0, kHttpPrefix.size());
  if (!checkGatewayExists(normalized)) return;
  if (ui->w_best->isHidden()) ui->w_best->show();
  ProfileInfoUI_SSLConnect_AddServer(normalized, ui->le_port->text());
  ui->le_gatewayAddress->clear();
  ui->label_7->hide();
}

void ProfileInfoUI::ProfileInfoUI_SSLConnect_AddServer(QString address, QString port) {
  if (address.startsWith(kHttpPrefix)) address.remove(0, kHttpPrefix.size());
  auto* item = new QTreeWidgetItem(0);
  item->setText(0, address);
  item->setText(1, port);
  ui->tw_serverAddress->addTopLevelItem(item);
  const int count = ui->tw_serverAddress->topLevelItemCount();
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[ProfileInfo ui add ssl address][count is ") + QString::number(count) + "]");
  if (d->defaultGatewayIndex == -1 && count == 1) {
    d->defaultGatewayIndex = 0;
    item->setText(2, text(kDefaultGatewayKey));
  }
}

void ProfileInfoUI::ProfileInfoUI_SSLConnect_DelServer() {
  const QList<QTreeWidgetItem*> selected = ui->tw_serverAddress->selectedItems();
  if (selected.isEmpty()) {
    showEditorBox(QMessageBox::Warning, warningTitle(), text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_SELECT_EMPTY")));
    return;
  }
  QTreeWidgetItem* defaultRow = ui->tw_serverAddress->topLevelItem(d->defaultGatewayIndex);
  for (QTreeWidgetItem* item : selected)
    if (item == defaultRow) defaultRow = nullptr;
  removeSelectedRows(ui->tw_serverAddress, selected);
  d->defaultGatewayIndex = defaultRow ? ui->tw_serverAddress->indexOfTopLevelItem(defaultRow) : -1;
  if (ui->tw_serverAddress->topLevelItemCount() == 0) {
    ui->w_best->hide();
    ui->label_7->show();
  }
}

void ProfileInfoUI::on_pb_SetPriorGateway_clicked() {
  QTreeWidgetItem* current = ui->tw_serverAddress->currentItem();
  if (!current) return;
  if (QTreeWidgetItem* previous = ui->tw_serverAddress->topLevelItem(d->defaultGatewayIndex)) previous->setText(2, QString());
  current->setText(2, text(kDefaultGatewayKey));
  d->defaultGatewayIndex = ui->tw_serverAddress->indexOfTopLevelItem(current);
}

void ProfileInfoUI::ProfileInfoUI_NewVPNNetwork_Show() {
  if (ui->tw_router->topLevelItemCount() > kRouteAddLimit) {
    showEditorBox(QMessageBox::Warning, warningTitle(), text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_ROUTE_MAX")));
    return;
  }
  NewVPNNetwork dialog(this);
  dialog.initialize();
  connect(&dialog, &NewVPNNetwork::signal_newIP, this, &ProfileInfoUI::ProfileInfoUI_IPSECConnect_AddIP);
  dialog.exec();
}

// Only an identical pair is a repeat: one address may go out under several masks, and the
// reader keeps every distinct pair too.
void ProfileInfoUI::ProfileInfoUI_IPSECConnect_AddIP(QString address, QString mask) {
  normalizeAddress(address);
  normalizeAddress(mask);
  if (checkRouteExists(address, mask)) {
    showEditorBox(QMessageBox::Warning, warningTitle(), text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_REPEAT_ADDRESS")));
    return;
  }
  auto* item = new QTreeWidgetItem(0);
  item->setText(0, address);
  item->setText(1, mask);
  ui->tw_router->addTopLevelItem(item);
}

void ProfileInfoUI::ProfileInfoUI_IPSECConnect_DelIP() {
  const QList<QTreeWidgetItem*> selected = ui->tw_router->selectedItems();
  if (selected.isEmpty()) {
    showEditorBox(QMessageBox::Warning, warningTitle(), text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_SELECT_EMPTY")));
    return;
  }
  removeSelectedRows(ui->tw_router, selected);
}
