// The system time's debug commands and views: setting from a text, copying to and from the
// OS clock, the boot time, and the time-change record with its text form.
#include <atomic>
#include <cstring>
#include <string>

#include "osal_task.h"
#include "vos_calendar.h"
#include "vos_cputick.h"
#include "vos_print.h"
#include "vos_show.h"
#include "vos_systime.h"

namespace {

const std::string kStars80(80, '*');
const std::string kStars60(60, '*');

VosSysTime g_bootTime{};
std::atomic<uint32_t> g_boxSwitch{0};
// Where the time-change record lives; nothing in this system provides one.
std::atomic<VosSystimeChangeBox*> g_box{nullptr};

void frame(uint32_t channel, const std::string& stars) { (void)VOS_ShowPrintf(channel, "\r\n%s", stars.c_str()); }

// One framed message of the commands.
void say(uint32_t channel, const char* text, const char* more = nullptr) {
  frame(channel, kStars80);
  (void)VOS_ShowPrintf(channel, "%s", text);
  if (more != nullptr) (void)VOS_ShowPrintf(channel, "%s", more);
  frame(channel, kStars80);
}

const char* weekdayName(uint8_t weekday) {
  static const char* const kNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return weekday < 7 ? kNames[weekday] : "???";
}

// Appends one formatted piece; false (and nothing kept of the piece) when it does not fit.
template <typename... Args>
bool append(char* buffer, uint32_t size, uint32_t& used, const char* format, Args... args) {
  const uint32_t room = size - used;
  if (room <= 1) return false;
  const int n = VOS_snprintf_s(buffer + used, room, room - 1, format, args...);
  if (n < 0) {
    buffer[used] = '\0';
    return false;
  }
  used += static_cast<uint32_t>(n);
  return true;
}

}  // namespace

VosResult vosSystimeSetCmd(uint32_t kind, const char* text, uint32_t channel) {
  VosSysTime parsed{};
  if (vosSystimeStrParse(text, &parsed) != VOS_OK) {
    say(channel, "\r\nset time to zarvo failed, for the time is invalid.");
    return VOS_ERR_INVAL;
  }
  VosResult result;
  if (kind == VOS_SYSTIME_KIND_SYS) {
    result = vosSystimeSetSys(&parsed);
  } else if (kind == VOS_SYSTIME_KIND_LMT || kind == VOS_SYSTIME_KIND_LOCAL) {
    VosSystimeConvHook toSys = kind == VOS_SYSTIME_KIND_LMT ? vosSystimeLmtSetHookGet() : vosSystimeLocalSetHookGet();
    if (toSys == nullptr) {
      say(channel, "\r\nset time to zarvo failed.",
          kind == VOS_SYSTIME_KIND_LMT
                       ? "\r\nno support LMT time settings, please load the \"vos_timezone\" package."
                       : "\r\nno support Local time settings, please load the \"vos_timezone\" package.");
      return VOS_ERR_INVAL;
    }
    VosSysTime sys{};
    result = toSys(&parsed, &sys);
    if (result == VOS_OK) result = vosSystimeSetSys(&sys);
  } else {
    say(channel, "\r\nset time to zarvo failed, for the systime type is invalid.");
    return VOS_ERR_INVAL;
  }
  say(channel, result == VOS_OK ? "\r\nset time to zarvo successful." : "\r\nset time to zarvo failed.");
  return result;
}

VosResult vosSystimeToOsCmd(uint32_t channel) {
  VosSysTime sys{};
  (void)vosSystimeSysGet(&sys);
  // A clock that was never set (all zero) is not handed to the OS at all.
  const VosResult result = vosSystimeValid(&sys) ? OSAL_SysTimeSet(&sys) : VOS_ERR_INVAL;
  say(channel, result == VOS_OK ? "\r\nset systime zarvo-to-os successful." : "\r\nset systime zarvo-to-os failed.");
  return result;
}

VosResult vosSystimeFromOsCmd(uint32_t channel) {
  VosSysTime now{};
  VosResult result = OSAL_SysTimeGet(&now);
  if (result == VOS_OK) result = vosSystimeSetCore(VOS_SYSTIME_DEFAULT_SET_TYPE, &now, 1);
  say(channel, result == VOS_OK ? "\r\nset systime os-to-zarvo successful." : "\r\nset systime os-to-zarvo failed.");
  return result;
}

VosResult vosBootTimeRecord() { return vosSystimeGet(&g_bootTime); }

VosResult VOS_BootTimeShow(uint32_t channel) {
  frame(channel, kStars60);
  (void)VOS_ShowPrintf(channel, "\r\n system start at %04d-%02d-%02d %02d:%02d:%02d.%03d", g_bootTime.usYear,
                       g_bootTime.ucMonth, g_bootTime.ucDate, g_bootTime.ucHour, g_bootTime.ucMinute,
                       g_bootTime.ucSecond, static_cast<int>(g_bootTime.uiMillSec));
  frame(channel, kStars60);
  return VOS_OK;
}

