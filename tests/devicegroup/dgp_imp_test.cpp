/*
 * Drives the whole model as its callers do: text is parsed into departments, devices and channel
 * rights, then queried, changed and written again. Most tests start from one full tree and compare
 * results with exact values or exact text, so a change in order or defaults shows at once. Parsing
 * merges into what the model already holds, which makes the order of loads within a test matter.
 * The last test runs loads, queries and clears in several threads at the same time.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicegroup/channel_info.h"
#include "devicegroup/device_info.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"
#include "dgp_test_util.h"

namespace {

using dgp_test::Build;
using dgp_test::Parse;

// What a model writes before anything is loaded: a root department 001 already exists and the
// device counter starts at 1000. Texts are compared byte for byte, including the tabs and the
// space before "/>".
const char kEmptyModel[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Organization>\n"
    "\t<Department coding=\"001\" name=\"root\" modifytime=\"\" MaxDepID=\"0\" sn=\"\" />\n"
    "\t<Devices MaxDevID=\"1000\" />\n"
    "</Organization>\n";

// One device of every unit and channel class, members in two departments.
const char kFullTree[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Organization>
  <Devices MaxDevID="2000">
    <Device id="devB" type="131073" name="Box" port="37777" user="admin" password="pw" status="1" rights="11">
      <UnitNodes type="1" index="0" channelnum="3" subType="1">
        <Channel id="devB$1$0$1" name="cam1" channelType="1" cameraType="2" rights="1" cmsXmlExt="+-8="/>
        <Channel id="devB$1$0$2" name="bay2" channelType="2" direct="N"/>
        <Channel id="devB$1$0$3" name="bay3" channelType="3" linkChl1="x"/>
      </UnitNodes>
      <UnitNodes type="2" index="0" subType="2"><Channel id="devB$2$0$1" maxsplitscreen="4"/></UnitNodes>
      <UnitNodes type="3" index="0"><Channel id="devB$3$0$1" alarmType="2" alarmLevel="1"/></UnitNodes>
      <UnitNodes type="4" index="0"><Channel id="devB$4$0$1"/></UnitNodes>
      <UnitNodes type="5" index="0"><Channel id="devB$5$0$1"/></UnitNodes>
      <UnitNodes type="6" index="0"><Channel id="devB$6$0$1"/></UnitNodes>
      <UnitNodes type="7" index="0" DoorController="1"><Channel id="devB$7$0$1" DoorType="t"/></UnitNodes>
      <UnitNodes type="8" index="0" voiceip="10.0.0.8"><Channel id="devB$8$0$1" voicechannelcn="cn"/></UnitNodes>
      <UnitNodes type="1" index="1"><Channel id="devB$1$1$1" channelType="4" remotePort="8000"/></UnitNodes>
    </Device>
    <Device id="devA"/>
  </Devices>
  <Department coding="001" name="Head office" MaxDepID="7">
    <Device id="devA"/>
    <Department coding="001002" name="East"><Channel id="devB$1$0$1"/></Department>
    <Department coding="001001" name="R&amp;D"><Device id="devB"/></Department>
  </Department>
</Organization>)";

// The attributes between name and the class's own ones, for channels of units other than encoders.
// The tree gives none of them for those channels, so these are the defaults.
const char kChannelTail[] = "desc=\"\" status=\"0\" channelType=\"0\" channelSN=\"\" rights=\"0\"";

// The expected text is not a copy of the input. Departments come before devices, and both are
// sorted, so 001001 precedes 001002 and devA precedes devB. Units are ordered by type and then
// index, which moves encoder unit 1 up beside unit 0. Channel bay2 is missing because it is in the
// checkpoint table alone, and bay3 appears without its linkChl1, which its companion does not
// write.
std::string FullTreeText() {
  const std::string tail = kChannelTail;
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<Organization>\n"
         "\t<Department coding=\"001\" name=\"Head office\" modifytime=\"\" MaxDepID=\"7\" sn=\"\">\n"
         "\t\t<Device id=\"devA\" />\n"
         "\t\t<Department coding=\"001001\" name=\"R&amp;D\" modifytime=\"\" MaxDepID=\"0\" sn=\"\">\n"
         "\t\t\t<Device id=\"devB\" />\n"
         "\t\t</Department>\n"
         "\t\t<Department coding=\"001002\" name=\"East\" modifytime=\"\" MaxDepID=\"0\" sn=\"\">\n"
         "\t\t\t<Channel id=\"devB$1$0$1\" />\n"
         "\t\t</Department>\n"
         "\t</Department>\n"
         "\t<Devices MaxDevID=\"2000\">\n"
         "\t\t<Device id=\"devA\" type=\"\" name=\"\" manufacturer=\"\" model=\"\" ip=\"\" port=\"-1\" user=\"\" "
         "password=\"\" desc=\"\" status=\"0\" logintype=\"\" regid=\"\" proxyport=\"-1\" unitnum=\"-1\" "
         "deviceCN=\"\" deviceSN=\"\" deviceIp=\"\" devicePort=\"-1\" rights=\"0\" />\n"
         "\t\t<Device id=\"devB\" type=\"131073\" name=\"Box\" manufacturer=\"\" model=\"\" ip=\"\" port=\"37777\" "
         "user=\"admin\" password=\"pw\" desc=\"\" status=\"1\" logintype=\"\" regid=\"\" proxyport=\"-1\" "
         "unitnum=\"-1\" deviceCN=\"\" deviceSN=\"\" deviceIp=\"\" devicePort=\"-1\" rights=\"11\">\n"
         "\t\t\t<UnitNodes index=\"0\" channelnum=\"3\" subType=\"1\" type=\"1\">\n"
         "\t\t\t\t<Channel id=\"devB$1$0$1\" name=\"cam1\" desc=\"\" status=\"0\" channelType=\"1\" channelSN=\"\" "
         "rights=\"1\" cmsXmlExt=\"+-8=\" cameraType=\"2\" CtrlId=\"\" latitude=\"\" longitude=\"\" />\n"
         "\t\t\t\t<Channel id=\"devB$1$0$3\" name=\"bay3\" desc=\"\" status=\"0\" channelType=\"3\" channelSN=\"\" "
         "rights=\"0\" cameraType=\"\" CtrlId=\"\" latitude=\"\" longitude=\"\" />\n"
         "\t\t\t</UnitNodes>\n"
         "\t\t\t<UnitNodes index=\"1\" channelnum=\"-1\" subType=\"0\" type=\"1\">\n"
         "\t\t\t\t<Channel id=\"devB$1$1$1\" name=\"\" desc=\"\" status=\"0\" channelType=\"4\" channelSN=\"\" "
         "rights=\"0\" cameraType=\"\" CtrlId=\"\" latitude=\"\" longitude=\"\" remoteName=\"\" remoteIP=\"\" "
         "remotePort=\"8000\" remoteUser=\"\" remotePassword=\"\" remoteChnlNum=\"0\" remoteProtocol=\"0\" "
         "remoteDefinition=\"0\" remoteVideoChnl=\"0\" remoteAudioChnl=\"0\" />\n"
         "\t\t\t</UnitNodes>\n"
         "\t\t\t<UnitNodes index=\"0\" channelnum=\"-1\" subType=\"2\" type=\"2\">\n"
         "\t\t\t\t<Channel id=\"devB$2$0$1\" name=\"\" " + tail + " maxsplitscreen=\"4\" />\n"
         "\t\t\t</UnitNodes>\n"
         "\t\t\t<UnitNodes index=\"0\" channelnum=\"-1\" type=\"3\">\n"
         "\t\t\t\t<Channel id=\"devB$3$0$1\" name=\"\" " + tail + " alarmType=\"2\" alarmLevel=\"1\" />\n"
         "\t\t\t</UnitNodes>\n"
         "\t\t\t<UnitNodes index=\"0\" channelnum=\"-1\" type=\"4\">\n"
         "\t\t\t\t<Channel id=\"devB$4$0$1\" name=\"\" " + tail + " alarmType=\"-1\" />\n"
         "\t\t\t</UnitNodes>\n"
         "\t\t\t<UnitNodes index=\"0\" channelnum=\"-1\" type=\"5\">\n"
         "\t\t\t\t<Channel id=\"devB$5$0$1\" name=\"\" " + tail + " />\n"
         "\t\t\t</UnitNodes>\n"
         "\t\t\t<UnitNodes index=\"0\" channelnum=\"-1\" type=\"6\">\n"
         "\t\t\t\t<Channel id=\"devB$6$0$1\" name=\"\" " + tail + " />\n"
         "\t\t\t</UnitNodes>\n"
         "\t\t\t<UnitNodes index=\"0\" channelnum=\"-1\" type=\"7\" DoorController=\"1\">\n"
         "\t\t\t\t<Channel id=\"devB$7$0$1\" name=\"\" " + tail + " DoorType=\"t\" />\n"
         "\t\t\t</UnitNodes>\n"
         "\t\t\t<UnitNodes index=\"0\" channelnum=\"-1\" type=\"8\" voiceip=\"10.0.0.8\" voiceport=\"0\" "
         "statusport=\"0\" voiceclientip=\"\">\n"
         "\t\t\t\t<Channel id=\"devB$8$0$1\" name=\"\" " + tail + " voicechannelcn=\"cn\" />\n"
         "\t\t\t</UnitNodes>\n"
         "\t\t</Device>\n"
         "\t</Devices>\n"
         "</Organization>\n";
}

// The test framework builds a new fixture for each test, so every test starts with an empty model.
class Model : public ::testing::Test {
 protected:
  // An ASSERT inside a helper leaves just the helper. A failed load is reported, but the calling
  // test goes on.
  void Load() { ASSERT_EQ(Parse(m_model, kFullTree), 0); }
  DGP::DGPImp m_model;
};

TEST_F(Model, NewModelText) { EXPECT_EQ(Build(m_model), kEmptyModel); }

TEST_F(Model, WholeTreeText) {
  Load();
  EXPECT_EQ(Build(m_model), FullTreeText());
}

// What the writer emits reads back into the same model, except what only the
// checkpoint table held.
TEST_F(Model, WrittenTextReadsBackTheSame) {
  Load();
  const std::string text = Build(m_model);
  DGP::DGPImp copy;
  ASSERT_EQ(Parse(copy, text), 0);
  EXPECT_EQ(Build(copy), text);
  // The channel bay2 is type 2 and was never written, so the copy cannot know it. This is the one
  // difference the text comparison above does not show.
  EXPECT_TRUE(m_model.HasBayChannel("devB$1$0$2"));
  EXPECT_FALSE(copy.HasBayChannel("devB$1$0$2"));
}

// A text that is not well formed must be refused before anything is merged. The third text holds a
// valid start for department 001, so a reader that applied elements as it met them would have
// changed the root by then.
TEST_F(Model, RejectedTextsChangeNothing) {
  Load();
  const std::string before = Build(m_model);
  const char* rejected[] = {"not xml", "", "<Organization><Department coding=\"001\">", "<a></b>"};
  for (const char* text : rejected) EXPECT_EQ(Parse(m_model, text), DGP::kParseNotWellFormed) << text;
  EXPECT_EQ(m_model.ParseXml(nullptr, 0, false), DGP::kParseNotWellFormed);
  // A NUL ends the text: where a tag's '>' should be, the rest is not read.
  const char raw[] = "<Organization><Department coding=\"001\" name=\"x\"/></Organization\0>";
  // The length is passed explicitly because the string has a NUL inside; built from the pointer
  // alone, it would end there. The 1 taken off is the literal's own terminator.
  const std::string cut(raw, sizeof(raw) - 1);
  EXPECT_EQ(Parse(m_model, cut), DGP::kParseNotWellFormed);
  // Well formed but with another root element: this counts as success, and nothing is read from
  // it.
  EXPECT_EQ(Parse(m_model, "<Other><Department coding=\"001\" name=\"x\"/></Other>"), 0);
  EXPECT_EQ(Build(m_model), before);
}

// Covers a caller whose length includes the terminator. A NUL after the complete text is harmless,
// while one inside a tag makes the text fail, as the test above shows.
TEST_F(Model, TrailingTerminatorIsDropped) {
  std::string text = kFullTree;
  text.push_back('\0');
  ASSERT_EQ(Parse(m_model, text), 0);
  EXPECT_EQ(Build(m_model), FullTreeText());
}

TEST_F(Model, DepartmentNestingIsLimited) {
  // Builds departments nested one inside the other with codings 0010, 0011 and so on, followed by
  // one device. The device lets the check after a refusal show that nothing after the departments
  // was read either.
  auto nested = [](int depth) {
    std::string text = "<Organization>";
    for (int i = 0; i < depth; ++i) text += "<Department coding=\"001" + std::to_string(i) + "\">";
    for (int i = 0; i < depth; ++i) text += "</Department>";
    return text + "<Devices><Device id=\"d\"/></Devices></Organization>";
  };
  const std::string before = Build(m_model);
  // One level too many refuses the whole text; the levels within the limit are not kept.
  EXPECT_EQ(Parse(m_model, nested(DGP::kMaxDepNesting + 1), true), DGP::kParseTooDeep);
  EXPECT_EQ(Build(m_model), before);
  EXPECT_EQ(Parse(m_model, nested(DGP::kMaxDepNesting), true), 0);
  // With the force flag the outermost department is loaded into the existing root 001. Its own
  // coding 0010 is therefore unknown, and the second level becomes the root's single
  // subdepartment.
  EXPECT_EQ(m_model.GetDepMemberCount("0010", 0), -1);  // the top became the root
  EXPECT_EQ(m_model.GetDepMemberCount("001", 0), 1);
  orb::DStr modify_time;
  // Coding 001255 belongs to i = 255, so finding it proves that at least 256 levels were read.
  EXPECT_EQ(m_model.GetDepModifyTime("001255", modify_time), 0);
}

// The top department of a text needs a place to go. Without the force flag it merges into the
// department with the same coding, if there is one; with the flag it goes into the root.
TEST_F(Model, ForceRootAndTopCodings) {
  const char* doc002 = R"(<Organization><Department coding="002" name="other"><Device id="m"/></Department>
      <Devices><Device id="d2"/></Devices></Organization>)";
  ASSERT_EQ(Parse(m_model, doc002, false), 0);  // no department 002: ignored
  // The second argument chooses the kind of member: 0 for subdepartments, 1 for devices and 2 for
  // channels.
  EXPECT_EQ(m_model.GetDepMemberCount("001", 1), 0);
  DGP::DeviceInfo info;
  EXPECT_EQ(m_model.GetDeviceInfo("d2", &info), 0);  // devices are read anyway

  ASSERT_EQ(Parse(m_model, doc002, true), 0);
  EXPECT_EQ(m_model.GetDepMemberCount("001", 1), 1);
  orb::DStr coding;
  // No member 001005 was ever added, so the answer is worked out from the coding itself and does
  // not prove that such a department exists.
  EXPECT_EQ(m_model.GetMemberDepCoding("001005", coding), 0);
  EXPECT_STREQ(coding.c_str(), "001");
  // The root takes over the name from the text but keeps its own coding 001.
  EXPECT_NE(Build(m_model).find("coding=\"001\" name=\"other\""), std::string::npos);

  // Without a coding the top department is ignored either way.
  const char* no_coding = R"(<Organization><Department name="x"><Device id="n"/></Department></Organization>)";
  ASSERT_EQ(Parse(m_model, no_coding, true), 0);
  ASSERT_EQ(Parse(m_model, no_coding, false), 0);
  // Both loads returned 0, but device n was not added: the one member is still m.
  EXPECT_EQ(m_model.GetDepMemberCount("001", 1), 1);

  // With department 002 present, an unforced document merges into it.
  m_model.AddDepMember("001", 0, "002");
  ASSERT_EQ(Parse(m_model, doc002, false), 0);
  EXPECT_EQ(m_model.GetDepMemberCount("002", 1), 1);
}

// The results follow a pattern that callers must know: an addition gives 1, a removal gives 0
// whether or not the member was there, and an unknown department gives -1.
TEST_F(Model, MemberOperations) {
  Load();
  // No device devC was ever loaded. Membership is a list of ids and does not require the device to
  // exist.
  EXPECT_EQ(m_model.AddDepMember("001001", 1, "devC"), 1);
  EXPECT_EQ(m_model.AddDepMember("001999", 1, "devC"), -1);
  EXPECT_EQ(m_model.RemoveDepMember("001001", 1, "devC"), 0);
  EXPECT_EQ(m_model.RemoveDepMember("001001", 1, "never"), 0);
  EXPECT_EQ(m_model.RemoveDepMember("001999", 1, "devC"), -1);
  EXPECT_EQ(m_model.AddDepMember("001", 0, "001003"), 1);
  // The tree gives the root 001001 and 001002, and the line above adds 001003.
  EXPECT_EQ(m_model.GetDepMemberCount("001", 0), 3);
  EXPECT_EQ(m_model.GetDepMemberCount("001", 1), 1);
  EXPECT_EQ(m_model.GetDepMemberCount("001002", 2), 1);
  EXPECT_EQ(m_model.GetDepMemberCount("001", 3), -1);
  EXPECT_EQ(m_model.GetDepMemberCount("404", 0), -1);

  DGP::DepInfo info;
  info.m_name = "kept";
  // A place past the end gives 0 and leaves the record as it was; -1 is kept for an unknown
  // department. A caller cannot take 0 as a sign that the record was filled.
  EXPECT_EQ(m_model.GetSubDepInfo("001", 3, &info), 0);
  EXPECT_STREQ(info.m_name.c_str(), "kept");
  EXPECT_EQ(m_model.GetSubDepInfo("001", 0, &info), 0);
  // The first subdepartment is the first by coding, 001001, although 001002 stands earlier in the
  // text. The name has its XML escape resolved.
  EXPECT_STREQ(info.m_name.c_str(), "R&D");
  EXPECT_EQ(m_model.GetSubDepInfo("404", 0, &info), -1);

  orb::DStr id("kept");
  // The same rule holds for ids: past the end the result is 0 and the string keeps its old value.
  EXPECT_EQ(m_model.GetDepDeviceId("001", 1, id), 0);
  EXPECT_STREQ(id.c_str(), "kept");
  EXPECT_EQ(m_model.GetDepDeviceId("001", 0, id), 0);
  EXPECT_STREQ(id.c_str(), "devA");
  EXPECT_EQ(m_model.GetDepDeviceId("404", 0, id), -1);
}

// The parser object puts its own rule on top of the model's: where the model leaves the string
// alone, the parser empties it. The "stale" start value makes the two cases distinct.
TEST_F(Model, ParserEmptiesDeviceIdItCannotFind) {
  DGP::DGroupParser parser;
  std::string text = kFullTree;
  ASSERT_EQ(parser.GetImp()->ParseXml(text.data(), text.size(), false), 0);
  orb::DStr id("stale");
  EXPECT_EQ(parser.GetDepDeviceId("001", 5, id), 0);
  EXPECT_STREQ(id.c_str(), "");
  EXPECT_EQ(parser.GetDepDeviceId("001001", 0, id), 0);
  EXPECT_STREQ(id.c_str(), "devB");
}

TEST_F(Model, DeviceIdList) {
  Load();
  EXPECT_EQ(m_model.GetDeviceIdCount(), 2);
  // Four slots for two ids show that the list writes no more than it has and leaves the spare
  // slots alone.
  std::vector<orb::DStr> ids(4, orb::DStr("untouched"));
  EXPECT_EQ(m_model.GetDeviceIdList(ids.data(), 4), 0);
  EXPECT_STREQ(ids[0].c_str(), "devA");
  EXPECT_STREQ(ids[1].c_str(), "devB");
  EXPECT_STREQ(ids[2].c_str(), "untouched");
  // A capacity of 0 and a null array are both errors, so a caller with no devices cannot simply
  // pass an empty buffer.
  EXPECT_EQ(m_model.GetDeviceIdList(ids.data(), 0), -1);
  EXPECT_EQ(m_model.GetDeviceIdList(nullptr, 4), -1);

  // Removing the device leaves its members and index entry.
  EXPECT_EQ(m_model.RemoveDevice("devA"), 0);
  EXPECT_EQ(m_model.RemoveDevice("devA"), -1);
  DGP::DeviceInfo info;
  EXPECT_EQ(m_model.GetDeviceInfo("devA", &info), -1);
  // The count comes from the index of ids and not from the devices held, so devA still counts
  // although its record can no longer be read.
  EXPECT_EQ(m_model.GetDeviceIdCount(), 2);

  // Clear empties everything but the root's own attributes.
  m_model.Clear();
  EXPECT_EQ(m_model.GetDeviceIdCount(), 0);
  const std::string text = Build(m_model);
  EXPECT_NE(text.find("<Department coding=\"001\" name=\"Head office\" modifytime=\"\" MaxDepID=\"7\" sn=\"\" />"),
            std::string::npos);
  EXPECT_NE(text.find("<Devices MaxDevID=\"2000\" />"), std::string::npos);
  ASSERT_EQ(Parse(m_model, kFullTree), 0);  // and loads again after
  EXPECT_EQ(Build(m_model), FullTreeText());
}

// One text covers three reading rules: a repeated id updates the device it names, any element
// under Devices counts as a device whatever its tag, and attributes missing from the repeat keep
// their first values.
TEST_F(Model, DeviceQueries) {
  ASSERT_EQ(Parse(m_model, R"(<Organization><Devices>
      <Device id="dev" type="131073" name="n" manufacturer="m" model="x" ip="1.2.3.4" port="80" user="u"
              password="p" deviceCN="cn" deviceSN="sn" deviceIp="5.6.7.8" devicePort="81" status="1"
              rights="100000000000000000000000000000001">
        <UnitNodes type="1" index="0"><Channel id="dev$1$0$1" channelType="1"/><Channel id="dev$1$0$2" channelType="2"/></UnitNodes>
        <UnitNodes type="1" index="1"/>
      </Device>
      <Other id="odd" name="named otherwise"/>
      <Device id="dev" name="n2"/>
    </Devices></Organization>)"),
            0);
  DGP::DeviceInfo info;
  ASSERT_EQ(m_model.GetDeviceInfo("dev", &info), 0);
  // The name comes from the second element for this id, the manufacturer from the first.
  EXPECT_STREQ(info.m_name.c_str(), "n2");
  EXPECT_STREQ(info.m_manufacturer.c_str(), "m");
  EXPECT_STREQ(info.m_password.c_str(), "p");
  // The record holds the flat type, not the number in the text: 131073 is category 2, index 1,
  // which gives 13.
  EXPECT_EQ(info.m_type, 13);
  EXPECT_EQ(info.m_port, 80);
  EXPECT_EQ(info.m_devicePort, 81);
  // Rights are read as binary digits into 64 bits. The text has 33 digits with a one at each end,
  // so bits 32 and 0 are set, more than a 32-bit value could hold.
  EXPECT_EQ(info.m_rights, (uint64_t{1} << 32) | 1);
  EXPECT_STREQ(info.m_deviceIp.c_str(), "5.6.7.8");
  EXPECT_TRUE(info.m_reserveText1.IsEmpty());
  EXPECT_EQ(info.m_reserve3, 0);
  EXPECT_EQ(m_model.GetDeviceInfo("dev", nullptr), -1);
  EXPECT_EQ(m_model.GetDeviceInfo("odd", &info), 0);
  EXPECT_STREQ(info.m_name.c_str(), "named otherwise");

  // Starts at a value no device here has, so a call that returns 0 without writing would be
  // noticed.
  int32_t value = -5;
  EXPECT_EQ(m_model.GetDeviceStatus("dev", &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(m_model.SetDeviceStatus("dev", 2), 0);
  EXPECT_EQ(m_model.GetDeviceStatus("dev", &value), 0);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(m_model.SetDeviceStatus("none", 2), -1);
  EXPECT_EQ(m_model.GetDeviceStatus("dev", nullptr), -1);
  EXPECT_EQ(m_model.GetEncUnitCount("dev", &value), 0);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(m_model.GetEncUnitCount("none", &value), -1);
  EXPECT_EQ(m_model.GetEncUnitChannelCount("dev", 0), 1);  // the checkpoint-only channel is not counted
  // A unit without channels gives 0, and a unit that does not exist gives -1, so the two can be
  // told apart.
  EXPECT_EQ(m_model.GetEncUnitChannelCount("dev", 1), 0);
  EXPECT_EQ(m_model.GetEncUnitChannelCount("dev", 2), -1);
}

TEST_F(Model, DevicesCountersAndRights) {
  // Rights come after the devices whatever their place in the text.
  ASSERT_EQ(Parse(m_model, R"(<Organization>
      <ChannelRight>
        <Right id="dev$1$0$3" right="11"/>
        <Right id="dev$1$0$4"/>
        <Right id="dev$1$0$9" right="1"/>
        <Right id="ghost$1$0$3" right="1"/>
        <Right id="dev$1$3" right="1"/>
      </ChannelRight>
      <Devices MaxDevID="">
        <Device id="dev"><UnitNodes type="1" index="0">
          <Channel id="dev$1$0$3" channelType="3"/><Channel id="dev$1$0$4" channelType="1" rights="101"/>
        </UnitNodes></Device>
      </Devices>
    </Organization>)"),
            0);
  // The right "11" is binary for 3. The entries for an unknown channel, an unknown device and an
  // id with too few parts are passed over without failing the load.
  DGP::EncChannelInfo enc;
  ASSERT_EQ(m_model.GetChannelInfo("dev$1$0$3", &enc), 0);
  EXPECT_EQ(enc.m_rights, 3u);
  // The channel is type 3, so the checkpoint object has to get the rights as well.
  DGP::BayChannelInfo bay;
  const int32_t size = sizeof(DGP::BayChannelInfo);
  ASSERT_EQ(m_model.GetBayChannelInfo("dev$1$0$3", &bay, &size), 0);
  EXPECT_EQ(bay.m_rights, 3u);
  ASSERT_EQ(m_model.GetChannelInfo("dev$1$0$4", &enc), 0);
  EXPECT_EQ(enc.m_rights, 5u);  // no "right": unchanged
  // An empty MaxDevID is read as 0; it does not keep the starting value of 1000.
  EXPECT_NE(Build(m_model).find("<Devices MaxDevID=\"0\">"), std::string::npos);

  // A device part of 48 characters is skipped.
  const std::string long_id(48, 'L');
  // The limit applies to finding a channel by its id, not to loading. The device and its channel
  // are stored and written under the long id, and just the right is not applied, so it stays 0
  // instead of 1.
  const std::string doc = "<Organization><Devices><Device id=\"" + long_id + "\"><UnitNodes type=\"1\" index=\"0\">"
                          "<Channel id=\"" + long_id + "$1$0$1\" channelType=\"1\"/></UnitNodes></Device></Devices>"
                          "<ChannelRight><R id=\"" + long_id + "$1$0$1\" right=\"1\"/></ChannelRight></Organization>";
  ASSERT_EQ(Parse(m_model, doc), 0);
  EXPECT_NE(Build(m_model).find("id=\"" + long_id + "$1$0$1\" name=\"\" desc=\"\" status=\"0\" channelType=\"1\" "
                                "channelSN=\"\" rights=\"0\""),
            std::string::npos);
}

// A query that fails must not leave a half-filled record, since a caller may go on using what it
// had before. This also holds when the channel exists but the record is of the wrong class.
TEST_F(Model, ChannelInfoFailuresLeaveTheRecord) {
  Load();
  DGP::EncChannelInfo enc;
  ASSERT_EQ(m_model.GetChannelInfo("devB$1$0$1", &enc), 0);
  EXPECT_STREQ(enc.m_devId.c_str(), "devB");
  // The record's value is not the number in the text: a cameraType of 2 is given out as 1.
  EXPECT_EQ(enc.m_cameraType, 1);
  // The record carries the decoded bytes, while the writer puts out the attribute text as it was
  // read.
  EXPECT_STREQ(enc.m_cmsXmlExt.c_str(), "\xFB\xFF");

  // The rest of the id is well formed, so the length of its device part is the one thing that can
  // make it fail.
  const std::string long_id = std::string(48, 'L') + "$1$0$1";
  DGP::DecChannelInfo dec;
  // The rows fail at different stages: too few parts, a device part that is too long, a record of
  // another class, then an unknown unit, device, channel or unit type, and a null id.
  const struct {
    const char* id;
    DGP::ChannelInfo* record;
  } cases[] = {
      {"devB$1", &enc},        {long_id.c_str(), &enc}, {"devB$1$0$1", &dec}, {"devB$1$7$1", &enc},
      {"devZ$1$0$1", &enc},    {"devB$1$0$9", &enc},    {"devB$1$0$2", &enc},  // checkpoint-only
      {"devB$9$0$1", &enc},    {nullptr, &enc},
  };
  for (const auto& c : cases) {
    // Set again on every pass, because several rows share one record and each has to prove that
    // its own call wrote nothing.
    c.record->m_name = "untouched";
    EXPECT_EQ(m_model.GetChannelInfo(c.id, c.record), -1) << (c.id ? c.id : "null");
    EXPECT_STREQ(c.record->m_name.c_str(), "untouched");
  }
  EXPECT_EQ(m_model.GetChannelInfo("devB$1$0$1", nullptr), -1);

  DGP::VoiceChannelInfo voice;
  // The arguments are the device, unit type, unit index and place within the unit. The voice unit
  // has one channel, so place 0 is found and place 1 is not.
  EXPECT_EQ(m_model.GetChannelInfoByIndex("devB", 8, 0, 0, &voice), 0);
  EXPECT_STREQ(voice.m_voicechannelcn.c_str(), "cn");
  EXPECT_EQ(m_model.GetChannelInfoByIndex("devB", 8, 0, 1, &voice), -1);
  // Unit type 7 does have a channel at place 0; the call fails because a voice record does not fit
  // it.
  EXPECT_EQ(m_model.GetChannelInfoByIndex("devB", 7, 0, 0, &voice), -1);
  EXPECT_TRUE(m_model.HasChannel("devB$7$0$1"));
  // HasChannel looks in the channel table alone, so the type 2 channel is not seen although the
  // device holds it.
  EXPECT_FALSE(m_model.HasChannel("devB$1$0$2"));
  EXPECT_FALSE(m_model.HasChannel("devB$1"));
}

TEST_F(Model, CheckpointQueries) {
  Load();
  // Checkpoint queries take the record's size from the caller and refuse one that does not match,
  // so a caller built with another record layout gets -1 instead of a write past its buffer.
  const int32_t size = sizeof(DGP::BayChannelInfo);
  const int32_t wrong = size - 1;
  DGP::BayChannelInfo bay;
  EXPECT_EQ(m_model.GetBayChannelCount("devB"), 2);
  // A device without units gives -1 here and not a count of 0.
  EXPECT_EQ(m_model.GetBayChannelCount("devA"), -1);
  // By place in the checkpoint table, whatever the channel numbers.
  ASSERT_EQ(m_model.GetBayChannelInfoAt("devB", 0, &bay, &size), 0);
  EXPECT_EQ(std::string(bay.m_id.c_str()), "devB$1$0$2");
  ASSERT_EQ(m_model.GetBayChannelInfoAt("devB", 1, &bay, &size), 0);
  EXPECT_EQ(std::string(bay.m_id.c_str()), "devB$1$0$3");
  EXPECT_EQ(m_model.GetBayChannelInfoAt("devB", 2, &bay, &size), -1);
  EXPECT_EQ(m_model.GetBayChannelInfoAt("devB", -1, &bay, &size), -1);
  EXPECT_EQ(m_model.GetBayChannelInfoAt("devB", 0, &bay, &wrong), -1);
  EXPECT_EQ(m_model.GetBayChannelInfoAt("devA", 0, &bay, &size), -1);
  EXPECT_EQ(m_model.GetBayChannelInfo("devB$1$0$2", &bay, &wrong), -1);
  EXPECT_EQ(m_model.GetBayChannelInfo("devB$1$0$2", &bay, nullptr), -1);
  ASSERT_EQ(m_model.GetBayChannelInfo("devB$1$0$2", &bay, &size), 0);
  EXPECT_STREQ(bay.m_direct.c_str(), "N");
  EXPECT_EQ(bay.m_chType, 2);
  // The unit index of the id is not used: the encoder unit 0 answers.
  EXPECT_EQ(m_model.GetBayChannelInfo("devB$1$5$2", &bay, &size), -1);
  // This query takes a channel number, where the one above took a place: 3 finds channel 3
  // although the table has just two entries. Number 1 fails because that channel is type 1 and so
  // not in the checkpoint table.
  ASSERT_EQ(m_model.GetBayChannelInfoByIndex("devB", 3, &bay, &size), 0);
  EXPECT_STREQ(bay.m_id.c_str(), "devB$1$0$3");
  EXPECT_STREQ(bay.m_linkChl1.c_str(), "x");
  EXPECT_EQ(m_model.GetBayChannelInfoByIndex("devB", 1, &bay, &size), -1);
  EXPECT_EQ(m_model.GetBayChannelInfoByIndex("devB", 3, &bay, &wrong), -1);
  EXPECT_TRUE(m_model.HasBayChannel("devB$1$0$3"));
  EXPECT_FALSE(m_model.HasBayChannel("devB$1$0$1"));
  EXPECT_EQ(m_model.SetBayChannelStatus("devB$1$0$2", 9), 0);
  ASSERT_EQ(m_model.GetBayChannelInfo("devB$1$0$2", &bay, &size), 0);
  EXPECT_EQ(bay.m_status, 9);
  // A status can be set through this call just for channels in the checkpoint table; the type 1
  // channel is refused although it exists.
  EXPECT_EQ(m_model.SetBayChannelStatus("devB$1$0$1", 9), -1);

  // A checkpoint-typed channel of a decoder unit is no bay channel record:
  // the query fails instead of answering 0 with nothing filled.
  ASSERT_EQ(Parse(m_model, R"(<Organization><Devices><Device id="devB">
      <UnitNodes type="2" index="0"><Channel id="devB$2$0$5" channelType="2"/></UnitNodes>
    </Device></Devices></Organization>)"),
            0);
  // The check for existence and the query for a record may disagree: the first looks in the
  // checkpoint table, while the second also needs a channel that can fill a bay record.
  EXPECT_TRUE(m_model.HasBayChannel("devB$2$0$5"));
  bay.m_name = "untouched";
  EXPECT_EQ(m_model.GetBayChannelInfo("devB$2$0$5", &bay, &size), -1);
  EXPECT_STREQ(bay.m_name.c_str(), "untouched");
}

TEST_F(Model, DeviceIdOfChannelIdFollowsTheStripFlag) {
  DGP::DGroupParser parser;
  std::string text = kFullTree;
  ASSERT_EQ(parser.GetImp()->ParseXml(text.data(), text.size(), false), 0);
  // With stripping on, the id is cut at its first "$" without asking whether the device is known,
  // and an id without "$" gives -1 but is still copied out. With it off, the cut is made just for
  // a device the model holds, and the result is 0 in all three rows.
  const struct {
    bool strip;
    const char* id;
    int32_t result;
    const char* out;
  } cases[] = {
      {true, "devB$1$0$1", 0, "devB"},   // held
      {true, "devQ$1$0$2", 0, "devQ"},   // not held: cut all the same
      {true, "devA", -1, "devA"},        // a bare device id
      {false, "devB$1$0$1", 0, "devB"},  // held: cut
      {false, "devQ$1$0$2", 0, "devQ$1$0$2"},
      {false, "devA", 0, "devA"},
  };
  for (const auto& c : cases) {
    parser.SetStrip(c.strip);
    // A start value that is no expected result shows that the output is written in each case, even
    // when the call gives -1.
    orb::DStr out("x");
    EXPECT_EQ(parser.GetDevIdByChnlId(orb::DStr(c.id), out), c.result) << c.id << c.strip;
    EXPECT_STREQ(out.c_str(), c.out) << c.id << c.strip;
  }
  parser.SetStrip(true);
  // Input and output are the same string here, so the call must be done reading the id before it
  // changes the output.
  orb::DStr same("devB$1$0$1");
  EXPECT_EQ(parser.GetDevIdByChnlId(same, same), 0);
  EXPECT_STREQ(same.c_str(), "devB");
}

// Queries, loads, clears and a caller holding the lock across steps run
// together (TSan checks the lock discipline).
TEST_F(Model, ConcurrentCallers) {
  Load();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      DGP::EncChannelInfo record;
      while (!stop.load()) {
        // The results are ignored on purpose: after a clear, the device may be absent until the
        // next load, and either answer is right.
        m_model.GetChannelInfo("devB$1$0$1", &record);
        m_model.SetDeviceStatus("devB", 1);
        // Held until the end of the loop body, so the number of devices cannot change between
        // counting and listing. The model is called while this thread owns the lock, so any
        // locking inside those calls must let the owner in again.
        platform::ScopedLock lock(m_model.GetLock());
        const int32_t n = m_model.GetDeviceIdCount();
        // After a clear the count is 0, and the list call refuses a capacity of 0, so there is
        // always at least one slot.
        std::vector<orb::DStr> ids(static_cast<size_t>(n > 0 ? n : 1));
        m_model.GetDeviceIdList(ids.data(), static_cast<int32_t>(ids.size()));
        orb::DRef<DGP::DGPDevice> device = m_model.GetDevMgr().FindDevice("devB");
        // The lookup finds nothing when this pass falls between a clear and the next load.
        if (device) device->FindUnit(1, 0);
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(Parse(m_model, kFullTree), 0);
    Build(m_model);
    // Rounds 0, 10, 20, 30 and 40 end with an empty model, so the other threads meet both a full
    // and an empty one, and the next load has to build everything anew.
    if (i % 10 == 0) m_model.Clear();
  }
  // The workers loop until they see this flag, so it must be set before the joins or they would
  // wait for ever.
  stop = true;
  for (std::thread& t : threads) t.join();
}

}  // namespace
