// What the main window's suites share: the set-up before each test, stored sessions and
// configurations for the stand-in, the requests it received, and a recorder of the window's
// tray messages.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <QVector>

#include <chrono>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "event_thread_testing.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "main_ui_testing.h"
#include "service_helpers.h"
#include "stub_config_store.h"
#include "stub_plugin.h"
#include "stub_service.h"
#include "ui_context.h"

namespace trelvio::guitest {

// Before each test: a fresh product folder with the key-naming English file, an English
// Linux host, the one-second pacing cut to 10 ms, and the orderly exit handed to `onExit`
// instead of ending the process. The folder's path.
inline QString prepareMainUiTest(std::function<void(int)> onExit = [](int) {}) {
  eventThreadTestingSetPauseMs(10);
  const QString app = freshAppFolder();
  writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), keyNamingLanguageFile());
  LanguageSetting::getInstance()->init(1033, app);
  UIContext::getInstance()->setAppPath(app);
  UIContext::getInstance()->setSystemType(1);
  mainUiTestingSetExit(std::move(onExit));
  return app;
}

inline trelvio::peers::StoredSession mainUiSession(const std::string& profile, uint32_t type, uint32_t remPwd = 0,
                                                   uint32_t autoLogin = 0, const std::string& password = "") {
  trelvio::peers::StoredSession s;
  s.connectionType = type;
  s.remPwd = remPwd;
  s.autoLogin = autoLogin;
  s.profileName = profile;
  s.userName = "alice";
  s.password = password;
  return s;
}

inline trelvio::peers::StoredConfig mainUiConfig(std::vector<trelvio::peers::StoredSession> sessions,
                                                 const std::string& lastAccess, uint32_t languageId = 1033) {
  trelvio::peers::StoredConfig c;
  c.clientName = "Trelvio";
  c.clientVersion = "1.0.0.1";
  c.languageId = languageId;
  c.lastAccessSession = lastAccess;
  c.sessions = std::move(sessions);
  c.clientLogLevel = 0;
  return c;
}

// The requests (module, code) on the request link after the first `skip`.
inline std::vector<std::pair<uint32_t, uint32_t>> requestCodesAfter(const trelvio::peers::StubService& service,
                                                                   size_t skip) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const auto all = service.receivedOn(trelvio::peers::Link::Request);
  for (size_t i = skip; i < all.size(); ++i) out.emplace_back(all[i].head().module, all[i].head().code);
  return out;
}

inline std::vector<trelvio::peers::Received> requestsOf(const trelvio::peers::StubService& service, uint32_t module,
                                                        uint32_t code) {
  std::vector<trelvio::peers::Received> found;
  for (const auto& r : service.receivedOn(trelvio::peers::Link::Request)) {
    if (r.head().module == module && r.head().code == code) found.push_back(r);
  }
  return found;
}

// The next packet from the client to the plugin, the GUI's event loop running meanwhile
// (the plugin's requests reach the window through it).
inline trelvio::peers::ReadResult receiveSpinning(trelvio::peers::StubPlugin& plugin, trelvio::peers::Packet& packet,
                                                  int waitMs) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    const auto got = plugin.receive(packet, std::chrono::milliseconds(10));
    if (got != trelvio::peers::ReadResult::Timeout || timer.elapsed() >= waitMs) return got;
    QTest::qWait(10);
  }
}

// The stand-in plugin connected to the started window, past the information packet the
// client sends it first (a missing one fails the test).
inline trelvio::peers::StubPlugin* connectedPluginPastInfo() {
  trelvio::peers::StubPlugin* plugin = connectedStubPlugin();
  [&] {
    QVERIFY(plugin != nullptr);
    trelvio::peers::Packet first;
    QCOMPARE(receiveSpinning(*plugin, first, 3000), trelvio::peers::ReadResult::Ok);
    QVERIFY(trelvio::peers::decodeInfo(first).has_value());
  }();
  return plugin;
}

struct TrayMessage {
  QString title;
  QString text;
  int icon = 0;
  int durationMs = 0;
};

class TrayRecorder {
 public:
  TrayRecorder() {
    mainUiTestingSetTrayMessage([this](const QString& title, const QString& text, int icon, int ms) {
      messages.append({title, text, icon, ms});
    });
  }
  ~TrayRecorder() { mainUiTestingSetTrayMessage(nullptr); }
  TrayRecorder(const TrayRecorder&) = delete;
  TrayRecorder& operator=(const TrayRecorder&) = delete;

  QVector<TrayMessage> messages;
};

}  // namespace trelvio::guitest
