// Chunk allocator: boundary tags, a bitwise trie per tree bin, a designated victim kept
// for locality, the top chunk and explicitly added segments. Damaged headers are cut out
// and the allocator goes on with what is sound; nothing here ever trusts a link whose
// target lacks the chunk magic.
#include "v_dlmalloc.h"

#include <cstring>

#include "vos_errno.h"

// Manages a caller-given area from inside it: the MspaceState sits in an in-use chunk at the
// front, and the rest starts out as the top chunk. A request tries the tree bins first, then the
// designated victim (dv), then the top. A free joins the chunk with its free neighbours and puts
// the result in the top, the dv or a bin, so each of these must be updated whenever a chunk
// changes place. The dv and the top are in no bin. Bins, dv and segments share one state, and no
// function here takes a lock.
struct MspaceState {
  uint32_t smallmap;  // always 0: every free chunk lives in a tree bin
  uint32_t treemap;
  uint32_t dvsize;
  uint32_t topsize;
  char* leastAddr;
  MspaceChunk* dv;
  MspaceChunk* top;
  uint32_t trimCheck;
  uint32_t magic;
  MspaceChunk* treebins[32];
  size_t footprint;
  size_t maxFootprint;
  uint32_t mflags;
  MspaceSegment seg;
};

namespace {

using Chunk = MspaceChunk;

constexpr uint32_t kPinuse = 1;
constexpr uint32_t kCinuse = 2;
constexpr uint32_t kFencePost = 7;
constexpr uint32_t kTreeBins = 32;
constexpr uint32_t kStateMagic = 0x58585858u;
constexpr uint32_t kDefaultFlags = 4;
constexpr uint32_t kTrimThreshold = 0xFFFFFFFFu;
constexpr uint32_t kMainSegmentFlags = 8;
constexpr uint32_t kPageSize = 4096;
// Bounds on ring and trie walks: far above any sound structure, so damage that closes a
// cycle ends a walk instead of hanging it.
constexpr uint32_t kMaxTrieDepth = 48;
constexpr uint32_t kMaxRingWalk = 1u << 24;

// Header 56 plus state 352 gives 408, rounded up to 416.
constexpr uint32_t kStateChunk =
    (MSPACE_CHUNK_HEADER + sizeof(MspaceState) + MSPACE_ALIGN - 1) & ~(MSPACE_ALIGN - 1);
// The header derives MSPACE_MIN_CAPACITY from its own figure, so a new field in MspaceState that
// moves this size must be matched there.
static_assert(kStateChunk == MSPACE_STATE_CHUNK, "state chunk");

inline uint32_t sizeOf(const Chunk* c) { return c->head & ~7u; }
inline char* addr(const void* p) { return const_cast<char*>(static_cast<const char*>(p)); }
inline Chunk* chunkAt(void* p, size_t offset) { return reinterpret_cast<Chunk*>(addr(p) + offset); }
inline Chunk* chunkOfMem(void* mem) { return reinterpret_cast<Chunk*>(addr(mem) - MSPACE_CHUNK_HEADER); }
inline void* memOf(Chunk* c) { return addr(c) + MSPACE_CHUNK_HEADER; }
inline void setFoot(Chunk* c, uint32_t size) { chunkAt(c, size)->prevFoot = size; }
// Stores the size twice: in head, and in prevFoot of the chunk behind, where mspace_free finds it
// to step back. Clearing kPinuse in the chunk behind is left to the caller.
inline void markFree(Chunk* c, uint32_t size) {
  c->head = size | kPinuse;
  setFoot(c, size);
}
// A header swallowed by a merge must not look like a chunk any more, or a second free of
// its memory would pass the checks.
inline void forgetHeader(Chunk* c) {
  c->magic = 0;
  c->head = 0;
}

// First address at or after p where a chunk may start.
inline char* chunkAlign(char* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // The shift is 48, so chunks start on 16-byte boundaries. For p = 0x1008: 0x1008 + 0x30 + 0xF =
  // 0x1047, masked to 0x1040, less 0x30 gives 0x1010.
  const uintptr_t shift = MSPACE_CHUNK_HEADER - MSPACE_MEM_PHASE;
  return reinterpret_cast<char*>(((a + shift + MSPACE_ALIGN - 1) & ~uintptr_t(MSPACE_ALIGN - 1)) - shift);
}

// Two bins per power of two, chosen by the bit below the highest one. 640 gives x = 2, k = 1 and
// bit 8 clear, so bin 2; 768 has bit 8 set, so bin 3. Bin 31 is open-ended.
uint32_t treeIndex(uint32_t size) {
  const uint32_t x = size >> 8;
  if (x == 0) return 0;
  if (x > 0xFFFF) return kTreeBins - 1;
  const uint32_t k = 31u - static_cast<uint32_t>(__builtin_clz(x));
  return (k << 1) + ((size >> (k + 7)) & 1u);
}

// Moves the first size bit that the bin does not already fix up to bit 31, where the walks test
// it. Bin 3 (768 to 1023) fixes bits 9 and 8, so the shift is 24 and bit 7 comes first. Bin 31 has
// no upper limit and so starts from bit 31 itself.
inline uint32_t leftShiftFor(uint32_t index) { return index == kTreeBins - 1 ? 0 : 31 - ((index >> 1) + 6); }

// The address is tested first, so a link below leastAddr, null included, fails without being read.
bool isFreeNode(const MspaceState* m, const Chunk* c) {
  return addr(c) >= m->leastAddr && c->magic == CHUNK_MAGIC && (c->head & kCinuse) == 0;
}

// Bit and root go together, since the search picks bins by their treemap bits.
void clearBin(MspaceState* m, uint32_t index) {
  m->treebins[index] = nullptr;
  m->treemap &= ~(1u << index);
}

// The index comes from a chunk header that may be damaged, so it is bounded before it selects a
// bin.
bool isTreeRoot(const MspaceState* m, const Chunk* c) { return c->index < kTreeBins && m->treebins[c->index] == c; }

// Each bin is a trie keyed on size bits, with one node per size. Further chunks of the same size
// hang in a ring on that node and have a null parent, which is how treeUnlink tells them from trie
// nodes.
void treeInsert(MspaceState* m, Chunk* x, uint32_t size) {
  const uint32_t index = treeIndex(size);
  x->index = index;
  x->child[0] = x->child[1] = nullptr;
  for (;;) {
    if ((m->treemap & (1u << index)) == 0) {
      m->treemap |= 1u << index;
      m->treebins[index] = x;
      x->parent = nullptr;
      x->fd = x->bk = x;
      return;
    }
    Chunk* t = m->treebins[index];
    if (t == nullptr || !isFreeNode(m, t)) {
      clearBin(m, index);  // a damaged root takes its whole bin with it
      continue;
    }
    // Each level uses up one bit from the top. Size 848 in bin 3 has bits 7 and 6 equal to 0 and
    // 1, so it goes to child 0 of the root and then to child 1, unless a node of its own size or
    // an empty link comes earlier.
    uint32_t key = size << leftShiftFor(index);
    for (uint32_t depth = 0; depth < kMaxTrieDepth; ++depth) {
      if (sizeOf(t) != size) {
        Chunk** link = &t->child[(key >> 31) & 1u];
        key <<= 1;
        if (*link != nullptr && isFreeNode(m, *link)) {
          t = *link;
          continue;
        }
        *link = x;  // an empty link, or a damaged subtree that is dropped
        x->parent = t;
        x->fd = x->bk = x;
        return;
      }
      Chunk* f = t->fd;
      x->parent = nullptr;
      // f == t is a ring of one. The new chunk goes between t and f, so t stays the trie node and
      // no parent or child link changes.
      if (f == t || isFreeNode(m, f)) {
        t->fd = x;
        f->bk = x;
        x->fd = f;
        x->bk = t;
        return;
      }
      // The ring is broken after t: close it behind the last sound chunk before t.
      Chunk* last = t;
      for (uint32_t n = 0; n < kMaxRingWalk; ++n) {
        Chunk* b = last->bk;
        if (b == t || !isFreeNode(m, b)) break;
        last = b;
      }
      t->fd = x;
      x->bk = t;
      x->fd = last;
      last->bk = x;
      return;
    }
    return;  // a trie deeper than any sound one: the chunk is given up, not linked wrongly
  }
}

// Clears a damaged child link and answers the sound child to descend to (1 before 0).
Chunk** soundChildLink(MspaceState* m, Chunk* c) {
  for (int k = 1; k >= 0; --k) {
    Chunk* child = c->child[k];
    if (child == nullptr) continue;
    // The link's address is returned, not the child, so that treeUnlink can clear the link when it
    // moves a leaf up.
    if (isFreeNode(m, child)) return &c->child[k];
    c->child[k] = nullptr;
  }
  return nullptr;
}

// Finds a replacement for x, from its ring if it has one and otherwise a leaf from below it, then
// gives the replacement x's parent and children. x's own fields are left as they were.
void treeUnlink(MspaceState* m, Chunk* x) {
  Chunk* replacement = nullptr;
  bool ringed = false;
  Chunk* f = x->fd;
  Chunk* b = x->bk;
  if (f != x || b != x) {
    const bool fSound = f != x && isFreeNode(m, f);
    const bool bSound = b != x && isFreeNode(m, b);
    // In a ring of two, f and b are the same chunk, and these writes leave it pointing at itself.
    if (fSound && bSound) {
      f->bk = b;
      b->fd = f;
      replacement = b;
      ringed = true;
    } else if (bSound) {
      // Only the backward side holds: walk bk from b to the last sound chunk and close the ring
      // there. Members beyond the break are lost to the bin.
      Chunk* last = b;
      for (uint32_t n = 0; n < kMaxRingWalk; ++n) {
        Chunk* p = last->bk;
        if (p == x || p == b || !isFreeNode(m, p)) break;
        last = p;
      }
      b->fd = last;
      last->bk = b;
      replacement = b;
      ringed = true;
    } else if (fSound) {
      // The same repair in the other direction, along fd.
      Chunk* last = f;
      for (uint32_t n = 0; n < kMaxRingWalk; ++n) {
        Chunk* p = last->fd;
        if (p == x || p == f || !isFreeNode(m, p)) break;
        last = p;
      }
      f->bk = last;
      last->fd = f;
      replacement = f;
      ringed = true;
    }
  }
  const bool root = isTreeRoot(m, x);
  Chunk* parent = x->parent;
  if (!root && parent == nullptr) return;  // a ring member outside the trie
  // A leaf from below x can stand in x's place because its size shares all the key bits that lead
  // to x. Taking a leaf means no other node has to move.
  if (!ringed) {
    Chunk** link = soundChildLink(m, x);
    if (link != nullptr) {
      replacement = *link;
      for (uint32_t depth = 0; depth < kMaxTrieDepth; ++depth) {
        Chunk** next = soundChildLink(m, replacement);
        if (next == nullptr) break;
        link = next;
        replacement = *next;
      }
      *link = nullptr;
    }
  }
  // A root has no parent link to redirect; its bin slot is the link. When nothing replaces it, the
  // treemap bit must go too.
  if (root) {
    m->treebins[x->index] = replacement;
    if (replacement == nullptr) m->treemap &= ~(1u << x->index);
  } else if (addr(parent) >= m->leastAddr) {
    // Only a link that really points at x is changed, so a stale parent pointer does not overwrite
    // another chunk's place.
    if (parent->child[0] == x) {
      parent->child[0] = replacement;
    } else if (parent->child[1] == x) {
      parent->child[1] = replacement;
    }
  }
  if (replacement == nullptr) return;
  // A ring member had a null parent until now; as a trie node it needs the real one, or a later
  // unlink would take it for a ring member.
  replacement->parent = root ? nullptr : parent;
  for (int k = 0; k < 2; ++k) {
    Chunk* c = x->child[k];
    if (c != nullptr && c != replacement && isFreeNode(m, c)) {
      replacement->child[k] = c;
      c->parent = replacement;
    } else {
      replacement->child[k] = nullptr;
    }
  }
}

// The outgoing dv is in no bin, so it must be inserted in one here or its memory would be lost.
// One without the magic is dropped.
void dvReplace(MspaceState* m, Chunk* chunk, uint32_t size) {
  if (m->dv != nullptr && m->dvsize != 0 && m->dv->magic == CHUNK_MAGIC) treeInsert(m, m->dv, m->dvsize);
  m->dv = chunk;
  m->dvsize = size;
}

// Hands out chunk c of size whole or split at nb; a split remainder becomes the dv.
void* carve(MspaceState* m, Chunk* c, uint32_t size, uint32_t nb, bool remainderToDv) {
  // Needs size >= nb. With size 1024, nb 720 leaves 304, which is split off; nb 800 leaves 224,
  // below 256, so the caller gets all 1024 bytes.
  const uint32_t rest = size - nb;
  if (rest >= MSPACE_MIN_REMAINDER) {
    c->head = nb | kPinuse | kCinuse;
    Chunk* r = chunkAt(c, nb);
    r->magic = CHUNK_MAGIC;
    markFree(r, rest);
    if (remainderToDv) {
      dvReplace(m, r, rest);
    } else {
      // Here c was the dv itself, so its fields are simply overwritten; dvReplace would put the
      // chunk being handed out into a bin.
      m->dv = r;
      m->dvsize = rest;
    }
  } else {
    c->head = size | kPinuse | kCinuse;
    // No remainder lies between, so the chunk behind must learn that its predecessor is now in
    // use, or its free would try to merge with it.
    chunkAt(c, size)->head |= kPinuse;
  }
  c->magic = CHUNK_MAGIC;
  return memOf(c);
}

// Best fit over the tree bins; null when nothing there beats the dv.
void* treeMalloc(MspaceState* m, uint32_t nb) {
  for (;;) {
    Chunk* best = nullptr;
    // The start value makes too-small chunks lose without a separate test. For nb 1024 it is
    // 0xFFFFFC00; a chunk of 960 wraps to 0xFFFFFFC0 and is not less, while one of 1040 gives 16
    // and is taken.
    uint32_t bestRest = 0u - nb;
    const uint32_t index = treeIndex(nb);
    Chunk* t = nullptr;
    bool restart = false;
    if ((m->treemap & (1u << index)) != 0) {
      t = m->treebins[index];
      if (t == nullptr || !isFreeNode(m, t)) {
        clearBin(m, index);
        continue;
      }
      uint32_t bits = nb << leftShiftFor(index);
      Chunk* untaken = nullptr;
      for (uint32_t depth = 0;; ++depth) {
        const uint32_t rest = sizeOf(t) - nb;
        if (rest < bestRest) {
          best = t;
          bestRest = rest;
          if (rest == 0) {
            t = nullptr;
            break;
          }
        }
        if (depth >= kMaxTrieDepth) {
          t = nullptr;
          break;
        }
        if (t->child[1] != nullptr && !isFreeNode(m, t->child[1])) t->child[1] = nullptr;
        Chunk* right = t->child[1];
        Chunk** link = &t->child[(bits >> 31) & 1u];
        if (*link != nullptr && !isFreeNode(m, *link)) *link = nullptr;
        Chunk* next = *link;
        // Remembers the last right subtree the path passed by. It has a 1 where nb has a 0, and
        // the second walk goes on there when the path ends.
        if (right != nullptr && right != next) untaken = right;
        t = next;
        if (t == nullptr) {
          t = untaken;
          break;
        }
        bits <<= 1;
      }
    }
    if (t == nullptr && best == nullptr) {
      // Keeps only the bins above index: for index 3 the mask drops bits 0 to 3. For index 31 the
      // shift yields 0, less 1 is all ones, and no bin remains.
      const uint32_t above = m->treemap & ~((2u << index) - 1u);
      if (above != 0) {
        const uint32_t i = static_cast<uint32_t>(__builtin_ctz(above));
        t = m->treebins[i];
        if (t == nullptr || !isFreeNode(m, t)) {
          clearBin(m, i);
          continue;
        }
      }
    }
    // Goes down by child 0 where there is one, as it holds the smaller key bit, and notes the
    // closest fit on the way.
    for (uint32_t depth = 0; t != nullptr && depth < kMaxTrieDepth; ++depth) {
      const uint32_t rest = sizeOf(t) - nb;
      if (rest < bestRest) {
        bestRest = rest;
        best = t;
      }
      Chunk** link = t->child[0] != nullptr ? &t->child[0] : &t->child[1];
      Chunk* next = *link;
      if (next != nullptr && !isFreeNode(m, next)) {
        *link = nullptr;
        // With no candidate yet, the cut link may have hidden the only path, so the search starts
        // over. The link is null by now, so the same damage is not met again.
        if (best == nullptr) restart = true;
        next = nullptr;
      }
      t = next;
    }
    if (restart) continue;
    // A dv that fits at least as closely wins, and null sends mspace_malloc on to it. If the dv is
    // too small, dvsize - nb wraps to a large number and the tree chunk is used.
    if (best == nullptr || bestRest >= m->dvsize - nb) return nullptr;
    if (addr(best) < m->leastAddr || reinterpret_cast<uintptr_t>(best) + nb < reinterpret_cast<uintptr_t>(best)) {
      return nullptr;
    }
    treeUnlink(m, best);
    return carve(m, best, nb + bestRest, nb, true);
  }
}

// The main segment is embedded in the state and heads the list, so it is searched first. The end
// address is exclusive.
MspaceSegment* segmentHolding(MspaceState* m, const void* p) {
  for (MspaceSegment* s = &m->seg; s != nullptr; s = s->next) {
    if (addr(p) >= s->base && addr(p) < s->base + s->size) return s;
  }
  return nullptr;
}

}  // namespace

