#include "ui_gateway.h"

#include <cstring>

#include "ddm_log.h"
#include "ui_msg_code.h"
#include "ui_msg_head.h"
#include "ui_record_io.h"
#include "ui_request.h"
#include "ui_transport.h"

namespace {

enum RequestCode : uint32_t {
  kPrefFirstConnect = 4,
  kPrefLinkSelect = 18,
  kPrefAllSiteInfo = 19,
  kCnemStart = 10,
  kCnemStop = 20,
  kEpsHostCheck = 12,
  kEpsCacheClearOne = 13,
  kEpsCacheClearOther = 14,
};

enum AnswerCode : uint32_t {
  kFirstConnectSuccess = 0x10000,
  kSiteSuccess = 0x10002,
  kLinkSelectSuccess = 0x10004,
  kLinkSelectFail = 0x10005,
  kProxyAuthFailed = 0x1000b,
  kProxyNeedAuth = 0x1000c,
  kProxyConnectError = 0x1000d,
  kHostCheckSuccess = 0x50000,
  kCacheClearSuccess = 0x50002,
  kCnemStartSuccess = 0x70000,
  kCnemStopSuccess = 0x70003,
  kCnemStopFail = 0x70004,
};

void logInfo(const char* text) { DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "%s", text); }
void logInvalid(const char* area) { DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s[invalid parameter!]", area); }

// A request whose answer sets a done flag: 1 on the success code, 0 on the failure code
// (where there is one); otherwise the flag stays.
struct FlagRequest {
  UiRequestLines lines;
  const char* start;
  const char* finish;  // "... 0x%x"
  uint32_t module;
  RetMsgFamily family;
  uint32_t successCode;
  uint32_t failCode;  // 0: none
};

uint32_t runFlagRequest(const FlagRequest& request, uint32_t code, const UiRequestBody& body, char* key,
                        uint32_t* done) {
  logInfo(request.start);
  UiAnswer answer;
  if (Support_RunRequest(request.lines, request.module, code, body, Support_RequestTimeoutMs(), answer) != 0) return 1;
  const uint32_t answered = answer.code();
  if (Support_RetCodeInTable(request.family, answered)) {
    if (answered == request.successCode) *done = 1;
    if (request.failCode != 0 && answered == request.failCode) *done = 0;
  }
  Support_CopyRetMsgKey(request.family, answered, key);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, request.finish, answered);
  return 0;
}

const FlagRequest kHostCheck = {
    {"[Process ssl host check]", "[Process ssl host check][ui get connect fd failed!]",
     "[Process ssl host check][ui ssl host check failed!]"},
    "[Process ssl host check][trelvio ssl hostcheck start!]",
    "[Process ssl host check][trelvio ssl host check finish, message code is 0x%x]",
    UIMSG_MODULE_EPS,
    RetMsgFamily::EPS,
    kHostCheckSuccess,
    0,
};
const FlagRequest kCacheClear = {
    {"[Process ssl cache clear]", "[Process ssl cache clear][ui get connect fd failed!]",
     "[Process ssl cache clear][ui ssl cache clear failed!]"},
    "[Process ssl cache clear][trelvio ssl cache clear start!]",
    "[Process ssl cache clear][trelvio ssl cache clear finish, message code is 0x%x]",
    UIMSG_MODULE_EPS,
    RetMsgFamily::EPS,
    kCacheClearSuccess,
    0,
};
const FlagRequest kCnemStartRequest = {
    {"[Process ssl cnem start]", "[Process ssl cnem start][ui get connect fd failed!]",
     "[Process ssl cnem start][ui start cnem failed!]"},
    "[Process ssl cnem start][trelvio ssl cnem start!]",
    "[Process ssl cnem start][trelvio ssl cnem finish][message code is 0x%x]",
    UIMSG_MODULE_CNEM,
    RetMsgFamily::CNEM,
    kCnemStartSuccess,
    0,
};
const FlagRequest kCnemStopRequest = {
    {"[Process ssl stop cnem]", "[Process ssl stop cnem][ui get connect fd failed!]",
     "[Process ssl stop cnem][ui ssl sync send failed!]"},
    "[Process ssl stop cnem][trelvio ssl stop cnem start!]",
    "[Process ssl stop cnem][trelvio ssl stop cnem finish][message code is 0x%x]",
    UIMSG_MODULE_CNEM,
    RetMsgFamily::CNEM,
    kCnemStopSuccess,
    kCnemStopFail,
};

