// The relative timers' debug command and its views. Each view copies what it shows under
// the kernel lock into a buffer sized for what it counted under the same hold (never
// filled beyond it), releases the lock, prints through the show sink and frees the buffer.
#include <atomic>
#include <cstring>

#include "vos_handle.h"
#include "vos_reltmr.h"
#include "vos_show.h"
#include "vos_show_rules.h"
#include "xkr_mem.h"

namespace {

constexpr VosMid kKernelMid = 0x2006;
constexpr VosResult kErrInval = 22;
constexpr VosResult kErrNoMem = 12;
// Given as a handle, this value selects the all-timers list instead of one handle's list.
constexpr uint32_t kAllTimers = 0xFFFFFFFFu;

// The debug package's trace and monitor views; this library never fills them.
using VosReltmrDbgView = VosResult (*)(uint32_t p1, uint32_t p2, uint32_t channel);
std::atomic<VosReltmrDbgView> g_traceView{nullptr};
std::atomic<VosReltmrDbgView> g_monitorView{nullptr};

// Matches the whole byte, not single bits, so a combination outside this table prints UNKNOWN even
// if its loop and callback bits are meaningful. The modes the summary view counts are the same
// ones; a new mode needs an entry in both places.
const char* modeText(uint8_t mode) {
  switch (mode) {
    case 0x00: return "MSG NOLOOP";
    case 0x01: return "MSG LOOP";
    case 0x02: return "CBK NOLOOP";
    case 0x03: return "CBK LOOP";
    case 0x05: return "ONE_TIMEOUT_MSG_IN_QUEUE | MSG LOOP";
    case 0x09: return "CYCLE_RECORD | MSG LOOP";
    case 0x11: return "CYCLE_COMPENSATE | MSG LOOP";
    case 0x13: return "CYCLE_COMPENSATE | CBK LOOP";
    default: return "UNKNOWN";
  }
}

const char* stateText(uint8_t state) {
  switch (state) {
    case VOS_RELTMR_IDLE: return "IDLE";
    case VOS_RELTMR_TICKING: return "ACTIVE";
    case VOS_RELTMR_DELETED: return "DELETED";
    case VOS_RELTMR_OUT: return "TIMEOUT";
    case VOS_RELTMR_PAUSEING: return "PAUSING";
    case VOS_RELTMR_PAUSED: return "PAUSED";
    default: return "UNKNOWN";
  }
}

bool callbackMode(uint8_t mode) { return (mode & VOS_RELTIMER_CBK) != 0; }

// What a view shows of one timer.
struct TimerRow {
  const VosRelTimer* node;
  uint32_t ownerHandle;
  bool hasOwnerWord;
  const VosRelTimer* ownerWordValue;
  uint32_t lengthMs;
  uint8_t mode;
  uint8_t state;
  uint32_t name;
  uint32_t param1;
  uintptr_t param2;  // callback mode: the user's callback
};

// The lock must be held, and the node must be a live one. It also reads the owner's variable
// through ownerWord, so that variable has to last as long as the timer points at it.
TimerRow rowOf(const VosRelTimer* node) {
  const bool cbk = callbackMode(node->ucMode);
  TimerRow row{};
  row.node = node;
  row.ownerHandle = node->ownerHandle;
  row.hasOwnerWord = node->ownerWord != nullptr;
  // The Timer ID column of the tables shows this value, what the owner's variable holds at the
  // moment of the copy, and not the node's own address.
  row.ownerWordValue = row.hasOwnerWord ? *node->ownerWord : nullptr;
  row.lengthMs = node->lengthMs;
  row.mode = node->ucMode;
  row.state = node->state;
  // The place of the name and parameters among the user words depends on the mode: words 0, 1 and
  // 2 for a callback timer, words 1, 2 and 3 for a message timer.
  row.name = static_cast<uint32_t>(node->user[cbk ? 0 : 1]);
  row.param1 = static_cast<uint32_t>(node->user[cbk ? 1 : 2]);
  row.param2 = node->user[cbk ? 2 : 3];
  return row;
}

template <typename T>
T* bufferFor(uint32_t count) {
  // A count of 0 still asks for one element, so that a null answer can be taken as failure. The
  // product is formed in 64 bits because the allocator takes a 32-bit size: 100,000,000 elements
  // of 48 bytes are 4,800,000,000 bytes, which would wrap to 505,032,704 and give a block far too
  // small.
  const uint64_t bytes = static_cast<uint64_t>(count == 0 ? 1 : count) * sizeof(T);
  if (bytes > UINT32_MAX) return nullptr;
  return static_cast<T*>(VOS_Malloc(kKernelMid, static_cast<uint32_t>(bytes)));
}

// A block buffer of copied rows, freed with the view.
class RowBuffer {
 public:
  RowBuffer() = default;
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;
  ~RowBuffer() {
    if (rows_ != nullptr) (void)VOS_Free(rows_);
  }
  // To be called once for a buffer, since a second call would drop the first block without freeing
  // it. On failure the capacity is 0, which makes full() true and add() refuse, so no row is
  // written through the null pointer.
  bool reserve(uint32_t capacity) {
    rows_ = bufferFor<TimerRow>(capacity);
    capacity_ = rows_ != nullptr ? capacity : 0;
    return rows_ != nullptr;
  }
  // False once the buffer is full.
  bool add(const TimerRow& row) {
    if (size_ >= capacity_) return false;
    rows_[size_++] = row;
    return true;
  }
  bool full() const { return size_ >= capacity_; }
  uint32_t size() const { return size_; }
  const TimerRow& operator[](uint32_t i) const { return rows_[i]; }