// Sizes are kept in 32 bits, so the limit stays below 4 GiB by the top foot, a page and the state
// chunk: 4294967296 - 4528 = 4294962768.
uint64_t mspace_max_capacity() { return 0x100000000ull - (MSPACE_TOP_FOOT + kPageSize + kStateChunk); }

mspace create_mspace_with_base(void* base, size_t capacity) {
  char* b = static_cast<char*>(base);
  char* a = b == nullptr ? nullptr : chunkAlign(b);
  const size_t offset = static_cast<size_t>(a - b);
  // The alignment offset counts: a badly placed area must still leave a top.
  if (b == nullptr || capacity >= mspace_max_capacity() || capacity < offset + MSPACE_MIN_CAPACITY ||
      reinterpret_cast<uintptr_t>(b) + capacity < reinterpret_cast<uintptr_t>(b)) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMALLOC, VOS_REPORT_ERROR, 1, "[ZARVO-%s]: Inval Param base(0x%p), capacity(%ld).",
                      base, static_cast<long>(capacity));
    return nullptr;
  }
  Chunk* stateChunk = reinterpret_cast<Chunk*>(a);
  stateChunk->magic = CHUNK_MAGIC;
  stateChunk->head = kStateChunk | kPinuse | kCinuse;
  MspaceState* m = static_cast<MspaceState*>(memOf(stateChunk));
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->leastAddr = b;
  m->seg.base = b;
  m->seg.size = static_cast<uint32_t>(capacity);
  m->seg.flags = kMainSegmentFlags;
  m->footprint = m->maxFootprint = capacity;
  m->magic = kStateMagic;
  m->mflags = kDefaultFlags | 4;
  Chunk* top = chunkAt(a, kStateChunk);
  // With an aligned base and capacity 4096, the top starts at 416 and has 4096 - 416 - 16 = 3664
  // bytes, already a multiple of 16.
  const size_t room = static_cast<size_t>((b + capacity) - addr(top)) - MSPACE_TOP_FOOT;
  m->top = top;
  m->topsize = static_cast<uint32_t>(room & ~size_t(MSPACE_ALIGN - 1));
  top->head = m->topsize | kPinuse;
  // The top carries no magic, so the chunk checks refuse it; mspace_free recognises it by
  // comparing with m->top.
  top->magic = 0;
  chunkAt(top, m->topsize)->head = MSPACE_TOP_FOOT;
  m->trimCheck = kTrimThreshold;
  return m;
}

