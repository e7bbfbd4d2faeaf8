// Starting programs on the host: the Windows command line split back into arguments,
// the host program found through the system folder's table or the path mapping, and
// posix_spawn with exactly the three standard descriptors handed on.
#include "win32_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32_errors.h"
#include "win32_file_object.h"
#include "win32_handle_table.h"
#include "win32_paths.h"
#include "win32_process.h"
#include "win32_process_object.h"
#include "win32_system_programs.h"
#include "win32_thread.h"

extern char** environ;

namespace win32_standin {
namespace {

// The exit code Windows gives a process ended by a fault like the signal.
DWORD exitCodeOfSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS: return 0xC0000005u;  // access violation
    case SIGILL: return 0xC000001Du;  // illegal instruction
    case SIGFPE: return 0xC0000094u;  // integer division by zero
    case SIGABRT: return 3;           // what the C runtime's abort() exits with
    default: return 1;
  }
}

// The main thread of a started process: it ends with its process.
class ChildThreadObject final : public KernelObject {
 public:
  ChildThreadObject() : KernelObject(ObjectKind::ChildThread) {}
  ProcessObject* process = nullptr;  // one reference held

  DWORD wait(DWORD milliseconds) override { return process->wait(milliseconds); }

 protected:
  void recycle() override {
    if (process != nullptr) process->release();
    process = nullptr;
    ObjectPool<ChildThreadObject>::put(this);
  }
};

}  // namespace

bool ProcessObject::watchChild(pid_t child) {
  pid = static_cast<DWORD>(child);
  child_ = true;
  addRef();  // the watcher's
  try {
    std::thread([this] { watch(); }).detach();
  } catch (...) {
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    release();
    return false;
  }
  return true;
}

void ProcessObject::watch() {
  const pid_t child = static_cast<pid_t>(pid);
  siginfo_t info{};
  // Seen ended but left unreaped, so terminate() under the lock never signals a reused ID.
  while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    // An ended process keeps the code TerminateProcess gave it, however it went.
    if (!terminated_) {
      exitCode_ = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status) : exitCodeOfSignal(info.si_status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    finished_ = true;
  }
  ended_.notify_all();
  release();
}

DWORD ProcessObject::wait(DWORD milliseconds) {
  if (!child_) return KernelObject::wait(milliseconds);
  std::unique_lock<std::mutex> guard(lock_);
  auto ended = [this] { return finished_; };
  if (milliseconds == INFINITE) {
    ended_.wait(guard, ended);
  } else if (!ended_.wait_for(guard, std::chrono::milliseconds(milliseconds), ended)) {
    return WAIT_TIMEOUT;
  }
  return WAIT_OBJECT_0;
}

bool ProcessObject::exitCode(DWORD* code) {
  if (!child_) return false;
  std::lock_guard<std::mutex> guard(lock_);
  *code = finished_ ? exitCode_ : STILL_ACTIVE;
  return true;
}

bool ProcessObject::terminate(DWORD code) {
  std::lock_guard<std::mutex> guard(lock_);
  if (finished_ || terminated_) return false;
  terminated_ = true;
  exitCode_ = code;
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  return true;
}

void ProcessObject::recycle() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    pid = 0;
    child_ = finished_ = terminated_ = false;
    exitCode_ = 0;
  }
  ObjectPool<ProcessObject>::put(this);
}

}  // namespace win32_standin

using namespace win32_standin;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The command line as a Windows program's runtime reads it: the program's name up to the
// next quote or blank, then arguments split at blanks outside quotes, where 2n
// backslashes before a quote are n and the quote counts, 2n+1 are n and a literal quote,
// and "" inside quotes is a literal quote.
std::vector<std::string> splitCommandLine(const char* line) {
  std::vector<std::string> words;
  if (line == nullptr) return words;
  const char* at = line;
  while (isBlank(*at)) ++at;
  if (*at == '\0') return words;
  std::string program;
  if (*at == '"') {
    for (++at; *at != '\0' && *at != '"'; ++at) program += *at;
    if (*at == '"') ++at;
  } else {
    for (; *at != '\0' && !isBlank(*at); ++at) program += *at;
  }
  words.push_back(program);
  for (;;) {
    while (isBlank(*at)) ++at;
    if (*at == '\0') break;
    std::string word;
    bool quoted = false;
    for (;;) {
      size_t backslashes = 0;
      while (*at == '\\') {
        ++at;
        ++backslashes;
      }
      bool literal = true;
      if (*at == '"') {
        if (backslashes % 2 == 0) {
          if (quoted && at[1] == '"') {
            ++at;
          } else {
            literal = false;
            quoted = !quoted;
          }
        }
        backslashes /= 2;
      }
      word.append(backslashes, '\\');
      if (*at == '\0' || (!quoted && isBlank(*at))) break;
      if (literal) word += *at;
      ++at;
    }
    words.push_back(word);
  }
  return words;
}