 private:
  TimerRow* rows_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
};

// A list of timers to walk under the lock: the all-timers list or one handle's list.
struct TimerList {
  const VosRelTimer* first = nullptr;
  bool perHandle = false;
  const VosRelTimer* head = nullptr;  // the all-timers head (the walk's end)

  const VosRelTimer* next(const VosRelTimer* at) const {
    const VosRelTimer* following = perHandle ? at->handleNext : at->allNext;
    // For a handle's list head stays null, so the comparison also covers its end. On a circular
    // list of head, A, B, the step after A gives B and the step after B gives null instead of the
    // head.
    return following == head ? nullptr : following;
  }
  uint32_t length() const {
    uint32_t n = 0;
    for (const VosRelTimer* at = first; at != nullptr; at = next(at)) ++n;
    return n;
  }
};

TimerList allTimersList() {
  TimerList list;
  list.head = vosRelTmAllTimersHead();
  // A null link means the list has not been set up, and a head linked to itself means it has no
  // timers; both give a null first.
  list.first = list.head->allNext == nullptr || list.head->allNext == list.head ? nullptr : list.head->allNext;
  return list;
}

TimerList handleList(const VosReltmrHandleStat* stat) {
  TimerList list;
  list.perHandle = true;
  list.first = stat->next;
  return list;
}

// Copies the timers the filter takes, after skipping `skip` of them, at most `take` (0:
// all). Lock held. False when the buffer cannot be had.
template <typename Filter>
bool copyRows(const TimerList& list, uint32_t skip, uint32_t take, Filter filter, RowBuffer* rows) {
  const uint32_t length = list.length();
  // The count is taken before filtering, so it bounds the rows from above. The comparison keeps
  // the unsigned subtraction from wrapping when skip exceeds the length. With 10 timers, skip 3
  // and take 4 it gives 7, cut to 4, and the fourth to seventh matching timers are copied.
  uint32_t capacity = length > skip ? length - skip : 0;
  if (take != 0 && take < capacity) capacity = take;
  if (!rows->reserve(capacity)) return false;
  uint32_t skipped = 0;
  // A full buffer ends the walk, which is how take limits the rows. It also means that nothing is
  // visited when the capacity came out as 0.
  for (const VosRelTimer* at = list.first; at != nullptr && !rows->full(); at = list.next(at)) {
    // The filter comes before the skip count, so skip passes over matching timers and not over
    // timers in general.
    if (!filter(at)) continue;
    if (skipped < skip) {
      ++skipped;
      continue;
    }
    (void)rows->add(rowOf(at));
  }
  return true;
}

// The text goes in as an argument, so a percent sign in it is printed and not read as a
// conversion.
void print(uint32_t channel, const char* text) { (void)VOS_ShowPrintf(channel, "%s", text); }
void rule(uint32_t channel, char kind) { (void)VOS_ShowPrintf(channel, "\r\n%s", vosShowRule(kind, 80)); }

// The code 12 also makes VOS_ReltmrInfoShow add the help text.
VosResult noMemory(uint32_t channel) {
  print(channel, "\r\n VOS_MemAlloc failed.");
  return kErrNoMem;
}

// Works on copies alone and needs no lock. A row begins with its line break and ends without one,
// which lets the callback address be appended to the same line.
void printRows(uint32_t channel, const RowBuffer& rows, bool withCallback) {
  rule(channel, '-');
  print(channel, withCallback ? "\r\nHandle  Timer ID   TimeLen(ms)    Mode       Status     CBK FUNC"
                              : "\r\nHandle  Timer ID   TimeLen(ms)    Mode       Status");
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const TimerRow& r = rows[i];
    const int handle = static_cast<int>(r.ownerHandle);
    const int length = static_cast<int>(r.lengthMs);
    // A timer without an owner's variable has no value to show as its ID, so zeros are printed in
    // that column.
    if (r.hasOwnerWord) {
      (void)VOS_ShowPrintf(channel, "\r\n%3d    0x%08p     %5d    %10s    %5s", handle,
                           static_cast<const void*>(r.ownerWordValue), length, modeText(r.mode), stateText(r.state));
    } else {
      (void)VOS_ShowPrintf(channel, "\r\n%3d    0x00000000     %5d    %10s    %5s", handle, length, modeText(r.mode),
                           stateText(r.state));
    }
    if (withCallback) (void)VOS_ShowPrintf(channel, "     0x%08p", reinterpret_cast<const void*>(r.param2));
  }
  rule(channel, '-');
}

