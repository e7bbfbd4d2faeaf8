// The chunk allocator under DLM: a boundary-tag allocator over a caller-given area with
// tree bins, a designated victim (dv), a top chunk and explicitly added segments. It has
// no lock (its one caller holds the partition lock) and takes no system memory.
//
// 64-bit layout: every chunk header holds all its free-chunk links (so any chunk can be
// free), memory addresses are 8 modulo 16 so that DLM's one-word tag in front of a block
// leaves the block itself 16-byte aligned, and chunk sizes are multiples of 16.
#pragma once

#include <cstddef>
#include <cstdint>

struct MspaceState;
using mspace = MspaceState*;

constexpr uint32_t CHUNK_MAGIC = 0xFBADBEEFu;

// Alignment of chunks and chunk sizes, and the phase of memory addresses within it.
constexpr uint32_t MSPACE_ALIGN = 16;
constexpr uint32_t MSPACE_MEM_PHASE = 8;

// Chunk header: prev_foot, magic, head (size | bit 0 previous in use | bit 1 in use),
// tree-bin index, then the ring links fd/bk and the trie links child 0/1 and parent.
struct MspaceChunk {
  uint32_t prevFoot;
  uint32_t magic;
  uint32_t head;
  uint32_t index;
  MspaceChunk* fd;
  MspaceChunk* bk;
  MspaceChunk* child[2];
  MspaceChunk* parent;
};
constexpr uint32_t MSPACE_CHUNK_HEADER = sizeof(MspaceChunk);
static_assert(MSPACE_CHUNK_HEADER == 56, "chunk header layout");
static_assert((MSPACE_CHUNK_HEADER - MSPACE_MEM_PHASE) % MSPACE_ALIGN == 0,
              "chunks at 16-byte boundaries give memory at phase 8");
// An in-use chunk lends nothing but its own header; the next chunk's prev_foot word is
// usable memory of the chunk before it.
constexpr uint32_t MSPACE_CHUNK_OVERHEAD = MSPACE_CHUNK_HEADER - 4;
static_assert(MSPACE_CHUNK_OVERHEAD == 52, "chunk overhead");
// A chunk must hold its whole header once it is free (its foot lies in the next chunk).
constexpr uint32_t MSPACE_MIN_CHUNK = (MSPACE_CHUNK_HEADER + MSPACE_ALIGN - 1) & ~(MSPACE_ALIGN - 1);
static_assert(MSPACE_MIN_CHUNK == 64, "minimum chunk");
// The smallest remainder worth splitting off.
constexpr uint32_t MSPACE_MIN_REMAINDER = 256;

// Segment record, kept in a chunk near the end of every added segment.
struct MspaceSegment {
  char* base;
  uint32_t size;
  uint32_t flags;
  MspaceSegment* next;
};

// Worst-case bytes of a segment that never become a free chunk (front alignment, record
// chunk and fence posts).
constexpr uint32_t MSPACE_SEGMENT_RECORD_CHUNK =
    (MSPACE_CHUNK_HEADER + sizeof(MspaceSegment) + MSPACE_ALIGN - 1) & ~(MSPACE_ALIGN - 1);
static_assert(MSPACE_SEGMENT_RECORD_CHUNK == 80, "segment record chunk");
constexpr uint32_t MSPACE_FENCE_ROOM = 16;
constexpr uint32_t MSPACE_SEGMENT_TAIL = MSPACE_SEGMENT_RECORD_CHUNK + MSPACE_FENCE_ROOM + MSPACE_ALIGN - 1;
constexpr uint32_t MSPACE_SEGMENT_OVERHEAD = MSPACE_ALIGN - 1 + MSPACE_SEGMENT_TAIL;
static_assert(MSPACE_SEGMENT_OVERHEAD == 126, "segment overhead");

// The space after the top chunk that holds the head word of the chunk behind it.
constexpr uint32_t MSPACE_TOP_FOOT = 16;
// The chunk that holds the allocator's own state at the start of the area.
constexpr uint32_t MSPACE_STATE_CHUNK = 416;
// Smallest capacity of an area at a 16-byte boundary: state chunk, a top of one unit and
// the top foot.
constexpr uint32_t MSPACE_MIN_CAPACITY = MSPACE_STATE_CHUNK + MSPACE_ALIGN + MSPACE_TOP_FOOT;

mspace create_mspace_with_base(void* base, size_t capacity);
// Memory of at least n bytes (at chunk + MSPACE_CHUNK_HEADER), or null.
void* mspace_malloc(mspace m, uint32_t n);
// 0 freed, 1 refused (last error 1 and an error record).
uint32_t mspace_free(mspace m, void* mem);
// The largest n that one request could get now.
uint32_t mspace_max_free_get(mspace m);
void mspace_segment_add(mspace m, void* base, uint32_t size, uint32_t flags);
// Size of the released segment, or 0.
uint32_t mspace_segment_remove(mspace m, void* base);

// Capacities from this one on are refused.
uint64_t mspace_max_capacity();
// Lowers the lowest address the checks accept (an appended piece below the area).
void mspace_least_addr_lower(mspace m, void* addr);
// Chunk size of the in-use chunk whose memory is mem (the head word in front of it).
inline uint32_t mspace_chunk_size(const void* mem) {
  const MspaceChunk* c = reinterpret_cast<const MspaceChunk*>(static_cast<const char*>(mem) - MSPACE_CHUNK_HEADER);
  return c->head & ~7u;
}
// Chunk size that serves a request of n bytes (0 when the size wraps).
inline uint32_t mspace_request_size(uint32_t n) {
  uint64_t nb = (static_cast<uint64_t>(n) + MSPACE_CHUNK_OVERHEAD + MSPACE_ALIGN - 1) & ~uint64_t(MSPACE_ALIGN - 1);
  if (nb < MSPACE_MIN_CHUNK) nb = MSPACE_MIN_CHUNK;
  return nb > 0xFFFFFFF0u ? 0 : static_cast<uint32_t>(nb);
}
