// Relative timers at 1e2 to 1e5 live timers: arm and stop of short timers, arm of long
// timers, arm-then-stop of a 4000-tick timer, an idle tick, expiry throughput and the
// catch-up after a stall. Peers in the same run: a std::priority_queue timer service
// (lazy cancellation, compacted when half its entries are cancelled) and a plain hashed
// wheel of 1024 slots with round counters, both under the same OSAL lock as the kernel.
// Our timers are made the way a creator makes them (pool node, statistics) and armed
// through vosRelTmInsert, the kernel entry VOS_ReltmrRestart, VOS_ReltmrResume and
// VOS_ReltmrResize arm through; they are stopped through VOS_ReltmrStop. Goal: short-timer arm and stop at most 1.0 x the heap,
// and flat in N (1e5 within 1.5 x of 1e3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "osal_lock.h"
#include "vos_handle.h"
#include "vos_reltmr.h"
#include "vos_reltmrknl.h"

namespace {

uint64_t g_fired = 0;

// A fixed-seed generator, so every side sees the same distances.
class Distances {
 public:
  explicit Distances(uint64_t seed) : state_(seed) {}
  uint32_t next(uint32_t low, uint32_t high) {  // in [low, high]
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return low + static_cast<uint32_t>(state_ % (uint64_t{high} - low + 1));
  }

