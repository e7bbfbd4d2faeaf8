// Pictures of the profile editor for the README, taken by hand on a real display
// (tests/gui/support/run_under_xvfb build/linux/tools/profile_shots PRODUCT_DIR OUT_DIR): a new
// profile's SSL VPN page, and its L2TP/IPsec page with IPsec on, in English.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <cstdio>

#include "language_setting.h"
#include "pictures.h"
#include "profileinfoui.h"
#include "ui_context.h"
#include "window_picture.h"
#include "ui_profileinfoui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: profile_shots PRODUCT_DIR OUT_DIR\n");
    return 2;
  }
  const QString product = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  const QString out = QString::fromLocal8Bit(argv[2]);
  Pictures_Register();
  LanguageSetting::getInstance()->init(1033, product);
  UIContext* context = UIContext::getInstance();
  context->setSystemType(1);
  context->setAppPath(product);
  context->setNewProfileFlag(true);

  ProfileInfoUI ssl;
  ssl.initialize();
  ssl.form()->le_connectNameSSL->setText(QStringLiteral("office"));
  ssl.form()->le_gatewayAddress->setText(QStringLiteral("vpn.example.com"));
  bool ok = saveWindowPicture(ssl, out + QStringLiteral("/profile_editor_ssl.png"));

  ProfileInfoUI ipsec;
  ipsec.initialize();
  ipsec.form()->pb_IPSec->click();
  ipsec.form()->le_connectNameIPSEC->setText(QStringLiteral("branch"));
  ipsec.form()->le_LNSServer->setText(QStringLiteral("10.0.0.2"));
  ipsec.form()->le_tunnelName->setText(QStringLiteral("branch-tunnel"));
  ipsec.form()->cb_useIPSEC->click();
  ipsec.show();
  ipsec.form()->pb_ipsecIPSec->click();  // the IPsec settings in view
  ok = saveWindowPicture(ipsec, out + QStringLiteral("/profile_editor_ipsec.png")) && ok;
  return ok ? 0 : 1;
}
