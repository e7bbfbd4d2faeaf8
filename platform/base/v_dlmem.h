// DLM, the allocation algorithm behind every memory partition: requests whose total size
// fits the largest slice come from 86 size classes cut from slice pages, larger ones from
// the chunk allocator that manages the rest of the area. Every block carries a one-word
// tag with a reference count 8 bytes in front of it. No lock: callers hold the partition
// lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "v_dlmalloc.h"
#include "vos_mempt_ext.h"
#include "vos_types.h"

constexpr uint32_t DLM_HEAD_MAGIC = 0xABCDABCDu;
constexpr uint32_t DLM_PAGE_MAGIC = 0x3C50483Eu;  // ">HP<"
constexpr uint32_t DLM_CLASS_NUM = 86;            // the type number 86 is a large block
constexpr uint32_t DLM_DEFAULT_PAGE_SIZE = 8192;
constexpr uint32_t DLM_DEFAULT_MAX_SLICE = 1024;
constexpr uint32_t DLM_LARGEST_SLICE = 4096;

enum : VosResult {
  DLM_ERR_TAG_DAMAGED = 0x210C1005,
  DLM_ERR_PAGE_DAMAGED = 0x210C1006,
  DLM_ERR_REF_OVERLOAD = 0x210C100A,
  DLM_ERR_REF_ZERO = 0x210C100B,
  DLM_ERR_HEAD = 0x210C100C,
};

// Block tags.
constexpr uint32_t DLM_SLICE_TAG_MASK = 0xF000000Fu;
constexpr uint32_t DLM_SLICE_TAG = 0xB000000Du;
constexpr uint32_t DLM_LARGE_TAG_MASK = 0xF000FFFFu;
constexpr uint32_t DLM_LARGE_TAG = 0x7000CAFEu;
constexpr uint32_t DLM_LARGE_TAG_FIRST = 0x7010CAFEu;
constexpr uint32_t DLM_TAG_SIZE = 8;  // the tag word and, in a slice, the free-list link
static_assert((MSPACE_MEM_PHASE + DLM_TAG_SIZE) % MSPACE_ALIGN == 0, "large blocks are 16-byte aligned");

// Slice sizes of the 86 classes (each includes the 8-byte slice head): dense in steps of
// the block alignment up to 1296, then the largest multiples of 16 of which 6, 5, 4, 3 and
// 2 fit in an 8192-byte page.
inline constexpr uint16_t g_dlmSliceSize[DLM_CLASS_NUM] = {
    16,   32,   48,   64,   80,   96,   112,  128,  144,  160,  176,  192,  208,  224,  240,  256,  272,
    288,  304,  320,  336,  352,  368,  384,  400,  416,  432,  448,  464,  480,  496,  512,  528,  544,
    560,  576,  592,  608,  624,  640,  656,  672,  688,  704,  720,  736,  752,  768,  784,  800,  816,
    832,  848,  864,  880,  896,  912,  928,  944,  960,  976,  992,  1008, 1024, 1040, 1056, 1072, 1088,
    1104, 1120, 1136, 1152, 1168, 1184, 1200, 1216, 1232, 1248, 1264, 1280, 1296, 1360, 1632, 2048, 2720,
    4096,
};

// Head of a slice page, and (same layout) the record of a class that heads its page list.
struct DlmSliceHead;
struct DlmPage {
  uint32_t magic;
  uint32_t classNo;
  uint32_t count;  // slices of the page; for a class record, of all its pages
  uint32_t used;
  DlmSliceHead* freeHead;  // null when the page is full; stays null in a class record
  DlmPage* next;
  DlmPage* prev;
  uint32_t damaged;  // 1 once the page was set aside: it never serves again
  uint32_t laidOut;  // slices whose heads are written; the rest is laid out as needed
};
constexpr uint32_t DLM_PAGE_HEAD = sizeof(DlmPage);
static_assert(DLM_PAGE_HEAD == 48, "page head");
static_assert((MSPACE_MEM_PHASE + DLM_PAGE_HEAD + DLM_TAG_SIZE) % MSPACE_ALIGN == 0,
              "slice blocks are 16-byte aligned");