// The format must hold seven int conversions in the order year, month, day, hour, minute, second,
// millisecond. It is a parameter here and not a literal, so a mismatch is easy to miss.
void printPeakTime(uint32_t channel, const char* format, const VosSysTime& t) {
  (void)VOS_ShowPrintf(channel, format, static_cast<int>(t.usYear), static_cast<int>(t.ucMonth),
                       static_cast<int>(t.ucDate), static_cast<int>(t.ucHour), static_cast<int>(t.ucMinute),
                       static_cast<int>(t.ucSecond), static_cast<int>(t.uiMillSec));
}

// A handle's name, or "Invalid Handle". Called without the kernel lock.
void handleName(uint32_t handle, char (&name)[VOS_HANDLE_NAME_LEN]) {
  std::memset(name, 0, sizeof name);
  if (VOS_HandleIdValidate(handle) != 1 || VOS_HandleNameGet(handle, name) != VOS_OK) {
    std::strcpy(name, "Invalid Handle");
  }
  // Ends the text even if the name filled the array to its last byte.
  name[sizeof name - 1] = '\0';
}

// One handle's figures for the per-handle views.
struct HandleFigures {
  uint32_t handle;
  uint32_t callbackCount;
  uint32_t currentCount;
};

// Copies the figures of every handle 0..highest with a statistics record. Lock held.
bool copyHandleFigures(uint32_t highest, HandleFigures** out, uint32_t* count) {
  const uint32_t top = highest > 0xFFFFu ? 0xFFFFu : highest;  // handles are 16-bit
  // The limit on top also keeps this sum from wrapping to 0 for a highest value of 0xFFFFFFFF. At
  // the limit there are 65536 entries, and the 32-bit h can pass 0xFFFF and end the loop.
  const uint32_t capacity = top + 1;
  auto* figures = bufferFor<HandleFigures>(capacity);
  if (figures == nullptr) return false;
  uint32_t n = 0;
  for (uint32_t h = 0; h <= top && n < capacity; ++h) {
    VosReltmrHandleStat* stat = nullptr;
    // Handles without a record leave no gap: the entries are packed, so an entry's index is not
    // its handle and the handle is stored with it. The caller frees the block, even when no entry
    // was filled.
    if (vosRelTmHandleStatGet(h, &stat) != VOS_OK || stat == nullptr) continue;
    figures[n++] = HandleFigures{h, stat->callbackCount, stat->currentCount};
  }
  *out = figures;
  *count = n;
  return true;
}

const char kNoTimer[] = "\r\n There is not any relative timer.";
const char kBasicSwitch[] = "\r\n Or ReltmrBasicInfoSwitch is not opened.";

// No timer exists, or the basic-information switch is off.
VosResult showNoTimer(uint32_t channel) {
  print(channel, kNoTimer);
  print(channel, kBasicSwitch);
  return VOS_OK;
}

// The rows a view copied; `noneFormat` (with the handle) when none matched.
VosResult showRows(uint32_t channel, bool copied, const RowBuffer& rows, bool withCallback, const char* noneFormat,
                   uint32_t handle) {
  // Tested before the size, because a failed reservation also leaves the buffer empty and would
  // otherwise read as no match.
  if (!copied) return noMemory(channel);
  // The handle is passed along in either case; a format without a conversion leaves it unused.
  if (rows.size() == 0) {
    (void)VOS_ShowPrintf(channel, noneFormat, handle);
    return VOS_OK;
  }
  printRows(channel, rows, withCallback);
  return VOS_OK;
}
const char kExtraSwitch[] = "\r\n Or ReltmrExtraInfoSwitch is not opened.";

