// What the settings dialogs' suites share: the seeded configuration store, the language
// files of a program folder, and the CFM 1 writes the stand-in service recorded.
#pragma once

#include <QString>

#include <cstring>
#include <string>
#include <vector>

#include "language_fixture.h"
#include "language_setting.h"
#include "peer_packet.h"
#include "service_helpers.h"
#include "stub_config_store.h"
#include "ui_context.h"

namespace trelvio::guitest {

inline trelvio::peers::StoredConfig seededConfig() {
  trelvio::peers::StoredConfig c;
  c.clientName = "Trelvio";
  c.clientVersion = "3.0.3.21";
  c.styleFlag = "false";
  c.versionCheck = 1;
  c.autoBoot = 0;
  c.languageId = 2052;
  c.serverCheck = 1;
  c.clientLogLevel = 0;  // DEBUG lines too
  return c;
}

// The bodies of the configuration writes (CFM 1) the service received, in order.
inline std::vector<trelvio::peers::Bytes> configWrites(const trelvio::peers::StubService& service) {
  std::vector<trelvio::peers::Bytes> bodies;
  for (const auto& r : service.receivedOn(trelvio::peers::Link::Request)) {
    if (r.head().module == trelvio::peers::kModuleCfm && r.head().code == trelvio::peers::kCfmWriteConfig) {
      bodies.emplace_back(r.bytes.begin() + trelvio::peers::kHeadSize, r.bytes.end());
    }
  }
  return bodies;
}

// A text field of a recorded record, up to its terminator.
inline std::string recordText(const trelvio::peers::Bytes& body, size_t offset, size_t width) {
  if (body.size() < offset + width) return "<short record>";
  const char* field = reinterpret_cast<const char*>(body.data() + offset);
  return std::string(field, strnlen(field, width));
}
constexpr size_t kProxyAddressAt = 228;
constexpr size_t kProxyAccountAt = 360;
constexpr size_t kProxyPasswordAt = 616;

// A program folder with the two languages: every key of `sections` answers "<key>-<id>".
inline QString languageFolder(const QByteArray& sections2052, const QByteArray& sections1033) {
  const QString app = freshAppFolder();
  writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"), captionsFile(2052) + sections2052);
  writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), captionsFile(1033) + sections1033);
  writeAppFile(app, QStringLiteral("language/language.ini"),
               "[General]\n1033=a-English\n2052=b-\\x4e2d\\x6587\n");
  UIContext::getInstance()->setAppPath(app);
  LanguageSetting::getInstance()->init(2052, app);
  return app;
}

}  // namespace trelvio::guitest
