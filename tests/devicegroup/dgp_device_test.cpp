/*
 * Checks a device read from a Device element: its attributes, its units and the text it writes.
 * Units are held by type and index, and a repeated element or a later document updates what is
 * already there. The tests read one or more documents into a device and then query it, or write it
 * and compare the text or read it back.
 */
#include <string>

#include <gtest/gtest.h>

#include "devicegroup/channel_info.h"
#include "devicegroup/dgp_device.h"
#include "dgp_test_util.h"

namespace {

using dgp_test::ElementText;
using dgp_test::XmlFixture;

// The parsed document is gone by the time the caller sees the device, so nothing in the device may
// depend on it.
orb::DRef<DGP::DGPDevice> ReadDevice(const char* xml) {
  XmlFixture fixture(xml);
  orb::DRef<DGP::DGPDevice> device = DGP::MakeRef<DGP::DGPDevice>();
  device->FromXml(fixture.Root());
  return device;
}

// Unlike a unit, a device appends its own element, so it gets the holder itself.
std::string WriteDevice(const DGP::DGPDevice& device) {
  return ElementText([&](pugi::xml_node holder) { device.ToXml(holder); });
}

// The type text is a number with the category in the upper 16 bits and the index in the lower
// ones: 131073 is 2 * 65536 + 1. Category 11, category 0 ("5") and text that is not a number all
// give 1.
TEST(Devices, FlatDeviceType) {
  const struct {
    const char* type;
    int32_t flat;
  } cases[] = {
      {"131073", 13},  // category 2, index 1
      {"65541", 5},    // category 1, index 5
      {"655360", 42},  // category 10, index 0
      {"720899", 1},   // category 11
      {"", 1},         {"abc", 1}, {"5", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(DGP::DGPFlatDeviceType(c.type), c.flat) << c.type;
}

// Absent attributes are written as well: texts empty, the ports and unitnum as -1, and status as
// 0. Rights are binary digits, so "101" is the value 5 and is written back in the same form.
TEST(Devices, WritesDefaultsInDocumentOrder) {
  const auto device = ReadDevice(R"(<Device id="dev1" password="pw" rights="101"/>)");
  EXPECT_EQ(WriteDevice(*device),
            "<x><Device id=\"dev1\" type=\"\" name=\"\" manufacturer=\"\" model=\"\" ip=\"\" port=\"-1\" "
            "user=\"\" password=\"pw\" desc=\"\" status=\"0\" logintype=\"\" regid=\"\" proxyport=\"-1\" "
            "unitnum=\"-1\" deviceCN=\"\" deviceSN=\"\" deviceIp=\"\" devicePort=\"-1\" rights=\"101\"/></x>");
}

// Six elements leave three units. Type 9 and the element without a type are skipped, and the
// second element for type 1, index 0 adds no unit.
TEST(Devices, UnitsByTypeAndIndex) {
  const auto device = ReadDevice(R"(<Device id="d">
      <UnitNodes type="1" index="0" channelnum="4"/>
      <UnitNodes type="1" index="1"/>
      <UnitNodes type="9" index="0"/>
      <UnitNodes index="0"/>
      <UnitNodes type="1" index="0" channelnum="8"/>
      <UnitNodes type="3" index="2"/>
    </Device>)");
  EXPECT_EQ(device->GetEncUnitCount(), 2);
  EXPECT_EQ(device->GetUnits().size(), 3u);
  EXPECT_EQ(device->FindUnit(1, 0)->GetChannelNum(), 8);  // the repeated element updated it
  EXPECT_TRUE(device->FindUnit(3, 2));
  EXPECT_FALSE(device->FindUnit(3, 0));
  EXPECT_FALSE(device->FindUnit(9, 0));
}

// A unit element read in one pass: its first "type", "index" and
// "channelnum" count wherever they stand, as a lookup by name would find them.
TEST(Devices, UnitTakesFirstOfRepeatedAttributes) {
  const auto device = ReadDevice(R"(<Device id="d">
      <UnitNodes channelnum="5" type="3" subType="1" index="2" type="1" index="0" channelnum="9"/>
      <UnitNodes type="1" subType="1" subType="0"/>
    </Device>)");
  const auto alarm_in = device->FindUnit(3, 2);
  ASSERT_TRUE(alarm_in);
  EXPECT_EQ(alarm_in->GetChannelNum(), 5);
  EXPECT_EQ(alarm_in->GetIndex(), 2);
  // The later type="1" must not combine with index 2 to make or find an encoder unit.
  EXPECT_FALSE(device->FindUnit(1, 2));
  // The second element has no index, so the device files it under 0.
  const auto* encoder = dynamic_cast<const DGP::DGPEncDevUnit*>(device->FindUnit(1, 0).Get());
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(encoder->GetSubType(), 2);
}

// (1 << 16) + 65536 is the key of (2, 0) in 32-bit arithmetic: such an index
// must not make an encoder unit answer for the decoder (or the other way).
TEST(Devices, IndexesOutsideTheKeyAreSkipped) {
  const auto device = ReadDevice(R"(<Device id="d">
      <UnitNodes type="1" index="65536"><Channel id="d$2$0$1" channelType="1"/></UnitNodes>
      <UnitNodes type="2" index="-65536"><Channel id="d$1$0$1"/></UnitNodes>
      <UnitNodes type="2" index="0"><Channel id="d$2$0$1" maxsplitscreen="9"/></UnitNodes>
    </Device>)");
  // The second element shows the reverse case: (2 << 16) - 65536 is 65536, the key of encoder unit
  // 0.
  EXPECT_EQ(device->GetEncUnitCount(), 0);
  EXPECT_FALSE(device->FindUnit(1, 0));
  // A lookup needs the same range check as the reader. Without it, this call would reach decoder
  // unit 0, which does exist.
  EXPECT_FALSE(device->FindUnit(1, 65536));
  const auto dec = device->FindUnit(2, 0);
  ASSERT_TRUE(dec);
  EXPECT_EQ(dec->GetUnitType(), 2);
  // The decoder's own field comes back filled, so the channel was made by the decoder unit and not
  // by the skipped element with the same id.
  DGP::DecChannelInfo record;
  dec->FindChannel("d$2$0$1")->FillChannelInfo(&record);
  EXPECT_EQ(record.m_maxsplitscreen, 9);
}

TEST(Devices, LaterDocumentsUpdateInPlace) {
  XmlFixture docs(R"(<d>
      <Device id="d" port="8000" name="first"><UnitNodes type="1" index="0"/></Device>
      <Device id="d" name="second"/>
    </d>)");
  const orb::DRef<DGP::DGPDevice> device = DGP::MakeRef<DGP::DGPDevice>();
  device->FromXml(docs.Root().first_child());
  device->FromXml(docs.Root().last_child());
  // The second document has no port, and an absent attribute leaves the earlier value alone
  // instead of resetting it.
  EXPECT_EQ(device->GetPort(), 8000);
  EXPECT_EQ(device->GetName(), "second");
  EXPECT_TRUE(device->FindUnit(1, 0));  // no unit element: units stay
}

// The device writes the index it filed the unit under, 0, and not the -1 that a unit on its own
// would write. Written as -1, the unit would not come back under the same key.
TEST(Devices, UnitWithoutIndexKeepsItsIdentity) {
  const auto device = ReadDevice(R"(<Device id="d"><UnitNodes type="7"/></Device>)");
  const std::string text = WriteDevice(*device);
  EXPECT_NE(text.find("<UnitNodes index=\"0\" channelnum=\"-1\" type=\"7\" DoorController=\"0\"/>"),
            std::string::npos)
      << text;
  // The text has the device inside an outer element, so the Device element has to be searched for
  // before it is read.
  XmlFixture again(text.c_str());
  const orb::DRef<DGP::DGPDevice> reread = DGP::MakeRef<DGP::DGPDevice>();
  reread->FromXml(again.Find("Device"));
  EXPECT_TRUE(reread->FindUnit(7, 0));
}

TEST(Devices, ChannelRightsThroughTheUnit) {
  const auto device = ReadDevice(R"(<Device id="dev">
      <UnitNodes type="1" index="0"><Channel id="dev$1$0$2" channelType="1"/></UnitNodes>
    </Device>)");
  // The id is cut at "$" into device, unit type, unit index and channel number: here that leads to
  // encoder unit 0 and its channel 2.
  EXPECT_EQ(device->SetChannelRights("dev$1$0$2", 3), 0);
  EXPECT_EQ(device->FindUnit(1, 0)->FindChannel("dev$1$0$2")->GetRights(), 3u);
  EXPECT_EQ(device->SetChannelRights("dev$1$0$9", 3), -1);  // unit holds no such channel
  EXPECT_EQ(device->SetChannelRights("dev$1$1$2", 3), -1);  // no encoder unit 1
  EXPECT_EQ(device->SetChannelRights("dev$0$2", 3), -1);    // too few "$"
  const auto bare = ReadDevice(R"(<Device id="dev"/>)");
  EXPECT_EQ(bare->SetChannelRights("dev$1$0$2", 3), -1);
}

}  // namespace
