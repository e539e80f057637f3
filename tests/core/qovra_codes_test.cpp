/*
 * Checks lookups from plain numbers: an interface type to its callback category, and reply codes,
 * module types and function types to texts. The unknown numbers tried here give kCategoryNone or
 * an empty text, not null.
 */
#include "core/qovra_codes.h"

#include <gtest/gtest.h>

#include <map>

namespace Qovra {
namespace {

TEST(CallbackCategory, InterfaceTypesRegisterIntoTheirCategory) {
  // Interface type -> category, as the callback module's table gives it.
  const std::map<int32_t, int32_t> expected = {
      {1, 0},   {2, 1},   {5, 2},   {3, 3},   {4, 4},   {7, 5},   {6, 6},  {9, 7},
      {8, 8},   {31, 9},  {32, 10}, {33, 11}, {10, 12}, {11, 13}, {12, 14}, {13, 15},
  };
  // Runs past both ends and through the gaps, so unlisted types such as 0, 14 and 34 are checked
  // too.
  for (int32_t type = -1; type <= 40; ++type) {
    auto it = expected.find(type);
    EXPECT_EQ(CallbackCategoryOfType(type), it == expected.end() ? kCategoryNone : it->second)
        << type;
  }
}

TEST(ReplyCode, ServerStatusCodesReadAsTheirFamily) {
  EXPECT_STREQ(QOVRAReplyCodeText(kReplyNotHandled), "command not handled by the module");
  EXPECT_STREQ(QOVRAReplyCodeText(1001404), "DMS answer status");
  // A code with a text of its own comes before its family: 1000556 has one, while 1000500 gets the
  // general CMS text.
  EXPECT_STREQ(QOVRAReplyCodeText(1000556), "ADS alarm query failed");
  EXPECT_STREQ(QOVRAReplyCodeText(1000500), "CMS answer status");
  EXPECT_STREQ(QOVRAReplyCodeText(1006401), "PCS answer status");
  EXPECT_STREQ(QOVRAReplyCodeText(19), "");
  // The management-server client's own codes.
  EXPECT_STREQ(QOVRAReplyCodeText(kReplyNotEncodable), "request not encodable");
  EXPECT_STREQ(QOVRAReplyCodeText(6), "logout while not logged in");
  EXPECT_STREQ(QOVRAReplyCodeText(7), "server answer not merged into the device tree");
  // Fixes the numbers themselves, since 6 and 7 are looked up above as literals.
  EXPECT_EQ(2, kReplyNotEncodable);
  EXPECT_EQ(6, kReplyNotLoggedIn);
  EXPECT_EQ(7, kReplyTreeNotMerged);
  EXPECT_STREQ(QOVRAModuleTypeName(kModuleServerMgr), "ServerMgr");
  EXPECT_STREQ(QOVRAFuncTypeName(14), "");
}

}  // namespace
}  // namespace Qovra
