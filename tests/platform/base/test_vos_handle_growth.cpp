// A reader of handle data words without the lock while registrations grow the slot array
// past 1024 entries several times.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vos_handle.h"

TEST(HandleGrowth, DataReaderStaysSafeWhileSlotsGrow) {
  ASSERT_EQ(vosHandleInit(), 0u);
  uint32_t module = 0;
  ASSERT_EQ(VOS_HandleModReg("growth.reader", &module), 0u);
  VosHandle watched = 0;
  ASSERT_EQ(VOS_HandleInitialize("growth.watched", &watched), 0u);
  uintptr_t* word = nullptr;
  ASSERT_EQ(VOS_HandleDataGet(watched, module, &word), 0u);
  *word = 0x5EED;

  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, failures{0};
  std::thread reader([&] {
    while (!stop.load()) {
      uintptr_t* w = nullptr;
      if (VOS_HandleDataGet(watched, module, &w) != 0 || *w != 0x5EED) failures.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  std::vector<VosHandle> made;
  for (int i = 0; i < 3500; ++i) {
    VosHandle h = 0;
    ASSERT_EQ(VOS_HandleInitialize(("growth." + std::to_string(i)).c_str(), &h), 0u);
    made.push_back(h);
    if (i % 500 == 0) std::this_thread::yield();
  }
  while (reads.load() < 1000) std::this_thread::yield();
  stop.store(true);
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(made.back(), 101u + 1 + 3499);
  for (VosHandle h : made) {
    uintptr_t* w = nullptr;
    ASSERT_EQ(VOS_HandleDataGet(h, module, &w), 0u);
    EXPECT_EQ(*w, 0u);
  }
}
