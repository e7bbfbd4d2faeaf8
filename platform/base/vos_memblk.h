// The block engine of the memory partitions: tagged blocks handed out, released, counted
// and asked about. A block is the algorithm's block with the tag word directly before the
// caller's address; the partition and the owner's handle live in the tag.
#pragma once

#include <cstdint>

#include "vos_mempt.h"
#include "vos_types.h"

// The tag: 0xB in bits 28-31, 0xD in bits 0-3, partition in 4-11, handle's low half in 12-27.
constexpr uint32_t VOS_MEM_TAG_MASK = 0xF000000Fu;
constexpr uint32_t VOS_MEM_TAG_MARK = 0xB000000Du;
constexpr uint32_t VOS_MEM_TAG_SIZE = 4;
constexpr uint32_t vosMemTagMake(VosPtNo ptNo, uint32_t handle) {
  return VOS_MEM_TAG_MARK | (static_cast<uint32_t>(ptNo) << 4) | ((handle & 0xFFFFu) << 12);
}
constexpr bool vosMemTagValid(uint32_t tag) { return (tag & VOS_MEM_TAG_MASK) == VOS_MEM_TAG_MARK; }
constexpr VosPtNo vosMemTagPtNo(uint32_t tag) { return static_cast<VosPtNo>((tag >> 4) & 0xFFu); }
constexpr uint32_t vosMemTagHandle(uint32_t tag) { return (tag >> 12) & 0xFFFFu; }
static_assert(vosMemTagMake(0, 0) == 0xB000000Du, "the tag of partition 0, handle 0");

// The word before an aligned address: 0xADD00BEE with the shift in bits 12-19.
constexpr uint32_t VOS_MEM_ALIGN_HEAD_MARK = 0xADD00BEEu;
constexpr uint32_t VOS_MEM_ALIGN_HEAD_MASK = 0xFFF00FFFu;
constexpr bool vosMemAlignHeadValid(uint32_t word) {
  return (word & VOS_MEM_ALIGN_HEAD_MARK) == VOS_MEM_ALIGN_HEAD_MARK &&
         (word & VOS_MEM_ALIGN_HEAD_MASK) == VOS_MEM_ALIGN_HEAD_MARK;
}
static_assert(!vosMemAlignHeadValid(vosMemTagMake(0xFF, 0xFFFF)), "no tag passes as an aligned head");

// Blocks handed out keep the algorithm's 16-byte alignment, so the tag word takes a whole
// alignment unit in front of the caller's area: the tag is the last word of it.
constexpr uint32_t VOS_MEM_BLOCK_ALIGN = 16;
constexpr uint32_t VOS_MEM_TAG_OVERHEAD =
    (VOS_MEM_TAG_SIZE + VOS_MEM_BLOCK_ALIGN - 1) / VOS_MEM_BLOCK_ALIGN * VOS_MEM_BLOCK_ALIGN;
static_assert(VOS_MEM_TAG_OVERHEAD == 16, "tag overhead on this target");
// The largest request whose block size (request plus the tag overhead) does not wrap.
constexpr uint32_t VOS_MEM_MAX_REQUEST = 0xFFFFFFFFu - VOS_MEM_TAG_OVERHEAD;

enum : VosResult {
  VOS_ERR_MEM_REF_OVERLOAD = 0x2118272A,
  VOS_ERR_MEM_REF_ZERO = 0x2118272B,
  VOS_ERR_MEM_REFREE = 0x2118272C,
  VOS_ERR_MEM_EXHAUSTED = 0x21182731,
  VOS_ERR_MEM_REFREE_NOTICE = 0x21182732,
  VOS_ERR_MEM_DAMAGED = 0x21182733,
  VOS_ERR_MEM_APPEND_REFUSED = 0x21182737,
};

// Hooks the block engine calls when they are set.
using VosMemFailHook = void (*)(VosPtNo ptNo, const void* block, uint32_t handle, uint32_t code);
using VosMemAllocFailHook = void (*)(VosPtNo ptNo, uint32_t handle, uint32_t size, const char* file, uint32_t line);
using VosMemAllocStartHook = uint32_t (*)(VosPtNo ptNo, uint32_t handle, uint32_t size, const char* file,
                                          uint32_t line);
