// DLM: slices from size-class pages for small requests, chunks for the rest.
#include "v_dlmem.h"

#include <array>
#include <cstring>

#include "vos_errno.h"


std::atomic<uint32_t> m_uiMemDamageCnt{0};

// The format defaults; only DLM_AlgoReg writes them, with the same values.
std::atomic<uint32_t> g_dlmDefaultPageSize{DLM_DEFAULT_PAGE_SIZE};
std::atomic<uint32_t> g_dlmDefaultMaxSlice{DLM_DEFAULT_MAX_SLICE};

namespace {

constexpr uint32_t kRefShift = 20;
constexpr uint32_t kRefMask = 0xFFu << kRefShift;
constexpr uint32_t kRefOne = 1u << kRefShift;
constexpr uint32_t kRefMax = 255;
constexpr uint32_t kDamagedList = DLM_CLASS_NUM;

// The class of a total size t is kClassOfQuarter[t / 4]: the smallest class whose slice
// holds 4 * (t / 4) bytes.
struct ClassTable {
  uint8_t cls[DLM_LARGEST_SLICE / 4 + 1];
};
constexpr ClassTable makeClassTable() {
  ClassTable t{};
  uint32_t c = 0;
  for (uint32_t i = 0; i <= DLM_LARGEST_SLICE / 4; ++i) {
    while (g_dlmSliceSize[c] < 4 * i) ++c;
    t.cls[i] = static_cast<uint8_t>(c);
  }
  return t;
}
constexpr ClassTable kClassOfQuarter = makeClassTable();
static_assert(kClassOfQuarter.cls[DLM_LARGEST_SLICE / 4] == DLM_CLASS_NUM - 1, "class 85 is the largest slice");
static_assert(kClassOfQuarter.cls[16 / 4] == 0 && kClassOfQuarter.cls[20 / 4] == 1, "first classes");
static_assert(kClassOfQuarter.cls[1024 / 4] == 63, "the default largest slice");

uint32_t sliceSize(uint32_t c) { return g_dlmSliceSize[c]; }

// Slices per page of each class for the two page sizes, so a new page needs no division.
struct SliceCounts {
  uint16_t of8k[DLM_CLASS_NUM];
  uint16_t of16k[DLM_CLASS_NUM];
};
constexpr SliceCounts makeSliceCounts() {
  SliceCounts t{};
  for (uint32_t c = 0; c < DLM_CLASS_NUM; ++c) {
    t.of8k[c] = static_cast<uint16_t>(8192 / g_dlmSliceSize[c]);
    t.of16k[c] = static_cast<uint16_t>(16384 / g_dlmSliceSize[c]);
  }
  return t;
}
constexpr SliceCounts kSlicesPerPage = makeSliceCounts();
// A page holds pageSize / slice size slices; the format admits only these two page sizes.
inline uint32_t slicesPerPage(uint32_t pageSize, uint32_t c) {
  return pageSize == 16384 ? kSlicesPerPage.of16k[c] : kSlicesPerPage.of8k[c];
}
inline char* bytes(void* p) { return static_cast<char*>(p); }
inline char* pageData(DlmPage* p) { return bytes(p) + DLM_PAGE_HEAD; }
inline uint32_t* tagOf(void* block) { return reinterpret_cast<uint32_t*>(bytes(block) - DLM_TAG_SIZE); }
inline bool isSliceTag(uint32_t tag) { return (tag & DLM_SLICE_TAG_MASK) == DLM_SLICE_TAG; }
inline bool isLargeTag(uint32_t tag) { return (tag & DLM_LARGE_TAG_MASK) == DLM_LARGE_TAG; }
inline uint32_t sliceOffset(uint32_t tag) { return ((tag >> 4) & 0xFFFu) * 4; }
inline DlmPage* pageOfSlice(DlmSliceHead* s) {
  return reinterpret_cast<DlmPage*>(bytes(s) - DLM_PAGE_HEAD - sliceOffset(s->tag));
}

void listUnlink(DlmPage* p) {
  p->prev->next = p->next;
  p->next->prev = p->prev;
  p->next = p->prev = nullptr;
}
void listPushFront(DlmPage* head, DlmPage* p) {
  p->next = head->next;
  p->prev = head;
  head->next->prev = p;
  head->next = p;
}

void countDamage() { m_uiMemDamageCnt.fetch_add(1, std::memory_order_relaxed); }

void reportPage(DlmPage* p) {
  VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, DLM_ERR_PAGE_DAMAGED,
                    "[ZARVO-%s]:The page(0x%p) with magic(0x%x) is damaged. DLM_PAGE_MAGIC is 0x%x.",
                    static_cast<void*>(p), p->magic, DLM_PAGE_MAGIC);
}