VosResult VOS_SystimeChangeBoxShow(uint32_t channel) {
  frame(channel, kStars60);
  VosSystimeChangeBox* box = g_box.load(std::memory_order_acquire);
  if (g_boxSwitch.load(std::memory_order_acquire) == 0) {
    (void)VOS_ShowPrintf(channel, "%s", "\r\n VOS_SYSTIME_CHANGE_BOX_SWITCH is False.");
  } else if (box == nullptr) {
    (void)VOS_ShowPrintf(channel, "%s", "\r\n VOS_SYSTIME_SEGMENT_NUM is zero.");
  } else {
    char text[1024];
    uint32_t written = 0;
    (void)vosSystimeBoxInfoFormat(box, sizeof *box, text, sizeof text, &written);
    (void)VOS_ShowPrintf(channel, "%s", text);
  }
  frame(channel, kStars60);
  return VOS_OK;
}

VosResult VOS_CpuTickRecordSwitchSet(uint32_t on) {
  g_boxSwitch.store(on != 0 ? 1 : 0, std::memory_order_release);
  return VOS_OK;
}

VosResult vosSystimeBoxInit() {
  VosSystimeChangeBox* box = g_box.load(std::memory_order_acquire);
  if (box == nullptr) return VOS_OK;
  std::memset(box, 0, sizeof *box);
  std::memcpy(box->magic, VOS_SYSTIME_BOX_MAGIC, sizeof box->magic);
  box->cpuTickPerMs = vosCpuTickPerMsGet();
  (void)vosSystimeGet(&box->time);
  vosCpuTickRead(&box->startLow, &box->startHigh);
  box->lastLow = box->startLow;
  box->lastHigh = box->startHigh;
  return VOS_OK;
}

uint32_t vosSystimeBoxInfoFormat(const void* record, uint32_t recordLength, char* buffer, uint32_t bufferSize,
                                 uint32_t* written) {
  if (record == nullptr || buffer == nullptr || bufferSize == 0 || written == nullptr) return 0;
  buffer[0] = '\0';
  *written = 0;
  uint32_t used = 0;
  bool fits = true;
  // The record may be shorter than its magic: the length is looked at first then.
  if (recordLength < sizeof(VosSystimeChangeBox::magic)) {
    (void)append(buffer, bufferSize, used, "The Systime Change Reserve box info length(%d) is invalid!\r\n",
                 static_cast<int>(recordLength));
    *written = used;
    return 0;
  }
  VosSystimeChangeBox box{};
  std::memcpy(&box, record, recordLength < sizeof box ? recordLength : sizeof box);
  if (std::memcmp(box.magic, VOS_SYSTIME_BOX_MAGIC, sizeof box.magic) != 0) {
    uint32_t magic = 0;
    std::memcpy(&magic, box.magic, sizeof magic);
    (void)append(buffer, bufferSize, used, "The Systime Change Reserve box info magic num(0x%x) is invalid!\r\n",
                 magic);
    fits = false;
  } else if (recordLength < sizeof box) {
    (void)append(buffer, bufferSize, used, "The Systime Change Reserve box info length(%d) is invalid!\r\n",
                 static_cast<int>(recordLength));
    fits = false;
  } else {
    uint32_t totalLow = box.lastLow, totalHigh = box.lastHigh;
    if (totalLow < box.startLow) --totalHigh;
    totalLow -= box.startLow;
    totalHigh -= box.startHigh;
    const uint64_t total = uint64_t{totalHigh} << 32 | totalLow;
    const uint64_t ms = box.cpuTickPerMs != 0 ? total / box.cpuTickPerMs : 0;
    const VosSysTime& t = box.time;
    fits = append(buffer, bufferSize, used, "%s", kStars80.c_str()) &&
           append(buffer, bufferSize, used,
                  "\r\n System Start Time            : %04d-%02d-%02d %02d:%02d:%02d.%03d , Week: %s", t.usYear,
                  t.ucMonth, t.ucDate, t.ucHour, t.ucMinute, t.ucSecond, static_cast<int>(t.uiMillSec),
                  weekdayName(t.ucWeek)) &&
           append(buffer, bufferSize, used, "\r\n System Start CpuTick         : 0x%08x %08x", box.startHigh,
                  box.startLow) &&
           append(buffer, bufferSize, used, "\r\n System Last CpuTick          : 0x%08x %08x", box.lastHigh,
                  box.lastLow) &&
           append(buffer, bufferSize, used, "\r\n System Total Running CpuTick : 0x%08x %08x", totalHigh, totalLow) &&
           append(buffer, bufferSize, used, "\r\n CpuTick Per MilliSecs        : 0x%08x", box.cpuTickPerMs) &&
           append(buffer, bufferSize, used, "\r\n System Total Running Time    : %u.%03u (s.ms)",
                  static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000)) &&
           append(buffer, bufferSize, used, "\r\n%s", kStars80.c_str());
  }
  *written = used;
  return fits ? 1 : 0;
}
