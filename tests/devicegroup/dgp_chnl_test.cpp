/*
 * Checks how channel objects carry data between XML elements and flat records. Attributes enter a
 * channel through FromXml and leave through ToXml; FillChannelInfo copies the channel into a
 * record and SetFromChannelInfo takes a record back. Most tests read a literal element, then
 * compare the whole written text or single record fields, which pins attribute order, defaults and
 * the dropping of unknown names. Records of a different kind from the channel are passed in on
 * purpose.
 */
#include <string>

#include <gtest/gtest.h>

#include "devicegroup/channel_info.h"
#include "devicegroup/device_info.h"
#include "devicegroup/dgp_chnl.h"
#include "dgp_test_util.h"

namespace {

using dgp_test::ElementText;
using dgp_test::XmlFixture;

// The class is chosen by the template argument but handed back as the base, so the tests reach
// class-specific behaviour through virtual calls. The fixture ends with this function, so whatever
// a test reads later must have been taken from the element by FromXml.
template <class Chnl>
orb::DRef<DGP::DGPChnl> ReadChannel(const char* xml) {
  XmlFixture fixture(xml);
  orb::DRef<DGP::DGPChnl> chnl = DGP::MakeRef<Chnl>();
  chnl->FromXml(fixture.Root());
  return chnl;
}

// ToXml fills an element that the caller has already created and named. The holder appears as the
// outer "x" element in the expected texts.
std::string WriteChannel(const DGP::DGPChnl& chnl) {
  return ElementText([&](pugi::xml_node holder) { chnl.ToXml(holder.append_child("Channel")); });
}

TEST(ChannelRecords, Defaults) {
  DGP::EncChannelInfo enc;
  DGP::BayChannelInfo bay;
  DGP::RemoteEncChannelInfo remote;
  DGP::DecChannelInfo dec;
  DGP::AlarmInChannelInfo alarm_in;
  DGP::AlarmOutChannelInfo alarm_out;
  DGP::TvWallInChannelInfo wall_in;
  DGP::TvWallOutChannelInfo wall_out;
  DGP::DoorCtrlChannelInfo door;
  DGP::VoiceChannelInfo voice;
  // The rows hold references because the records differ in class and a copy into the base would
  // slice them. Encoder, bay and remote records share type 1 and are told apart by channel type 1,
  // 2 or 4.
  const struct {
    const DGP::ChannelInfo& record;
    int32_t type;
    int32_t channel_type;
  } cases[] = {
      {enc, 1, 1},      {bay, 1, 2},      {remote, 1, 4},   {dec, 2, 0}, {alarm_in, 3, 0},
      {alarm_out, 4, 0}, {wall_in, 5, 0}, {wall_out, 6, 0}, {door, 7, 0}, {voice, 8, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.record.GetType(), c.type);
    EXPECT_EQ(c.record.m_chType, c.channel_type);
    EXPECT_EQ(c.record.m_rights, 0u);
    EXPECT_EQ(c.record.m_chIdx, 0);
    EXPECT_TRUE(c.record.m_id.IsEmpty());
  }
  // A fresh record starts its alarm fields at 0, whereas an alarm input channel read without those
  // attributes holds -1 and overwrites them when it fills the record.
  EXPECT_EQ(enc.m_cameraType, 0);
  EXPECT_EQ(alarm_in.m_alarmType, 0);
  EXPECT_EQ(alarm_in.m_alarmLevel, 0);

  DGP::DeviceInfo device;
  EXPECT_EQ(device.m_type, 1);
  EXPECT_EQ(device.m_port, 0);
  EXPECT_EQ(device.m_rights, 0u);
}

TEST(Channels, EncoderWritesAttributesInDocumentOrder) {
  // The input is shuffled on purpose, so the output order must come from the class and not from
  // the element. Rights go through a number, which turns "0011" into "11", while absent texts are
  // still written, as empty attributes.
  const auto chnl = ReadChannel<DGP::DGPEncChnl>(
      R"(<Channel longitude="120.1" id="dev$1$0$3" name="Gate &amp; yard" status="1" channelType="1"
                  rights="0011" cameraType="2" CtrlId="c9" latitude="30.5" extra="ignored"/>)");
  EXPECT_EQ(WriteChannel(*chnl),
            "<x><Channel id=\"dev$1$0$3\" name=\"Gate &amp; yard\" desc=\"\" status=\"1\" channelType=\"1\" "
            "channelSN=\"\" rights=\"11\" cameraType=\"2\" CtrlId=\"c9\" latitude=\"30.5\" "
            "longitude=\"120.1\"/></x>");
}

TEST(Channels, ClassAttributesAndDefaults) {
  // Only some of the link attributes are given; the others must still appear, empty and in their
  // places.
  const auto bay = ReadChannel<DGP::DGPBayEncChnl>(
      R"(<Channel id="d$1$0$1" channelType="3" linkChl2="L2" direct="N" record_location="here"/>)");
  EXPECT_EQ(WriteChannel(*bay),
            "<x><Channel id=\"d$1$0$1\" name=\"\" desc=\"\" status=\"0\" channelType=\"3\" channelSN=\"\" "
            "rights=\"0\" cameraType=\"\" CtrlId=\"\" latitude=\"\" longitude=\"\" direct=\"N\" "
            "record_location=\"here\" linkChl1=\"\" linkChl2=\"L2\" linkChl3=\"\" linkChl4=\"\"/></x>");

  // No channelType is given, so the "4" in the output is the default of this class.
  const auto remote = ReadChannel<DGP::DGPRemoteEncChnl>(
      R"(<Channel id="d$1$0$2" remoteName="far" remoteIP="10.0.0.9" remotePort="8000" remoteUser="u"
                  remotePassword="p" remoteChnlNum="3" remoteProtocol="1" remoteDefinition="2"
                  remoteVideoChnl="4" remoteAudioChnl="5"/>)");
  EXPECT_EQ(WriteChannel(*remote),
            "<x><Channel id=\"d$1$0$2\" name=\"\" desc=\"\" status=\"0\" channelType=\"4\" channelSN=\"\" "
            "rights=\"0\" cameraType=\"\" CtrlId=\"\" latitude=\"\" longitude=\"\" remoteName=\"far\" "
            "remoteIP=\"10.0.0.9\" remotePort=\"8000\" remoteUser=\"u\" remotePassword=\"p\" "
            "remoteChnlNum=\"3\" remoteProtocol=\"1\" remoteDefinition=\"2\" remoteVideoChnl=\"4\" "
            "remoteAudioChnl=\"5\"/></x>");

  const auto alarm_in = ReadChannel<DGP::DGPAlarmInChnl>(R"(<Channel id="d$3$0$1"/>)");
  EXPECT_EQ(WriteChannel(*alarm_in),
            "<x><Channel id=\"d$3$0$1\" name=\"\" desc=\"\" status=\"0\" channelType=\"0\" channelSN=\"\" "
            "rights=\"0\" alarmType=\"-1\" alarmLevel=\"-1\"/></x>");
  DGP::AlarmInChannelInfo in_record;
  // The record's own zeros must give way to the channel's -1, so an absent attribute stays
  // distinguishable from a real 0.
  ASSERT_TRUE(alarm_in->FillChannelInfo(&in_record));
  EXPECT_EQ(in_record.m_alarmType, -1);
  EXPECT_EQ(in_record.m_alarmLevel, -1);

  const auto dec = ReadChannel<DGP::DGPDecChnl>(R"(<Channel id="d$2$0$1" maxsplitscreen="16"/>)");
  EXPECT_EQ(dec->GetChannelType(), 0);
  const auto out = ReadChannel<DGP::DGPAlarmOutChnl>(R"(<Channel id="d$4$0$1"/>)");
  const auto door = ReadChannel<DGP::DGPDoorCtrlChnl>(R"(<Channel id="d$7$0$1" DoorType="sliding"/>)");
  const auto voice = ReadChannel<DGP::DGPVoiceChnl>(R"(<Channel id="d$8$0$1" voicechannelcn="v1"/>)");
  // These four classes share everything between the id and their one attribute of their own, so a
  // change to the common attributes needs an edit only here.
  const std::string common_tail = " name=\"\" desc=\"\" status=\"0\" channelType=\"0\" channelSN=\"\" rights=\"0\"";
  EXPECT_EQ(WriteChannel(*dec), "<x><Channel id=\"d$2$0$1\"" + common_tail + " maxsplitscreen=\"16\"/></x>");
  EXPECT_EQ(WriteChannel(*out), "<x><Channel id=\"d$4$0$1\"" + common_tail + " alarmType=\"-1\"/></x>");
  EXPECT_EQ(WriteChannel(*door), "<x><Channel id=\"d$7$0$1\"" + common_tail + " DoorType=\"sliding\"/></x>");
  EXPECT_EQ(WriteChannel(*voice), "<x><Channel id=\"d$8$0$1\"" + common_tail + " voicechannelcn=\"v1\"/></x>");
}

// Every class reads its names out of one table of all channel names: a name
// of another class, a near miss or a repeat must not reach its fields.
TEST(Channels, ReadsOnlyItsOwnNamesAndTheFirstOfARepeatedOne) {
  // "nam" and "namex" sit one letter either side of a real name, cameraType and alarmType belong
  // to other classes, and the last two names try a non-ASCII and a one-letter lookup. Of the
  // repeats, "first" and 9 must win.
  const auto dec = ReadChannel<DGP::DGPDecChnl>(
      R"(<Channel id="d$2$0$1" nam="x" namex="y" name="first" name="second" cameraType="2"
                  alarmType="5" maxsplitscreen="9" maxsplitscreen="4" é="z" i="0"/>)");
  EXPECT_EQ(WriteChannel(*dec),
            "<x><Channel id=\"d$2$0$1\" name=\"first\" desc=\"\" status=\"0\" channelType=\"0\" "
            "channelSN=\"\" rights=\"0\" maxsplitscreen=\"9\"/></x>");

  // The class's own attribute stands between foreign ones and ahead of the id, so neither position
  // nor a skipped name may disturb the lookup.
  const auto alarm_out = ReadChannel<DGP::DGPAlarmOutChnl>(
      R"(<Channel alarmLevel="3" alarmType="7" id="d$4$0$1" alarmType="8" DoorType="d"/>)");
  EXPECT_EQ(WriteChannel(*alarm_out),
            "<x><Channel id=\"d$4$0$1\" name=\"\" desc=\"\" status=\"0\" channelType=\"0\" "
            "channelSN=\"\" rights=\"0\" alarmType=\"7\"/></x>");
}

TEST(Channels, FillCopiesCommonFieldsAndIndexes) {
  // Parts are counted from the end: 12 is the channel index, 2 the unit index, and the device id
  // is what precedes the third "$" from the end, here "cam$7" with a "$" of its own. The rights
  // text has 33 digits, so a 32-bit mask would lose its top bit.
  const auto chnl = ReadChannel<DGP::DGPEncChnl>(
      R"(<Channel id="cam$7$1$2$12" name="n" desc="d" status="2" channelType="1" channelSN="sn"
                  rights="100000000000000000000000000000001" CtrlId="c"/>)");
  DGP::EncChannelInfo record;
  ASSERT_TRUE(chnl->FillChannelInfo(&record));
  EXPECT_STREQ(record.m_id.c_str(), "cam$7$1$2$12");
  EXPECT_STREQ(record.m_devId.c_str(), "cam$7");
  EXPECT_EQ(record.m_chIdx, 12);
  EXPECT_EQ(record.m_unitIdx, 2);
  EXPECT_EQ(record.m_status, 2);
  EXPECT_EQ(record.m_rights, (uint64_t{1} << 32) | 1);
  EXPECT_STREQ(record.m_name.c_str(), "n");
  EXPECT_STREQ(record.m_desc.c_str(), "d");
  EXPECT_STREQ(record.m_channelSN.c_str(), "sn");
  EXPECT_STREQ(record.m_CtrlId.c_str(), "c");
  EXPECT_FALSE(chnl->FillChannelInfo(nullptr));
}

TEST(Channels, DevicePartTooLongLeavesDeviceIdButFillsIndexes) {
  const std::string id = std::string(48, 'x') + "$1$3$5";
  const std::string xml = "<Channel id=\"" + id + "\" channelType=\"1\"/>";
  const auto chnl = ReadChannel<DGP::DGPEncChnl>(xml.c_str());
  DGP::EncChannelInfo record;
  // Seeded so that an untouched field can be told from one that was emptied. The fill still
  // returns true, so success does not promise a device id.
  record.m_devId = "earlier";
  ASSERT_TRUE(chnl->FillChannelInfo(&record));
  EXPECT_STREQ(record.m_devId.c_str(), "earlier");
  EXPECT_EQ(record.m_chIdx, 5);
  EXPECT_EQ(record.m_unitIdx, 3);

  // Two "$" are not enough for a device id, but the indexes still come.
  const auto short_id = ReadChannel<DGP::DGPEncChnl>(R"(<Channel id="d$4$6"/>)");
  // The same record is used again, so "earlier" has to survive both fills. This is stricter than
  // GetDevIdFromChnlId, whose test takes "dev" from "dev$0$2".
  ASSERT_TRUE(short_id->FillChannelInfo(&record));
  EXPECT_STREQ(record.m_devId.c_str(), "earlier");
  EXPECT_EQ(record.m_chIdx, 6);
  EXPECT_EQ(record.m_unitIdx, 4);
}

TEST(Channels, CameraTypeBothWays) {
  // The text is one above the record value: "2" gives 1 and "3" gives 2. Everything else, empty or
  // unknown, falls to 0.
  const struct {
    const char* text;
    int32_t filled;
  } reads[] = {{"2", 1}, {"3", 2}, {"1", 0}, {"", 0}, {"7", 0}};
  for (const auto& c : reads) {
    const std::string xml = std::string("<Channel id=\"d$1$0$1\" cameraType=\"") + c.text + "\"/>";
    const auto chnl = ReadChannel<DGP::DGPEncChnl>(xml.c_str());
    DGP::EncChannelInfo record;
    chnl->FillChannelInfo(&record);
    EXPECT_EQ(record.m_cameraType, c.filled) << c.text;
  }
  // In the other direction, a value outside 1 and 2 is written as "1", so 5 does not come back as
  // 5.
  const struct {
    int32_t record;
    const char* text;
  } takes[] = {{1, "2"}, {2, "3"}, {0, "1"}, {5, "1"}};
  for (const auto& c : takes) {
    const auto chnl = ReadChannel<DGP::DGPEncChnl>(R"(<Channel id="d$1$0$1"/>)");
    DGP::EncChannelInfo record;
    record.m_cameraType = c.record;
    chnl->SetFromChannelInfo(&record);
    EXPECT_NE(WriteChannel(*chnl).find(std::string("cameraType=\"") + c.text + "\""), std::string::npos)
        << c.record;
  }
}

TEST(Channels, SetFromRecordKeepsEmptyBaseTextsButTakesEncoderTexts) {
  const auto chnl = ReadChannel<DGP::DGPEncChnl>(
      R"(<Channel id="d$1$0$1" name="keep" status="1" channelType="1" rights="1" CtrlId="old"/>)");
  // Name and id stay empty here and must leave the channel's own in place, whereas the empty
  // CtrlId erases "old". Camera type 0 turns into "1", although the element had no such attribute.
  DGP::EncChannelInfo record;
  record.m_status = 5;
  record.m_rights = 6;
  record.m_chType = 1;
  ASSERT_TRUE(chnl->SetFromChannelInfo(&record));
  EXPECT_EQ(WriteChannel(*chnl),
            "<x><Channel id=\"d$1$0$1\" name=\"keep\" desc=\"\" status=\"5\" channelType=\"1\" channelSN=\"\" "
            "rights=\"110\" cameraType=\"1\" CtrlId=\"\" latitude=\"\" longitude=\"\"/></x>");
  EXPECT_FALSE(chnl->SetFromChannelInfo(nullptr));

  // Remote texts only when set; numbers always.
  const auto remote = ReadChannel<DGP::DGPRemoteEncChnl>(
      R"(<Channel id="d$1$0$2" remoteName="far" remotePassword="secret" remotePort="80"/>)");
  DGP::RemoteEncChannelInfo remote_record;
  remote_record.m_remoteName = "near";
  // A number has no unset state, so this 0 replaces the 80. A caller that wants to keep the port
  // must copy it into the record first.
  remote_record.m_remotePort = 0;
  remote->SetFromChannelInfo(&remote_record);
  DGP::RemoteEncChannelInfo back;
  remote->FillChannelInfo(&back);
  EXPECT_STREQ(back.m_remoteName.c_str(), "near");
  EXPECT_STREQ(back.m_remotePassword.c_str(), "secret");
  EXPECT_EQ(back.m_remotePort, 0);
}

// A channel writes its own fields only into a record of its own kind, so a
// mismatched record is never written past its end (checked under ASan).
TEST(Channels, FillsOnlyTheRecordsOwnFields) {
  const auto remote = ReadChannel<DGP::DGPRemoteEncChnl>(
      R"(<Channel id="d$1$0$2" cameraType="3" CtrlId="c" remoteName="far" remotePort="80"/>)");
  // A remote channel is also an encoder, so a plain encoder record gets the camera type ("3" read
  // as 2) and CtrlId, and the remote texts are left out.
  DGP::EncChannelInfo plain;
  ASSERT_TRUE(remote->FillChannelInfo(&plain));
  EXPECT_EQ(plain.m_cameraType, 2);
  EXPECT_STREQ(plain.m_CtrlId.c_str(), "c");
  DGP::RemoteEncChannelInfo full;
  remote->FillChannelInfo(&full);
  EXPECT_STREQ(full.m_remoteName.c_str(), "far");
  EXPECT_EQ(full.m_remotePort, 80);

  const auto alarm_in = ReadChannel<DGP::DGPAlarmInChnl>(R"(<Channel id="d$3$0$1" alarmType="9"/>)");
  DGP::DecChannelInfo dec;
  // The marker shows that the decoder field is not written. The common fields are filled and the
  // call returns true, so true does not mean that the kinds matched.
  dec.m_maxsplitscreen = 77;
  ASSERT_TRUE(alarm_in->FillChannelInfo(&dec));
  EXPECT_EQ(dec.m_maxsplitscreen, 77);
  EXPECT_STREQ(dec.m_id.c_str(), "d$3$0$1");

  const auto bay = ReadChannel<DGP::DGPBayEncChnl>(R"(<Channel id="d$1$0$4" channelType="2" linkChl1="L"/>)");
  DGP::BayChannelInfo bay_record;
  bay->FillChannelInfo(&bay_record);
  EXPECT_STREQ(bay_record.m_linkChl1.c_str(), "L");
  // The mismatch is tried with a bay channel as well: its link texts must not end up in the door
  // record's text.
  DGP::DoorCtrlChannelInfo door;
  EXPECT_TRUE(bay->FillChannelInfo(&door));
  EXPECT_TRUE(door.m_DoorType.IsEmpty());
}

TEST(Channels, ExtensionEncodingAndMerging) {
  // Bytes FB FF: '+' and '-' in the system's alphabet.
  EXPECT_EQ(DGP::EncodeCmsXmlExt(std::string("\xFB\xFF", 2)), "+-8=");
  // The 16 bits split into 62, 63 and a last 1111 filled up with two zeros, which is 60, hence
  // "+", "-", "8" and one "=". Five characters cannot form whole groups of four, so "abcde"
  // decodes to nothing.
  EXPECT_EQ(DGP::DecodeCmsXmlExt("+-8="), std::string("\xFB\xFF", 2));
  EXPECT_EQ(DGP::DecodeCmsXmlExt("abcde"), "");

  XmlFixture fixture(R"(<d>
      <Channel id="d$1$0$1" cmsXmlExt="YQBi"/>
      <Channel cmsXmlExt=""/>
      <Channel cmsXmlExt="abc"/>
    </d>)");
  // One channel reads all three elements in turn, so each step starts from what the previous one
  // left behind.
  const orb::DRef<DGP::DGPChnl> chnl = DGP::MakeRef<DGP::DGPEncChnl>();
  pugi::xml_node element = fixture.Root().first_child();
  chnl->FromXml(element);
  // The length is passed explicitly because the decoded bytes hold a zero, at which a plain
  // literal would end.
  EXPECT_EQ(chnl->GetCmsXmlExt(), std::string("a\0b", 3));
  EXPECT_NE(WriteChannel(*chnl).find("cmsXmlExt=\"YQBi\""), std::string::npos);
  DGP::EncChannelInfo record;
  chnl->FillChannelInfo(&record);
  EXPECT_STREQ(record.m_cmsXmlExt.c_str(), "a");  // record texts end at the zero byte

  element = element.next_sibling();
  chnl->FromXml(element);  // present but empty: kept
  EXPECT_EQ(chnl->GetCmsXmlExt(), std::string("a\0b", 3));
  element = element.next_sibling();
  chnl->FromXml(element);  // does not decode: emptied, and then not written
  EXPECT_EQ(chnl->GetCmsXmlExt(), "");
  EXPECT_EQ(WriteChannel(*chnl).find("cmsXmlExt"), std::string::npos);
}

TEST(Channels, CopyFromSameClassOnly) {
  const auto from = ReadChannel<DGP::DGPDoorCtrlChnl>(
      R"(<Channel id="d$7$0$1" name="n" status="3" rights="1" DoorType="t"/>)");
  const orb::DRef<DGP::DGPChnl> to = DGP::MakeRef<DGP::DGPDoorCtrlChnl>();
  // Success is 0 and a class mismatch is -1, unlike the bool of the fill and set calls, so the
  // result must not be tested as a truth value.
  EXPECT_EQ(to->CopyFrom(*from), 0);
  DGP::DoorCtrlChannelInfo record;
  to->FillChannelInfo(&record);
  EXPECT_STREQ(record.m_name.c_str(), "n");
  EXPECT_STREQ(record.m_DoorType.c_str(), "t");
  EXPECT_EQ(record.m_status, 0);  // status and rights are not copied
  EXPECT_EQ(record.m_rights, 0u);
  const orb::DRef<DGP::DGPChnl> other = DGP::MakeRef<DGP::DGPVoiceChnl>();
  EXPECT_EQ(other->CopyFrom(*from), -1);
}

}  // namespace
