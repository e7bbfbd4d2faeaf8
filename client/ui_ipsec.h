// The L2TP/IPsec login: the login record is sent without waiting, then the service's status
// messages are read one by one from the same link until the tunnel is up or has failed;
// and the IPsec logout. No other request may be sent between the login and its last status.
#pragma once

#include <cstddef>
#include <cstdint>

// Body of the IPsec login, sent as stored.
struct UIIPSEC_LOGIN_INFO_S {
  uint32_t uiSavePassword;
  char szServerAddr[256];
  char szUserName[384];
  char szPassword[128];
  char szCertName[1024];
  char szConnName[132];
  uint32_t uiZero;
};
static_assert(sizeof(UIIPSEC_LOGIN_INFO_S) == 1932, "the IPsec login body is 1932 bytes");
static_assert(offsetof(UIIPSEC_LOGIN_INFO_S, szUserName) == 260 && offsetof(UIIPSEC_LOGIN_INFO_S, szPassword) == 644 &&
                  offsetof(UIIPSEC_LOGIN_INFO_S, szCertName) == 772 &&
                  offsetof(UIIPSEC_LOGIN_INFO_S, szConnName) == 1796 && offsetof(UIIPSEC_LOGIN_INFO_S, uiZero) == 1928,
              "IPsec login layout");

// 0 when the login was sent; no answer is read.
uint32_t Process_IpsecLogin(const UIIPSEC_LOGIN_INFO_S* info);
// Reads one status message: state 1 while the set-up goes on (done 1 once connected), 0 when
// a step failed; the key from the IPsec table. 1 when no status came or it was of another kind.
// It waits `waitMs` for the status, 0 meaning the request time-out (Process_IpsecStatusWaitMs).
uint32_t Process_IpsecLoginReceive(char* key, uint32_t* state, uint32_t* done, uint32_t waitMs = 0);
// The longest wait for one status message: the request time-out, 40 s.
uint32_t Process_IpsecStatusWaitMs();
uint32_t Process_IpsecLogout(char* key, uint32_t* done);
