// Byte order of the configuration records: each converter swaps, in place, exactly the words
// of its record that travel big-endian, between network and host order. The send-side
// converters (Hton) run on the packet's copy of a caller's record, never on the record.
//
// Results: 0, or 1 for a null record ("Input NULL Pointer") and, on the receive side of the
// profiles, for a count out of range, which leaves the count's entries and the words after
// them in network order (the caller must never use more than 16 gateways or 64 routes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui_config_records.h"

uint32_t Support_SysConfigNtoh(UISYSCONFIG_S* config);
uint32_t Support_SysConfigHton(UISYSCONFIG_S* config);
uint32_t Support_SessionNtoh(UISESSION_S* session);
uint32_t Support_SessionHton(UISESSION_S* session);
uint32_t Support_SslProfileNtoh(UISSL_PROFILE_S* profile);
uint32_t Support_SslProfileHton(UISSL_PROFILE_S* profile);
uint32_t Support_IpsecProfileNtoh(UIIPSEC_PROFILE_S* profile);
uint32_t Support_IpsecProfileHton(UIIPSEC_PROFILE_S* profile);

// The receive side over the first `length` bytes of a record as an answer brought them: only
// words lying wholly inside those bytes are converted, and a count that did not arrive
// counts no entries.
uint32_t Support_SysConfigNtohWithin(void* config, size_t length);
uint32_t Support_SessionNtohWithin(void* session, size_t length);
uint32_t Support_SslProfileNtohWithin(void* profile, size_t length);
uint32_t Support_IpsecProfileNtohWithin(void* profile, size_t length);