using VosMemPieceIdleHook = void (*)(VosPtNo ptNo, void* pieceStart);

// Allocation.
void* VOS_MemAlloc(uint32_t handle, VosPtNo ucPtNo, uint32_t uvSize);
void* VOS_MemAlloc_F(uint32_t handle, VosPtNo ucPtNo, uint32_t uvSize, const char* file, uint32_t line);
void* VOS_MemAllocAlignN(uint32_t handle, VosPtNo ucPtNo, uint32_t ulSize, uint32_t ulAlignByte);
void* VOS_MemAllocAlignN_F(uint32_t handle, VosPtNo ucPtNo, uint32_t ulSize, uint32_t ulAlignByte, const char* file,
                           uint32_t line);
// Grows a locked partition by one heap piece; 0, 12, 14 or 22.
uint32_t vosMemAutoAppend(VosPtCb* cb, VosPtNo ucPtNo, uint32_t uvNeeded, uint32_t* puvAppended);
void* vosMemAllocNoDbgInfo(uint32_t uvSize);
VosResult VOS_MemAllocFailHookReg(VosHookFunc hook);
VosResult VOS_MemAllocStartHookReg(VosHookFunc hook);

// Release.
VosResult VOS_MemFree(uint32_t handle, const void* pAddr);
VosResult VOS_MemFree_F(uint32_t handle, const void* pAddr, const char* file, uint32_t line);
void vosMemFreeNoDbgInfo(void* pAddr);

// Queries, references and reallocation.
struct VosMemDbgInfo {
  uint32_t uiNum;
  uint32_t uiBytes;
};
void* VOS_MemReAlloc(uint32_t handle, VosPtNo ucPtNo, void* pOldMemPtr, uint32_t uvNewSize);
void* VOS_MemReAlloc_F(uint32_t handle, VosPtNo ucPtNo, void* pOldMemPtr, uint32_t uvNewSize, const char* file,
                       uint32_t line);
VosResult VOS_MemRefInc(const void* pAddr);
VosResult VOS_MemRefGet(const void* pAddr, uint32_t* puiRef);
VosResult vosMemRefGet(const void* pAddr, uint32_t* puiRef, VosPtNo ucPtNo);
uint32_t VOS_MemUsableSizeGet(VosPtNo ucPtNo, const void* pAddr);
uint32_t vosMemUsrSizeGet(VosPtNo ucPtNo, const void* pAddr);
uint32_t vosMemSizeUsrToTotal(VosPtNo ucPtNo, uint32_t uvUsrSize);
uint32_t VOS_MaxUsableSizeGet(VosPtNo ucPtNo);
VosResult VOS_MemSliceByTypeGet(VosPtNo ucPtNo, uint32_t ulType, uint32_t* puiSliceSize);
VosResult vosMemTypeAndSizeByAddrGet(const void* pTempAddr, uint32_t* puiType, uint32_t* puiSize, VosPtNo ucPtNo);
VosResult VOS_MemTagCheck(const void* pAddr);
VosResult VOS_MemDbgCBInfoGet(VosMemDbgInfo* pstMemDbgInfo);

// Sets the module up with its system partition when nothing has yet, so that modules may
// allocate before the platform start-up; once per process.
void vosMemSysPtEnsure();

// ---- Shared by the block engine's files ----

// Where the words in front of an address lie, once they have been found inside a piece.
struct VosMemBlockAt {
  VosPtNo ptNo;
  char* user;      // the address the allocation handed out (an aligned head undone)
  uint32_t shift;  // bytes an aligned allocation moved the address, else 0
  uint32_t tag;
};
enum class VosMemLocate { kNotFound, kBadTag, kFound };
// Reads the words before pAddr only when they lie inside a piece of an installed partition
// (onlyPtNo, or any when VOS_MEMPT_NONE), and the tag only when the whole block head does;
// the tag must name the partition that holds it. kFound returns with that partition's lock
// held; kBadTag sets ptNo and releases it.
VosMemLocate vosMemBlockLocate(const void* pAddr, VosPtNo onlyPtNo, bool undoAlign, VosMemBlockAt* at);

// Debug-information blocks alive and their bytes.
extern std::atomic<uint32_t> g_vosMemDbgNum;
extern std::atomic<uint32_t> g_vosMemDbgBytes;
