// Crash dumps on the Linux host: signal handlers on an alternate stack write a report of
// the crash (signal, fault address, registers, backtrace, module map; no memory
// contents) readable by the user only, prune the dumps to the ten newest with raw
// directory system calls, and end the process. The handler is async-signal-safe: the
// folder and the time-zone offset are prepared when the folder is set, texts are built
// by hand in stack buffers, nothing is allocated.
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "ddm_folder.h"
#include "vos_host_path.h"
#include "vos_dump.h"

namespace {

constexpr size_t kHostDirMax = 4096;
constexpr size_t kAltStackSize = 128 * 1024;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr int kBacktraceFrames = 64;

char g_dumpDir[DUMP_DIR_MAX];
// The host form of the folder, read by the handler; switched whole by the index.
char g_hostDirs[2][kHostDirMax];
std::atomic<int> g_hostDirIndex{0};
std::atomic<long> g_utcOffset{0};
std::atomic<int> g_inHandler{0};
std::atomic<bool> g_installed{false};
alignas(16) char g_altStack[kAltStackSize];
struct sigaction g_previous[kSignalCount];

// A bounded text built without the C library's formatting.
class Text {
 public:
  Text(char* buffer, size_t size) : begin_(buffer), at_(buffer), end_(buffer + size - 1) { *at_ = '\0'; }
  Text& put(const char* text) {
    while (*text != '\0' && at_ < end_) *at_++ = *text++;
    *at_ = '\0';
    return *this;
  }
  Text& dec(uint64_t value, int width = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count < width) digits[count++] = '0';
    while (count > 0 && at_ < end_) *at_++ = digits[--count];
    *at_ = '\0';
    return *this;
  }
  Text& hex(uint64_t value) {
    put("0x");
    for (int shift = 60; shift >= 0; shift -= 4) {
      if (at_ < end_) *at_++ = "0123456789ABCDEF"[(value >> shift) & 0xF];
    }
    *at_ = '\0';
    return *this;
  }
  const char* c_str() const { return begin_; }
  size_t size() const { return static_cast<size_t>(at_ - begin_); }
  bool full() const { return at_ >= end_; }

 private:
  char* begin_;
  char* at_;
  char* end_;
};

void writeAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

void writeText(int fd, const Text& text) { writeAll(fd, text.c_str(), text.size()); }

// "*pid*time*.dmp", letter case aside, as the Windows listing matches it.
bool matchesDumpName(const char* name) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  auto find = [&](const char* text, const char* part) -> const char* {
    const size_t length = std::strlen(part);
    for (; *text != '\0'; ++text) {
      size_t i = 0;
      while (i < length && text[i] != '\0' && fold(text[i]) == part[i]) ++i;
      if (i == length) return text + length;
    }
    return nullptr;
  };
  const char* afterPid = find(name, "pid");
  const char* afterTime = afterPid != nullptr ? find(afterPid, "time") : nullptr;
  if (afterTime == nullptr) return false;
  const size_t rest = std::strlen(afterTime);
  if (rest < 4) return false;
  const char* tail = afterTime + rest - 4;
  return fold(tail[0]) == '.' && fold(tail[1]) == 'd' && fold(tail[2]) == 'm' && fold(tail[3]) == 'p';
}

struct DumpEntry {
  char name[256];
  int64_t seconds;
  int64_t nanoseconds;
};

bool newer(const DumpEntry& a, const DumpEntry& b) {
  return a.seconds != b.seconds ? a.seconds > b.seconds : a.nanoseconds > b.nanoseconds;
}

