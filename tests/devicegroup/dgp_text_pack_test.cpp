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

}  // namespace
