// Stand-in for <shlobj.h>: the special folders of the per-user profile.
#pragma once

#include "win32_paths.h"
#include "win32_types.h"

typedef LONG HRESULT;
typedef void* HWND;

#define S_OK ((HRESULT)0L)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define E_FAIL ((HRESULT)0x80004005u)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1  // the folder's default location; the stand-in has only that one

extern "C++" {
// CSIDL_APPDATA: "<root>/AppData/Roaming"; CSIDL_LOCAL_APPDATA: "<root>/AppData/Local"
// (both created when missing). Other folders: E_INVALIDARG.
HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
}
