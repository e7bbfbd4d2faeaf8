// The configuration requests to the service core: the system configuration and its sessions,
// and the connection profiles (write, read, delete, import, export, link type).
//
// Each is one synchronous request on the request link with the answer time-out of
// Support_RequestTimeoutMs. Result 0: an answer arrived, whatever it says; `done` and the
// out values describe it and `key` (256 bytes) receives its language-file key from the CFM
// table (the fallback key past the table, and then nothing else changes). Result 1: no
// answer (a null argument, no link, no memory, a name GBK cannot hold, an unknown link type,
// a failed send or receive, the time-out); key and out values are as the caller left them.
//
// Names and paths come in UTF-8 and travel in GBK. Outgoing records are copied into the
// packet and converted there; the caller's record never changes.
#pragma once

#include <cstdint>

#include "ui_config_records.h"

// CFM 2. On an answer `done` is 0 first; on 0xD0002 the record (as much as the body holds)
// in host order, and `done` 1.
uint32_t Cfm_SystemConfigRead(char* key, uint32_t* done, UISYSCONFIG_S* config);
// CFM 1, the whole record. `done` 1 on 0xD0000.
uint32_t Cfm_SystemConfigWrite(const UISYSCONFIG_S* config, char* key, uint32_t* done);
// CFM 3. With `convertName` the profile name travels in GBK. `done` 1 on 0xD0004.
uint32_t Cfm_SystemConfigWriteSession(const UISESSION_S* session, uint32_t convertName, char* key, uint32_t* done);
// CFM 4; the name travels as given (null: empty). On an answer `done` 0 first; on 0xD0006
// the session (as much as the body holds) in host order, and `done` 1.
uint32_t Cfm_SystemConfigReadSession(const char* profileName, char* key, uint32_t* done, UISESSION_S* session);

// CFM 5 (SSL, UISSL_PROFILE_S) or 7 (IPsec, UIIPSEC_PROFILE_S): the record, then the GBK
// name. `done` 1 on 0xD0009 or 0xD000D.
uint32_t Cfm_ProfileWrite(const char* profileName, LINK_TYPE linkType, const void* profile, char* key,
                          uint32_t* done);
// CFM 6 (SSL) or 8 (IPsec). On any answer inside the table the body fills the record (as
// far as it goes) and its words turn to host order; a count out of range is logged and
// leaves the record partly converted. `done` 1 on 0xD000B or 0xD000F.
uint32_t Cfm_ProfileRead(const char* profileName, LINK_TYPE linkType, void* profile, char* key, uint32_t* done);
// CFM 12. `done` 1 on 0xD0018.
uint32_t Cfm_ProfileDelete(const char* profileName, char* key, uint32_t* done);
// CFM 9, import of a profile file. On 0xD0011 the body's big-endian word (0 without one)
// becomes `linkType`, and `done` 1 when it is 1 or 2.
uint32_t Cfm_ProfileInput(const char* filePath, LINK_TYPE* linkType, char* key, uint32_t* done);
// CFM 10, export: UIPROFILE_EXPORT_S. `done` 1 on 0xD0014.
uint32_t Cfm_ProfileOutput(const char* destPath, const char* profileName, char* key, uint32_t* done);
// CFM 11. On an answer inside the table the body's big-endian word (0 without one) becomes
// `linkType`; for 1 or 2 `done` 1 on 0xD0016 and the answer's key, for any other value the
// key "profile specify fail".
uint32_t Cfm_ProfileSpecifyLink(const char* profileName, LINK_TYPE* linkType, char* key, uint32_t* done);
