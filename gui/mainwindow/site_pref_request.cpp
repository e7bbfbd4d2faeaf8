#include "site_pref_request.h"

#include <algorithm>
#include <cstring>

#include "ddm_log.h"
#include "record_text.h"
#include "text_helpers.h"
#include "util_log.h"

namespace {

constexpr size_t kGatewayTextLimit = sizeof(UISSL_FIRST_CONN::szGatewayAddr) - 1;
constexpr size_t kAddressLimit = UIGATEWAY_ADDRESS_SIZE - 1;

QString gatewayText(const char* address, size_t size, uint32_t port) {
  return QString::fromUtf8(recordText(address, size)) + QLatin1Char(':') + QString::number(port);
}

uint32_t entryCount(const UISSL_PROFILE_S& profile) { return std::min(profile.BestNum, UIGATEWAY_ENTRY_COUNT); }

}  // namespace

QString SitePref_GatewayText(const UISSL_PROFILE_S& profile, const UISESSION_S& session) {
  const QString last = QString::fromUtf8(recordText(session.LastLoginAddr));
  const bool ownGateway = profile.GatewayAddress[0] != '\0';
  const QString own = gatewayText(profile.GatewayAddress, sizeof profile.GatewayAddress, profile.Port);
  const uint32_t count = entryCount(profile);
  if (!last.isEmpty()) {
    if (ownGateway && own == last) return last;
    for (uint32_t i = 0; i < count; ++i) {
      const UIGATEWAY_ENTRY_S& entry = profile.Gateways[i];
      if (gatewayText(entry.Address, sizeof entry.Address, entry.Port) == last) return last;
    }
  }
  if (ownGateway) return own;
  if (count > 0) {
    const UIGATEWAY_ENTRY_S& entry = profile.Gateways[count - 1];
    return gatewayText(entry.Address, sizeof entry.Address, entry.Port);
  }
  return QString();
}

uint32_t SitePref_LanguageType(int uiLanguageId, int configuredLanguageId) {
  for (const int id : {uiLanguageId, configuredLanguageId}) {
    if (id == 2052) return 0;
    if (id == 1033) return 1;
  }
  return 0;
}

void SitePref_FillNormal(UISSL_FIRST_CONN* request, const UISSL_PROFILE_S& profile, const QString& gatewayText) {
  std::memset(request, 0, sizeof *request);
  recordSetText(request->szGatewayAddr, sizeof request->szGatewayAddr, kGatewayTextLimit, gatewayText.toUtf8());
  if (profile.BestNum > UIGATEWAY_ENTRY_COUNT) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_WARN,
                  QStringLiteral("[Site pref request][gateway count ") + QString::number(profile.BestNum) +
                      QStringLiteral(" above 16, 16 taken]"));
  }
  request->uiAutoBest = profile.AutoBest;
  uint32_t count = entryCount(profile);
  std::memcpy(request->astGateways, profile.Gateways, count * sizeof(UIGATEWAY_ENTRY_S));
  if (profile.GatewayAddress[0] != '\0') {
    if (count < UIGATEWAY_ENTRY_COUNT) {
      UIGATEWAY_ENTRY_S& own = request->astGateways[count];
      recordSetText(own.Address, sizeof own.Address, kAddressLimit,
                    recordText(profile.GatewayAddress, sizeof profile.GatewayAddress));
      own.Port = profile.Port;
      own.Delay = profile.Delay;
      own.Flag = 0;
      ++count;
    } else {
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_WARN,
                    QStringLiteral("[Site pref request][16 gateways already: the profile's own gateway is not listed]"));
    }
  }
  request->uiGatewayNum = count;
}

void SitePref_FillPlugin(UISSL_FIRST_CONN* request, const PluginInfo* plugin) {
  std::memset(request, 0, sizeof *request);
  if (plugin == nullptr) return;
  const QByteArray address = recordText(plugin->LoginAddr);
  recordSetText(request->szGatewayAddr, sizeof request->szGatewayAddr, kGatewayTextLimit, address);
  const QString text = QString::fromUtf8(address);
  UIGATEWAY_ENTRY_S& entry = request->astGateways[0];
  recordSetText(entry.Address, sizeof entry.Address, kAddressLimit, Util_GetAddrHost(text).toUtf8());
  entry.Port = text.contains(QLatin1Char(':')) ? Util_GetAddrPort(text).toUInt(nullptr, 10) : 0;
  request->uiAutoBest = 1;
  request->uiGatewayNum = 1;
}