// Printed when a view returns an error and for command numbers outside 1 to 8, including 0. Its
// lines describe the switch in VOS_ReltmrInfoShow and have to change with it.
void printHelp(uint32_t channel) {
  static const char* const kLines[] = {
      " relative timer info show using help information:\r\n",
      " (0,  *,  *,  *) display help information.\r\n",
      " (1,  *,  *,  *) display the summary information of relative timers.\r\n",
      " (2,  *,  *,  *) display the summary information by each handle.\r\n",
      " (3, p1, p2, p3) display relative timer summary information by handle.\r\n",
      "                 p1: handle ID, 0xFFFFFFFF for all relative timers;\r\n",
      "                 p2: number of timers to skip;\r\n",
      "                 p3: number of timers to show, 0 for all.\r\n",
      " (4, p1, p2, p3) display the specific relative timers.\r\n",
      "                 p1: handle ID, 0xFFFFFFFF for all relative timers;\r\n",
      "                 p2: timer name; p3: timer parameter 1.\r\n",
      " (5, p1,  *,  *) display relative timer detail information\r\n",
      "                 of the timer whose ID is p1.\r\n",
      " (6, p1,  *,  *) display  callback relative timers by handle.\r\n",
      "                 p1: handle ID, 0xFFFFFFFF for all relative timers.\r\n",
      " (7, p1, p2,  *) display the trace records of timer from index [p2] with\r\n",
      "                 handle [p1].\r\n",
      " (8, p1, p2,  *) display the monitor records of timer from index [p2] with\r\n",
      "                 handle [p1].\r\n",
  };
  (void)VOS_ShowPrintf(channel, "\r\n%s\r\n", vosShowRule('-', 80));
  for (const char* line : kLines) print(channel, line);
  (void)VOS_ShowPrintf(channel, "%s", vosShowRule('-', 80));
}

// Gathered in one hold of the lock. The kernel's own statistics and the counts from walking the
// list are separate sources, and a node whose state or mode is not listed below is left out of
// that group, so a group's sum can be less than the total number.
struct Summary {
  VosRelTmrStatistics stats;
  uint32_t ticking, idle, paused, pausing, deleted, out;
  uint32_t msgNoLoop, msgLoop, cbkNoLoop, cbkLoop;
};

}  // namespace

VosResult vosReltmrDbgSummaryShow(uint32_t channel) {
  // The zeroing matters, since the walk below just increments the counters.
  Summary s{};
  vosRelTmLock();
  vosRelTmStatisticsGet(&s.stats);
  const TimerList list = allTimersList();
  for (const VosRelTimer* at = list.first; at != nullptr; at = list.next(at)) {
    switch (at->state) {
      case VOS_RELTMR_TICKING: ++s.ticking; break;
      case VOS_RELTMR_IDLE: ++s.idle; break;
      case VOS_RELTMR_PAUSED: ++s.paused; break;
      case VOS_RELTMR_PAUSEING: ++s.pausing; break;
      case VOS_RELTMR_DELETED: ++s.deleted; break;
      case VOS_RELTMR_OUT: ++s.out; break;
      default: break;
    }
    // Sorts by loop and callback behaviour: the message loop variants 0x05, 0x09 and 0x11 count
    // with plain 0x01, and 0x13 counts with callback loop 0x03.
    switch (at->ucMode) {
      case 0x00: ++s.msgNoLoop; break;
      case 0x01: case 0x05: case 0x09: case 0x11: ++s.msgLoop; break;
      case 0x02: ++s.cbkNoLoop; break;
      case 0x03: case 0x13: ++s.cbkLoop; break;
      default: break;
    }
  }
  // The walk needs no buffer, so this view has no memory failure; from here on it prints from its
  // own copy.
  vosRelTmUnlock();
  print(channel, "\r\n----------------------Relative timer summary information------------------------");
  (void)VOS_ShowPrintf(channel, "\r\nTotal number                    :%u", s.stats.inUse);
  (void)VOS_ShowPrintf(channel, "\r\nTotal Start times               :%u", s.stats.totalStarts);
  (void)VOS_ShowPrintf(channel, "\r\nTotal Stop times                :%u", s.stats.totalStops);
  rule(channel, '-');
  printPeakTime(channel, "\r\nPeak  time                      :%04d-%02d-%02d  %02d:%02d:%02d.%03d", s.stats.peakTime);
  (void)VOS_ShowPrintf(channel, "\r\nPeak  number                    :%u", s.stats.peak);
  rule(channel, '-');
  (void)VOS_ShowPrintf(channel, "\r\nTicking Number                  :%u", s.ticking);
  (void)VOS_ShowPrintf(channel, "\r\nIdle number                     :%u", s.idle);
  (void)VOS_ShowPrintf(channel, "\r\nPaused number                   :%u", s.paused);
  (void)VOS_ShowPrintf(channel, "\r\nPausing number                  :%u", s.pausing);
  (void)VOS_ShowPrintf(channel, "\r\nDeleted number                  :%u", s.deleted);
  (void)VOS_ShowPrintf(channel, "\r\nTimed out number                :%u", s.out);
  rule(channel, '-');
  (void)VOS_ShowPrintf(channel, "\r\nMessage No Loop number          :%u", s.msgNoLoop);
  (void)VOS_ShowPrintf(channel, "\r\nMessage Loop number             :%u", s.msgLoop);
  (void)VOS_ShowPrintf(channel, "\r\nCallback No loop number         :%u", s.cbkNoLoop);
  (void)VOS_ShowPrintf(channel, "\r\nCallback Loop number            :%u", s.cbkLoop);
  return VOS_OK;
}

