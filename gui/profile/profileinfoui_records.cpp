// The two profile records and the pages: the writers build a record from a page and hand it
// to the write step, the readers fill a page from a record the service returned.
#include <QTreeWidget>

#include <cstring>
#include <memory>

#include "ddm_log.h"
#include "dotted_quad.h"
#include "language_setting.h"
#include "profileinfoui.h"
#include "record_text.h"
#include "secret_record.h"
#include "text_helpers.h"
#include "ui_profileinfoui.h"
#include "util_log.h"

namespace {

const QString kStoredSecretPlaceholder = QStringLiteral("******");
const QString kDefaultGatewayKey = QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_DEFAULT_GATEWAY");
constexpr int kMaxGateways = static_cast<int>(UIGATEWAY_ENTRY_COUNT);
constexpr int kMaxRoutes = static_cast<int>(UIIPSEC_MAX_ROUTES);
constexpr uint32_t kIkeLifetimeMin = 60, kIpsecLifetimeMin = 30, kLifetimeMax = 604800;
constexpr uint32_t kIkeLifetimeDefault = 86400, kIpsecLifetimeDefault = 3600;

// The codes of the algorithm lists, by list position (0: the position has no code).
constexpr uint32_t kEspAuthCodes[] = {0x10000, 0x20000, 0x80000, 0x200000};
constexpr uint32_t kEspEncryptCodes[] = {0x8000000, 0x1000000, 0x40000000, 0x40001000, 0x40002000};
constexpr uint32_t kIkeAuthCodes[] = {2, 1, 4, 6};
constexpr uint32_t kIkeEncryptCodes[] = {1, 5, 8, 9, 10};
constexpr uint32_t kDhGroupCodes[] = {1, 2, 5};

template <size_t N>
uint32_t codeAt(const uint32_t (&codes)[N], int position) {
  return position >= 0 && static_cast<size_t>(position) < N ? codes[position] : 0;
}

// Selects the position of `code`; an unknown code leaves the list as it is. A position the
// list does not have leaves it without a selection.
template <size_t N>
void selectCode(QComboBox* list, const uint32_t (&codes)[N], uint32_t code) {
  for (size_t i = 0; i < N; ++i) {
    if (codes[i] == code) {
      list->setCurrentIndex(static_cast<int>(i) < list->count() ? static_cast<int>(i) : -1);
      return;
    }
  }
}

template <size_t N>
void setField(char (&field)[N], size_t limit, const QString& value) {
  QByteArray utf8 = value.toUtf8();
  recordSetText(field, N, limit, utf8);
  Util_SecureWipe(utf8);
}

template <size_t N>
QString fieldText(const char (&field)[N]) {
  return QString::fromUtf8(recordText(field));
}

uint32_t decimal(const QString& value) { return value.toUInt(nullptr, 10); }

uint32_t clampLifetime(uint32_t value, uint32_t minimum) { return value < minimum ? minimum : value > kLifetimeMax ? kLifetimeMax : value; }

uint32_t routeWord(const QString& value) {
  uint32_t word = 0;
  return dottedQuadValue(value, &word) ? word : 0;
}

}  // namespace

bool ProfileInfoUI::ProfileInfoUI_SSLConnect_WriteInit(QString fileName) {
  const QByteArray name = fileName.toUtf8();
  UISSL_PROFILE_S record;
  std::memset(&record, 0, sizeof record);
  record.LinkType = LINK_TYPE_SSL;
  record.Reserved1 = 0;
  record.Reserved2 = 1;
  setField(record.Description, 255, ui->le_descriptionMsgSSL->text());
  setField(record.GatewayAddress, 127, ui->le_gatewayAddress->text());
  record.Port = decimal(ui->le_port->text());
  const int mode = ui->cb_tunnelMode->currentIndex();
  record.TunnelMode = mode == 0 ? 0 : mode == 1 ? 1 : 2;
  record.AutoBest = ui->cb_autoBest->isChecked() ? 1 : 0;
  uint32_t stored = 0;
  for (int row = 0; row < ui->tw_serverAddress->topLevelItemCount() && row < kMaxGateways; ++row) {
    const QTreeWidgetItem* item = ui->tw_serverAddress->topLevelItem(row);
    UIGATEWAY_ENTRY_S& entry = record.Gateways[stored++];
    setField(entry.Address, 127, item->text(0));
    entry.Port = decimal(item->text(1));
  }
  record.BestNum = stored;
  record.DefaultIndex = d->defaultGatewayIndex;
  return writeProfile(name, LINK_TYPE_SSL, &record);
}

