#include "vos_copy_overflow.h"

#include "vos_hook.h"

bool vosCopyOverflowGrant(const void* entry, void* dest, uint32_t destSize, uint32_t needed, uint32_t* operateOn) {
  if (needed <= destSize) {
    *operateOn = needed;
    return true;
  }
  uint32_t granted = destSize;
  if (VosCopyOverflowHook hook = vosHookGet<VosCopyOverflowHook>(VOS_HOOK_COPY_OVERFLOW)) {
    granted = hook(entry, dest, destSize, needed);
    if (granted == 0) return false;
  }
  *operateOn = granted < needed ? granted : needed;
  return true;
}