VosResult vosReltmrDbgHandleSumShow(uint32_t channel) {
  uint32_t highest = 0;
  (void)vosHandleMaxGet(&highest);
  // The result of vosHandleMaxGet is ignored, so a call that leaves highest unset ends here as
  // well, through its starting value of 0.
  if (highest == 0) {
    print(channel, "\r\n MaxHandle is Null.");
    return kErrInval;
  }
  HandleFigures* figures = nullptr;
  uint32_t count = 0;
  vosRelTmLock();
  const bool copied = copyHandleFigures(highest, &figures, &count);
  vosRelTmUnlock();
  // Nothing is to be freed on this path, since figures is set just when the copy succeeds.
  if (!copied) return noMemory(channel);
  if (count == 0) {
    print(channel, "\r\nThere is not any relative timer!");
  } else {
    print(channel, "\r\n---------------Reltmr Summary Info by Handle----------------");
    print(channel, "\r\nHandle   Handle Name   Msg Num   Cbk Num  Total");
    for (uint32_t i = 0; i < count; ++i) {
      // Callback timers are part of the current count, so message timers are the difference: 5
      // current with 2 callback timers prints 3, 2 and 5.
      const HandleFigures& f = figures[i];
      char name[VOS_HANDLE_NAME_LEN];
      handleName(f.handle, name);
      (void)VOS_ShowPrintf(channel, "\r\n%3d %15s %8d %8d %8d", static_cast<int>(f.handle), name,
                           static_cast<int>(f.currentCount - f.callbackCount), static_cast<int>(f.callbackCount),
                           static_cast<int>(f.currentCount));
    }
  }
  (void)VOS_Free(figures);
  return VOS_OK;
}