bool ProfileInfoUI::ProfileInfoUI_IPSECConnect_WriteInit(QString fileName) {
  const QByteArray name = fileName.toUtf8();
  // The key and the password travel in this record: it is wiped before its memory goes.
  auto holder = std::make_unique<SecretRecord<UIIPSEC_PROFILE_S>>();
  UIIPSEC_PROFILE_S& record = holder->get();
  record.LinkType = LINK_TYPE_IPSEC;
  setField(record.Description, 255, ui->le_descriptionMsgIPSEC->text());
  setField(record.LnsServer, 127, ui->le_LNSServer->text());
  if (!ui->cb_useIPSEC->isChecked()) {
    record.IpsecEnable = 0;
  } else {
    record.IpsecEnable = 1;
    if (ui->rb_preShareKey->isChecked()) {
      record.IkeAuthMethod = 1;
      if (d->presharedKeyEdited) {
        setField(record.PreSharedKey, 128, ui->le_statusConfirm->text());
      } else {
        std::memset(record.PreSharedKey, 0, 128);
        ui->le_statusConfirm->clear();
      }
    } else {
      record.IkeAuthMethod = 3;
    }
    if (ui->cb_LNSServer->isChecked()) {
      record.UseLnsAddress = 1;
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Profile ui write ipsec profile][lns server enable is checked]"));
    } else {
      record.UseLnsAddress = 0;
      setField(record.IpsecServer, 127, ui->le_IPSECServer->text());
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Profile ui write ipsec profile][lns server enable is not checked]"));
    }
    record.EncapMode = ui->rb_encapTunnelMode->isChecked() ? 0 : 1;
    record.EspAuthAlgorithm = codeAt(kEspAuthCodes, ui->cb_ESPAuthAlgo->currentIndex());
    record.EspEncryptAlgorithm = codeAt(kEspEncryptCodes, ui->cb_ESPEncryAlgo->currentIndex());
    if (ui->rb_negoBarMode->isChecked()) {
      record.NegotiationMode = 4;
      if (ui->cb_IDType->currentIndex() == 1) {
        record.IdType = 2;
        setField(record.LocalName, 511, ui->le_localGatewayName->text());
        setField(record.RemoteName, 511, ui->le_remoteGatewayName->text());
      } else {
        record.IdType = 1;
      }
    } else {
      record.NegotiationMode = 2;
    }
    record.IkeEncryptAlgorithm = codeAt(kIkeEncryptCodes, ui->cb_encryAlgo->currentIndex());
    record.IkeAuthAlgorithm = codeAt(kIkeAuthCodes, ui->cb_authAlgo->currentIndex());
    record.DhGroup = codeAt(kDhGroupCodes, ui->cb_DHGroup->currentIndex());
    if (ui->cb_usePFS->isChecked()) {
      record.PfsEnable = 1;
      record.PfsGroup = codeAt(kDhGroupCodes, ui->cb_parameter->currentIndex());
    }
    // A value typed past the field's range (or left short with Return) never goes out.
    record.IkeSaLifetime = clampLifetime(decimal(ui->le_ikeSADuration->text()), kIkeLifetimeMin);
    record.IpsecSaLifetime = clampLifetime(decimal(ui->le_ipsecSADuration->text()), kIpsecLifetimeMin);
  }
  setField(record.TunnelName, 127, ui->le_tunnelName->text());
  record.L2tpAuthMode = ui->cb_authMode->currentIndex() == 0 ? 0 : 1;
  if (ui->cb_useTunnel->isChecked()) {
    record.TunnelAuthEnable = 1;
    if (d->tunnelPasswordEdited) {
      setField(record.TunnelPassword, 127, ui->le_tunnelPassword->text());
    } else {
      std::memset(record.TunnelPassword, 0, sizeof record.TunnelPassword);
      ui->le_tunnelPassword->clear();
    }
  }
  if (!ui->w_RouteMode->isHidden())
    record.RouteMode = ui->rb_ModeConfig->isChecked() ? 0 : ui->rb_HandConfig->isChecked() ? 1 : 0;
  else
    record.RouteMode = ui->cb_HandConfig->isChecked() ? 1 : 0;
  uint32_t routes = 0;
  for (int row = 0; row < ui->tw_router->topLevelItemCount() && row < kMaxRoutes; ++row) {
    const QTreeWidgetItem* item = ui->tw_router->topLevelItem(row);
    record.Routes[routes].Address = routeWord(item->text(0));
    record.Routes[routes].Mask = routeWord(item->text(1));
    ++routes;
  }
  record.RouteNum = routes;
  setField(record.DnsSuffix, 63, ui->le_routerDNS->text());
  return writeProfile(name, LINK_TYPE_IPSEC, &record);
}