const UiRequestLines kSitePrefLines = {"[Process site pref]", "[Process site pref][ui get connect fd failed!]",
                                       "[Process site pref][pub packet sync send failed!]"};
const UiRequestLines kAllSiteLines = {"[Process get all site info]",
                                      "[Process get all site info][ui get connect fd failed]",
                                      "[Process get all site info][pub packet sync send failed!]"};
const UiRequestLines kLinkSelectLines = {"[Process ssl link select]",
                                         "[Process ssl link select][login connect fd get failed!]",
                                         "[Process ssl link select][trelvio ssl link select packet send failed!]"};

uint32_t firstConnectResult(uint32_t code) {
  switch (code) {
    case kFirstConnectSuccess: return UIFIRST_CONNECT_SUCCESS;
    case kProxyAuthFailed: return UIFIRST_CONNECT_PROXY_AUTH_FAILED;
    case kProxyNeedAuth: return UIFIRST_CONNECT_PROXY_NEED_AUTH;
    case kProxyConnectError: return UIFIRST_CONNECT_PROXY_UNREACHABLE;
    default: return UIFIRST_CONNECT_OTHER;
  }
}

void logDebug(const char* format, uint32_t value) {
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, format, static_cast<int>(value));
}

// The first-connect answer body into the caller's record, as far as the body holds it.
void takeFirstConnectConf(const UiAnswer& answer, UIFIRST_CONNECT_CONF_S* conf) {
  const char* body = answer.body();
  const uint32_t length = answer.bodyLength();
  UIGATEWAY_ENTRY_S& best = conf->stBestGateway;
  const struct {
    size_t offset;
    uint32_t* word;
  } words[] = {
      {offsetof(UIFIRST_CONNECT_CONF_S, uiAuthType), &conf->uiAuthType},
      {offsetof(UIFIRST_CONNECT_CONF_S, uiVerification), &conf->uiVerification},
      {offsetof(UIFIRST_CONNECT_CONF_S, uiVersionMajor), &conf->uiVersionMajor},
      {offsetof(UIFIRST_CONNECT_CONF_S, uiVersionMinor), &conf->uiVersionMinor},
      {offsetof(UIFIRST_CONNECT_CONF_S, stBestGateway) + offsetof(UIGATEWAY_ENTRY_S, Port), &best.Port},
      {offsetof(UIFIRST_CONNECT_CONF_S, stBestGateway) + offsetof(UIGATEWAY_ENTRY_S, Delay), &best.Delay},
      {offsetof(UIFIRST_CONNECT_CONF_S, stBestGateway) + offsetof(UIGATEWAY_ENTRY_S, Flag), &best.Flag},
  };
  for (const auto& word : words) Support_BodyBe32(body, length, static_cast<uint32_t>(word.offset), word.word);
  Support_BodyText(body, length, offsetof(UIFIRST_CONNECT_CONF_S, stBestGateway), best.Address, sizeof best.Address);
  Support_BodyText(body, length, offsetof(UIFIRST_CONNECT_CONF_S, szUpdateLocation), conf->szUpdateLocation,
                   sizeof conf->szUpdateLocation);

  char address[UIGATEWAY_ADDRESS_SIZE + 1];
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process site pref][site pref return info ------------]");
  logDebug("[Process site pref][cauth type is %d]", conf->uiAuthType);
  logDebug("[Process site pref][verification is %d]", conf->uiVerification);
  logDebug("[Process site pref][version LS is %d]", conf->uiVersionMinor);
  logDebug("[Process site pref][version Ms is %d]", conf->uiVersionMajor);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process site pref][best gateway ip is %s]",
               Support_FieldText(best.Address, sizeof best.Address, address));
  logDebug("[Process site pref][best gateway port is %d]", best.Port);
  logDebug("[Process site pref][best gateway delay is %d]", best.Delay);
  logDebug("[Process site pref][best gateway flag is %d]", best.Flag);
}

}  // namespace