void* mspace_malloc(mspace m, uint32_t n) {
  // The chunk size includes the overhead: n = 100 gives 152, rounded up to 160.
  const uint32_t nb = mspace_request_size(n);
  if (nb == 0) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMALLOC, VOS_REPORT_ERROR, 1, "[ZARVO-%s]: The mem bytes(%lu) overflow(%lu).",
                      static_cast<unsigned long>(n), static_cast<unsigned long>(n + MSPACE_CHUNK_OVERHEAD));
    return nullptr;
  }
  for (;;) {
    if (m->treemap != 0) {
      void* mem = treeMalloc(m, nb);
      if (mem != nullptr) return mem;
    }
    if (m->dvsize >= nb) {
      Chunk* dv = m->dv;
      // A damaged dv is dropped and the loop runs again; with dvsize 0 the request then falls
      // through to the top.
      if (dv == nullptr || dv->magic != CHUNK_MAGIC) {
        m->dv = nullptr;
        m->dvsize = 0;
        continue;
      }
      const uint32_t size = m->dvsize;
      // Same threshold as in carve: the whole dv is about to be handed out, and carve does not
      // clear the dv fields in that case.
      if (size - nb < MSPACE_MIN_REMAINDER) {
        m->dv = nullptr;
        m->dvsize = 0;
      }
      return carve(m, dv, size, nb, false);
    }
    break;
  }
  // Strictly greater, so at least one 16-byte unit always stays behind as the top, with a head to
  // write.
  if (m->topsize > nb) {
    Chunk* c = m->top;
    c->head = nb | kPinuse | kCinuse;
    c->magic = CHUNK_MAGIC;
    m->topsize -= nb;
    m->top = chunkAt(c, nb);
    m->top->head = m->topsize | kPinuse;
    return memOf(c);
  }
  return nullptr;
}

