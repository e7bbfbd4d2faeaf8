// The process snapshot of the stand-in, read from /proc.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tlhelp32.h"
#include "win32_errors.h"
#include "win32_handle_table.h"

namespace win32_standin {
namespace {

struct ProcessRecord {
  DWORD pid;
  DWORD parent;
  DWORD threads;
  std::string name;
};

// The records are filled once, when the snapshot is taken, and then only walked. The position
// lives in the object, so everyone using the same handle shares one walk.
class SnapshotObject final : public KernelObject {
 public:
  SnapshotObject() : KernelObject(ObjectKind::Snapshot) {}
  std::vector<ProcessRecord> records;
  size_t next = 0;

 protected:
  void recycle() override {
    // A pooled object can be taken again, and CreateToolhelp32Snapshot only appends, so old
    // records left here would show up in the next snapshot.
    records.clear();
    next = 0;
    ObjectPool<SnapshotObject>::put(this);
  }
};

// A file that cannot be opened and an empty one look the same to callers. At most 4096 bytes are
// read; longer content is cut.
std::string readSmallFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return {};
  char buffer[4096];
  const size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  return std::string(buffer, n);
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program's file name: the executable's link, else the first command-line word,
// else the kernel's short name.
std::string programName(const std::string& dir) {
  char link[4096];
  // readlink writes no terminator, so the name is built from the returned length. It fails for
  // kernel threads and for processes this user may not inspect, which leads to the fallbacks
  // below.
  const ssize_t n = ::readlink((dir + "/exe").c_str(), link, sizeof link - 1);
  if (n > 0) {
    std::string target(link, static_cast<size_t>(n));
    const char* deleted = " (deleted)";
    // Linux adds this suffix to the link once the running executable has been unlinked, for
    // example by an update.
    if (target.size() > std::strlen(deleted) && target.compare(target.size() - std::strlen(deleted), std::string::npos, deleted) == 0) {
      target.resize(target.size() - std::strlen(deleted));
    }
    return baseName(target);
  }
  const std::string cmdline = readSmallFile(dir + "/cmdline");
  // The arguments are separated by zero bytes, so going through c_str() keeps the first one only.
  if (!cmdline.empty()) return baseName(std::string(cmdline.c_str()));
  std::string comm = readSmallFile(dir + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

bool readRecord(DWORD pid, ProcessRecord* record) {
  const std::string dir = "/proc/" + std::to_string(pid);
  const std::string stat = readSmallFile(dir + "/stat");
  // The name stands in parentheses and may itself hold spaces and parentheses, as in "12 (a) b) S
  // 1", so the last ")" is the one that ends it.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  // Fields after the name: state ppid ... (the 20th field counts threads).
  std::vector<std::string> fields;
  size_t pos = close + 2;
  while (pos < stat.size()) {
    size_t end = stat.find(' ', pos);
    if (end == std::string::npos) end = stat.size();
    fields.push_back(stat.substr(pos, end - pos));
    pos = end + 1;
  }
  // fields[0] is the third field of the line, which puts the parent at index 1 and the thread
  // count, field 20, at index 17.
  if (fields.size() < 18) return false;
  record->pid = pid;
  record->parent = static_cast<DWORD>(std::strtoul(fields[1].c_str(), nullptr, 10));
  record->threads = static_cast<DWORD>(std::strtoul(fields[17].c_str(), nullptr, 10));
  record->name = programName(dir);
  return true;
}

void fillEntry(const ProcessRecord& record, LPPROCESSENTRY32 entry) {
  entry->cntUsage = 0;
  entry->th32ProcessID = record.pid;
  entry->th32DefaultHeapID = 0;
  entry->th32ModuleID = 0;
  entry->cntThreads = record.threads;
  entry->th32ParentProcessID = record.parent;
  entry->pcPriClassBase = 8;
  entry->dwFlags = 0;
  std::snprintf(entry->szExeFile, sizeof entry->szExeFile, "%s", record.name.c_str());
}

BOOL step(HANDLE snapshot, LPPROCESSENTRY32 entry, bool first) {
  auto* object = handleLookupAs<SnapshotObject>(snapshot, ObjectKind::Snapshot);
  if (object == nullptr) return FALSE;
  if (entry == nullptr || entry->dwSize < sizeof(PROCESSENTRY32)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  // Process32First rewinds, so a walk can be repeated over the same records. Past the end the
  // position stays put and further calls keep failing.
  if (first) object->next = 0;
  if (object->next >= object->records.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  fillEntry(object->records[object->next++], entry);
  return TRUE;
}

}  // namespace
}  // namespace win32_standin

using namespace win32_standin;

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (flags != TH32CS_SNAPPROCESS) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  SnapshotObject* snapshot = ObjectPool<SnapshotObject>::take();
  while (dirent* item = ::readdir(proc)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(item->d_name, &end, 10);
    // Only names that are entirely a nonzero number are processes; "self" and "meminfo" are passed
    // over.
    if (end == item->d_name || *end != '\0' || pid == 0) continue;
    ProcessRecord record;
    // A process that ends between the listing and the read has no stat file any more and is simply
    // left out.
    if (readRecord(static_cast<DWORD>(pid), &record)) snapshot->records.push_back(std::move(record));
  }
  ::closedir(proc);
  HANDLE handle = handleInsert(snapshot);
  if (handle == nullptr) {
    snapshot->addRef();
    snapshot->release();
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL WINAPI Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) { return step(snapshot, entry, true); }

BOOL WINAPI Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) { return step(snapshot, entry, false); }
