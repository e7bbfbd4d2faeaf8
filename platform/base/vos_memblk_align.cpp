// Aligned blocks: a block enlarged by the alignment, its address moved forward to the
// next multiple, and the shift kept in the word in front of the moved address.
#include <cstring>

#include "vos_errno.h"
#include "vos_memblk.h"

namespace {

bool alignmentAllowed(uint32_t a) { return a == 8 || a == 16 || a == 32 || a == 64 || a == 128; }

// The checks and the move shared by both entry points; alloc does the allocation.
template <typename Alloc>
void* allocAligned(VosSourceFile src, const char* fn, uint32_t size, uint32_t alignment, Alloc alloc) {
  if (!alignmentAllowed(alignment)) {
    VOS_REPORT_PRINT_AS(src, VOS_REPORT_ERROR, VOS_ERR_INVAL, fn, "[ZARVO-%s]:The Param ulAlignByte(%u) is not correct! ",
                        alignment);
    return nullptr;
  }
  if (size == 0) {
    VOS_REPORT_PRINT_AS(src, VOS_REPORT_ERROR, VOS_ERR_INVAL, fn, "[ZARVO-%s]:malloc 0 byte memory!");
    return nullptr;
  }
  if (size > 0xFFFFFFFFu - alignment) {
    VOS_REPORT_PRINT_AS(src, VOS_REPORT_ERROR, VOS_ERR_INVAL, fn, "[ZARVO-%s]:The Param ulSize(%lu) is too big!",
                        static_cast<unsigned long>(size));
    return nullptr;
  }
  char* p = static_cast<char*>(alloc(size + alignment));
  if (p == nullptr) return nullptr;
  const uint32_t misalign = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) % alignment);
  if (misalign == 0) return p;
  const uint32_t shift = alignment - misalign;
  const uint32_t head = VOS_MEM_ALIGN_HEAD_MARK | (shift << 12);
  std::memcpy(p + shift - VOS_MEM_TAG_SIZE, &head, sizeof head);
  return p + shift;
}

}  // namespace

void* VOS_MemAllocAlignN(uint32_t handle, VosPtNo ucPtNo, uint32_t ulSize, uint32_t ulAlignByte) {
  return allocAligned(VOS_SRC_VOS_MEMPT, __func__, ulSize, ulAlignByte,
                      [&](uint32_t n) { return VOS_MemAlloc(handle, ucPtNo, n); });
}

void* VOS_MemAllocAlignN_F(uint32_t handle, VosPtNo ucPtNo, uint32_t ulSize, uint32_t ulAlignByte, const char* file,
                           uint32_t line) {
  return allocAligned(VOS_SRC_VOS_MEMPT_EXT, __func__, ulSize, ulAlignByte,
                      [&](uint32_t n) { return VOS_MemAlloc_F(handle, ucPtNo, n, file, line); });
}
