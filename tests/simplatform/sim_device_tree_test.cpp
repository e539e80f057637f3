// Cutting the fixture document into organisation and device answers.
#include "simplatform/sim_device_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simplatform/sim_fixtures.h"

namespace simplatform {
namespace {

// The data sets up several cases: "001" is a prefix of the deeper codings, so a partial match
// would show; "c" is a member with no entry under "Devices"; "x$y" has the separator of channel
// ids in its own id; and the rights list "b" first, unlike the order in which the devices are
// asked for.
constexpr char kTree[] = R"(<?xml version="1.0"?>
<Organization>
  <Department coding="001" name="root">
    <Device id="a"/>
    <Department coding="001001" name="one">
      <Device id="b"/>
      <Channel id="x$y$1$0$2"/>
      <Department coding="001001001" name="deep">
        <Device id="c"/>
      </Department>
    </Department>
  </Department>
  <Devices MaxDevID="9">
    <Device id="a" name="A"/>
    <Device id="b" name="B"><UnitNodes index="0" type="1"><Channel id="b$1$0$0" channelType="1"/></UnitNodes></Device>
    <Device id="x$y" name="dollar"/>
  </Devices>
  <ChannelRight>
    <Right id="b$1$0$0" right="11"/>
    <Right id="x$y$1$0$2" right="1"/>
    <Right id="a$1$0$0" right="101"/>
  </ChannelRight>
</Organization>)";

// Codings of a department answer, depth first.
std::vector<std::string> Codings(const std::string& answer) {
  pugi::xml_document doc;
  std::vector<std::string> out;
  // An unknown coding gives empty text, which pugixml refuses to parse for want of a document
  // element, so that case expects an empty list.
  if (!doc.load_buffer(answer.data(), answer.size())) return out;
  for (pugi::xpath_node d : doc.select_nodes("//Department")) out.emplace_back(d.node().attribute("coding").value());
  return out;
}

TEST(SimDeviceTree, OrganisationAnswersFollowTheLevel) {
  SimDeviceTree tree;
  ASSERT_EQ(tree.Load(kTree), 0);
  // The levels cover no limit, none, one, and 5 below a department that has no sub-departments,
  // where the descent ends early.
  struct Case {
    const char* coding;
    int32_t level;
    std::vector<std::string> codings;
  } cases[] = {
      {"001", -1, {"001", "001001", "001001001"}},
      {"001", 0, {"001"}},
      {"001", 1, {"001", "001001"}},
      {"001001", -1, {"001001", "001001001"}},
      {"001001001", 5, {"001001001"}},
      {"002", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coding) + " level " + std::to_string(c.level));
    EXPECT_EQ(Codings(tree.OrgTree(c.coding, c.level)), c.codings);
  }
  EXPECT_TRUE(tree.OrgTree("002", -1).empty());
  // Members travel, devices do not.
  const std::string one = tree.OrgTree("001001", 0);
  // The space before "/>" is how pugixml prints an empty element, so this text differs from the
  // fixture's.
  EXPECT_NE(one.find("<Device id=\"b\" />"), std::string::npos);
  EXPECT_NE(one.find("<Channel id=\"x$y$1$0$2\" />"), std::string::npos);
  EXPECT_EQ(one.find("Devices"), std::string::npos);
  // rfind with position 0 can match only at the start, which makes it a prefix test; the fixture
  // states no encoding, so this declaration is the one the answer adds.
  EXPECT_EQ(one.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  // The list comes from the departments' members, so "c" is in it without having a device entry.
  EXPECT_EQ(tree.MemberDeviceIds("001", -1), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(tree.MemberDeviceIds("001", 0), (std::vector<std::string>{"a"}));
}

TEST(SimDeviceTree, DeviceAnswersCarryTheDevicesAskedAndTheirRights) {
  SimDeviceTree tree;
  ASSERT_EQ(tree.Load(kTree), 0);
  pugi::xml_document doc;
  // Asked in the reverse of document order with an unknown id between, so both the order and the
  // skipping show in the result.
  const std::string answer = tree.DevTree({"x$y", "nope", "b"});
  ASSERT_TRUE(doc.load_buffer(answer.data(), answer.size()));
  pugi::xml_node devices = doc.child("Organization").child("Devices");
  EXPECT_STREQ(devices.attribute("MaxDevID").value(), "9");
  std::vector<std::string> ids;
  for (pugi::xml_node d : devices.children()) ids.emplace_back(d.attribute("id").value());
  EXPECT_EQ(ids, (std::vector<std::string>{"x$y", "b"}));
  EXPECT_STREQ(devices.last_child().child("UnitNodes").child("Channel").attribute("id").value(), "b$1$0$0");
  // The rights of a$... stay behind; a device id holding "$" still matches.
  std::vector<std::string> rights;
  for (pugi::xml_node r : doc.child("Organization").child("ChannelRight").children()) {
    rights.emplace_back(r.attribute("id").value());
  }
  // Rights keep document order, b before x$y, although the devices came in the order asked.
  EXPECT_EQ(rights, (std::vector<std::string>{"b$1$0$0", "x$y$1$0$2"}));
}

TEST(SimDeviceTree, RefusesDocumentsItCannotServe) {
  SimDeviceTree tree;
  EXPECT_EQ(tree.Load("<Organization><Department"), SimDeviceTree::kNotWellFormed);
  EXPECT_EQ(tree.Load("<Organization><Devices/></Organization>"), SimDeviceTree::kNoDepartments);
  EXPECT_EQ(tree.LoadFile("/nonexistent/tree.xml"), SimDeviceTree::kNotWellFormed);
  // None of the loads succeeded, so the root is null and even a usual coding gives empty text.
  EXPECT_TRUE(tree.OrgTree("001", -1).empty());
}

TEST(SimDeviceTree, BundledFixtureHasEveryUnitTypeAndACheckpointChannel) {
  SimDeviceTree tree;
  ASSERT_EQ(tree.LoadFile(FixturePath(kTreeFixture).c_str()), 0);
  const std::vector<std::string> ids = tree.DeviceIds();
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(tree.MemberDeviceIds("001", -1), (std::vector<std::string>{"1001", "1002", "1003", "1004", "1005"}));
  pugi::xml_document doc;
  const std::string all = tree.DevTree(ids);
  ASSERT_TRUE(doc.load_buffer(all.data(), all.size()));
  // Nine entries let a unit type from 1 to 8 be its own index; entry 0 stays unused, and the range
  // check below keeps other types from indexing past the array.
  bool unit_types[9] = {};
  bool checkpoint = false;
  for (pugi::xpath_node unit : doc.select_nodes("//UnitNodes")) {
    const int type = unit.node().attribute("type").as_int();
    if (type >= 1 && type <= 8) unit_types[type] = true;
  }
  for (pugi::xpath_node channel : doc.select_nodes("//Channel[@channelType='3']")) {
    (void)channel;
    checkpoint = true;
  }
  for (int type = 1; type <= 8; ++type) EXPECT_TRUE(unit_types[type]) << "unit type " << type;
  EXPECT_TRUE(checkpoint);
  EXPECT_FALSE(doc.select_nodes("//ChannelRight/*").empty());
}

}  // namespace
}  // namespace simplatform
