// Stand-in: the registry. The host has no registry, so the keys live in a text file under
// the per-user root that tests (or a user) fill:
//
//   <TRELVIO_PROFILE_ROOT>/registry.txt
//     [HKEY_LOCAL_MACHINE\SOFTWARE\Example]       a key (HKLM, HKU, HKEY_CURRENT_USER, HKCU too)
//     Name=sz:text                                a string value (REG_SZ)
//     Blob=hex:46 00 00 00 0a                     a binary value (REG_BINARY)
//     @=sz:text                                   the key's default value
//
// The trees HKEY_LOCAL_MACHINE, HKEY_USERS and HKEY_CURRENT_USER exist. The file is read
// again each time a key is opened from a root; handles opened below it share what was read
// then. Only HKEY_CURRENT_USER is writable (the other two answer ERROR_ACCESS_DENIED, as
// they do a standard user): each write reads the file, changes it and writes it back at
// once, and the writing handle sees its change. Strings are stored up to their first zero,
// with one terminator; a string holding a line break, or bytes after its zero, cannot be
// kept in the file and answers ERROR_NOT_SUPPORTED, as does any type but REG_SZ and
// REG_BINARY. Results are Win32 status codes, as the real calls return them.
#pragma once

#include "win32_sync.h"
#include "win32_types.h"

#define ERROR_BAD_PATHNAME 161L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef BYTE* LPBYTE;
struct _FILETIME;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000001))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000002))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000003))))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200

extern "C++" {
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved, LPSTR className,
                   LPDWORD classChars, struct _FILETIME* lastWriteTime);
LONG RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classChars, LPDWORD reserved, LPDWORD subKeys,
                      LPDWORD maxSubKeyChars, LPDWORD maxClassChars, LPDWORD values, LPDWORD maxValueNameChars,
                      LPDWORD maxValueBytes, LPDWORD securityDescriptorBytes, struct _FILETIME* lastWriteTime);
LONG RegCloseKey(HKEY key);
// Opens the key, creating it and the keys on its way; *disposition (when given) says which.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValueA(HKEY key, LPCSTR valueName);
}
