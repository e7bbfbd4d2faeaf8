#include "newvpnnetwork.h"

#include "dotted_quad.h"
#include "ip_addr_edit.h"
#include "language_setting.h"
#include "message_box.h"
#include "ui_newvpnnetwork.h"

namespace {

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QString::fromLatin1(key)); }
void warn(const char* key) { Util_WarningBox(text(key), QString(), 0xFFFFFFFFu); }
int partValue(MyIpAddrEdit* edit, int number) { return edit->part(number)->text().toInt(nullptr, 10); }

}  // namespace

NewVPNNetwork::NewVPNNetwork(QWidget* parent) : basewidget(parent), ui(new Ui_NewVPNNetwork) { ui->setupUi(this); }

NewVPNNetwork::~NewVPNNetwork() {
  delete ipEdit;
  delete maskEdit;
  delete ui;
}

void NewVPNNetwork::initUI() {
  basewidget::initUI();
  ipEdit = new MyIpAddrEdit(this);
  maskEdit = new MyIpAddrEdit(this);
  for (int number = 1; number <= MyIpAddrEdit::PART_COUNT; ++number) {
    ipEdit->part(number)->setAccessibleName(QStringLiteral("ip%1").arg(number));
    maskEdit->part(number)->setAccessibleName(QStringLiteral("mask%1").arg(number));
  }
  ipEdit->setGeometry(ui->le_IPAddress->x(), ui->le_IPAddress->y(), 160, ui->le_IPAddress->height());
  maskEdit->setGeometry(ui->le_mask->x(), ui->le_mask->y(), 160, ui->le_mask->height());
  ipEdit->part(1)->setObjectName(QString::fromLatin1(MyIpPartLineEdit::FIRST_ADDRESS_PART_NAME));
  connect(ipEdit->part(1), &QLineEdit::editingFinished, this, &NewVPNNetwork::NewVPNNetworkUI_IP_Check_First);
  connect(ipEdit->part(2), &QLineEdit::editingFinished, this, &NewVPNNetwork::NewVPNNetworkUI_IP_Check_Second);
  for (int number = 1; number <= MyIpAddrEdit::PART_COUNT; ++number)
    connect(maskEdit->part(number), &MyIpPartLineEdit::getfocus, this, &NewVPNNetwork::NewVPNNetworkUI_Mask_Init);
  ipEdit->part(1)->setFocus(Qt::OtherFocusReason);
}

void NewVPNNetwork::setLanguageText() {
  ui->l_IPAddress->setText(text("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_LABEL_IPADDRESS"));
  ui->l_mask->setText(text("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_LABEL_MASK"));
  ui->pb_cancel->setText(text("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_PUSHBUTTON_CANCEL"));
  ui->pb_ok->setText(text("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_PUSHBUTTON_OK"));
  setWindowTitle(text("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_TITLE"));
}

bool NewVPNNetwork::isAddressEmpty(MyIpAddrEdit* edit) {
  if (!edit) return false;
  bool allEmpty = true;
  for (int number = 1; number <= MyIpAddrEdit::PART_COUNT; ++number)
    if (!edit->part(number)->text().isEmpty()) allEmpty = false;
  if (allEmpty) return true;
  for (int number = 2; number <= MyIpAddrEdit::PART_COUNT; ++number)
    if (edit->part(number)->text().isEmpty()) edit->part(number)->setText(QStringLiteral("0"));
  return false;
}

// Four decimal octets: a text such as "255.255.255.08" is read as the user wrote it.
bool NewVPNNetwork::isContiguousMask(const QString& mask) { return isContiguousMaskText(mask); }

void NewVPNNetwork::on_pb_ok_clicked() {
  if (isAddressEmpty(ipEdit)) {
    warn("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_IP_EMPTY");
    return;
  }
  if (isAddressEmpty(maskEdit)) {
    warn("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_MASK_EMPTY");
    return;
  }
  if (!ipEdit || !maskEdit) return;
  if (!isContiguousMask(maskEdit->text())) {
    warn("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_MASK_ERROR");
    return;
  }
  const int maskLast = partValue(maskEdit, 4);
  const int addressLast = partValue(ipEdit, 4);
  if (maskLast == 255 && (addressLast == 0 || addressLast == 255)) {
    warn("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_IPMASK_COMBINE_ERROR");
    return;
  }
  emit signal_newIP(ipEdit->text(), maskEdit->text());
  accept();
}

void NewVPNNetwork::on_pb_cancel_clicked() { accept(); }

void NewVPNNetwork::NewVPNNetworkUI_Mask_Init() {
  if (!ipEdit || !maskEdit) return;
  bool addressEmpty = true;
  for (int number = 1; number <= MyIpAddrEdit::PART_COUNT; ++number) {
    if (!ipEdit->part(number)->text().isEmpty()) addressEmpty = false;
    if (!maskEdit->part(number)->text().isEmpty()) return;
  }
  if (addressEmpty) return;
  const int first = partValue(ipEdit, 1);
  if (first >= 1 && first <= 127) maskEdit->settext(QStringLiteral("255.0.0.0"));
  else if (first >= 128 && first <= 191) maskEdit->settext(QStringLiteral("255.255.0.0"));
  else maskEdit->settext(QStringLiteral("255.255.255.0"));
}

void NewVPNNetwork::NewVPNNetworkUI_IP_Check_First() {
  if (!ipEdit || partValue(ipEdit, 1) != 0) return;
  warn("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_NOVALID_1233");
  ipEdit->part(1)->setText(QStringLiteral("1"));
  ipEdit->part(1)->setFocus(Qt::OtherFocusReason);
}

void NewVPNNetwork::NewVPNNetworkUI_IP_Check_Second() {
  if (!ipEdit || !ipEdit->part(1)->text().isEmpty()) return;
  warn("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_NOVALID_FIRST");
  ipEdit->part(1)->setText(QStringLiteral("1"));
  ipEdit->part(2)->setFocus(Qt::OtherFocusReason);
}