// Writes the head of the page's next slice, the only free one laid out.
DlmSliceHead* layOutSlice(DlmPage* p, uint32_t size) {
  const uint32_t offset = p->laidOut * size;
  auto* s = reinterpret_cast<DlmSliceHead*>(pageData(p) + offset);
  s->tag = DLM_SLICE_TAG | ((offset / 4) << 4);
  s->nextFree = offset;
  p->laidOut += 1;
  return s;
}

// The tag bits a free slice's tag is checked on: the slice mark, its offset, its count.
constexpr uint32_t kFreeTagBits = DLM_SLICE_TAG_MASK | (0xFFFu << 4) | kRefMask;

// The free slice at the head of page p is taken only when its tag, its place and its link
// all agree with the page: a slice mark with the slice's own offset and no reference, in
// one comparison.
inline bool sliceSound(const DlmPage* p, const DlmSliceHead* s, uint32_t size) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(p) + DLM_PAGE_HEAD;
  const uintptr_t at = reinterpret_cast<uintptr_t>(s);
  const uintptr_t span = static_cast<uintptr_t>(p->count) * size;
  // One unsigned comparison covers null and every address outside the page's slices.
  if (at - start >= span || ((at - start) & 3) != 0) return false;
  const auto offset = static_cast<uint32_t>(at - start);
  if ((s->tag & kFreeTagBits) != (DLM_SLICE_TAG | ((offset / 4) << 4))) return false;
  return s->nextFree < span;
}

// Texts of the reference functions name the function themselves.
void recordPlain(VosResult code, uint32_t line, const char* text, const void* arg) {
  VOS_ErrorNoSet(code);
  VOS_LogRecord(VOS_REPORT_ERROR, static_cast<uint16_t>(code & 0xFFFFu), vosReportModule(code, VOS_SRC_V_DLMEM),
                vosSourceFileName(VOS_SRC_V_DLMEM), line, text, arg);
}

}  // namespace

