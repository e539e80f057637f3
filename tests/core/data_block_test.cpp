/*
 * Checks a byte block that owns its copy and keeps one extra NUL past its length, through copying,
 * zeroed allocation and a move; null or zero-length input leaves it empty.
 */
#include "core/data_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Qovra {
namespace {

TEST(DataBlock, HoldsACopyFollowedByANul) {
  DataBlock block;
  EXPECT_TRUE(block.IsEmpty());
  EXPECT_EQ(block.Data(), nullptr);
  EXPECT_STREQ(block.Text(), "");

  // The NUL in the middle shows that the length comes from the argument, not from a string scan.
  const char bytes[] = {'a', '\0', 'b'};
  ASSERT_TRUE(block.Assign(bytes, 3));
  EXPECT_EQ(block.Length(), 3u);
  EXPECT_EQ(std::memcmp(block.Data(), bytes, 3), 0);
  EXPECT_EQ(block.Data()[3], '\0');

  // From its own bytes: the copy is made before the old block goes.
  ASSERT_TRUE(block.Assign(block.Data() + 2, 1));
  EXPECT_STREQ(block.Text(), "b");

  ASSERT_TRUE(block.Assign(nullptr, 5));
  EXPECT_TRUE(block.IsEmpty());
  ASSERT_TRUE(block.Assign("x", 0));
  EXPECT_EQ(block.Data(), nullptr);
}

TEST(DataBlock, AllocatesAZeroedBlockToFillInPlace) {
  DataBlock block;
  ASSERT_TRUE(block.Allocate(4));
  EXPECT_EQ(block.Length(), 4u);
  // The bound is inclusive because index 4 is the terminator.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(block.Data()[i], '\0');
  std::memcpy(block.Data(), "wxyz", 4);
  EXPECT_STREQ(block.Text(), "wxyz");
  DataBlock moved(std::move(block));
  EXPECT_STREQ(moved.Text(), "wxyz");
  ASSERT_TRUE(moved.Allocate(0));
  EXPECT_TRUE(moved.IsEmpty());
}

}  // namespace
}  // namespace Qovra
