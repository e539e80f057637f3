/*
 * Checks a container that stores several texts and hands them back as views by index. The first
 * test covers contents: empty and binary texts, an index past the end, rebuilding from its own
 * views, copying and wiping. The second lends the pack a caller's buffer and follows the texts as
 * they move between that buffer and other storage. Its steps build on each other, so the state one
 * rebuild leaves is the input of the next.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "devicegroup/dgp_text_pack.h"

namespace {

TEST(TextPack, HoldsAnyBytesAndReassignsFromItself) {
  DGP::DGPTextPack pack;
  EXPECT_EQ(pack.Get(0), "");
  const std::string binary("a\0b", 3);
  const std::string_view texts[] = {"first", "", binary, "last"};
  pack.Assign(texts, 4);
  EXPECT_EQ(pack.GetCount(), 4u);
  EXPECT_EQ(pack.Get(0), "first");
  EXPECT_EQ(pack.Get(1), "");
  EXPECT_EQ(pack.Get(2), binary);
  EXPECT_EQ(pack.Get(3), "last");
  EXPECT_EQ(pack.Get(4), "");
  EXPECT_EQ(pack.Get(0).data()[5], '\0');  // each text is NUL-terminated

  // Views into the pack itself stay readable while it is rebuilt.
  const std::string_view swapped[] = {pack.Get(3), pack.Get(0)};
  pack.Assign(swapped, 2);
  EXPECT_EQ(pack.Get(0), "last");
  EXPECT_EQ(pack.Get(1), "first");

  const DGP::DGPTextPack copy = pack;
  pack.Wipe();
  EXPECT_EQ(pack.GetCount(), 0u);
  EXPECT_EQ(copy.Get(1), "first");
}

// A pack with room beside it keeps what fits there; texts taken from the
// pack itself must survive a rebuild whichever place holds them.
TEST(TextPack, TextsStayRightBetweenItsRoomAndTheHeap) {
  // Declared ahead of the pack that borrows it, so the buffer outlives the pack.
  char room[64];
  const auto in_room = [&](std::string_view text) {
    return text.data() >= room && text.data() < room + sizeof(room);
  };
  DGP::DGPTextPack pack;
  pack.SetRoom(room, sizeof(room));
  const std::string_view first[] = {"alpha", "beta"};
  pack.Assign(first, 2);
  EXPECT_TRUE(in_room(pack.Get(0)));

  // Three swaps, an odd number, leave "beta", "alpha"; the large rebuild below counts on Get(1)
  // being "alpha".
  for (int round = 0; round < 3; ++round) {
    const std::string_view swapped[] = {pack.Get(1), pack.Get(0)};
    pack.Assign(swapped, 2);
    EXPECT_EQ(pack.Get(0), round % 2 == 0 ? "beta" : "alpha");
    EXPECT_EQ(pack.Get(1), round % 2 == 0 ? "alpha" : "beta");
  }

  // 64 characters and a terminator need 65 bytes, so this text cannot fit the room even alone.
  const std::string large(sizeof(room), 'x');
  const std::string_view big[] = {pack.Get(1), large};
  pack.Assign(big, 2);
  EXPECT_FALSE(in_room(pack.Get(1)));
  EXPECT_EQ(pack.Get(0), "alpha");
  EXPECT_EQ(pack.Get(1), large);

  DGP::DGPTextPack copy = pack;
  const std::string_view small[] = {"s"};
  pack.Assign(small, 1);
  EXPECT_TRUE(in_room(pack.Get(0)));
  // The source text now lies in the room, yet the copy must hold its own bytes instead of pointing
  // there.
  copy = pack;
  EXPECT_EQ(copy.Get(0), "s");
  EXPECT_FALSE(in_room(copy.Get(0)));

  pack.Wipe();
  EXPECT_EQ(pack.GetCount(), 0u);
  EXPECT_EQ(std::string(room, 8), std::string(8, '\0'));
}

}  // namespace