void* DLM_Format(void* start, uint32_t size, const void* config) {
  uint32_t pageSize = g_dlmDefaultPageSize.load(std::memory_order_relaxed);
  uint32_t maxSlice = g_dlmDefaultMaxSlice.load(std::memory_order_relaxed);
  if (config != nullptr) {
    const auto* c = static_cast<const DlmFormatConfig*>(config);
    const uint32_t page = c->uiPageSize & 0xFFFFu;
    const uint32_t slice = c->uiMaxSliceSize & 0xFFFFu;
    if (page == 8192 || page == 16384) pageSize = page;
    if (slice == 256 || slice == 512 || slice == 1024 || slice == 2048 || slice == 4096) maxSlice = slice;
  }
  if (size < maxSlice + DLM_FORMAT_OVERHEAD) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:The partition size(%lu) for DLMEM is smaller than min partition size(%lu).",
                      static_cast<unsigned long>(size), static_cast<unsigned long>(maxSlice + DLM_FORMAT_OVERHEAD));
    return nullptr;
  }
  // The header holds pointers; an area off their alignment cannot hold it.
  if (start == nullptr || reinterpret_cast<uintptr_t>(start) % alignof(DlmHead) != 0) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:The partition address(0x%p) is not aligned.", start);
    return nullptr;
  }
  mspace space = create_mspace_with_base(bytes(start) + DLM_HEAD_SIZE, size - DLM_HEAD_SIZE);
  if (space == nullptr) return nullptr;
  DlmHead* h = static_cast<DlmHead*>(start);
  std::memset(static_cast<void*>(h), 0, sizeof *h);
  h->magic = DLM_HEAD_MAGIC;
  h->self = h;
  h->areaSize = size;
  h->firstPiece = nullptr;
  h->totalBytes = h->freeBytes = size - DLM_HEAD_SIZE;
  h->pageSize = static_cast<uint16_t>(pageSize);
  h->maxSlice = static_cast<uint16_t>(maxSlice);
  h->space = space;
  for (uint32_t c = 0; c <= DLM_CLASS_NUM; ++c) {
    DlmPage* r = &h->classes[c];
    r->magic = DLM_PAGE_MAGIC;
    r->classNo = c;
    r->next = r->prev = r;
  }
  return h;
}

namespace {

__attribute__((always_inline)) inline DlmPage* makePage(DlmHead* h, uint32_t classNo) {
  void* mem = mspace_malloc(h->space, h->pageSize + DLM_PAGE_HEAD);
  if (mem == nullptr) return nullptr;
  DlmPage* p = static_cast<DlmPage*>(mem);
  const uint32_t size = sliceSize(classNo);
  p->magic = DLM_PAGE_MAGIC;
  p->classNo = classNo;
  p->count = slicesPerPage(h->pageSize, classNo);
  p->used = 0;
  p->damaged = 0;
  p->next = p->prev = nullptr;
  // Slices are laid out one at a time as the free list runs dry, so a fresh page costs
  // the same for 2 slices as for 512.
  p->laidOut = 0;
  p->freeHead = layOutSlice(p, size);
  h->totalBytes -= DLM_PAGE_HEAD;
  h->freeBytes -= DLM_PAGE_HEAD;
  return p;
}

}  // namespace

DlmPage* DLM_AllocPage(DlmHead* h, uint32_t classNo) { return makePage(h, classNo); }

namespace {

// A new page becomes the only page of class record r, whose list is empty.
__attribute__((always_inline)) inline DlmPage* makeOnlyPage(DlmHead* h, DlmPage* r, uint32_t c) {
  DlmPage* fresh = makePage(h, c);
  if (fresh == nullptr) return nullptr;
  r->count += fresh->count;
  r->next = r->prev = fresh;
  fresh->next = fresh->prev = r;
  return fresh;
}

// Takes page p's free head, known sound, for class size s; p heads record r's list.
__attribute__((always_inline)) inline void* takeSlice(DlmHead* h, DlmPage* r, DlmPage* p, DlmSliceHead* slice,
                                                       uint32_t s, uint32_t* size) {
  const uint32_t offset = static_cast<uint32_t>(bytes(slice) - pageData(p));
  if (slice->nextFree != offset) {
    p->freeHead = reinterpret_cast<DlmSliceHead*>(pageData(p) + slice->nextFree);
  } else if (p->laidOut < p->count) {
    p->freeHead = layOutSlice(p, s);
  } else {
    p->freeHead = nullptr;
    listUnlink(p);
  }
  p->used += 1;
  r->used += 1;
  slice->tag = (slice->tag & ~kRefMask) | kRefOne;
  h->freeBytes -= s;
  *size = s;
  return bytes(slice) + DLM_TAG_SIZE;
}

// The whole slice path: a page made when the class has none, damaged pages and slices
// set aside. Out of line: the common case never comes here.
__attribute__((noinline)) void* allocSliceFull(DlmHead* h, uint32_t c, uint32_t* size) {
  const uint32_t s = sliceSize(c);
  DlmPage* r = &h->classes[c];
  for (;;) {
    if (r->next == r && makeOnlyPage(h, r, c) == nullptr) return nullptr;
    DlmPage* p = r->next;
    if (p->magic != DLM_PAGE_MAGIC) {
      countDamage();
      reportPage(p);
      // Keep the sound pages reached backwards from the record; those in front go.
      DlmPage* keep = r;
      for (uint32_t n = 0; n < (1u << 20) && keep->prev != r && keep->prev->magic == DLM_PAGE_MAGIC; ++n) {
        keep = keep->prev;
      }
      if (keep == r) {
        r->next = r->prev = r;
      } else {
        r->next = keep;
        keep->prev = r;
      }
      continue;
    }
    DlmSliceHead* slice = p->freeHead;
    if (!sliceSound(p, slice, s)) {
      countDamage();
      VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, DLM_ERR_TAG_DAMAGED,
                        "[ZARVO-%s]:The slice with head(0x%lx) is damaged.",
                        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(slice)));
      listUnlink(p);
      p->damaged = 1;
      listPushFront(&h->classes[kDamagedList], p);
      continue;
    }
    return takeSlice(h, r, p, slice, s, size);
  }
}

