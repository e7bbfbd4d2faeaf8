// Answer codes of the background service and the language-file keys they select.
//
// An answer code carries a kind in its high half and an index in its low half. The index
// picks a key from the table of the family whose request was sent, never from the kind of
// the answer; an index past the table's end picks the fallback key.
#pragma once

#include <cstddef>
#include <cstdint>

// UIMSG_RET_KIND: the high half of an answer code.
enum UIMSG_RET_KIND : uint32_t {
  UIMSG_RET_KIND_PREF = 1,
  UIMSG_RET_KIND_AUTH = 2,          // success
  UIMSG_RET_KIND_AUTH_FAIL = 3,     // failure or notice; shares the AUTH table
  UIMSG_RET_KIND_AUTH_NORMAL = 4,   // password change
  UIMSG_RET_KIND_EPS = 5,
  UIMSG_RET_KIND_CNEM = 7,
  UIMSG_RET_KIND_IPSEC = 8,         // status of an IPsec login
  UIMSG_RET_KIND_LOGOUT = 10,
  UIMSG_RET_KIND_URGENT = 11,       // urgent notification
  UIMSG_RET_KIND_CFM = 13,
};

// The key tables, one per request family.
enum class RetMsgFamily : uint32_t { PREF, AUTH, AUTH_NORMAL, EPS, CNEM, IPSEC, LOGOUT, CFM };

// Size of the caller's key buffer.
constexpr size_t UIMSG_KEY_BUFFER_SIZE = 256;

// The key chosen when an index is not below its table's size.
extern const char* const UIMSG_FALLBACK_KEY;

// Table sizes, the bounds used when a key is chosen.
constexpr uint32_t UIMSG_PREF_KEY_COUNT = 16;
constexpr uint32_t UIMSG_AUTH_KEY_COUNT = 17;
constexpr uint32_t UIMSG_AUTH_NORMAL_KEY_COUNT = 14;
constexpr uint32_t UIMSG_EPS_KEY_COUNT = 4;
constexpr uint32_t UIMSG_CNEM_KEY_COUNT = 5;
constexpr uint32_t UIMSG_IPSEC_KEY_COUNT = 48;
constexpr uint32_t UIMSG_LOGOUT_KEY_COUNT = 2;
constexpr uint32_t UIMSG_CFM_KEY_COUNT = 30;

inline uint32_t Support_RetCodeKind(uint32_t retCode) { return retCode >> 16; }
inline uint32_t Support_RetCodeIndex(uint32_t retCode) { return retCode & 0xFFFFu; }

// Number of slots of a family's table.
uint32_t Support_RetKeyTableSize(RetMsgFamily family);

// True when the code's index lies inside the family's table (its own key, not the fallback).
bool Support_RetCodeInTable(RetMsgFamily family, uint32_t retCode);

// The key the code selects in the family's table: the entry, "" for an empty slot, or the
// fallback key past the table's end (also for a family outside the enumeration).
const char* Support_GetRetMsgKey(RetMsgFamily family, uint32_t retCode);

// Copies the selected key with its terminating zero into the caller's 256-byte buffer; an
// empty slot clears the whole buffer. 1 for a null buffer (nothing written), else 0.
uint32_t Support_CopyRetMsgKey(RetMsgFamily family, uint32_t retCode, char* keyBuffer);
