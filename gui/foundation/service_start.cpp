#include "service_start.h"

#include <QString>

#include <cstring>

#include "language_setting.h"
#include "message_box.h"
#include "ui_handshake.h"
#include "ui_plugin.h"

bool Util_CheckPromoteService() {
  char key[256] = {0};
  uint32_t state = UI_CONNECT_STATE_NONE;
  const uint32_t failed = Process_MainSocketConnectRPC(key, &state);
  LanguageSetting* language = LanguageSetting::getInstance();
  if (failed == 0) {
    if (state == UI_CONNECT_STATE_CONNECTED) return true;
    const QString refusal = QString::fromUtf8(key, static_cast<int>(strnlen(key, sizeof key)));
    Util_WarningBox(language->getText(refusal), QStringLiteral("main"), 0xFFFFFFFFu);
    return false;
  }
  if (state == UI_CONNECT_STATE_UNREACHABLE) {
    Util_WarningBox(language->getText(QStringLiteral("/UI_MAIN/UI_MAIN_PROMOTESSEVICE_CLOSED")), QString(),
                    0xFFFFFFFFu);
  } else {
    Util_WarningBox(language->getGlobalText().OVERTIMEERROR, QString(), 0xFFFFFFFFu);
  }
  return false;
}

bool Util_StartPluginThread() { return Process_CreatePluginThread() == 0; }