// When the regular file `name` in `dir` was created: its birth time where the file system
// records one, else its modification time (a file appended to then counts as newer).
bool creationTime(int dir, const char* name, int64_t* seconds, int64_t* nanoseconds) {
  struct statx status;
  if (syscall(SYS_statx, dir, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MTIME | STATX_BTIME, &status) == 0) {
    if ((status.stx_mask & STATX_TYPE) == 0 || !S_ISREG(status.stx_mode)) return false;
    const struct statx_timestamp& when = (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_mtime;
    *seconds = when.tv_sec;
    *nanoseconds = when.tv_nsec;
    return true;
  }
  struct stat plain;  // a kernel without statx
  if (fstatat(dir, name, &plain, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(plain.st_mode)) return false;
  *seconds = plain.st_mtim.tv_sec;
  *nanoseconds = plain.st_mtim.tv_nsec;
  return true;
}

// Raw system calls only: this runs inside the signal handler too.
void pruneDumps(const char* hostDir) {
  const int dir = open(hostDir[0] != '\0' ? hostDir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  DumpEntry entries[DUMP_FILES_LISTED];
  size_t count = 0;
  alignas(8) char listing[4096];
  for (;;) {
    const long bytes = syscall(SYS_getdents64, dir, listing, sizeof listing);
    if (bytes <= 0) break;
    for (long offset = 0; offset < bytes && count < DUMP_FILES_LISTED;) {
      // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      unsigned short recordLength;
      std::memcpy(&recordLength, listing + offset + 16, sizeof recordLength);
      const unsigned char type = static_cast<unsigned char>(listing[offset + 18]);
      const char* name = listing + offset + 19;
      offset += recordLength;
      if ((type != DT_REG && type != DT_UNKNOWN) || !matchesDumpName(name) || std::strlen(name) >= 256) continue;
      if (!creationTime(dir, name, &entries[count].seconds, &entries[count].nanoseconds)) continue;
      std::memcpy(entries[count].name, name, std::strlen(name) + 1);
      ++count;
    }
    if (count >= DUMP_FILES_LISTED) break;
  }
  for (size_t pass = 0; pass + 1 < count; ++pass) {
    for (size_t i = 0; i + 1 < count - pass; ++i) {
      if (newer(entries[i + 1], entries[i])) {
        DumpEntry swap;
        std::memcpy(&swap, &entries[i], sizeof swap);
        std::memcpy(&entries[i], &entries[i + 1], sizeof swap);
        std::memcpy(&entries[i + 1], &swap, sizeof swap);
      }
    }
  }
  for (size_t i = DUMP_FILES_KEPT; i < count; ++i) unlinkat(dir, entries[i].name, 0);
  close(dir);
}

const char* currentHostDir() { return g_hostDirs[g_hostDirIndex.load(std::memory_order_acquire)]; }

// "<folder>pid_<pid>l_time_hh_mm_ss.dmp" in local time, built without locks.
bool dumpPath(Text& path) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t local = static_cast<int64_t>(now.tv_sec) + g_utcOffset.load(std::memory_order_relaxed);
  const int64_t secondOfDay = ((local % 86400) + 86400) % 86400;
  path.put(currentHostDir())
      .put("pid_")
      .dec(static_cast<uint64_t>(getpid()))
      .put("l_time_")
      .dec(static_cast<uint64_t>(secondOfDay / 3600), 2)
      .put("_")
      .dec(static_cast<uint64_t>(secondOfDay / 60 % 60), 2)
      .put("_")
      .dec(static_cast<uint64_t>(secondOfDay % 60), 2)
      .put(".dmp");
  return !path.full();
}

void copyModuleMap(int fd) {
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char chunk[2048];
  for (ssize_t n; (n = read(maps, chunk, sizeof chunk)) > 0;) writeAll(fd, chunk, static_cast<size_t>(n));
  close(maps);
}

void writeReport(int fd, int signal, const siginfo_t* info, const void* context) {
  char buffer[256];
  Text line(buffer, sizeof buffer);
  line.put("Trelvio crash report\nsignal ").dec(static_cast<uint64_t>(signal)).put(" code ");
  line.dec(static_cast<uint64_t>(static_cast<unsigned>(info != nullptr ? info->si_code : 0))).put("\n");
  writeText(fd, line);
  Text address(buffer, sizeof buffer);
  address.put("fault address ").hex(reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr)).put("\n");
  writeText(fd, address);
#if defined(__x86_64__)
  if (context != nullptr) {
    const auto* registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    static const struct {
      const char* name;
      int index;
    } kRegisters[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
                      {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
                      {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
                      {"r14", REG_R14}, {"r15", REG_R15}, {"efl", REG_EFL}};
    writeAll(fd, "registers\n", 10);
    for (const auto& reg : kRegisters) {
      Text text(buffer, sizeof buffer);
      text.put(reg.name).put(" ").hex(static_cast<uint64_t>(registers[reg.index])).put("\n");
      writeText(fd, text);
    }
  }
#else
  (void)context;
#endif
  writeAll(fd, "backtrace\n", 10);
  void* frames[kBacktraceFrames];
  const int depth = backtrace(frames, kBacktraceFrames);
  backtrace_symbols_fd(frames, depth, fd);
  writeAll(fd, "modules\n", 8);
  copyModuleMap(fd);
}

void crashHandler(int signal, siginfo_t* info, void* context) {
  // A second crashing thread waits for the first to end the process.
  if (g_inHandler.exchange(1) != 0) {
    for (;;) pause();
  }
  char buffer[kHostDirMax + 64];
  Text path(buffer, sizeof buffer);
  if (dumpPath(path)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      fchmod(fd, 0600);  // a replaced file keeps its old mode otherwise
      writeReport(fd, signal, info, context);
      close(fd);
    }
  }
  pruneDumps(currentHostDir());
  _exit(128 + signal);
}

void refreshUtcOffset() {
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) != nullptr) g_utcOffset.store(local.tm_gmtoff, std::memory_order_relaxed);
}

}  // namespace