// Every refusal returns before any header or bin is changed, so a caller that gets 1 can take the
// allocator's state as untouched.
uint32_t mspace_free(mspace m, void* mem) {
  if (mem == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMALLOC, VOS_REPORT_ERROR, 1, "[ZARVO-%s]: Inval Param mem(0x%p).", mem);
    return 1;
  }
  Chunk* p = chunkOfMem(mem);
  MspaceSegment* seg = segmentHolding(m, p);
  if (seg == nullptr || addr(p) < m->leastAddr) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMALLOC, VOS_REPORT_ERROR, 1, "[ZARVO-%s]: The slice is damaged.");
    return 1;
  }
  if (p->magic != CHUNK_MAGIC) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMALLOC, VOS_REPORT_ERROR, 1,
                      "[ZARVO-%s]: Mem magic(0x%lx) is not the CHUNK_MAGIC(0x%x).",
                      static_cast<unsigned long>(p->magic), CHUNK_MAGIC);
    return 1;
  }
  uint32_t psize = sizeOf(p);
  // The check below keeps 12 bytes free behind the chunk: the prevFoot, magic and head of the next
  // header, which are read further on.
  char* segEnd = seg->base + seg->size;
  // A size that leaves the segment cannot be a chunk's: the header is damaged.
  if ((p->head & kCinuse) == 0 || psize < MSPACE_MIN_CHUNK ||
      psize > static_cast<size_t>(segEnd - addr(p)) - 12) {
    VOS_REPORT_RECORD(VOS_SRC_V_DLMALLOC, VOS_REPORT_ERROR, 1, "[ZARVO-%s]: The slice is damaged.");
    return 1;
  }
  Chunk* next = chunkAt(p, psize);
  if ((p->head & kPinuse) == 0) {
    // prevFoot is meaningful only while kPinuse is clear; otherwise the word belongs to the memory
    // of the chunk before.
    const uint32_t back = p->prevFoot;
    if (back == 0 || back > static_cast<size_t>(addr(p) - seg->base) || addr(p) - back < m->leastAddr) {
      VOS_REPORT_RECORD(VOS_SRC_V_DLMALLOC, VOS_REPORT_ERROR, 1, "[ZARVO-%s]: The slice is damaged.");
      return 1;
    }
    Chunk* prev = reinterpret_cast<Chunk*>(addr(p) - back);
    // The predecessor must confirm the step back with its magic, its free state and the same size.
    // If it does not, p is freed without being joined to it.
    if (prev->magic == CHUNK_MAGIC && (prev->head & kCinuse) == 0 && sizeOf(prev) == back) {
      // The dv is in no bin, so there is nothing to unlink. p then equals m->dv, and the branches
      // below must update dvsize or clear the dv.
      if (prev != m->dv) treeUnlink(m, prev);
      forgetHeader(p);
      p = prev;
      psize += back;
      // The dv has grown backwards and the chunk behind cannot be joined, so the result stays the
      // dv and is not put in a bin.
      if (p == m->dv && next != m->top &&
          (next->magic != CHUNK_MAGIC || (next->head & kCinuse) != 0 || (next->head & kPinuse) == 0)) {
        const bool nextSound = next->magic == CHUNK_MAGIC;
        m->dvsize = psize;
        markFree(p, psize);
        if (nextSound) next->head &= ~kPinuse;
        return 0;
      }
    }
  }
  // A next header without magic, or one that says p is already free, cannot be relied on, so p
  // goes in a bin with no forward merge.
  if (next != m->top && (next->magic != CHUNK_MAGIC || (next->head & kPinuse) == 0)) {
    p->head = psize | kPinuse;  // next is not touched
    treeInsert(m, p, psize);
    return 0;
  }
  if (next == m->top) {
    m->topsize += psize;
    forgetHeader(next);
    m->top = p;
    p->head = m->topsize | kPinuse;
    p->magic = 0;
    // The dv was joined in from behind and is now part of the top; leaving it set would hand out
    // the same memory twice.
    if (p == m->dv) {
      m->dv = nullptr;
      m->dvsize = 0;
    }
    return 0;
  }
  // p takes over as dv together with the old one's bytes, so nothing goes in a bin.
  if (next == m->dv) {
    m->dvsize += psize;
    forgetHeader(next);
    m->dv = p;
    markFree(p, m->dvsize);
    return 0;
  }
  if ((next->head & kCinuse) == 0) {
    const uint32_t nsize = sizeOf(next);
    if (nsize < MSPACE_MIN_CHUNK || nsize > static_cast<size_t>(segEnd - addr(next)) - 12) {
      p->head = psize | kPinuse;  // a free neighbour with a broken size is left alone
      treeInsert(m, p, psize);
      return 0;
    }
    treeUnlink(m, next);
    forgetHeader(next);
    psize += nsize;
    markFree(p, psize);
    // The dv absorbed both p and the chunk behind; it must stay out of the bins.
    if (p == m->dv) {
      m->dvsize = psize;
      return 0;
    }
  } else {
    // The chunk behind is in use and now has a free predecessor; the cleared bit and the foot let
    // its own free join the two.
    next->head &= ~kPinuse;
    markFree(p, psize);
  }
  treeInsert(m, p, psize);
  return 0;
}

