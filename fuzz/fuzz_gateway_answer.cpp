// The gateway and tunnel requests on arbitrary answers: first connect, all-site list, link
// select, host check, cache clear, tunnel start and stop, each answered by a peer with the
// input's bytes as they are.
#include <cstring>

#include "request_answer.h"
#include "ui_gateway.h"

namespace {

// The texts the answer fills stay terminated inside their fields.
void checkFirstConnect(const UIFIRST_CONNECT_CONF_S& conf) {
  fuzzCheck(strnlen(conf.stBestGateway.Address, sizeof conf.stBestGateway.Address) < sizeof conf.stBestGateway.Address);
  fuzzCheck(strnlen(conf.szUpdateLocation, sizeof conf.szUpdateLocation) < sizeof conf.szUpdateLocation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzAnswerRequest<FuzzGatewayRequest>(data, size, [](FuzzGatewayRequest request) {
    FuzzKey key;
    uint32_t done = 0;
    switch (request) {
      case FuzzGatewayRequest::SitePref: {
        UISSL_FIRST_CONN first{};
        std::strcpy(first.szGatewayAddr, "vpn.example.test");
        UIFIRST_CONNECT_CONF_S conf{};
        key.check(Process_SitePref(&first, &conf, key.bytes, &done));
        checkFirstConnect(conf);
        fuzzCheck(done <= UIFIRST_CONNECT_SUCCESS ||
                  (done >= UIFIRST_CONNECT_PROXY_AUTH_FAILED && done <= UIFIRST_CONNECT_PROXY_UNREACHABLE));
        return;
      }
      case FuzzGatewayRequest::AllSiteInfo: {
        UIGATEWAY_ENTRY_S entries[UIGATEWAY_ENTRY_COUNT] = {};
        key.check(Process_GetAllSiteInfo(key.bytes, &done, entries));
        fuzzCheck(done == 0 || done == 0x10002);
        return;
      }
      case FuzzGatewayRequest::LinkSelect: {
        UILINK_SELECT_S select{};
        select.uiEnable = 1;
        std::strcpy(select.szGatewayAddr, "vpn.example.test");
        select.uiPort = 443;
        UILINK_SELECT_S answer{};
        key.check(Process_SslLinkSelect(&select, key.bytes, &done, &answer));
        break;
      }
      case FuzzGatewayRequest::HostCheck: key.check(Process_SslHostCheck(key.bytes, &done)); break;
      case FuzzGatewayRequest::CacheClear: key.check(Process_SslCacheClear(1, key.bytes, &done)); break;
      case FuzzGatewayRequest::CnemStart: key.check(Process_SslCnemStart(0, key.bytes, &done)); break;
      case FuzzGatewayRequest::CnemStop: key.check(Process_SslStopCnem(key.bytes, &done)); break;
      case FuzzGatewayRequest::Count: break;
    }
    fuzzCheck(done <= 1);
  });
}