// The class has no page with a free slice: a new page, whose first slice is sound by
// making, serves the request.
__attribute__((noinline)) void* allocFromNewPage(DlmHead* h, DlmPage* r, uint32_t c, uint32_t* size) {
  DlmPage* fresh = makeOnlyPage(h, r, c);
  if (fresh == nullptr) return nullptr;
  return takeSlice(h, r, fresh, fresh->freeHead, sliceSize(c), size);
}

// A large block, or the refused size whose total wrapped.
__attribute__((noinline)) void* allocLarge(DlmHead* h, uint32_t* size) {
  const uint32_t n = *size;
  const uint32_t t = ((n + 3) & ~3u) + DLM_TAG_SIZE;
  if (n > t) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:The mem size(%u) allocate overflow(%u).", n, t);
    return nullptr;
  }
  void* mem = mspace_malloc(h->space, t);
  if (mem == nullptr) return nullptr;
  *static_cast<uint32_t*>(mem) = DLM_LARGE_TAG_FIRST;
  const uint32_t chunk = mspace_chunk_size(mem);
  *size = chunk;
  h->freeBytes -= chunk;
  h->largeBytes += chunk;
  h->numLarge += 1;
  if (h->numLarge > h->peakLarge) h->peakLarge = h->numLarge;
  return bytes(mem) + DLM_TAG_SIZE;
}

}  // namespace

void* DLM_AllocSlice(DlmHead* h, uint32_t totalSize, uint32_t* size) {
  return allocSliceFull(h, kClassOfQuarter.cls[totalSize / 4], size);
}

// The common case inline and without calls, so it needs no saved registers: the class's
// first page is sound and so is its free head. Anything else takes the full path, which
// checks all again from the start (nothing was changed here).
void* DLM_Alloc(void* inst, uint32_t* size) {
  DlmHead* h = static_cast<DlmHead*>(inst);
  const uint32_t n = *size;
  const uint32_t t = ((n + 3) & ~3u) + DLM_TAG_SIZE;
  if (__builtin_expect(n > t || t > h->maxSlice, 0)) return allocLarge(h, size);
  const uint32_t c = kClassOfQuarter.cls[t / 4];
  DlmPage* r = &h->classes[c];
  DlmPage* p = r->next;
  if (p == r) return allocFromNewPage(h, r, c, size);
  if (__builtin_expect(p->magic == DLM_PAGE_MAGIC, 1)) {
    const uint32_t s = sliceSize(c);
    DlmSliceHead* slice = p->freeHead;
    if (__builtin_expect(sliceSound(p, slice, s), 1)) return takeSlice(h, r, p, slice, s, size);
  }
  return allocSliceFull(h, c, size);
}

