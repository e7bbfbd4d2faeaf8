// OS semaphores: creation checks, P with and without limit, asynchronous P, V by kind,
// deletion, and the mutex whose owner ended.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "os_sema.h"
#include "vos_errno.h"

namespace {

struct Sema {
  VosSema s = nullptr;
  ~Sema() {
    if (s != nullptr) (void)VOS_SemaDelete(s);
  }
};

}  // namespace

TEST(OsSema, CountingSemaphoreTakesAndReleases) {
  Sema s;
  ASSERT_EQ(VOS_SemaCreate("t", 2, 0, &s.s), VOS_OK);
  EXPECT_EQ(s.s->mark, VOS_SEMA_MARK);
  EXPECT_EQ(s.s->kind, VOS_SEMA_KIND_SEMAPHORE);
  EXPECT_EQ(s.s->initialCount, 2u);
  EXPECT_EQ(s.s->spare, 0u);
  EXPECT_EQ(VOS_SemaAsynP(s.s), VOS_OK);
  EXPECT_EQ(VOS_SemaP(s.s, 0), VOS_OK);
  EXPECT_EQ(VOS_SemaAsynP(s.s), VOS_ERR_WAIT);  // never 109
  EXPECT_EQ(VOS_SemaV(s.s), VOS_OK);
  EXPECT_EQ(VOS_SemaP(s.s, 10), VOS_OK);
  EXPECT_EQ(VOS_SemaOsIdGet(s.s), VOS_SEMA_NO_OS_ID);
  EXPECT_EQ(VOS_SemaMatch(s.s, 1234), 0u);
}

TEST(OsSema, TimedPOnAnEmptySemaphoreTimesOutAfterItsTime) {
  Sema s;
  ASSERT_EQ(VOS_SemaCreate("t", 0, 0, &s.s), VOS_OK);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(VOS_SemaP(s.s, 10), VOS_ERR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(9));
  // A time-out leaves the semaphore as it was.
  EXPECT_EQ(VOS_SemaAsynP(s.s), VOS_ERR_WAIT);
}

TEST(OsSema, PWithoutLimitWaitsForTheRelease) {
  Sema s;
  ASSERT_EQ(VOS_SemaCreate("t", 0, 0, &s.s), VOS_OK);
  std::atomic<bool> released{false};
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    released.store(true);
    EXPECT_EQ(VOS_SemaV(s.s), VOS_OK);
  });
  EXPECT_EQ(VOS_SemaP(s.s, 0), VOS_OK);
  EXPECT_TRUE(released.load());
  other.join();
}

TEST(OsSema, BinaryRefusesTwoAndDoesNotCapItsCount) {
  Sema s;
  EXPECT_EQ(VOS_SemaBCreate("b", 2, 0, &s.s), VOS_ERR_INVAL);
  EXPECT_EQ(s.s, nullptr);
  ASSERT_EQ(VOS_SemaBCreate("b", 1, 0, &s.s), VOS_OK);
  EXPECT_EQ(VOS_SemaV(s.s), VOS_OK);
  EXPECT_EQ(VOS_SemaAsynP(s.s), VOS_OK);
  EXPECT_EQ(VOS_SemaAsynP(s.s), VOS_OK);
  EXPECT_EQ(VOS_SemaAsynP(s.s), VOS_ERR_WAIT);
}

TEST(OsSema, BadArgumentsAreRefused) {
  SetLastError(0);
  EXPECT_EQ(VOS_SemaCreate("t", 0, 0, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
  VosSema s = nullptr;
  EXPECT_EQ(VOS_SemaCreate("t", -1, 0, &s), VOS_ERR_INVAL);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(VOS_SemaMCreate("m", 0, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SemaP(nullptr, 0), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SemaAsynP(nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SemaV(nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SemaDelete(nullptr), VOS_ERR_INVAL);
  // A record without the mark is refused without touching its OS object.
  VosSemaCb forged{};
  forged.osObject = 0x1234;
  EXPECT_EQ(VOS_SemaP(&forged, 1), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SemaV(&forged), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SemaDelete(&forged), VOS_ERR_INVAL);
}

TEST(OsSema, MutexIsReleasedOnlyByItsOwner) {
  Sema m;
  ASSERT_EQ(VOS_SemaMCreate("m", 0, &m.s), VOS_OK);
  EXPECT_EQ(m.s->kind, VOS_SEMA_KIND_MUTEX);
  EXPECT_EQ(m.s->initialCount, 1u);
  EXPECT_EQ(VOS_SemaP(m.s, 0), VOS_OK);
  std::thread other([&] {
    EXPECT_EQ(VOS_SemaAsynP(m.s), VOS_ERR_WAIT);
    EXPECT_EQ(VOS_SemaV(m.s), VOS_ERR_WAIT);
  });
  other.join();
  EXPECT_EQ(VOS_SemaV(m.s), VOS_OK);
}

// The wait on a mutex left by an owner that ended is a failed wait (16); the waiter does
// not keep the ownership that wait gave it, so the mutex can be taken again.
TEST(OsSema, AbandonedMutexIsReportedAndNotKept) {
  Sema m;
  ASSERT_EQ(VOS_SemaMCreate("m", 0, &m.s), VOS_OK);
  std::thread owner([&] { EXPECT_EQ(VOS_SemaP(m.s, 0), VOS_OK); });
  owner.join();
  EXPECT_EQ(VOS_SemaP(m.s, 100), VOS_ERR_WAIT);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_WAIT);
  std::thread next([&] {
    EXPECT_EQ(VOS_SemaP(m.s, 100), VOS_OK);
    EXPECT_EQ(VOS_SemaV(m.s), VOS_OK);
  });
  next.join();
}

TEST(OsSema, DeleteClearsTheMark) {
  VosSema s = nullptr;
  ASSERT_EQ(VOS_SemaCreate("t", 0, 0, &s), VOS_OK);
  const HANDLE object = reinterpret_cast<HANDLE>(s->osObject);
  EXPECT_EQ(VOS_SemaDelete(s), VOS_OK);
  // The OS object is gone with it.
  EXPECT_FALSE(ReleaseSemaphore(object, 1, nullptr));
}

TEST(OsSema, ContendedCountingSemaphoreLosesNoRelease) {
  Sema s;
  ASSERT_EQ(VOS_SemaCreate("c", 0, 0, &s.s), VOS_OK);
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> timeouts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (t % 2 == 0) {
          ASSERT_EQ(VOS_SemaV(s.s), VOS_OK);
        } else {
          // Short time-outs race with the releases; every count is taken in the end.
          while (VOS_SemaP(s.s, 1) == VOS_ERR_TIMEOUT) timeouts.fetch_add(1);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(VOS_SemaAsynP(s.s), VOS_ERR_WAIT);
}