uint32_t Process_SitePref(const UISSL_FIRST_CONN* request, UIFIRST_CONNECT_CONF_S* conf, char* key, uint32_t* result) {
  if (request == nullptr || conf == nullptr || key == nullptr || result == nullptr) {
    logInvalid(kSitePrefLines.area);
    return 1;
  }
  logInfo("[Process site pref][trelvio first connect start!]");
  UiAnswer answer;
  const UiRequestBody body{request, sizeof(UISSL_FIRST_CONN), sizeof(UISSL_FIRST_CONN), false};
  if (Support_RunRequest(kSitePrefLines, UIMSG_MODULE_PREF, kPrefFirstConnect, body, Support_RequestTimeoutMs(),
                         answer) != 0) {
    return 1;
  }
  const uint32_t code = answer.code();
  Support_CopyRetMsgKey(RetMsgFamily::PREF, code, key);
  if (!Support_RetCodeInTable(RetMsgFamily::PREF, code)) return 0;
  *result = firstConnectResult(code);
  if (*result != UIFIRST_CONNECT_SUCCESS) return 0;
  takeFirstConnectConf(answer, conf);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process site pref][trelvio first connect finish, message code is 0x%x]",
               code);
  return 0;
}

uint32_t Process_GetAllSiteInfo(char* key, uint32_t* code, UIGATEWAY_ENTRY_S* entries) {
  if (key == nullptr || code == nullptr || entries == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR,
                 "[Process get all site info][get all site info failed][Reason:Invalid Paramtar]");
    return 1;
  }
  UiAnswer answer;
  if (Support_RunRequest(kAllSiteLines, UIMSG_MODULE_PREF, kPrefAllSiteInfo, UiRequestBody{},
                         Support_RequestTimeoutMs(), answer) != 0) {
    return 1;
  }
  const uint32_t answered = answer.code();
  if (Support_RetCodeInTable(RetMsgFamily::PREF, answered) && answered == kSiteSuccess) *code = answered;
  Support_CopyRetMsgKey(RetMsgFamily::PREF, answered, key);
  // The list is the caller's whatever the code says; its numbers travel as stored.
  Support_BodyCopy(answer.body(), answer.bodyLength(), 0, entries,
                   static_cast<uint32_t>(sizeof(UIGATEWAY_ENTRY_S) * UIGATEWAY_ENTRY_COUNT));
  char address[UIGATEWAY_ADDRESS_SIZE + 1];
  for (uint32_t i = 0; i < UIGATEWAY_ENTRY_COUNT; ++i) {
    const UIGATEWAY_ENTRY_S& entry = entries[i];
    const int n = static_cast<int>(i);
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process get all site info][[%d]:ip is %s]", n,
                 Support_FieldText(entry.Address, sizeof entry.Address, address));
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process get all site info][[%d]:port is %d]", n,
                 static_cast<int>(entry.Port));
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process get all site info][[%d]:delay is %d]", n,
                 static_cast<int>(entry.Delay));
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process get all site info][[%d]:flag is %d]", n,
                 static_cast<int>(entry.Flag));
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO,
               "[Process get all site info][trelvio get sll site info finish, message code is 0x%x]", answered);
  return 0;
}