namespace {

// Pushes slice s back on its sound page p (class record r) and, when the page empties,
// gives the page back.
__attribute__((always_inline)) inline void putSlice(DlmPage* r, DlmPage* p, DlmSliceHead* s) {
  const uint32_t offset = static_cast<uint32_t>(bytes(s) - pageData(p));
  if (p->used == p->count) {
    listPushFront(r, p);
    s->nextFree = offset;
  } else if (p->freeHead == nullptr) {
    s->nextFree = offset;
  } else {
    s->nextFree = static_cast<uint32_t>(bytes(p->freeHead) - pageData(p));
  }
  p->freeHead = s;
  p->used -= 1;
}

// An emptied page leaves its class and goes back to the chunk allocator.
__attribute__((noinline)) uint32_t givePageBack(DlmHead* h, DlmPage* r, DlmPage* p) {
  listUnlink(p);
  r->count -= p->count;
  p->magic = 0;
  (void)mspace_free(h->space, p);
  h->totalBytes += DLM_PAGE_HEAD;
  h->freeBytes += DLM_PAGE_HEAD;
  return 0;
}

// The slice release: checks its page, then puts the slice back.
__attribute__((always_inline)) inline uint32_t freeSliceFull(DlmHead* h, void* block, uint32_t* size) {
  auto* s = reinterpret_cast<DlmSliceHead*>(bytes(block) - DLM_TAG_SIZE);
  DlmPage* p = pageOfSlice(s);
  if (p->magic != DLM_PAGE_MAGIC || p->classNo >= DLM_CLASS_NUM || p->used == 0 || p->used > p->count) {
    countDamage();
    reportPage(p);
    return DLM_ERR_PAGE_DAMAGED;
  }
  const uint32_t slice = sliceSize(p->classNo);
  DlmPage* r = &h->classes[p->classNo];
  r->used -= 1;
  h->freeBytes += slice;
  *size = slice;
  if (p->damaged != 0) {
    p->used -= 1;  // a page set aside keeps its memory and never serves again
    return 0;
  }
  putSlice(r, p, s);
  if (p->used == 0) return givePageBack(h, r, p);
  return 0;
}

// Everything but a slice whose count goes from 1 to 0 on a sound page that keeps another
// used slice.
__attribute__((noinline)) uint32_t freeFull(DlmHead* h, void* block, uint32_t* size) {
  uint32_t* tag = tagOf(block);
  const uint32_t t = *tag;
  const uint32_t count = (t & kRefMask) >> kRefShift;
  if (isSliceTag(t)) {
    if (count == 0) return 2;
    if (count > 1) {
      *tag = t - kRefOne;
      return 1;
    }
    // The count goes to 0 first: freeing the last slice gives the page back to the chunk
    // allocator, after which the tag is no longer ours to write.
    *tag = t & ~kRefMask;
    const uint32_t r = freeSliceFull(h, block, size);
    if (r != 0) *tag = t;
    return r;
  }
  if (isLargeTag(t)) {
    if (count == 0) return 2;
    if (count > 1) {
      *tag = t - kRefOne;
      return 1;
    }
    void* mem = tag;
    const uint32_t chunk = mspace_chunk_size(mem);
    *tag = t & ~kRefMask;
    if (mspace_free(h->space, mem) != 0) {
      *tag = t;
      return DLM_ERR_TAG_DAMAGED;
    }
    h->numLarge -= 1;
    h->freeBytes += chunk;
    h->largeBytes -= chunk;
    *size = chunk;
    return 0;
  }
  countDamage();
  VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, DLM_ERR_TAG_DAMAGED, "[ZARVO-%s]:The slice(0x%p) is damaged.",
                    block);
  return DLM_ERR_TAG_DAMAGED;
}

}  // namespace