VosResult vosReltmrDbgHandleShow(uint32_t handle, uint32_t skip, uint32_t count, uint32_t channel) {
  const auto any = [](const VosRelTimer*) { return true; };
  RowBuffer rows;
  if (handle == kAllTimers) {
    vosRelTmLock();
    VosRelTmrStatistics stats{};
    vosRelTmStatisticsGet(&stats);
    const TimerList list = allTimersList();
    const bool empty = list.first == nullptr || stats.inUse == 0;
    // An empty list skips the copy and leaves copied true, so it is reported as having no timers
    // and not as a memory failure.
    const bool copied = empty || copyRows(list, skip, count, any, &rows);
    vosRelTmUnlock();
    if (empty) {
      return showNoTimer(channel);
    }
    return showRows(channel, copied, rows, false,
                    "\r\n There is not any relative timer accord with the input condition.", handle);
  }
  vosRelTmLock();
  VosReltmrHandleStat* stat = nullptr;
  // Three cases are kept apart for the messages after the release: the lookup fails for the
  // handle, it succeeds without a record, or the record exists but its list is empty.
  const bool noSlot = vosRelTmHandleStatGet(handle, &stat) != VOS_OK;
  const bool emptySlot = !noSlot && stat == nullptr;
  const bool emptyList = stat != nullptr && stat->next == nullptr;
  VosReltmrHandleStat figures{};
  bool copied = true;
  if (stat != nullptr && !emptyList) {
    // The record belongs to the kernel and can change after the release, so the figures are copied
    // in the same hold as the rows and agree with them.
    figures = *stat;
    copied = copyRows(handleList(stat), skip, count, any, &rows);
  }
  vosRelTmUnlock();
  if (noSlot) {
    (void)VOS_ShowPrintf(channel, "\r\n Invalid handle ID:%u.", handle);
    print(channel, kExtraSwitch);
    return kErrInval;
  }
  if (emptySlot || emptyList) {
    (void)VOS_ShowPrintf(channel, "\r\n There is not any relative timer belongs to Handle %u.", handle);
    if (emptySlot) print(channel, kExtraSwitch);
    // A missing record answers 22 and so brings up the help; a record with an empty list is an
    // ordinary answer of 0.
    return emptySlot ? kErrInval : VOS_OK;
  }
  if (!copied) return noMemory(channel);
  (void)VOS_ShowPrintf(channel, "\r\nCurrent timer number of Handle %u      :%-10d", handle,
                       static_cast<int>(figures.currentCount));
  (void)VOS_ShowPrintf(channel, "\r\nPeak timer number of Handle    %u      :%-8d", handle,
                       static_cast<int>(figures.peakCount));
  const VosSysTime& t = figures.peakTime;
  (void)VOS_ShowPrintf(channel, "\r\nPeak time of Handle            %u      :%04d-%02d-%02d  %02d:%02d:%02d.%03d", handle,
                       static_cast<int>(t.usYear), static_cast<int>(t.ucMonth), static_cast<int>(t.ucDate),
                       static_cast<int>(t.ucHour), static_cast<int>(t.ucMinute), static_cast<int>(t.ucSecond),
                       static_cast<int>(t.uiMillSec));
  // Reached when skip passes over the whole list: a handle with 3 timers and skip 5 shows its
  // current and peak figures and then this line.
  if (rows.size() == 0) {
    (void)VOS_ShowPrintf(channel, "\r\nThere is not any relative timer belong to handle %u.", handle);
  } else {
    printRows(channel, rows, false);
  }
  return VOS_OK;
}

VosResult vosReltmrDbgFindShow(uint32_t handle, uint32_t name, uint32_t param1, uint32_t channel) {
  // Builds a row for the comparison so that name and parameter 1 come from the right user words in
  // both modes, with the same 32-bit cut as in the printed table. It reads the node, so it runs
  // inside the locked copy.
  const auto matches = [name, param1](const VosRelTimer* at) {
    const TimerRow row = rowOf(at);
    return row.name == name && row.param1 == param1;
  };
  // Records under the lock why nothing can be copied, so that the messages can be printed after
  // the release.
  enum class Refusal { kNone, kEmptyList, kNoneInUse, kNoSlot, kEmptySlot, kNoCurrent };
  Refusal refusal = Refusal::kNone;
  RowBuffer rows;
  bool copied = true;
  vosRelTmLock();
  if (handle == kAllTimers) {
    VosRelTmrStatistics stats{};
    vosRelTmStatisticsGet(&stats);
    const TimerList list = allTimersList();
    // The list is tested before the counter, so kNoneInUse stands for a list that has nodes while
    // the counter is 0. The two cases print different texts, and both answer 0.
    if (list.first == nullptr) {
      refusal = Refusal::kEmptyList;
    } else if (stats.inUse == 0) {
      refusal = Refusal::kNoneInUse;
    } else {
      copied = copyRows(list, 0, 0, matches, &rows);
    }
  } else {
    VosReltmrHandleStat* stat = nullptr;
    if (vosRelTmHandleStatGet(handle, &stat) != VOS_OK) {
      refusal = Refusal::kNoSlot;
    } else if (stat == nullptr) {
      refusal = Refusal::kEmptySlot;
    } else if (stat->currentCount == 0) {
      refusal = Refusal::kNoCurrent;
    } else {
      copied = copyRows(handleList(stat), 0, 0, matches, &rows);
    }
  }
  vosRelTmUnlock();
  switch (refusal) {
    case Refusal::kNone: break;
    case Refusal::kEmptyList:
      return showNoTimer(channel);
    case Refusal::kNoneInUse: print(channel, "\r\nThere is not any relative timer."); return VOS_OK;
    // The one refusal answered with 22. A handle without a record is answered 0 in this view,
    // unlike in vosReltmrDbgHandleShow.
    case Refusal::kNoSlot: (void)VOS_ShowPrintf(channel, "\r\n Invalid handle ID: %u.", handle); return kErrInval;
    case Refusal::kEmptySlot:
      (void)VOS_ShowPrintf(channel, "\r\n There is not any relative timer belongs to Handle %u.", handle);
      return VOS_OK;
    case Refusal::kNoCurrent:
      (void)VOS_ShowPrintf(channel, "\r\n There is not any relative timer belong to Handle(%u).", handle);
      return VOS_OK;
  }
  if (!copied) return noMemory(channel);
  if (rows.size() == 0) {
    (void)VOS_ShowPrintf(channel, "\r\nNot find such of these timers.Handle:%u, Name:%u, Param:%lu.", handle, name,
                         static_cast<unsigned long>(param1));
    return VOS_OK;
  }
  printRows(channel, rows, false);
  return VOS_OK;
}

