// Starts the library, leaves one task blocked in an event read and one in a queue read,
// and ends the process with exit(0) while they wait. Exit code 0 on a clean exit; 3 to 5
// when the set-up itself failed.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "osal_cputick_testing.h"
#include "v_task.h"
#include "vos_queue.h"
#include "vos_start.h"
#include "vos_task.h"

namespace {

std::atomic<int> g_waiting{0};
VosQueueId g_queue = 0;

void eventReader(uint32_t, uint32_t, uint32_t, uint32_t) {
  uint32_t events = 0;
  g_waiting.fetch_add(1);
  (void)VOS_EvRead(0x1, &events, VOS_EV_WAIT, 0);  // nothing ever writes it
}

void queueReader(uint32_t, uint32_t, uint32_t, uint32_t) {
  VosQueueMsg message{};
  g_waiting.fetch_add(1);
  (void)VOS_QueRead(g_queue, &message, 0x40000000u, 0);  // nothing ever writes it
}

// A clock ten times too fast: the CPU tick's one-second calibration takes 100 ms, so the
// test can start many processes. The tick rate it finds does not matter here.
uint32_t fastMsClock() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() * 10);
}

}  // namespace

int main() {
  vosCpuTickTestingMsClockSet(&fastMsClock);
  if (VOS_Start() != 0) return 3;
  if (VOS_QueCreate("EXIT", 16, 10, &g_queue) != VOS_OK) return 4;
  VosTaskId events = 0, queue = 0;
  if (VOS_TaskCreate("EVRD", 0, 0, 0, nullptr, &eventReader, &events) != VOS_OK ||
      VOS_TaskCreate("QURD", 0, 0, 0, nullptr, &queueReader, &queue) != VOS_OK) {
    return 5;
  }
  while (g_waiting.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Let both reach their waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::exit(0);
}
