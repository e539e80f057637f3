// The answers the simulated management server cuts from its fixture are
// what the library's device-group model reads: loading them the way the
// client does (organisation answer, then the device answers of its
// members) rebuilds the fixture's tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicegroup/dgp_imp.h"
#include "simplatform/sim_device_tree.h"
#include "simplatform/sim_fixtures.h"

namespace simplatform {
namespace {

int32_t Merge(DGP::DGPImp& model, const std::string& document, bool forceRoot) {
  std::vector<char> text(document.begin(), document.end());
  text.push_back('\0');
  return model.ParseXml(text.data(), document.size(), forceRoot);
}

TEST(SimTreeModel, WholeLoadRebuildsTheFixtureInTheModel) {
  SimDeviceTree tree;
  ASSERT_EQ(tree.LoadFile(FixturePath(kTreeFixture).c_str()), 0);
  DGP::DGPImp model;
  ASSERT_EQ(Merge(model, tree.OrgTree("001", -1), false), 0);
  ASSERT_EQ(Merge(model, tree.DevTree(tree.MemberDeviceIds("001", -1)), false), 0);

  EXPECT_EQ(model.GetDepMemberCount("001", 0), 2);         // North Campus, South Depot
  EXPECT_EQ(model.GetDepMemberCount("001001", 0), 1);      // Gate House
  EXPECT_EQ(model.GetDepMemberCount("001001", 1), 2);      // 1001, 1002
  EXPECT_EQ(model.GetDepMemberCount("001001001", 2), 1);   // the door camera
  EXPECT_EQ(model.GetDeviceIdCount(), 5);
  EXPECT_EQ(model.GetEncUnitChannelCount("1001", 0), 2);
  int32_t status = -1;
  ASSERT_EQ(model.GetDeviceStatus("1003", &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(model.HasChannel("1004$7$0$0"));
  EXPECT_TRUE(model.HasChannel("1005$8$0$0"));
}

// A layered load starts at the root and goes down department by
// department: a department answer merges under a department already known.
TEST(SimTreeModel, LayeredLoadsExtendTheTreeLevelByLevel) {
  SimDeviceTree tree;
  ASSERT_EQ(tree.LoadFile(FixturePath(kTreeFixture).c_str()), 0);
  DGP::DGPImp model;
  ASSERT_EQ(Merge(model, tree.OrgTree("001", 1), false), 0);
  ASSERT_EQ(Merge(model, tree.DevTree(tree.MemberDeviceIds("001", 1)), false), 0);
  EXPECT_EQ(model.GetDepMemberCount("001", 0), 2);
  EXPECT_EQ(model.GetDepMemberCount("001001", 0), 0);  // Gate House not yet
  EXPECT_EQ(model.GetDepMemberCount("001002", 1), 2);
  EXPECT_EQ(model.GetDeviceIdCount(), 4);
  EXPECT_FALSE(model.HasChannel("1003$1$0$0"));

  ASSERT_EQ(Merge(model, tree.OrgTree("001001", -1), false), 0);
  ASSERT_EQ(Merge(model, tree.DevTree(tree.MemberDeviceIds("001001", -1)), false), 0);
  EXPECT_EQ(model.GetDepMemberCount("001001", 0), 1);
  EXPECT_EQ(model.GetDepMemberCount("001001001", 1), 1);
  EXPECT_EQ(model.GetDeviceIdCount(), 5);
  EXPECT_TRUE(model.HasChannel("1003$1$0$0"));
}

}  // namespace
}  // namespace simplatform