uint32_t DLM_FreeSlice(DlmHead* h, void* block, uint32_t* size) { return freeSliceFull(h, block, size); }

// The common case inline and without calls (see DLM_Alloc): a slice of count 1 on a sound
// page in service; the page's give-back, when it empties, is a tail call.
uint32_t DLM_Free(void* inst, void* block, uint32_t* size) {
  DlmHead* h = static_cast<DlmHead*>(inst);
  uint32_t* tag = tagOf(block);
  const uint32_t t = *tag;
  if (__builtin_expect((t & (DLM_SLICE_TAG_MASK | kRefMask)) == (DLM_SLICE_TAG | kRefOne), 1)) {
    auto* s = reinterpret_cast<DlmSliceHead*>(tag);
    DlmPage* p = pageOfSlice(s);
    if (__builtin_expect(p->magic == DLM_PAGE_MAGIC && p->classNo < DLM_CLASS_NUM && p->damaged == 0 &&
                             p->used != 0 && p->used <= p->count,
                         1)) {
      const uint32_t slice = sliceSize(p->classNo);
      DlmPage* r = &h->classes[p->classNo];
      *tag = t & ~kRefMask;
      r->used -= 1;
      h->freeBytes += slice;
      *size = slice;
      putSlice(r, p, s);
      if (p->used == 0) return givePageBack(h, r, p);
      return 0;
    }
  }
  return freeFull(h, block, size);
}

uint32_t DLM_IncRef(void* block) {
  const uint32_t t = block == nullptr ? 0 : *tagOf(block);
  if (!isSliceTag(t) && !isLargeTag(t)) {
    recordPlain(VOS_ERR_INVAL, __LINE__, "[Zarvo-DLM_IncRef]Invalid address(0x%p).", block);
    return VOS_ERR_INVAL;
  }
  const uint32_t count = (t & kRefMask) >> kRefShift;
  if (count >= kRefMax) {
    recordPlain(DLM_ERR_REF_OVERLOAD, __LINE__, "[Zarvo-DLM_IncRef]the slice reference overload.", nullptr);
    return DLM_ERR_REF_OVERLOAD;
  }
  if (count == 0) {
    recordPlain(DLM_ERR_REF_ZERO, __LINE__, "[Zarvo-DLM_IncRef]the slice reference is zero.", nullptr);
    return DLM_ERR_REF_ZERO;
  }
  *tagOf(block) = t + kRefOne;
  return 0;
}

uint32_t DLM_GetRef(void* block, uint32_t* count) {
  const uint32_t t = block == nullptr ? 0 : *tagOf(block);
  if (!isSliceTag(t) && !isLargeTag(t)) {
    recordPlain(VOS_ERR_INVAL, __LINE__, "[Zarvo-DLM_GetRef]Invalid address(0x%p).", block);
    return VOS_ERR_INVAL;
  }
  if (count != nullptr) *count = (t & kRefMask) >> kRefShift;
  return 0;
}

uint32_t DLM_GetInfo(void* inst, uint32_t* total, uint32_t* free) {
  const DlmHead* h = static_cast<const DlmHead*>(inst);
  if (total != nullptr) *total = h->totalBytes;
  if (free != nullptr) *free = h->freeBytes;
  return 0;
}

uint32_t DLM_Append(void* inst, void* area, uint32_t size) {
  DlmHead* h = static_cast<DlmHead*>(inst);
  const uint32_t least = h->maxSlice + DLM_PIECE_OVERHEAD;
  if (size < least) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:The piece size(%lu) is smaller than min piece size(%lu).",
                      static_cast<unsigned long>(size), static_cast<unsigned long>(least));
    return VOS_ERR_INVAL;
  }
  if (area == nullptr || reinterpret_cast<uintptr_t>(area) % alignof(DlmPieceRecord) != 0) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:The piece address(0x%p) is not aligned.", area);
    return VOS_ERR_INVAL;
  }
  auto* record = static_cast<DlmPieceRecord*>(area);
  record->area = area;
  record->size = size;
  record->next = h->firstPiece;
  h->firstPiece = record;
  h->totalBytes += size - DLM_PIECE_RECORD;
  h->freeBytes += size - DLM_PIECE_RECORD;
  mspace_least_addr_lower(h->space, bytes(area) + DLM_PIECE_RECORD);
  mspace_segment_add(h->space, bytes(area) + DLM_PIECE_RECORD, size - DLM_PIECE_RECORD, 0);
  return 0;
}