 private:
  uint64_t state_;
};

// Where the background's timers fall due: spread over short and long distances (the arm
// cases, no tick runs), or far beyond any tick the run makes (the tick cases: an idle-tick
// run passes tens of millions of ticks, and the background is laid again before half of
// the far distance has passed).
enum class Spread { kMixed, kFar };
constexpr uint32_t kFarDistance = 1u << 31;
constexpr uint64_t kFarTicksBeforeRebuild = kFarDistance / 2;
uint32_t backgroundDistance(Distances& d, Spread spread) {
  return spread == Spread::kMixed ? d.next(1, 65536) : d.next(kFarDistance, kFarDistance + 65536);
}

class Lock {
 public:
  explicit Lock(OsalLock* lock) : lock_(lock) { (void)OSAL_LockP(lock_); }
  ~Lock() { (void)OSAL_LockV(lock_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  OsalLock* lock_;
};

// ---- ours -------------------------------------------------------------------------------

VosHandle owner() {
  static VosHandle handle = [] {
    VosHandle h = 0;
    (void)vosHandleInit();
    (void)VOS_HandleInitialize("bench.reltmr", &h);
    (void)vosRelTmKnlInit();
    return h;
  }();
  return handle;
}

void countFired(VosRelTimer*) { ++g_fired; }

// A creator's arming: kind 2 (callbacks without the kernel lock), callback mode, one-shot.
// The node comes from the kernel's pool and is counted in its owner's statistics; the arm
// itself is vosRelTmInsert.
void armOurs(VosRelTimer** variable, uint32_t ticks) {
  vosRelTmLock();
  void* user = nullptr;
  if (VOS_RelTmrPoolAlloc(&user) != VOS_OK) {
    vosRelTmUnlock();
    return;
  }
  VosRelTimer* node = vosRelTmNodeOfUser(user);
  node->kind = VOS_RELTMR_KIND_UNLOCKED;
  node->callback = &countFired;
  node->lengthTicks = ticks;
  node->lengthMs = ticks * 10;
  node->ucMode = VOS_RELTIMER_CBK;
  node->cycleBase = vosRelTmTickGet();
  node->cycleCount = 0;
  node->inQueue = 0;
  node->ownerWord = variable;
  *variable = node;
  (void)vosReltmrDbgHandleStatAdd(owner(), node);
  vosRelTmInsert(node);
  vosRelTmUnlock();
}

class Ours {
 public:
  using Id = VosRelTimer*;
  void arm(Id* id, uint32_t ticks) { armOurs(id, ticks); }
  void stop(Id* id) { (void)VOS_ReltmrStop(id); }
  void tick(uint32_t ticks) {
    vosRelTmTickProc(ticks);
    passed_ += ticks;
  }
  uint64_t ticksPassed() const { return passed_; }
  // Armed as asked: ticking, and due after exactly `ticks` ticks.
  bool armedFor(Id id, uint32_t ticks) const {
    uint32_t remain = 0;
    return id != nullptr && id->state == VOS_RELTMR_TICKING && VOS_ReltmrRemainTimeGet(&id, &remain) == VOS_OK &&
           remain == ticks;
  }

 private:
  uint64_t passed_ = 0;
};

// ---- the heap ---------------------------------------------------------------------------

class HeapService {
 public:
  using Id = uint64_t;  // slot in the low word, generation in the high word
  HeapService() { (void)OSAL_LockCreate(&lock_); }
  void arm(Id* id, uint32_t ticks) {
    Lock hold(&lock_);
    uint32_t slot;
    if (!freeSlots_.empty()) {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
    } else {
      slot = static_cast<uint32_t>(slots_.size());
      slots_.push_back(Slot{});
    }
    Slot& s = slots_[slot];
    s.armed = true;
    s.callback = &countFiredHeap;
    heap_.push(Entry{now_ + (ticks == 0 ? 1 : ticks), slot, s.generation});
    *id = (uint64_t{s.generation} << 32) | slot;
  }
  bool armedFor(Id id, uint32_t ticks) {
    Lock hold(&lock_);
    const auto slot = static_cast<uint32_t>(id);
    if (slot >= slots_.size() || !slots_[slot].armed) return false;
    for (const Entry& e : heap_.c) {
      if (e.slot == slot && e.generation == static_cast<uint32_t>(id >> 32)) return e.due == now_ + ticks;
    }
    return false;
  }
  uint64_t ticksPassed() const { return now_; }
  void stop(Id* id) {
    Lock hold(&lock_);
    const auto slot = static_cast<uint32_t>(*id);
    if (slot >= slots_.size()) return;
    Slot& s = slots_[slot];
    if (!s.armed || s.generation != static_cast<uint32_t>(*id >> 32)) return;
    release(slot);
    *id = 0;
    if (++cancelled_ > 1024 && cancelled_ > heap_.size() / 2) compact();
  }
  void tick(uint32_t ticks) {
    Lock hold(&lock_);
    now_ += ticks;
    while (!heap_.empty() && heap_.top().due <= now_) {
      const Entry e = heap_.top();
      heap_.pop();
      Slot& s = slots_[e.slot];
      if (!s.armed || s.generation != e.generation) {
        --cancelled_;
        continue;
      }
      void (*callback)() = s.callback;
      release(e.slot);
      (void)OSAL_LockV(&lock_);
      callback();
      (void)OSAL_LockP(&lock_);
    }
  }

 private:
  struct Entry {
    uint64_t due;
    uint32_t slot;
    uint32_t generation;
    bool operator>(const Entry& other) const { return due > other.due; }
  };
  struct Heap : std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> {
    using std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>>::c;
  };
  struct Slot {
    uint32_t generation = 0;
    bool armed = false;
    void (*callback)() = nullptr;
  };
  static void countFiredHeap() { ++g_fired; }
  void release(uint32_t slot) {
    slots_[slot].armed = false;
    ++slots_[slot].generation;
    freeSlots_.push_back(slot);
  }
  void compact() {
    std::vector<Entry>& c = heap_.c;
    size_t kept = 0;
    for (const Entry& e : c) {
      const Slot& s = slots_[e.slot];
      if (s.armed && s.generation == e.generation) c[kept++] = e;
    }
    c.resize(kept);
    std::make_heap(c.begin(), c.end(), std::greater<Entry>());
    cancelled_ = 0;
  }

  OsalLock lock_ = 0;
  Heap heap_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  uint64_t now_ = 0;
  size_t cancelled_ = 0;
};

// ---- the hashed wheel -------------------------------------------------------------------

class HashedWheel {
 public:
  struct Timer {
    Timer* next = nullptr;
    Timer* previous = nullptr;
    uint32_t rounds = 0;
    bool armed = false;
    void (*callback)() = nullptr;
  };
  using Id = Timer*;
  static constexpr uint32_t kSlots = 1024;

  HashedWheel() {
    (void)OSAL_LockCreate(&lock_);
    for (Timer& head : slots_) head.next = head.previous = &head;
  }
  void arm(Id* id, uint32_t ticks) {
    Lock hold(&lock_);
    Timer* t = take();
    const uint32_t d = ticks == 0 ? 1 : ticks;
    t->rounds = (d - 1) / kSlots;
    t->armed = true;
    t->callback = &countFiredWheel;
    Timer& head = slots_[(now_ + d) % kSlots];
    t->previous = head.previous;
    t->next = &head;
    head.previous->next = t;
    head.previous = t;
    *id = t;
  }
  bool armedFor(Id id, uint32_t ticks) {
    Lock hold(&lock_);
    if (id == nullptr || !id->armed) return false;
    const uint32_t d = ticks == 0 ? 1 : ticks;
    const Timer& head = slots_[(now_ + d) % kSlots];
    for (const Timer* t = head.next; t != &head; t = t->next) {
      if (t == id) return t->rounds == (d - 1) / kSlots;
    }
    return false;
  }
  uint64_t ticksPassed() const { return now_; }
  void stop(Id* id) {
    Lock hold(&lock_);
    Timer* t = *id;
    if (t == nullptr || !t->armed) return;
    unlink(t);
    give(t);
    *id = nullptr;
  }
  void tick(uint32_t ticks) {
    Lock hold(&lock_);
    Timer expired;
    expired.next = expired.previous = &expired;
    for (uint32_t i = 0; i < ticks; ++i) {
      ++now_;
      Timer& head = slots_[now_ % kSlots];
      for (Timer* t = head.next; t != &head;) {
        Timer* following = t->next;
        if (t->rounds == 0) {
          unlink(t);
          t->previous = expired.previous;
          t->next = &expired;
          expired.previous->next = t;
          expired.previous = t;
        } else {
          --t->rounds;
        }
        t = following;
      }
    }
    while (expired.next != &expired) {
      Timer* t = expired.next;
      unlink(t);
      void (*callback)() = t->callback;
      give(t);
      (void)OSAL_LockV(&lock_);
      callback();
      (void)OSAL_LockP(&lock_);
    }
  }

 private:
  static void countFiredWheel() { ++g_fired; }
  static void unlink(Timer* t) {
    t->previous->next = t->next;
    t->next->previous = t->previous;
    t->next = t->previous = nullptr;
  }
  // Nodes come from a pool that grows in chunks, as the kernel's does.
  Timer* take() {
    if (free_ == nullptr) {
      chunks_.push_back(std::make_unique<Timer[]>(10000));
      for (size_t i = 0; i < 10000; ++i) give(&chunks_.back()[i]);
    }
    Timer* t = free_;
    free_ = t->next;
    return t;
  }
  void give(Timer* t) {
    t->armed = false;
    t->next = free_;
    free_ = t;
  }

  OsalLock lock_ = 0;
  Timer slots_[kSlots];
  uint64_t now_ = 0;
  Timer* free_ = nullptr;
  std::vector<std::unique_ptr<Timer[]>> chunks_;
};

// ---- the cases --------------------------------------------------------------------------

template <typename Service>
Service& service() {
  static Service s;
  return s;
}

// The live timers a case runs among; rebuilt only when the count or the spread changes.
template <typename Service>
class Background {
 public:
  static void ensure(uint32_t count, Spread spread) {
    static Background b;
    const uint64_t passed = service<Service>().ticksPassed();
    const bool farStillFar = spread != Spread::kFar || passed - b.builtAt_ < kFarTicksBeforeRebuild;
    if (b.count_ == count && b.spread_ == spread && b.valid_ && farStillFar) return;
    for (auto& id : b.ids_) service<Service>().stop(&id);
    b.ids_.assign(count, typename Service::Id{});
    Distances d(42);
    for (auto& id : b.ids_) service<Service>().arm(&id, backgroundDistance(d, spread));
    b.count_ = count;
    b.spread_ = spread;
    b.valid_ = true;
    b.builtAt_ = passed;
  }

 private:
  std::vector<typename Service::Id> ids_;
  uint64_t builtAt_ = 0;
  uint32_t count_ = 0;
  Spread spread_ = Spread::kMixed;
  bool valid_ = false;
};

// Untimed rounds first, so the first case of the run meets warm caches and clocks too.
constexpr uint32_t kWarmUp = 20000;

template <typename Service>
void armStopShort(benchmark::State& state) {
  (void)owner();
  Background<Service>::ensure(static_cast<uint32_t>(state.range(0)), Spread::kMixed);
  Service& s = service<Service>();
  typename Service::Id id{};
  s.arm(&id, 700);
  const bool armed = s.armedFor(id, 700);
  s.stop(&id);
  if (!armed) {
    state.SkipWithError("a timer was not armed as asked");
    return;
  }
  uint32_t i = 0;
  for (uint32_t warm = 0; warm < kWarmUp; ++warm) {
    s.arm(&id, 1 + (i++ * 7919u) % 1024);
    s.stop(&id);
  }
  for (auto _ : state) {
    s.arm(&id, 1 + (i++ * 7919u) % 1024);
    s.stop(&id);
  }
}

template <typename Service>
void armStop4000(benchmark::State& state) {
  (void)owner();
  Background<Service>::ensure(static_cast<uint32_t>(state.range(0)), Spread::kMixed);
  Service& s = service<Service>();
  typename Service::Id id{};
  s.arm(&id, 4000);
  const bool armed = s.armedFor(id, 4000);
  s.stop(&id);
  if (!armed) {
    state.SkipWithError("a timer was not armed as asked");
    return;
  }
  for (uint32_t warm = 0; warm < kWarmUp; ++warm) {
    s.arm(&id, 4000);
    s.stop(&id);
  }
  for (auto _ : state) {
    s.arm(&id, 4000);
    s.stop(&id);
  }
}

constexpr uint32_t kBatch = 256;

template <typename Service>
void armLong(benchmark::State& state) {
  (void)owner();
  Background<Service>::ensure(static_cast<uint32_t>(state.range(0)), Spread::kMixed);
  Service& s = service<Service>();
  std::vector<typename Service::Id> ids(kBatch);
  Distances d(7);
  for (auto _ : state) {
    for (auto& id : ids) s.arm(&id, d.next(1025, 65536));
    state.PauseTiming();
    for (auto& id : ids) s.stop(&id);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

template <typename Service>
void idleTick(benchmark::State& state) {
  (void)owner();
  Background<Service>::ensure(static_cast<uint32_t>(state.range(0)), Spread::kFar);
  Service& s = service<Service>();
  const uint64_t before = g_fired;
  for (uint32_t warm = 0; warm < kWarmUp; ++warm) s.tick(1);
  for (auto _ : state) s.tick(1);
  if (g_fired != before) state.SkipWithError("a background timer fell due: the tick was not idle");
}

constexpr uint32_t kExpiring = 1024;

// 1024 timers due over the next 64 ticks, ticked one by one: all fire.
template <typename Service>
void expiryThroughput(benchmark::State& state) {
  (void)owner();
  Background<Service>::ensure(static_cast<uint32_t>(state.range(0)), Spread::kFar);
  Service& s = service<Service>();
  std::vector<typename Service::Id> ids(kExpiring);
  const uint64_t before = g_fired;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < kExpiring; ++i) s.arm(&ids[i], 1 + i % 64);
    state.ResumeTiming();
    for (uint32_t t = 0; t < 64; ++t) s.tick(1);
  }
  if (g_fired - before != uint64_t{kExpiring} * state.iterations()) state.SkipWithError("not every timer fired");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kExpiring);
}

// 1000 timers due within 1000 ticks, all caught up by one call after a 1000-tick stall.
template <typename Service>
void catchUp(benchmark::State& state) {
  (void)owner();
  Background<Service>::ensure(static_cast<uint32_t>(state.range(0)), Spread::kFar);
  Service& s = service<Service>();
  std::vector<typename Service::Id> ids(1000);
  Distances d(9);
  const uint64_t before = g_fired;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& id : ids) s.arm(&id, d.next(1, 1000));
    state.ResumeTiming();
    s.tick(1000);
  }
  if (g_fired - before != uint64_t{1000} * state.iterations()) state.SkipWithError("not every timer fired");
}