void ProfileInfoUI::fillSSLPage(const UISSL_PROFILE_S* record) {
  ui->stackedWidget->setCurrentIndex(0);
  ui->le_descriptionMsgSSL->setText(fieldText(record->Description));
  ui->le_gatewayAddress->setText(fieldText(record->GatewayAddress));
  ui->le_port->setText(QString::number(Util_CheckPort(static_cast<int>(record->Port))));
  ui->cb_tunnelMode->setCurrentIndex(record->TunnelMode == 0 ? 0 : record->TunnelMode == 1 ? 1 : 2);
  ui->cb_autoBest->setChecked(record->AutoBest == 1);
  const int count = static_cast<int>(record->BestNum);
  QStringList taken;
  QTreeWidgetItem* defaultRow = nullptr;
  for (int i = 0; i < count && i < kMaxGateways; ++i) {
    const UIGATEWAY_ENTRY_S& entry = record->Gateways[i];
    const QString address = fieldText(entry.Address);
    if (address.isEmpty() || (!isIPv4Address(address) && !isHostName(address)) || taken.contains(address)) continue;
    auto* item = new QTreeWidgetItem(0);
    item->setText(0, address);
    item->setText(1, QString::number(Util_CheckPort(static_cast<int>(entry.Port))));
    ui->tw_serverAddress->addTopLevelItem(item);
    ui->w_best->show();
    taken << address;
    if (i == record->DefaultIndex) defaultRow = item;
  }
  // The mark goes to the row made from the record's default entry; none when it was skipped.
  if (defaultRow) {
    d->defaultGatewayIndex = ui->tw_serverAddress->indexOfTopLevelItem(defaultRow);
    defaultRow->setText(2, LanguageSetting::getInstance()->getText(kDefaultGatewayKey));
  }
  if (ui->tw_serverAddress->topLevelItemCount() > 0) ui->label_7->hide();
}

