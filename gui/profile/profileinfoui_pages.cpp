// The left-hand menu, the page switching behind it, the L2TP/IPsec sub-menu that follows the
// scroll position, and the connection-name field's state per mode.
#include <QScrollBar>

#include "profileinfoui.h"
#include "ui_context.h"
#include "ui_profileinfoui.h"
#include "util_log.h"
#include "ddm_log.h"

namespace {
// The dialog's moves only anticipate what the menu's vertical box does when the sub-menu
// is shown or hidden.
void moveBy(QWidget* widget, int dy) { widget->move(widget->x(), widget->y() + dy); }
}  // namespace

void ProfileInfoUI::ProfileInfoUI_MenuSSL_Click() {
  ui->stackedWidget->setCurrentIndex(0);
  if (!ui->w_menuIPSec->isHidden()) {
    ui->w_menuIPSec->hide();
    moveBy(ui->pb_input, -ui->w_menuIPSec->height());
  }
  ui->pb_SSL->setStyleSheet(d->styleMenuSelected);
  ui->pb_IPSec->setStyleSheet(d->styleMenuNormal);
  ui->pb_input->setStyleSheet(d->styleMenuNormal);
  ui->pb_output->setStyleSheet(d->styleMenuNormal);
}

void ProfileInfoUI::ProfileInfoUI_MenuIPSec_Click() {
  ui->stackedWidget->setCurrentIndex(1);
  if (ui->w_menuIPSec->isHidden()) {
    ui->w_menuIPSec->show();
    moveBy(ui->pb_input, ui->w_menuIPSec->height());
    moveBy(ui->pb_output, ui->w_menuIPSec->height());
    if (UIContext::getInstance()->getSystemType() == 2) ui->w_menuIPSec->move(ui->w_menuIPSec->x() - 5, ui->w_menuIPSec->y());
  }
  ui->pb_IPSec->setStyleSheet(d->styleMenuSelected);
  ui->pb_SSL->setStyleSheet(d->styleMenuNormal);
  ui->pb_input->setStyleSheet(d->styleMenuNormal);
}

void ProfileInfoUI::ProfileInfoUI_MenuInput_Click() {
  ui->stackedWidget->setCurrentIndex(2);
  if (!ui->w_menuIPSec->isHidden()) {
    ui->w_menuIPSec->hide();
    moveBy(ui->pb_input, -ui->w_menuIPSec->height());
  }
  ui->pb_input->setStyleSheet(d->styleMenuSelected);
  ui->pb_SSL->setStyleSheet(d->styleMenuNormal);
  ui->pb_IPSec->setStyleSheet(d->styleMenuNormal);
}

void ProfileInfoUI::showSSLPageOnly() {
  ui->pb_SSL->click();
  ui->pb_output->setStyleSheet(d->styleMenuNormal);
  ui->pb_IPSec->hide();
  ui->w_menuIPSec->hide();
  ui->pb_input->hide();
  ui->pb_output->setGeometry(ui->pb_input->x(), ui->pb_SSL->y() + ui->pb_SSL->height(), ui->pb_input->width(), ui->pb_input->height());
}

void ProfileInfoUI::showIPSecPageOnly() {
  ui->pb_IPSec->click();
  ui->pb_output->setStyleSheet(d->styleMenuNormal);
  ui->pb_SSL->hide();
  ui->pb_input->hide();
  ui->pb_IPSec->move(ui->pb_IPSec->x(), 0);
  ui->pb_output->move(ui->pb_output->x(), ui->w_menuIPSec->y() + ui->w_menuIPSec->height());
}

int ProfileInfoUI::ipsecBoundary() const { return ui->groupBox->y() + ui->groupBox->height() + 5; }

void ProfileInfoUI::markSubMenuL2tp() {
  ui->pb_ipsecL2TP->setStyleSheet(d->styleSubMenuSelected);
  ui->pb_ipsecL2TP->setIcon(QIcon(d->iconRedDot));
  ui->pb_ipsecIPSec->setIcon(QIcon(d->iconGrayDot));
}

void ProfileInfoUI::markSubMenuIpsec() {
  ui->pb_ipsecIPSec->setStyleSheet(d->styleSubMenuSelected);
  ui->pb_ipsecIPSec->setIcon(QIcon(d->iconRedDot));
  ui->pb_ipsecL2TP->setStyleSheet(d->styleSubMenuNormal);
  ui->pb_ipsecL2TP->setIcon(QIcon(d->iconGrayDot));
}

void ProfileInfoUI::ProfileInfoUI_IPSecL2TPSetting_Click() {
  ui->scrollArea_ipsec->verticalScrollBar()->setValue(0);
  markSubMenuL2tp();
  ui->pb_ipsecIPSec->setStyleSheet(ui->cb_useIPSEC->isChecked() ? d->styleSubMenuNormal : d->styleSubMenuDisabled);
}

void ProfileInfoUI::ProfileInfoUI_IPSecIPSecSetting_Click() {
  ui->scrollArea_ipsec->verticalScrollBar()->setValue(ipsecBoundary());
  markSubMenuIpsec();
}

void ProfileInfoUI::ProfileInfoUI_ScrollIPSec_Changed(int value) {
  if (!ui->cb_useIPSEC->isChecked()) return;
  const int boundary = ipsecBoundary();
  if (value < boundary && d->lastScrollValue >= boundary) {
    markSubMenuL2tp();
    ui->pb_ipsecIPSec->setStyleSheet(d->styleSubMenuNormal);
    d->lastScrollValue = value;
  } else if (value >= boundary && d->lastScrollValue <= boundary) {
    markSubMenuIpsec();
    d->lastScrollValue = value;
  }
}

void ProfileInfoUI::setLinkNameState() {
  UIContext* context = UIContext::getInstance();
  if (!context->getNewProfileFlag()) {
    const QString name = context->getConnectName();
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[ProfileInfo ui set link name state][linkName :") + name + "]");
    if (context->getLinkType() == LINK_TYPE_SSL) {
      ui->le_connectNameSSL->setText(name);
      ui->le_connectNameSSL->setEnabled(false);
    } else if (context->getLinkType() == LINK_TYPE_IPSEC) {
      ui->le_connectNameIPSEC->setText(name);
      ui->le_connectNameIPSEC->setEnabled(false);
    }
    return;
  }
  if (ui->stackedWidget->currentIndex() == 0) ui->le_connectNameSSL->setEnabled(true);
  if (ui->stackedWidget->currentIndex() == 1) ui->le_connectNameIPSEC->setEnabled(true);
}
