// The two text reports of the first-generation task interface: the task list and one
// task. Both write into the caller's buffer and never past it.
#include <cstdarg>
#include <cstring>

#include "v_task_compat.h"
#include "vos_print.h"
#include "vos_task_internal.h"

using namespace vos_task_internal;

namespace {

const char kListHeader[] =
    "\r\nname \t        Tid         VOS_Tid   priority      Status      CPU Total(Millsecs)";
const char kSeparator[] =
    "\r\n******************************************************************************";
static_assert(sizeof kSeparator - 1 == 2 + 78, "the separator is CR LF and 78 asterisks");
constexpr uint32_t kRowRoom = 80;  // a list row starts only with this much room left
const char kStatus[] = "unknown";  // this platform keeps no run state

// Appends bounded writes to the buffer; the first write that does not fit ends the report
// (the bounded print leaves the text written so far terminated).
class ReportWriter {
 public:
  ReportWriter(char* buffer, uint32_t size) : buffer_(buffer), size_(size) {}
  uint32_t room() const { return size_ - used_; }

  bool add(const char* format, ...) {
    if (ended_ || used_ >= size_) {
      ended_ = true;
      return false;
    }
    va_list args;
    va_start(args, format);
    const int written = VOS_vsprintf_s(buffer_ + used_, size_ - used_, format, args);
    va_end(args);
    if (written < 0) {
      ended_ = true;
      return false;
    }
    used_ += static_cast<uint32_t>(written);
    return true;
  }

 private:
  char* buffer_;
  uint32_t size_;
  uint32_t used_ = 0;
  bool ended_ = false;
};

// What the reports print of one task, copied under the task lock.
struct TaskView {
  char name[VOS_TASK_NAME_SIZE];
  VosTaskId id;
  uint32_t threadHandle;  // printed as eight hex digits
  uint32_t priority;
};

bool viewOf(VosTaskId id, TaskView* view) {
  if (!initialised()) return false;
  TaskLock guard;
  VosTaskCb* cb = cbGetLocked(id);
  if (cb == nullptr) return false;
  std::memcpy(view->name, cb->name, sizeof view->name);
  view->name[VOS_TASK_NAME_SIZE - 1] = '\0';
  view->id = cb->id;
  view->threadHandle = static_cast<uint32_t>(cb->threadHandle);
  view->priority = cb->priority;
  return true;
}

// The list rows after the header; false when a write did not fit.
bool listRows(ReportWriter& out) {
  for (VosTaskId id = 1; id <= VOS_GetMaxTaskNum() && out.room() >= kRowRoom; ++id) {
    TaskView view;
    if (!viewOf(id, &view)) continue;
    if (!out.add("\r\n%-10s\t", view.name)) return false;
    if (!out.add("0x%08x %5d %9d  %14s ", view.threadHandle, static_cast<int>(view.id),
                 static_cast<int>(view.priority), kStatus)) {
      return false;
    }
    if (!out.add("    %10u", 0u)) return false;  // no CPU accounting on this platform
  }
  return true;
}

bool oneTask(ReportWriter& out, const TaskView& view) {
  return out.add("%s", kSeparator) && out.add("\r\nTask name               : %s", view.name) &&
         out.add("\r\nTask VOS Index          : %u", view.id) &&
         out.add("\r\nTask OS Index           : 0x%08x", view.threadHandle) &&
         out.add("\r\nTask priority           : %u", view.priority) &&
         out.add("\r\nTask Status             : %s", kStatus) &&
         out.add("\r\nLast run time(CPU Tick) : 0x%08x(high)  0x%08x(low)", 0u, 0u) &&
         out.add("\r\nMax run time(CPU Tick)  : 0x%08x(high)  0x%08x(low)", 0u, 0u) &&
         out.add("\r\nTotal run time(CPU Tick): 0x%08x(high)  0x%08x(low)", 0u, 0u) && out.add("%s", kSeparator);
}

}  // namespace

void VOS_V1TaskShowAll(char* buffer, uint32_t size) {
  if (buffer == nullptr) return;
  ReportWriter out(buffer, size);
  if (!out.add("%s", kListHeader) || !out.add("%s", kSeparator)) return;
  vosTaskNameLock();
  if (listRows(out)) (void)out.add("%s", kSeparator);
  vosTaskNameUnlock();
}

void VOS_V1TaskShow(char* buffer, uint32_t size, VosTaskId id) {
  if (buffer == nullptr) return;
  ReportWriter out(buffer, size);
  vosTaskNameLock();
  TaskView view;
  if (viewOf(id, &view)) {
    (void)oneTask(out, view);
  } else {
    (void)out.add("\r\nTask Index error!");
  }
  vosTaskNameUnlock();
}
