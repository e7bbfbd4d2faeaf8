// The process heap as the handle module uses it: zeroed blocks, and frees that succeed.
#include <gtest/gtest.h>
#include <windows.h>

TEST(ProcessHeap, ZeroedBlocksAndFrees) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(GetProcessHeap(), heap);
  auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_NE(HeapFree(heap, 0, block), FALSE);
  EXPECT_NE(HeapFree(heap, 0, nullptr), FALSE);
}