uint32_t mspace_max_free_get(mspace m) {
  // mspace_malloc needs topsize > nb, hence the minus one. A top of 3664 gives 3663, rounded down
  // to 3648, less 52 is 3596; asking for 3597 would need a chunk of 3664 and fail.
  uint32_t v = m->topsize > 0 ? m->topsize - 1 : 0;
  if (m->dvsize > v) v = m->dvsize;
  const uint32_t lowest = treeIndex(v);
  // Higher bins hold larger sizes, so only the highest occupied one is walked, along child 1
  // first. Bins below that of v cannot improve on it.
  for (int i = static_cast<int>(kTreeBins) - 1; i >= static_cast<int>(lowest); --i) {
    if ((m->treemap & (1u << i)) == 0) continue;
    Chunk* t = m->treebins[i];
    for (uint32_t depth = 0; t != nullptr && isFreeNode(m, t) && depth < kMaxTrieDepth; ++depth) {
      if (sizeOf(t) > v) v = sizeOf(t);
      t = t->child[1] != nullptr ? t->child[1] : t->child[0];
    }
    break;
  }
  v &= ~(MSPACE_ALIGN - 1);
  return v < MSPACE_MIN_CHUNK ? 0 : v - MSPACE_CHUNK_OVERHEAD;
}

// DLM_Append calls this before mspace_segment_add, because isFreeNode refuses chunks below the
// limit. Removing a segment does not raise it again.
void mspace_least_addr_lower(mspace m, void* p) {
  if (addr(p) < m->leastAddr) m->leastAddr = addr(p);
}

