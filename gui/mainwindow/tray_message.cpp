#include "tray_message.h"

#include <QSystemTrayIcon>

#include <functional>

#include "main_ui_testing.h"
#include "system_profile.h"

namespace {

constexpr int kTrayMessageMs = 10000;

std::function<void(const QString&, const QString&, int, int)>& trayMessageHook() {
  static std::function<void(const QString&, const QString&, int, int)> hook;
  return hook;
}

}  // namespace

void mainUiTestingSetTrayMessage(std::function<void(const QString&, const QString&, int, int)> record) {
  trayMessageHook() = std::move(record);
}

void Util_ShowTrayMessage(QSystemTrayIcon* tray, const QString& text) {
  const QString title = SystemProfile::getInstance()->getClientName();
  if (trayMessageHook()) trayMessageHook()(title, text, static_cast<int>(QSystemTrayIcon::Information), kTrayMessageMs);
  if (tray != nullptr) tray->showMessage(title, text, QSystemTrayIcon::Information, kTrayMessageMs);
}
