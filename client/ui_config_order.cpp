#include "ui_config_order.h"

#include <winsock2.h>

#include <cstring>
#include <initializer_list>

#include "ddm_log.h"

namespace {

// Swaps the word at `offset` between network and host order (the swap is its own inverse),
// only when the word lies wholly inside the first `length` bytes: a record cut short never
// has bytes beyond its end taken into a word.
void swapWordWithin(void* record, size_t length, size_t offset) {
  if (offset > length || length - offset < sizeof(uint32_t)) return;
  unsigned char* at = static_cast<unsigned char*>(record) + offset;
  uint32_t word = 0;
  std::memcpy(&word, at, sizeof word);
  word = ntohl(word);
  std::memcpy(at, &word, sizeof word);
}

void swapWords(void* record, size_t length, std::initializer_list<size_t> offsets) {
  for (const size_t offset : offsets) swapWordWithin(record, length, offset);
}

// The count word in host order when it arrived, else 0 (nothing of what it counts arrived).
uint32_t countWithin(const void* record, size_t length, size_t offset) {
  if (offset > length || length - offset < sizeof(uint32_t)) return 0;
  uint32_t count = 0;
  std::memcpy(&count, static_cast<const unsigned char*>(record) + offset, sizeof count);
  return count;
}

uint32_t nullRecord() {
  DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "Input NULL Pointer");
  return 1;
}

constexpr size_t kSysConfigWords[] = {76, 64, 224, 356};
constexpr size_t kSessionWords[] = {0, 4, 8};

uint32_t swapSysConfig(void* config, size_t length) {
  if (config == nullptr) return nullRecord();
  for (const size_t offset : kSysConfigWords) swapWordWithin(config, length, offset);
  return 0;
}

uint32_t swapSession(void* session, size_t length) {
  if (session == nullptr) return nullRecord();
  for (const size_t offset : kSessionWords) swapWordWithin(session, length, offset);
  return 0;
}

constexpr size_t kSslGateways = offsetof(UISSL_PROFILE_S, Gateways);
constexpr size_t kSslBestNum = offsetof(UISSL_PROFILE_S, BestNum);

void swapSslGateways(void* profile, size_t length, uint32_t count) {
  for (uint32_t i = 0; i < count && i < UIGATEWAY_ENTRY_COUNT; ++i) {
    const size_t entry = kSslGateways + i * sizeof(UIGATEWAY_ENTRY_S);
    swapWords(profile, length,
              {entry + offsetof(UIGATEWAY_ENTRY_S, Port), entry + offsetof(UIGATEWAY_ENTRY_S, Delay),
               entry + offsetof(UIGATEWAY_ENTRY_S, Flag)});
  }
}

constexpr size_t kIpsecRoutes = offsetof(UIIPSEC_PROFILE_S, Routes);
constexpr size_t kIpsecRouteNum = offsetof(UIIPSEC_PROFILE_S, RouteNum);

void swapIpsecRoutes(void* profile, size_t length, uint32_t count) {
  for (uint32_t i = 0; i < count && i < UIIPSEC_MAX_ROUTES; ++i) {
    const size_t route = kIpsecRoutes + i * sizeof(UIIPSEC_ROUTE_S);
    swapWords(profile, length, {route + offsetof(UIIPSEC_ROUTE_S, Address), route + offsetof(UIIPSEC_ROUTE_S, Mask)});
  }
}

// The six words from UseLnsAddress and the thirteen from IkeAuthAlgorithm.
void swapIpsecTail(void* profile, size_t length) {
  for (size_t i = 0; i < 6; ++i) swapWordWithin(profile, length, offsetof(UIIPSEC_PROFILE_S, UseLnsAddress) + 4 * i);
  for (size_t i = 0; i < 13; ++i) {
    swapWordWithin(profile, length, offsetof(UIIPSEC_PROFILE_S, IkeAuthAlgorithm) + 4 * i);
  }
}

constexpr size_t kIpsecHeadWords[] = {0, 4, 392, 396, 784, 788, 920};

void swapIpsecHead(void* profile, size_t length) {
  for (const size_t offset : kIpsecHeadWords) swapWordWithin(profile, length, offset);
}

}  // namespace

uint32_t Support_SysConfigNtohWithin(void* config, size_t length) { return swapSysConfig(config, length); }
uint32_t Support_SysConfigNtoh(UISYSCONFIG_S* config) { return swapSysConfig(config, sizeof(UISYSCONFIG_S)); }
uint32_t Support_SysConfigHton(UISYSCONFIG_S* config) { return swapSysConfig(config, sizeof(UISYSCONFIG_S)); }

uint32_t Support_SessionNtohWithin(void* session, size_t length) { return swapSession(session, length); }
uint32_t Support_SessionNtoh(UISESSION_S* session) { return swapSession(session, sizeof(UISESSION_S)); }
uint32_t Support_SessionHton(UISESSION_S* session) { return swapSession(session, sizeof(UISESSION_S)); }

uint32_t Support_SslProfileNtohWithin(void* profile, size_t length) {
  if (profile == nullptr) return nullRecord();
  swapWords(profile, length, {0, 4, 8, 532, 536, 540, 544, 548, 552, 556});
  // Unsigned: a count read as negative is a huge one and is refused.
  const uint32_t count = countWithin(profile, length, kSslBestNum);
  if (count > UIGATEWAY_ENTRY_COUNT) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "best gateway num error");
    return 1;
  }
  swapSslGateways(profile, length, count);
  swapWords(profile, length, {offsetof(UISSL_PROFILE_S, Reserved5), offsetof(UISSL_PROFILE_S, Reserved7)});
  return 0;
}

uint32_t Support_SslProfileNtoh(UISSL_PROFILE_S* profile) {
  return Support_SslProfileNtohWithin(profile, sizeof(UISSL_PROFILE_S));
}

uint32_t Support_SslProfileHton(UISSL_PROFILE_S* profile) {
  if (profile == nullptr) return nullRecord();
  constexpr size_t length = sizeof(UISSL_PROFILE_S);
  swapWords(profile, length, {0, 4, 8, 532, 536, 540, 544, 548, 556});
  // The count is read before it is swapped; more than the record holds is never walked.
  swapSslGateways(profile, length, profile->BestNum);
  swapWords(profile, length, {kSslBestNum, offsetof(UISSL_PROFILE_S, Reserved5), offsetof(UISSL_PROFILE_S, Reserved7)});
  return 0;
}

uint32_t Support_IpsecProfileNtohWithin(void* profile, size_t length) {
  if (profile == nullptr) return nullRecord();
  swapIpsecHead(profile, length);
  swapWordWithin(profile, length, kIpsecRouteNum);
  const uint32_t count = countWithin(profile, length, kIpsecRouteNum);
  if (count > UIIPSEC_MAX_ROUTES) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "route num error");
    return 1;
  }
  swapIpsecRoutes(profile, length, count);
  swapIpsecTail(profile, length);
  return 0;
}

uint32_t Support_IpsecProfileNtoh(UIIPSEC_PROFILE_S* profile) {
  return Support_IpsecProfileNtohWithin(profile, sizeof(UIIPSEC_PROFILE_S));
}

uint32_t Support_IpsecProfileHton(UIIPSEC_PROFILE_S* profile) {
  if (profile == nullptr) return nullRecord();
  constexpr size_t length = sizeof(UIIPSEC_PROFILE_S);
  swapIpsecHead(profile, length);
  swapIpsecRoutes(profile, length, profile->RouteNum);
  swapWordWithin(profile, length, kIpsecRouteNum);
  swapIpsecTail(profile, length);
  return 0;
}
