// The SSL and IPsec logouts on arbitrary answer streams: the peer answers the logout with
// the input's bytes as they are, so packets of other kinds ahead of the answer, cut
// packets and oversized heads all reach the reading-past loop.
#include "request_answer.h"
#include "ui_ipsec.h"
#include "ui_ssl_auth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzAnswerRequest<FuzzLogoutRequest>(data, size, [](FuzzLogoutRequest request) {
    FuzzKey key;
    uint32_t done = 0;
    if (request == FuzzLogoutRequest::Ssl) {
      key.check(Process_SslLogout(key.bytes, &done));
    } else {
      key.check(Process_IpsecLogout(key.bytes, &done));
    }
    fuzzCheck(done <= 1);
  });
}
