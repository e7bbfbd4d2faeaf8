// The site-preference request of an SSL login, without widgets: which gateway text to send,
// the UI language type, and the gateway list, from the current profile and its session or,
// in plugin start mode, from the plugin's login address.
#pragma once

#include <QString>

#include <cstdint>

#include "ui_config_records.h"
#include "ui_context.h"
#include "ui_gateway.h"

// The session's last gateway when the profile's own gateway or one of its entries has that
// text ("address:port", compared exactly); else the own gateway's text, else the last
// entry's, else "".
QString SitePref_GatewayText(const UISSL_PROFILE_S& profile, const UISESSION_S& session);

// 0 for 2052, 1 for 1033, judged by the UI language and, for any other, by the configured one.
uint32_t SitePref_LanguageType(int uiLanguageId, int configuredLanguageId);

// A cleared request with the gateway text, the profile's first entries copied whole and its
// own gateway appended (dropped with a WARN line when all 16 entries are taken).
void SitePref_FillNormal(UISSL_FIRST_CONN* request, const UISSL_PROFILE_S& profile, const QString& gatewayText);

// A cleared request with the plugin's login address as gateway text and the one entry built
// from it; without a plugin record, no entry.
void SitePref_FillPlugin(UISSL_FIRST_CONN* request, const PluginInfo* plugin);