void mspace_segment_add(mspace m, void* base, uint32_t size, uint32_t flags) {
  char* b = static_cast<char*>(base);
  char* end = b + size;
  if (b == nullptr || size < MSPACE_SEGMENT_OVERHEAD + MSPACE_MIN_CHUNK) return;
  // For a segment at 0x10000 of 4096 bytes, the record chunk lands at 0x10FA0 and ends at 0x10FF0,
  // leaving 16 bytes of fence posts. The first chunk gets the 4000 bytes in front.
  Chunk* sp = reinterpret_cast<Chunk*>(chunkAlign(end - MSPACE_SEGMENT_TAIL));
  char* q = chunkAlign(b);
  // In use, so a free in front never merges past the segment's end; kPinuse is clear because the
  // chunk before it starts out free.
  sp->head = MSPACE_SEGMENT_RECORD_CHUNK | kCinuse;
  sp->magic = CHUNK_MAGIC;
  MspaceSegment* record = static_cast<MspaceSegment*>(memOf(sp));
  record->base = b;
  record->size = size;
  record->flags = flags;
  record->next = m->seg.next;
  m->seg.next = record;
  for (char* fence = addr(sp) + MSPACE_SEGMENT_RECORD_CHUNK; fence + 4 <= end; fence += 4) {
    const uint32_t post = kFencePost;
    std::memcpy(fence, &post, sizeof post);
  }
  Chunk* first = reinterpret_cast<Chunk*>(q);
  const uint32_t firstSize = static_cast<uint32_t>(addr(sp) - q);
  first->magic = CHUNK_MAGIC;
  // Sets kPinuse although nothing precedes the chunk, which keeps a later free from stepping back
  // below the segment. The foot goes into the record chunk's prevFoot.
  markFree(first, firstSize);
  treeInsert(m, first, firstSize);
  m->footprint += size;
  if (m->footprint > m->maxFootprint) m->maxFootprint = m->footprint;
  m->trimCheck = kTrimThreshold;
}

// Releases a segment only when one free chunk reaches from its start to its record, so nothing in
// it is in use. A null base takes the first segment that qualifies. The main segment is never
// considered, as the walk starts behind it.
uint32_t mspace_segment_remove(mspace m, void* base) {
  MspaceSegment* before = &m->seg;
  for (MspaceSegment* s = m->seg.next; s != nullptr; before = s, s = s->next) {
    if (base != nullptr && s->base != base) continue;
    Chunk* first = reinterpret_cast<Chunk*>(chunkAlign(s->base));
    Chunk* sp = chunkOfMem(s);
    if (first->magic != CHUNK_MAGIC || (first->head & kCinuse) != 0 || chunkAt(first, sizeOf(first)) != sp) {
      continue;
    }
    if (first == m->top) return 0;
    // The chunk must leave the dv or its bin before the memory goes back to the caller, or a later
    // request could be served from it.
    if (first == m->dv) {
      m->dv = nullptr;
      m->dvsize = 0;
    } else {
      treeUnlink(m, first);
    }
    forgetHeader(first);
    // Clears only the chunk header; the record behind it stays readable for the lines that follow.
    forgetHeader(sp);
    m->footprint -= s->size;
    before->next = s->next;
    return s->size;
  }
  return 0;
}
