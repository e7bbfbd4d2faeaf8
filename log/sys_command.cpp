// System programs: CreateProcess with the program's full path in the system folder, a
// command line quoted argument by argument, no window, and the output file as the
// child's standard output and error.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "sys_command.h"

namespace {

std::mutex g_lock;
std::vector<HANDLE> g_running;  // process handles of started programs not yet seen ended

// "<system folder>\<program>.exe", or empty when it is not there. Names with a path or a
// drive are refused: only the system's own programs are run.
std::string findProgram(const char* program) {
  if (program == nullptr || program[0] == '\0') return {};
  for (const char* at = program; *at != '\0'; ++at) {
    if (*at == '\\' || *at == '/' || *at == ':') return {};
  }
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::string path = std::string(folder, length) + "\\" + program + ".exe";
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  return path;
}

// One argument as the C runtime's command-line parser reads it back: in quotes, with each
// quote escaped and the backslashes before a quote (or before the closing one) doubled.
void appendQuoted(std::string& line, const std::string& arg) {
  line += '"';
  size_t backslashes = 0;
  for (const char ch : arg) {
    if (ch == '\\') {
      ++backslashes;
      continue;
    }
    line.append(ch == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += ch;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

std::string commandLine(const std::string& path, const char* const* args) {
  std::string line;
  appendQuoted(line, path);
  for (const char* const* arg = args; arg != nullptr && *arg != nullptr; ++arg) {
    line += ' ';
    appendQuoted(line, *arg);
  }
  return line;
}

HANDLE openInheritable(const char* path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// The process handle of the started program, or null.
HANDLE spawn(const std::string& path, const char* const* args, const char* outputPath, SysCommandOutput output) {
  const DWORD access = output == SYS_COMMAND_APPEND ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
  const DWORD disposition = output == SYS_COMMAND_APPEND ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE out = openInheritable(outputPath, access, disposition);
  if (out == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE in = openInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  if (in == INVALID_HANDLE_VALUE) {
    CloseHandle(out);
    return nullptr;
  }
  std::string line = commandLine(path, args);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(path.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &info);
  CloseHandle(in);
  CloseHandle(out);
  if (!started) return nullptr;
  CloseHandle(info.hThread);
  return info.hProcess;
}

void forgetEnded() {
  std::vector<HANDLE> still;
  for (HANDLE process : g_running) {
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
      still.push_back(process);
    } else {
      CloseHandle(process);
    }
  }
  g_running.swap(still);
}

}  // namespace

uint32_t SysCommand_StartToFile(const char* program, const char* const* args, const char* outputPath,
                                SysCommandOutput output) {
  if (outputPath == nullptr) return 1;
  const std::string path = findProgram(program);
  if (path.empty()) return 1;
  std::lock_guard<std::mutex> guard(g_lock);
  forgetEnded();
  HANDLE process = spawn(path, args, outputPath, output);
  if (process == nullptr) return 1;
  g_running.push_back(process);
  return 0;
}

uint32_t SysCommand_WaitAll(uint32_t milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  std::lock_guard<std::mutex> guard(g_lock);
  while (!g_running.empty()) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    if (WaitForSingleObject(g_running.back(), left) != WAIT_OBJECT_0) return 1;
    CloseHandle(g_running.back());
    g_running.pop_back();
  }
  return 0;
}

uint32_t SysCommand_Run(const char* program, const char* const* args, uint32_t milliseconds) {
  const std::string path = findProgram(program);
  if (path.empty()) return 1;
  HANDLE process = spawn(path, args, "NUL", SYS_COMMAND_REPLACE);
  if (process == nullptr) return 1;
  uint32_t result = 0;
  if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    result = 1;
  }
  CloseHandle(process);
  return result;
}
