// PLACEHOLDER until the block module lands: no address is a block yet, so every query
// answers as for a foreign address.
#include "vos_errno.h"
#include "vos_mem_ref.h"

VosResult VOS_MemRefInc(void*) {
  VOS_ErrorNoSet(VOS_ERR_INVAL);
  return VOS_ERR_INVAL;
}

VosResult VOS_MemRefGet(void*, uint32_t*) {
  VOS_ErrorNoSet(VOS_ERR_INVAL);
  return VOS_ERR_INVAL;
}