void ProfileInfoUI::fillIPSecPage(const UIIPSEC_PROFILE_S* record) {
  ui->stackedWidget->setCurrentIndex(1);
  ui->le_descriptionMsgIPSEC->setText(fieldText(record->Description));
  ui->le_LNSServer->setText(fieldText(record->LnsServer));
  if (record->IpsecEnable != 0) {
    ui->cb_useIPSEC->click();
    const bool keyStored = record->PreSharedKey[0] != '\0';
    if (record->IkeAuthMethod == 1) {
      ui->rb_preShareKey->setChecked(true);
      ui->l_statusConfirm->setEnabled(true);
      ui->le_statusConfirm->setEnabled(true);
      ui->le_statusConfirm->setText(keyStored ? kStoredSecretPlaceholder : QString());
      ui->l_statusConfirm->setText(LanguageSetting::getInstance()->getText(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_STATUSCONFIRM")));
      if (ui->cb_authAlgo->count() == 2) ui->cb_authAlgo->addItem(QStringLiteral("SHA2-256"));
    } else if (record->IkeAuthMethod == 3) {
      ui->rb_digitalSignature->setChecked(true);
      ui->l_statusConfirm->setEnabled(false);
      ui->le_statusConfirm->setEnabled(false);
      ui->le_statusConfirm->clear();
      ui->l_statusConfirm->setText(LanguageSetting::getInstance()->getText(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_USBPIN")));
      if (ui->cb_authAlgo->count() == 3) ui->cb_authAlgo->removeItem(2);
    }
    if (record->UseLnsAddress == 1) {
      ui->cb_LNSServer->setChecked(true);
    } else {
      ui->cb_LNSServer->setChecked(false);
      ui->le_IPSECServer->setText(fieldText(record->IpsecServer));
    }
    if (record->EncapMode == 0) ui->rb_encapTunnelMode->click();
    if (record->EncapMode == 1) ui->rb_encapTransferMode->click();
    selectCode(ui->cb_ESPAuthAlgo, kEspAuthCodes, record->EspAuthAlgorithm);
    selectCode(ui->cb_ESPEncryAlgo, kEspEncryptCodes, record->EspEncryptAlgorithm);
    if (record->NegotiationMode == 2) {
      ui->rb_negoMainMode->click();
      for (QWidget* widget : {static_cast<QWidget*>(ui->cb_IDType), static_cast<QWidget*>(ui->le_localGatewayName),
                              static_cast<QWidget*>(ui->le_remoteGatewayName)})
        widget->setEnabled(false);
    } else {
      ui->rb_negoBarMode->click();
      const bool byName = record->IdType != 1;
      ui->cb_IDType->setCurrentIndex(byName ? 1 : 0);
      for (QWidget* widget : {static_cast<QWidget*>(ui->l_localGatewayName), static_cast<QWidget*>(ui->l_remoteGatewayName),
                              static_cast<QWidget*>(ui->le_localGatewayName), static_cast<QWidget*>(ui->le_remoteGatewayName)})
        widget->setEnabled(byName);
      if (byName) {
        ui->le_localGatewayName->setText(fieldText(record->LocalName));
        ui->le_remoteGatewayName->setText(fieldText(record->RemoteName));
      }
    }
    selectCode(ui->cb_authAlgo, kIkeAuthCodes, record->IkeAuthAlgorithm);
    selectCode(ui->cb_encryAlgo, kIkeEncryptCodes, record->IkeEncryptAlgorithm);
    selectCode(ui->cb_DHGroup, kDhGroupCodes, record->DhGroup);
    if (record->PfsEnable != 0) {
      ui->cb_usePFS->click();
      selectCode(ui->cb_parameter, kDhGroupCodes, record->PfsGroup);
    }
    const uint32_t ike = record->IkeSaLifetime, ipsec = record->IpsecSaLifetime;
    ui->le_ikeSADuration->setText(QString::number(ike >= kIkeLifetimeMin && ike <= kLifetimeMax ? ike : kIkeLifetimeDefault));
    ui->le_ipsecSADuration->setText(QString::number(ipsec >= kIpsecLifetimeMin && ipsec <= kLifetimeMax ? ipsec : kIpsecLifetimeDefault));
  }
  ui->le_tunnelName->setText(fieldText(record->TunnelName));
  ui->cb_authMode->setCurrentIndex(record->L2tpAuthMode == 0 ? 0 : 1);
  if (record->TunnelAuthEnable != 0) {
    ui->cb_useTunnel->click();
    ui->le_tunnelPassword->setText(record->TunnelPassword[0] != '\0' ? kStoredSecretPlaceholder : QString());
  }
  if (ui->cb_useIPSEC->isChecked()) {
    if (record->RouteMode == 0) {
      if (!ui->rb_ModeConfig->isChecked()) ui->rb_ModeConfig->click();
    } else if (!ui->rb_HandConfig->isChecked()) {
      ui->rb_HandConfig->click();
    }
  } else if (record->RouteMode == 1) {
    ui->cb_HandConfig->click();
  }
  const int count = static_cast<int>(record->RouteNum);
  QSet<QPair<QString, QString>> taken;
  for (int i = 0; i < count && i < kMaxRoutes; ++i) {
    const QString address = Util_SplitFirstDot(dottedQuadText(record->Routes[i].Address));
    const QString mask = dottedQuadText(record->Routes[i].Mask);
    if (taken.contains({address, mask})) continue;
    taken.insert({address, mask});
    auto* item = new QTreeWidgetItem(0);
    item->setText(0, address);
    item->setText(1, mask);
    ui->tw_router->addTopLevelItem(item);
  }
  ui->le_routerDNS->setText(fieldText(record->DnsSuffix));
}