VosResult vosReltmrDbgDetailShow(const VosRelTimer* timer, uint32_t channel) {
  if (timer == nullptr) {
    (void)VOS_ShowPrintf(channel, "\r\n Invalid Timer ID:0x%p.", static_cast<const void*>(timer));
    return kErrInval;
  }
  // The address is compared with the listed nodes only; it is read once it is one of them.
  bool listed = false;
  TimerRow row{};
  vosRelTmLock();
  const TimerList list = allTimersList();
  // Ends at the first match. The row is copied in the same hold, so the node cannot leave the list
  // between being recognised and being read.
  for (const VosRelTimer* at = list.first; at != nullptr && !listed; at = list.next(at)) {
    if (at != timer) continue;
    listed = true;
    row = rowOf(at);
  }
  vosRelTmUnlock();
  const void* id = static_cast<const void*>(timer);
  if (!listed) {
    (void)VOS_ShowPrintf(channel, "\r\n Timer Id 0x%p is either stopped or invalid.", id);
    print(channel, kBasicSwitch);
    // An address that is not listed is an ordinary answer, since a timer may have been stopped
    // since its ID was printed; just the null address gives 22.
    return VOS_OK;
  }
  if (row.state == VOS_RELTMR_IDLE || row.state == VOS_RELTMR_DELETED) {
    (void)VOS_ShowPrintf(channel, "\r\n Timer 0x%p has been deleted.", id);
    return VOS_OK;
  }
  char name[VOS_HANDLE_NAME_LEN];
  // Looked up at this point because handleName must run without the kernel lock.
  handleName(row.ownerHandle, name);
  print(channel, " \r\n----Relative timer information----");
  (void)VOS_ShowPrintf(channel, "\r\n Timer ID            = 0x%p ", id);
  (void)VOS_ShowPrintf(channel, "\r\n Name                = %u ", row.name);
  (void)VOS_ShowPrintf(channel, "\r\n Handle              = %u, %s ", row.ownerHandle, name);
  (void)VOS_ShowPrintf(channel, "\r\n Param1              = %u ", row.param1);
  // The same word is a function address in callback mode, printed at full width, and a plain value
  // in message mode, printed as its low 32 bits.
  if (callbackMode(row.mode)) {
    (void)VOS_ShowPrintf(channel, "\r\n Cbk Function        = 0x%p ", reinterpret_cast<const void*>(row.param2));
  } else {
    (void)VOS_ShowPrintf(channel, "\r\n Param2              = %u ", static_cast<uint32_t>(row.param2));
  }
  (void)VOS_ShowPrintf(channel, "\r\n Mode                = %s(%u) ", modeText(row.mode), static_cast<uint32_t>(row.mode));
  (void)VOS_ShowPrintf(channel, "\r\n Status              = %s(0x%lX) ", stateText(row.state),
                       static_cast<unsigned long>(row.state));
  (void)VOS_ShowPrintf(channel, "\r\n Length              = %u(ms) ", row.lengthMs);
  return VOS_OK;
}

VosResult vosReltmrDbgCbkShow(uint32_t handle, uint32_t channel) {
  const auto callbackTimer = [](const VosRelTimer* at) { return callbackMode(at->ucMode); };
  RowBuffer rows;
  bool copied = true;
  if (handle == kAllTimers) {
    vosRelTmLock();
    const TimerList list = allTimersList();
    const bool empty = list.first == nullptr;
    // When there is nothing to walk, copied keeps its starting value of true and the buffer stays
    // unreserved, which its destructor accepts.
    if (!empty) copied = copyRows(list, 0, 0, callbackTimer, &rows);
    vosRelTmUnlock();
    if (empty) {
      return showNoTimer(channel);
    }
    return showRows(channel, copied, rows, true, "\r\nNot found any call back relative timer.", handle);
  }
  vosRelTmLock();
  VosReltmrHandleStat* stat = nullptr;
  const bool noSlot = vosRelTmHandleStatGet(handle, &stat) != VOS_OK;
  // Joins a missing record and an empty list, which this view reports alike with 0. The null test
  // comes first so that next is read from an existing record.
  const bool empty = !noSlot && (stat == nullptr || stat->next == nullptr);
  if (!noSlot && !empty) copied = copyRows(handleList(stat), 0, 0, callbackTimer, &rows);
  vosRelTmUnlock();
  if (noSlot) {
    (void)VOS_ShowPrintf(channel, "\r\n Invalid handle ID:%u.", handle);
    return kErrInval;
  }
  if (empty) {
    (void)VOS_ShowPrintf(channel, "\r\n There is not any relative timer belongs to Handle %u.", handle);
    return VOS_OK;
  }
  return showRows(channel, copied, rows, true, "\r\nNot found any call back relative timer of handle %u.", handle);
}

