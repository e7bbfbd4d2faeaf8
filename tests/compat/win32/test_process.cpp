// The process snapshot, process and token handles, the administrator test, message texts.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::string ownExeName() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string full(path, n);
  const size_t cut = full.find_last_of("\\/");
  return cut == std::string::npos ? full : full.substr(cut + 1);
}

}  // namespace

TEST(Win32Process, SnapshotFindsTheOwnProcess) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 entry;
  std::memset(&entry, 0, sizeof entry);
  SetLastError(0);
  EXPECT_FALSE(Process32First(snapshot, &entry));  // dwSize must be set
  entry.dwSize = sizeof entry;
  bool found = false;
  int count = 0;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    ++count;
    if (entry.th32ProcessID == GetCurrentProcessId()) {
      found = true;
      EXPECT_EQ(std::string(entry.szExeFile), ownExeName());
      EXPECT_GE(entry.cntThreads, 1u);
#ifndef _WIN32
      EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(::getppid()));
#endif
    }
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(found);
  EXPECT_GE(count, 1);
  EXPECT_TRUE(CloseHandle(snapshot));
  SetLastError(0);
  EXPECT_FALSE(Process32First(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Win32Process, OwnTokenDuplicatesAndTheThreadHasNoTokenOfItsOwn) {
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
  ASSERT_NE(process, nullptr);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(process, TOKEN_ALL_ACCESS, &token));
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(token, TOKEN_ALL_ACCESS, nullptr, SecurityIdentification, TokenPrimary, &duplicate));
  EXPECT_NE(duplicate, nullptr);
  HANDLE threadToken = nullptr;
  SetLastError(0);
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &threadToken));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
#ifdef _WIN32
  if (ImpersonateLoggedOnUser(duplicate)) {
    EXPECT_TRUE(RevertToSelf());
  }
#else
  // The host cannot lend the thread another identity.
  SetLastError(0);
  EXPECT_FALSE(ImpersonateLoggedOnUser(duplicate));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(RevertToSelf());
#endif
  EXPECT_TRUE(CloseHandle(duplicate));
  EXPECT_TRUE(CloseHandle(token));
  EXPECT_TRUE(CloseHandle(process));
  SetLastError(0);
  EXPECT_FALSE(OpenProcessToken(process, TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Win32Process, AdministratorsMembership) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                       &admins));
  BOOL member = 2;
  EXPECT_TRUE(CheckTokenMembership(nullptr, admins, &member));
#ifdef _WIN32
  EXPECT_TRUE(member == TRUE || member == FALSE);
#else
  EXPECT_EQ(member, ::geteuid() == 0 ? TRUE : FALSE);
#endif
  EXPECT_EQ(FreeSid(admins), nullptr);
}

TEST(Win32Process, SystemMessageTextsAreHandedOutAndFreed) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, ERROR_ACCESS_DENIED, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     reinterpret_cast<LPSTR>(&text), 0, nullptr);
  ASSERT_GT(length, 2u);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text), length);
  EXPECT_EQ(LocalFree(text), nullptr);
  char fixed[8];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0,
                           fixed, 1, nullptr),
            0u);
  text = nullptr;
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, 0x2000FFFFu, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr),
            0u);
}

TEST(Win32Process, UserNameAndModulePath) {
  DWORD size = 0;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameA(nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(size, 1u);
  char name[256];
  size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  EXPECT_EQ(std::strlen(name) + 1, size);

  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::strlen(path), length);
  char shortPath[4];
  // Cut to the buffer; whether the cut text is terminated varies (Wine leaves it open), so
  // callers must not rely on it.
  EXPECT_EQ(GetModuleFileNameA(nullptr, shortPath, sizeof shortPath), sizeof shortPath);
  EXPECT_EQ(std::string(shortPath, 3), std::string(path, 3));
}
