// DLM under random operation sequences, overwritten tags and repeated frees among them:
// blocks never overlap, stay inside the area, hold their request, stay 16-byte aligned,
// and when nothing was damaged every free byte comes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "v_dlmem.h"

namespace {

constexpr uint32_t kAreaSize = 1u << 20;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<max_align_t> storage(kAreaSize / sizeof(max_align_t));
  char* area = reinterpret_cast<char*>(storage.data());
  void* h = DLM_Format(area, kAreaSize, nullptr);
  check(h != nullptr);
  uint32_t total0 = 0, free0 = 0;
  DLM_GetInfo(h, &total0, &free0);
  std::map<char*, uint32_t> live;    // block -> usable bytes
  std::map<char*, uint32_t> broken;  // blocks whose tag was overwritten: lost, never reused
  auto release = [&](char* p) {
    uint32_t bytes = 0;
    return DLM_Free(h, p, &bytes);
  };
  auto pick = [&](std::map<char*, uint32_t>& m, uint8_t b) {
    auto it = m.begin();
    std::advance(it, b % m.size());
    return it;
  };
  for (size_t i = 0; i + 2 < size; i += 3) {
    const uint8_t op = data[i] % 8;
    const uint32_t arg = static_cast<uint32_t>(data[i + 1]) << 8 | data[i + 2];
    if (op < 4 || live.empty()) {
      uint32_t n = op == 3 ? arg * 2 : arg % 1100;
      uint32_t charged = n;
      char* p = static_cast<char*>(DLM_Alloc(h, &charged));
      if (p == nullptr) continue;
      const uint32_t usable = DLM_GetUsrSize(p);
      check(usable >= n && usable != 0xFFFFFFFFu);
      check(reinterpret_cast<uintptr_t>(p) % 16 == 0);
      check(p >= area && p + usable <= area + kAreaSize);
      for (auto* m : {&live, &broken}) {
        auto next = m->lower_bound(p);
        check(next == m->end() || p + usable <= next->first);
        if (next != m->begin()) check(std::prev(next)->first + std::prev(next)->second <= p);
      }
      std::memset(p, 0x5A, usable);
      live[p] = usable;
    } else if (op < 6) {
      auto it = pick(live, data[i + 1]);
      char* p = it->first;
      check(release(p) == 0);
      live.erase(it);
      if (op == 5) check(release(p) == 2);  // a second free at once is refused
    } else if (op == 6) {
      auto it = pick(live, data[i + 1]);
      uint32_t word = 0x5A5A5A5Au;
      std::memcpy(it->first - 8, &word, sizeof word);
      check(release(it->first) == DLM_ERR_TAG_DAMAGED);
      broken.insert(*it);
      live.erase(it);
    } else {
      auto it = pick(live, data[i + 1]);
      uint32_t count = 0;
      check(DLM_IncRef(it->first) == 0);
      check(release(it->first) == 1);
      check(DLM_GetRef(it->first, &count) == 0 && count == 1);
    }
  }
  for (auto& [p, usable] : live) check(release(p) == 0);
  if (broken.empty()) {
    uint32_t total = 0, free = 0;
    DLM_GetInfo(h, &total, &free);
    check(total == total0 && free == free0);
  }
  return 0;
}
