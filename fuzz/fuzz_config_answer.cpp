// The configuration requests on arbitrary answers: the system configuration and its
// sessions, the two profile records, delete, import, export and link type, each answered by
// a peer with the input's bytes as they are.
#include <cstring>

#include "request_answer.h"
#include "ui_config_request.h"

namespace {

// Kept off the stack: the configuration alone is 11 KiB.
UISYSCONFIG_S g_config;
UISESSION_S g_session;
UISSL_PROFILE_S g_sslProfile;
UIIPSEC_PROFILE_S g_ipsecProfile;

void clearRecords() {
  std::memset(&g_config, 0, sizeof g_config);
  std::memset(&g_session, 0, sizeof g_session);
  std::memset(&g_sslProfile, 0, sizeof g_sslProfile);
  std::memset(&g_ipsecProfile, 0, sizeof g_ipsecProfile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzAnswerRequest<FuzzConfigRequest>(data, size, [](FuzzConfigRequest request) {
    clearRecords();
    FuzzKey key;
    uint32_t done = 0;
    LINK_TYPE linkType = LINK_TYPE_NONE;
    switch (request) {
      case FuzzConfigRequest::SysConfigRead: key.check(Cfm_SystemConfigRead(key.bytes, &done, &g_config)); break;
      case FuzzConfigRequest::SysConfigWrite: key.check(Cfm_SystemConfigWrite(&g_config, key.bytes, &done)); break;
      case FuzzConfigRequest::SessionWrite:
        std::strcpy(g_session.ProfileName, "office.ini");
        key.check(Cfm_SystemConfigWriteSession(&g_session, 1, key.bytes, &done));
        break;
      case FuzzConfigRequest::SessionRead:
        key.check(Cfm_SystemConfigReadSession("office.ini", key.bytes, &done, &g_session));
        break;
      case FuzzConfigRequest::SslProfileWrite:
        key.check(Cfm_ProfileWrite("office", LINK_TYPE_SSL, &g_sslProfile, key.bytes, &done));
        break;
      case FuzzConfigRequest::SslProfileRead:
        key.check(Cfm_ProfileRead("office", LINK_TYPE_SSL, &g_sslProfile, key.bytes, &done));
        break;
      case FuzzConfigRequest::IpsecProfileRead:
        key.check(Cfm_ProfileRead("office", LINK_TYPE_IPSEC, &g_ipsecProfile, key.bytes, &done));
        break;
      case FuzzConfigRequest::ProfileDelete: key.check(Cfm_ProfileDelete("office", key.bytes, &done)); break;
      case FuzzConfigRequest::ProfileInput:
        key.check(Cfm_ProfileInput("C:\\profiles\\office.ini", &linkType, key.bytes, &done));
        break;
      case FuzzConfigRequest::ProfileOutput:
        key.check(Cfm_ProfileOutput("C:\\profiles", "office", key.bytes, &done));
        break;
      case FuzzConfigRequest::ProfileSpecifyLink:
        key.check(Cfm_ProfileSpecifyLink("office", &linkType, key.bytes, &done));
        break;
      case FuzzConfigRequest::Count: break;
    }
    fuzzCheck(done <= 1);
    // Done only for a link type that names a profile record.
    if (done == 1 && (request == FuzzConfigRequest::ProfileInput || request == FuzzConfigRequest::ProfileSpecifyLink)) {
      fuzzCheck(linkType == LINK_TYPE_SSL || linkType == LINK_TYPE_IPSEC);
    }
  });
}