VosResult vosReltmrDbgUsedShow(uint32_t channel) {
  uint32_t highest = 0;
  (void)vosHandleMaxGet(&highest);
  if (highest == 0) {
    print(channel, "\r\n MaxHandle is Null.");
    return VOS_OK;
  }
  HandleFigures* figures = nullptr;
  uint32_t count = 0;
  // VOS_HANDLE_NONE is not taken as a highest handle: the copy is skipped, count stays 0 and the
  // table is printed without lines.
  if (highest != VOS_HANDLE_NONE) {
    vosRelTmLock();
    const bool copied = copyHandleFigures(highest, &figures, &count);
    vosRelTmUnlock();
    if (!copied) return noMemory(channel);
  }
  (void)VOS_ShowPrintf(channel, "\r\n%s\r\n", vosShowRule('*', 60));
  print(channel, "     PID:           Total Used Timer: \r\n");
  (void)VOS_ShowPrintf(channel, "%s\r\n", vosShowRule('-', 60));
  for (uint32_t i = 0; i < count; ++i) {
    // A record can remain after its handle's timers are gone, so handles with no current timer are
    // left out here.
    if (figures[i].currentCount == 0) continue;
    (void)VOS_ShowPrintf(channel, "%8u                  %10u\r\n", figures[i].handle, figures[i].currentCount);
  }
  (void)VOS_ShowPrintf(channel, "%s\r\n", vosShowRule('*', 60));
  // Stays null when the copy was skipped, hence the test.
  if (figures != nullptr) (void)VOS_Free(figures);
  return VOS_OK;
}

VosResult VOS_ReltmrInfoShow(uint32_t command, uintptr_t p1, uint32_t p2, uint32_t p3, uint32_t channel) {
  (void)VOS_ShowPrintf(channel, "\r\n%s", vosShowRule('*', 80));
  // p1 is pointer-sized because command 5 takes an address in it; the other commands use its low
  // 32 bits. An all-ones p1 of 64 bits therefore still becomes 0xFFFFFFFF and means all timers.
  const auto handle = static_cast<uint32_t>(p1);
  // The starting value stands for an unknown command: the default case leaves it, and the help is
  // printed.
  VosResult result = kErrInval;
  switch (command) {
    case 1: result = vosReltmrDbgSummaryShow(channel); break;
    case 2: result = vosReltmrDbgHandleSumShow(channel); break;
    case 3: result = vosReltmrDbgHandleShow(handle, p2, p3, channel); break;
    case 4: result = vosReltmrDbgFindShow(handle, p2, p3, channel); break;
    case 5: result = vosReltmrDbgDetailShow(reinterpret_cast<const VosRelTimer*>(p1), channel); break;
    case 6: result = vosReltmrDbgCbkShow(handle, channel); break;
    case 7:
      // Loaded once into a local, so the pointer that is tested is also the one called, even if
      // another thread changes it in between. An absent view prints its notice and counts as
      // success, without the help.
      if (VosReltmrDbgView view = g_traceView.load(); view != nullptr) {
        result = view(handle, p2, channel);
      } else {
        print(channel,
              "\r\n The debug package is not install or the ReltmrTraceSwitch switch is off, try : set reltimer trace "
              "switch 1.");
        result = VOS_OK;
      }
      break;
    case 8:
      if (VosReltmrDbgView view = g_monitorView.load(); view != nullptr) {
        result = view(handle, p2, channel);
      } else {
        print(channel, "\r\n The debug package is not install or the vos_reltmrdbg.ReltmrMonSwitch switch is off.");
        result = VOS_OK;
      }
      break;
    default: break;
  }
  // The result decides just this and is then dropped, so a caller cannot tell from the return
  // value whether the view failed.
  if (result != VOS_OK) printHelp(channel);
  (void)VOS_ShowPrintf(channel, "\r\n%s\r\n", vosShowRule('*', 80));
  return VOS_OK;
}
