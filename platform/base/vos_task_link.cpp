#include "vos_task_link.h"

#include <atomic>

namespace {
std::atomic<VosTaskThreadHandleFindFn> g_threadHandleFind{nullptr};
std::atomic<VosTaskSelfReleaseFn> g_selfRelease{nullptr};
}  // namespace

void vosTaskLinkSet(VosTaskThreadHandleFindFn threadHandleFind, VosTaskSelfReleaseFn selfRelease) {
  g_threadHandleFind.store(threadHandleFind, std::memory_order_release);
  g_selfRelease.store(selfRelease, std::memory_order_release);
}

bool vosTaskThreadHandleFind(uint32_t threadId, uintptr_t* threadHandle) {
  const VosTaskThreadHandleFindFn find = g_threadHandleFind.load(std::memory_order_acquire);
  return find != nullptr && find(threadId, threadHandle);
}

void vosTaskSelfRelease() {
  if (const VosTaskSelfReleaseFn release = g_selfRelease.load(std::memory_order_acquire); release != nullptr) {
    release();
  }
}