uint32_t Dump_InstallFilter() {
  refreshUtcOffset();
  // The first backtrace loads the unwinder, which the handler must not do.
  void* frames[2];
  backtrace(frames, 2);
  stack_t stack{};
  stack.ss_sp = g_altStack;
  stack.ss_size = sizeof g_altStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &crashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kCrashSignals[i], &action, g_installed.load() ? nullptr : &g_previous[i]);
  }
  g_installed.store(true);
  return 0;
}

uint32_t Dump_RemoveFilter() {
  if (!g_installed.exchange(false)) return 0;
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &g_previous[i], nullptr);
  return 0;
}

uint32_t Dump_SetDumpDir(const char* folder) {
  if (folder == nullptr || folder[0] == '\0' || !ddmIsFolder(folder)) return 1;
  const size_t length = std::strlen(folder);
  const bool ends = folder[length - 1] == '\\';
  if (length + (ends ? 0 : 1) >= DUMP_DIR_MAX) return 1;
  std::string host = vosHostPath(folder);
  if (host.back() != '/') host += '/';
  if (host.size() >= kHostDirMax) return 1;
  std::memcpy(g_dumpDir, folder, length);
  g_dumpDir[length] = '\\';
  g_dumpDir[length + (ends ? 0 : 1)] = '\0';
  const int next = 1 - g_hostDirIndex.load(std::memory_order_relaxed);
  std::memcpy(g_hostDirs[next], host.c_str(), host.size() + 1);
  g_hostDirIndex.store(next, std::memory_order_release);
  refreshUtcOffset();
  return 0;
}

const char* Dump_GetDumpDir() { return g_dumpDir; }

long vosExceptionDumpFilter(struct _EXCEPTION_POINTERS*) {
  char buffer[kHostDirMax + 64];
  Text path(buffer, sizeof buffer);
  if (dumpPath(path)) {
    // No exception record on this host: the file stays empty, as without pointers.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) close(fd);
  }
  Dump_CleanOldFiles();
  return 1;
}

void Dump_CleanOldFiles() { pruneDumps(currentHostDir()); }

uint32_t Dump_Reserved() { return 0; }