struct DlmSliceHead {
  uint32_t tag;
  uint32_t nextFree;  // byte offset of the next free slice from the page's data; itself when last
};
static_assert(sizeof(DlmSliceHead) == DLM_TAG_SIZE, "slice head");

// The first bytes of an appended piece.
struct DlmPieceRecord {
  void* area;
  uint32_t size;
  DlmPieceRecord* next;
};
constexpr uint32_t DLM_PIECE_RECORD = sizeof(DlmPieceRecord);
static_assert(DLM_PIECE_RECORD == 24, "piece record");

struct DlmHead {
  uint32_t magic;
  uint32_t areaSize;
  DlmHead* self;
  DlmPieceRecord* firstPiece;
  uint32_t totalBytes;
  uint32_t freeBytes;
  uint16_t pageSize;
  uint16_t maxSlice;
  uint32_t peakLarge;
  uint32_t numLarge;
  uint32_t largeBytes;
  mspace space;
  DlmPage classes[DLM_CLASS_NUM + 1];  // record 86 collects damaged pages
};
constexpr uint32_t DLM_HEAD_SIZE = (sizeof(DlmHead) + MSPACE_ALIGN - 1) & ~(MSPACE_ALIGN - 1);
static_assert(DLM_HEAD_SIZE == 4240, "instance header");
// Smallest area DLM_Format accepts: the largest slice plus this.
constexpr uint32_t DLM_FORMAT_OVERHEAD = DLM_HEAD_SIZE + MSPACE_MIN_CAPACITY;
// Smallest piece DLM_Append accepts: the largest slice plus this.
constexpr uint32_t DLM_PIECE_OVERHEAD = DLM_PIECE_RECORD + MSPACE_SEGMENT_OVERHEAD;
// Bytes of a large block's chunk that the caller cannot use.
constexpr uint32_t DLM_LARGE_OVERHEAD = MSPACE_CHUNK_OVERHEAD + DLM_TAG_SIZE;

// Optional format configuration: only the low 16 bits of the second and third words count.
struct DlmFormatConfig {
  uint32_t uiReserved;
  uint32_t uiPageSize;
  uint32_t uiMaxSliceSize;
};

// Damaged pages and tags met by allocation and free (shared with the partition module).
extern std::atomic<uint32_t> m_uiMemDamageCnt;

// The DLM function table, complete at load.
extern const VosMemAlgo g_dlmAlgoTable;

void* DLM_Format(void* start, uint32_t size, const void* config);
uint32_t DLM_Append(void* inst, void* area, uint32_t size);
uint32_t DLM_UnAppend(void* inst, void* area);
void* DLM_Alloc(void* inst, uint32_t* size);
uint32_t DLM_Free(void* inst, void* block, uint32_t* size);
uint32_t DLM_IncRef(void* block);
uint32_t DLM_GetRef(void* block, uint32_t* count);
uint32_t DLM_GetInfo(void* inst, uint32_t* total, uint32_t* free);
uint32_t DLM_MaxUsableSizeGet(void* inst);
void DLM_MemUsedBlockGet(void* inst, uint32_t* bytes, uint32_t* count);
uint32_t DLM_TypeNumGet();
void DLM_SizeToType(void* inst, uint32_t totalSize, uint32_t* type);
void DLM_MemTypeInfoGet(void* inst, uint32_t type, uint32_t* total, uint32_t* free);
uint32_t DLM_MemGetTypeAndSize(void* block, uint32_t* type, uint32_t* size);
void DLM_MemInfoGet(void* inst, VosMemAlgoUsage* usage);
uint32_t DLM_GetUsrSize(void* block);
uint32_t DLM_SizeByType(uint32_t type);
uint32_t DLM_TotalSizeGet(uint32_t n);

void* DLM_AllocSlice(DlmHead* h, uint32_t totalSize, uint32_t* size);
uint32_t DLM_FreeSlice(DlmHead* h, void* block, uint32_t* size);
DlmPage* DLM_AllocPage(DlmHead* h, uint32_t classNo);

// Sets the defaults and registers the DLM table under "DLM"; 0 also when it is there.
VosResult DLM_AlgoReg();