bool hasFolder(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

// The host command for the module and its arguments; a Win32 error when there is none.
DWORD resolve(const char* applicationName, const std::vector<std::string>& words, HostCommand* command) {
  std::string module;
  if (applicationName != nullptr) {
    module = applicationName;
  } else if (!words.empty()) {
    module = words[0];
    // A bare program name on the command line gets ".exe" when it has no ending.
    if (!hasFolder(module) && module.find('.') == std::string::npos) module += ".exe";
  }
  if (module.empty()) return ERROR_INVALID_PARAMETER;
  if (!hasFolder(module)) module = std::string(kSystemFolder) + "\\" + module;
  const std::vector<std::string> args(words.empty() ? words.end() : words.begin() + 1, words.end());
  std::string name;
  if (systemFolderFile(module.c_str(), &name)) return systemProgramCommand(name, args, command);
  command->program = Win32StandinHostPath(module.c_str());
  command->args = args;
  struct stat info {};
  if (::stat(command->program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ::access(command->program.c_str(), X_OK) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

DWORD errorOfSpawn(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM: case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// The three standard handles of the child, each holding a reference while it starts.
class StandardFiles {
 public:
  StandardFiles(const STARTUPINFOA& startup, bool inheritHandles) {
    if ((startup.dwFlags & STARTF_USESTDHANDLES) == 0) return;
    given_ = true;
    const HANDLE handles[3] = {startup.hStdInput, startup.hStdOutput, startup.hStdError};
    for (int slot = 0; slot < 3; ++slot) {
      const DWORD saved = GetLastError();
      FileObject* file = handles[slot] != nullptr && handles[slot] != INVALID_HANDLE_VALUE
                             ? fileObjectTake(handles[slot])
                             : nullptr;
      SetLastError(saved);
      // One the child would not inherit is a handle it cannot use: the null device.
      if (file != nullptr && !(inheritHandles && file->inheritable)) {
        file->release();
        file = nullptr;
      }
      files_[slot] = file;
    }
  }
  ~StandardFiles() {
    for (FileObject* file : files_) {
      if (file != nullptr) file->release();
    }
  }
  StandardFiles(const StandardFiles&) = delete;
  StandardFiles& operator=(const StandardFiles&) = delete;

  // Child-side actions: the given descriptors on 0 to 2, nothing else of the caller's.
  bool addTo(posix_spawn_file_actions_t* actions) const {
    for (int slot = 0; given_ && slot < 3; ++slot) {
      const int rc = files_[slot] != nullptr
                         ? posix_spawn_file_actions_adddup2(actions, files_[slot]->descriptor, slot)
                         : posix_spawn_file_actions_addopen(actions, slot, "/dev/null", slot == 0 ? O_RDONLY : O_WRONLY, 0);
      if (rc != 0) return false;
    }
    return posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1) == 0;
  }

 private:
  bool given_ = false;
  FileObject* files_[3] = {nullptr, nullptr, nullptr};
};

// The child's ID, or 0 with the last error set.
pid_t spawn(const HostCommand& command, const StandardFiles& files) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The child starts with default signal handling and nothing blocked, whatever the
  // caller's threads have set (an ignored SIGPIPE would be inherited otherwise).
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  int rc = files.addTo(&actions) ? 0 : ENOMEM;
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
  pid_t pid = 0;
  if (rc == 0) rc = ::posix_spawn(&pid, command.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastError(errorOfSpawn(rc));
    return 0;
  }
  return pid;
}

template <typename T>
HANDLE insertOrDrop(T* object) {
  HANDLE handle = handleInsert(object);
  if (handle == nullptr) {
    object->addRef();
    object->release();
  }
  return handle;
}

}  // namespace

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  const UINT length = static_cast<UINT>(std::strlen(kSystemFolder));
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, kSystemFolder, length + 1);
  return length;
}

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
  if (startupInfo == nullptr || processInformation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((creationFlags & ~(CREATE_NO_WINDOW | DETACHED_PROCESS)) != 0 || environment != nullptr ||
      currentDirectory != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  HostCommand command;
  const DWORD found = resolve(applicationName, splitCommandLine(commandLine), &command);
  if (found != ERROR_SUCCESS) {
    SetLastError(found);
    return FALSE;
  }
  const StandardFiles files(*startupInfo, inheritHandles != FALSE);
  const pid_t child = spawn(command, files);
  if (child == 0) return FALSE;
  ProcessObject* process = ObjectPool<ProcessObject>::take();
  // The creator's own reference until the handles hold theirs: a child that ends at once
  // must not let its watcher recycle the object (and a later start take it) meanwhile.
  process->addRef();
  if (!process->watchChild(child)) {
    process->release();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  HANDLE processHandle = handleInsert(process);
  if (processHandle == nullptr) {  // the child runs on, watched and reaped
    process->release();
    return FALSE;
  }
  ChildThreadObject* thread = ObjectPool<ChildThreadObject>::take();
  process->addRef();
  thread->process = process;
  process->release();
  HANDLE threadHandle = insertOrDrop(thread);
  if (threadHandle == nullptr) {
    CloseHandle(processHandle);
    return FALSE;
  }
  processInformation->hProcess = processHandle;
  processInformation->hThread = threadHandle;
  processInformation->dwProcessId = static_cast<DWORD>(child);
  processInformation->dwThreadId = static_cast<DWORD>(child);  // the host's main thread has the process's ID
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == GetCurrentProcess()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto* object = handleLookupAs<ProcessObject>(process, ObjectKind::Process);
  if (object == nullptr) return FALSE;
  if (!object->exitCode(exitCode)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  if (process == GetCurrentProcess()) ::_exit(static_cast<int>(exitCode));
  auto* object = handleLookupAs<ProcessObject>(process, ObjectKind::Process);
  if (object == nullptr) return FALSE;
  if (!object->isChild()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!object->terminate(exitCode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}