uint32_t DLM_UnAppend(void* inst, void* area) {
  DlmHead* h = static_cast<DlmHead*>(inst);
  if (h == nullptr || area == nullptr) return VOS_ERR_INVAL;
  DlmPieceRecord** link = &h->firstPiece;
  while (*link != nullptr && *link != area) link = &(*link)->next;
  DlmPieceRecord* record = *link;
  // A piece not in the list is never handed to the chunk allocator to release.
  if (record == nullptr ||
      mspace_segment_remove(h->space, bytes(area) + DLM_PIECE_RECORD) != record->size - DLM_PIECE_RECORD) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]: Release_unused_segments(0x%p) fail.", area);
    return VOS_ERR_INVAL;
  }
  *link = record->next;
  h->totalBytes -= record->size - DLM_PIECE_RECORD;
  h->freeBytes -= record->size - DLM_PIECE_RECORD;
  return 0;
}

uint32_t DLM_MaxUsableSizeGet(void* inst) {
  DlmHead* h = static_cast<DlmHead*>(inst);
  if (h == nullptr) return 0;
  const uint32_t m = mspace_max_free_get(h->space);
  if (m >= h->maxSlice) return m - DLM_TAG_SIZE;
  for (int c = DLM_CLASS_NUM - 1; c >= 0; --c) {
    const DlmPage* r = &h->classes[c];
    if (r->used < r->count) {
      const uint32_t s = sliceSize(static_cast<uint32_t>(c));
      return s < 9 ? 0 : s - DLM_TAG_SIZE;
    }
  }
  return 0;
}

void DLM_MemUsedBlockGet(void* inst, uint32_t* bytesOut, uint32_t* countOut) {
  const DlmHead* h = static_cast<const DlmHead*>(inst);
  uint32_t used = 0;
  uint32_t count = 0;
  if (h != nullptr) {
    for (uint32_t c = 0; c < DLM_CLASS_NUM; ++c) {
      used += h->classes[c].used * sliceSize(c);
      count += h->classes[c].used;
    }
    used += h->largeBytes;
    count += h->numLarge;
  }
  if (bytesOut != nullptr) *bytesOut = used;
  if (countOut != nullptr) *countOut = count;
}

uint32_t DLM_TypeNumGet() { return DLM_CLASS_NUM; }

void DLM_SizeToType(void* inst, uint32_t totalSize, uint32_t* type) {
  const DlmHead* h = static_cast<const DlmHead*>(inst);
  if (type == nullptr) return;
  const uint32_t maxSlice = h != nullptr ? h->maxSlice : DLM_DEFAULT_MAX_SLICE;
  *type = totalSize > maxSlice ? DLM_CLASS_NUM : kClassOfQuarter.cls[totalSize / 4];
}

void DLM_MemTypeInfoGet(void* inst, uint32_t type, uint32_t* total, uint32_t* free) {
  const DlmHead* h = static_cast<const DlmHead*>(inst);
  uint32_t t = 0xFFFFFFFFu;
  uint32_t f = 0xFFFFFFFFu;
  if (h != nullptr && type < DLM_CLASS_NUM) {
    t = h->classes[type].count;
    f = t - h->classes[type].used;
  }
  if (total != nullptr) *total = t;
  if (free != nullptr) *free = f;
}

