// One gateway as the profiles, the first-connect request and the all-site list carry it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t UIGATEWAY_ADDRESS_SIZE = 128;
constexpr uint32_t UIGATEWAY_ENTRY_COUNT = 16;  // gateways a profile or a site list holds

struct UIGATEWAY_ENTRY_S {
  char Address[UIGATEWAY_ADDRESS_SIZE];  // address or host name, terminated
  uint32_t Port;
  uint32_t Delay;  // measured delay in milliseconds, filled by the service
  uint32_t Flag;
};
static_assert(sizeof(UIGATEWAY_ENTRY_S) == 140, "a gateway entry is 140 bytes on the wire");
static_assert(offsetof(UIGATEWAY_ENTRY_S, Address) == 0 && offsetof(UIGATEWAY_ENTRY_S, Port) == 128 && offsetof(UIGATEWAY_ENTRY_S, Delay) == 132 &&
                  offsetof(UIGATEWAY_ENTRY_S, Flag) == 136,
              "gateway entry layout");