uint32_t Process_SslLinkSelect(const UILINK_SELECT_S* request, char* key, uint32_t* result, UILINK_SELECT_S* answer) {
  if (request == nullptr || key == nullptr || result == nullptr || answer == nullptr) {
    logInvalid(kLinkSelectLines.area);
    return 1;
  }
  logInfo("[Process ssl link select][trelvio link select start!]");
  char address[sizeof request->szGatewayAddr + 1];
  logDebug("[Process ssl link select][ui ssl linkSelect to CSDK info][enable is %d]", request->uiEnable);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process ssl link select][ui ssl linkSelect to CSDK info][ip is %s]",
               Support_FieldText(request->szGatewayAddr, sizeof request->szGatewayAddr, address));
  logDebug("[Process ssl link select][ui ssl linkSelect to CSDK info][port is %d]", request->uiPort);
  UiAnswer received;
  const UiRequestBody body{request, sizeof(UILINK_SELECT_S), sizeof(UILINK_SELECT_S), false};
  if (Support_RunRequest(kLinkSelectLines, UIMSG_MODULE_PREF, kPrefLinkSelect, body, Support_RequestTimeoutMs(),
                         received) != 0) {
    return 1;
  }
  if (received.bodyLength() != 0) {
    const char* at = received.body();
    const uint32_t length = received.bodyLength();
    Support_BodyBe32(at, length, offsetof(UILINK_SELECT_S, uiEnable), &answer->uiEnable);
    Support_BodyCopy(at, length, offsetof(UILINK_SELECT_S, szGatewayAddr), answer->szGatewayAddr,
                     sizeof answer->szGatewayAddr);
    Support_BodyBe32(at, length, offsetof(UILINK_SELECT_S, uiPort), &answer->uiPort);
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process ssl link select][ui ssl linkSelect get info------------]");
    logDebug("[Process ssl link select][ui ssl linkSelect result is %d]", answer->uiEnable);
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process ssl link select][ui ssl linkSelect ip is %s]",
                 Support_FieldText(answer->szGatewayAddr, sizeof answer->szGatewayAddr, address));
    logDebug("[Process ssl link select][ui ssl linkSelect port is %d]", answer->uiPort);
  }
  const uint32_t code = received.code();
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process ssl link select][trelvio get linkSel result][message code is 0x%x]",
               code);
  if (Support_RetCodeInTable(RetMsgFamily::PREF, code)) {
    if (code == kLinkSelectSuccess) *result = 1;
    if (code == kLinkSelectFail) {
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process ssl link select][pref link select failed]");
      *result = 0;
    }
  }
  Support_CopyRetMsgKey(RetMsgFamily::PREF, code, key);
  return 0;
}

uint32_t Process_SslHostCheck(char* key, uint32_t* done) {
  if (key == nullptr || done == nullptr) return 1;
  return runFlagRequest(kHostCheck, kEpsHostCheck, UiRequestBody{}, key, done);
}

uint32_t Process_SslCacheClear(uint32_t kind, char* key, uint32_t* done) {
  if (key == nullptr || done == nullptr) return 1;
  return runFlagRequest(kCacheClear, kind == 1 ? kEpsCacheClearOne : kEpsCacheClearOther, UiRequestBody{}, key, done);
}

uint32_t Process_SslCnemStart(uint32_t tunnelMode, char* key, uint32_t* done) {
  if (key == nullptr || done == nullptr) {
    logInvalid(kCnemStartRequest.lines.area);
    return 1;
  }
  char mode[4];
  Support_PutBe32(mode, tunnelMode);
  return runFlagRequest(kCnemStartRequest, kCnemStart, UiRequestBody{mode, sizeof mode, sizeof mode, false}, key, done);
}

uint32_t Process_SslStopCnem(char* key, uint32_t* done) {
  if (key == nullptr || done == nullptr) {
    logInvalid(kCnemStopRequest.lines.area);
    return 1;
  }
  return runFlagRequest(kCnemStopRequest, kCnemStop, UiRequestBody{}, key, done);
}