uint32_t DLM_MemGetTypeAndSize(void* block, uint32_t* type, uint32_t* size) {
  const uint32_t t = block == nullptr ? 0 : *tagOf(block);
  uint32_t ty = 0xFFFFFFFFu;
  uint32_t sz = 0xFFFFFFFFu;
  if (isSliceTag(t)) {
    const DlmPage* p = pageOfSlice(reinterpret_cast<DlmSliceHead*>(tagOf(block)));
    if (p->classNo < DLM_CLASS_NUM) {
      ty = p->classNo;
      sz = sliceSize(p->classNo);
    }
  } else if (isLargeTag(t)) {
    ty = DLM_CLASS_NUM;
    sz = mspace_chunk_size(tagOf(block));
  }
  if (type != nullptr) *type = ty;
  if (size != nullptr) *size = sz;
  if (ty == 0xFFFFFFFFu) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMEM, VOS_REPORT_ERROR, DLM_ERR_HEAD,
                      "[ZARVO-%s]:Get the memory head pulBH(0x%p) by pAddr(0x%p) fail.",
                      block == nullptr ? nullptr : static_cast<void*>(tagOf(block)), block);
    return DLM_ERR_HEAD;
  }
  return 0;
}

void DLM_MemInfoGet(void* inst, VosMemAlgoUsage* usage) {
  const DlmHead* h = static_cast<const DlmHead*>(inst);
  if (h == nullptr || usage == nullptr) return;
  for (uint32_t c = 0; c < DLM_CLASS_NUM; ++c) {
    usage->uiTotalBlocks += h->classes[c].count;
    usage->uiUsedBlocks += h->classes[c].used;
  }
  usage->uiTotalBlocks += h->numLarge;
  usage->uiUsedBlocks += h->numLarge;
}

uint32_t DLM_GetUsrSize(void* block) {
  const uint32_t t = block == nullptr ? 0 : *tagOf(block);
  if (isSliceTag(t)) {
    const DlmPage* p = pageOfSlice(reinterpret_cast<DlmSliceHead*>(tagOf(block)));
    if (p->magic == DLM_PAGE_MAGIC && p->classNo < DLM_CLASS_NUM) return sliceSize(p->classNo) - DLM_TAG_SIZE;
    return 0xFFFFFFFFu;
  }
  if (isLargeTag(t)) return mspace_chunk_size(tagOf(block)) - DLM_LARGE_OVERHEAD;
  return 0xFFFFFFFFu;
}

uint32_t DLM_SizeByType(uint32_t type) {
  return type < DLM_CLASS_NUM ? sliceSize(type) : g_dlmSliceSize[DLM_CLASS_NUM - 1];
}

uint32_t DLM_TotalSizeGet(uint32_t n) { return n + DLM_TAG_SIZE; }

const VosMemAlgo g_dlmAlgoTable = {
    DLM_Format,          DLM_Append,           DLM_UnAppend,       nullptr,          DLM_Alloc,
    DLM_Free,            nullptr,              DLM_IncRef,         DLM_GetRef,       DLM_GetInfo,
    nullptr,             DLM_MaxUsableSizeGet, DLM_MemUsedBlockGet, DLM_TypeNumGet,  DLM_SizeToType,
    DLM_MemTypeInfoGet,  DLM_MemGetTypeAndSize, DLM_MemInfoGet,     DLM_GetUsrSize,   DLM_SizeByType,
    DLM_TotalSizeGet,    {},
};

VosResult DLM_AlgoReg() {
  g_dlmDefaultPageSize.store(DLM_DEFAULT_PAGE_SIZE, std::memory_order_relaxed);
  g_dlmDefaultMaxSlice.store(DLM_DEFAULT_MAX_SLICE, std::memory_order_relaxed);
  const VosResult r = VOS_MemAlgoReg("DLM", &g_dlmAlgoTable);
  return r == VOS_ERR_MEMALGO_EXISTS ? VosResult{0} : r;
}
