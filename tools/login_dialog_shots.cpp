// Pictures of the SSL login dialog, the dynamic-token dialog and the untrusted-certificate
// warning for the README, taken by hand on a display in English and Chinese
// (tests/gui/support/run_under_xvfb build/linux/tools/login_dialog_shots PRODUCT_DIR OUT_DIR).
// The login dialog is set up in plugin start mode, so no service is asked; its gateway row
// and user are filled in by hand, the row styled as a normal start styles it.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

#include "certificate_dialog.h"
#include "combo_style.h"
#include "dynamic_token_tode_dialog.h"
#include "language_setting.h"
#include "login_key_ui.h"
#include "pictures.h"
#include "ui_context.h"
#include "window_picture.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: login_dialog_shots PRODUCT_DIR OUT_DIR\n");
    return 2;
  }
  const QString product = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  const QString out = QString::fromLocal8Bit(argv[2]);
  Pictures_Register();
  UIContext* context = UIContext::getInstance();
  context->setSystemType(1);
  context->setStartMode(1);
  bool ok = true;
  for (const int language : {1033, 2052}) {
    LanguageSetting::getInstance()->init(language, product);
    const QString suffix = QStringLiteral("_%1.png").arg(language);

    LoginKeyUI login;
    login.initialize();
    // The gateway list as a normal start shows it.
    auto* gateways = login.findChild<QComboBox*>(QStringLiteral("cb_ipAddress"));
    gateways->setStyleSheet(Util_ComboStyleSheet("rgb(232, 94, 53)"));
    gateways->addItem(QStringLiteral("vpn.example.com:443"));
    login.findChild<QLineEdit*>(QStringLiteral("le_username"))->setText(QStringLiteral("alice"));
    login.findChild<QLineEdit*>(QStringLiteral("le_password"))->setText(QStringLiteral("******"));
    login.findChild<QLineEdit*>(QStringLiteral("le_username"))->setFocus();
    ok = saveWindowPicture(login, out + QStringLiteral("/login_key_ui") + suffix) && ok;

    DynamicTokenTodeDialog token;
    token.initialize();
    token.resize(380, token.height());
    ok = saveWindowPicture(token, out + QStringLiteral("/dynamic_token") + suffix) && ok;

    certificateDialog warning;
    warning.setLanguageText();
    ok = saveWindowPicture(warning, out + QStringLiteral("/certificate_warning") + suffix) && ok;
  }
  return ok ? 0 : 1;
}