void liveCounts(benchmark::internal::Benchmark* b) {
  for (int64_t n : {100, 1000, 10000, 100000}) b->Arg(n);
}

#define TIMER_CASE(name, function)                                                         \
  BENCHMARK_TEMPLATE(function, Ours)->Name("vos/" name)->Apply(liveCounts);               \
  BENCHMARK_TEMPLATE(function, HeapService)->Name("heap/" name)->Apply(liveCounts);       \
  BENCHMARK_TEMPLATE(function, HashedWheel)->Name("wheel/" name)->Apply(liveCounts)

TIMER_CASE("arm_stop_short", armStopShort);
TIMER_CASE("arm_long", armLong);
TIMER_CASE("arm_stop_4000", armStop4000);
TIMER_CASE("idle_tick", idleTick);
TIMER_CASE("expiry_throughput", expiryThroughput);
TIMER_CASE("catch_up_1000", catchUp);

// The ratios against both peers, then how flat our short-timer arm and stop stays in N.
class TimerReporter : public trelvio::bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string name = run.benchmark_name();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        name.resize(name.size() - std::string("_median").size());
      } else if (run.repetitions > 1) {
        continue;
      }
      ours_[name] = run.GetAdjustedRealTime();
    }
  }
  void printFlatness() const {
    std::printf("\nflat in N (goal: 1e5 within 1.5 x of 1e3):\n");
    for (const char* name : {"arm_stop_short", "arm_stop_4000", "arm_long"}) {
      const auto small = ours_.find(std::string("vos/") + name + "/1000");
      const auto large = ours_.find(std::string("vos/") + name + "/100000");
      if (small == ours_.end() || large == ours_.end() || small->second <= 0) continue;
      const double ratio = large->second / small->second;
      std::printf("  %-44s %5.2f x %s\n", name, ratio, ratio <= 1.5 ? "" : "(above goal)");
    }
  }

 private:
  std::map<std::string, double> ours_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimerReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(1.0);
  reporter.printFlatness();
  benchmark::Shutdown();
  return 0;
}
