/*
 * Checks how a device unit sorts channel elements into two tables: the channel table that is
 * written out, and the checkpoint table, which has its own lookups. The tests make a unit by type
 * number, feed it one or more UnitNodes elements or channel records, then look at ids, positions,
 * object identity and written text. A unit keeps its channels between reads, so the tests that
 * pass several documents depend on their order: where a channel ends up depends on its old type as
 * well as its new one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicegroup/channel_info.h"
#include "devicegroup/dgp_dev_unit.h"
#include "dgp_test_util.h"

namespace {

using dgp_test::ElementText;
using dgp_test::XmlFixture;

// Collects ids in the table's own iteration order, so a comparison with a literal list checks the
// sort order as well as the contents.
std::vector<std::string> Ids(const DGP::DGPChnlTable& table) {
  std::vector<std::string> ids;
  for (const auto& chnl : table) ids.push_back(std::string(chnl->GetId()));
  return ids;
}

// The fixture dies when this returns, so whatever the unit keeps from the element must not depend
// on the parsed document. The type must be one that CreateDevUnit knows, because the result is
// used without a null check.
orb::DRef<DGP::DGPDevUnit> ReadUnit(int32_t type, const char* xml) {
  XmlFixture fixture(xml);
  orb::DRef<DGP::DGPDevUnit> unit = DGP::CreateDevUnit(type);
  unit->FromXml(fixture.Root());
  return unit;
}

// A unit fills a node that the caller has already made and named, so the UnitNodes element is
// appended here before ToXml runs. The expected texts therefore have the unit inside the helper's
// "x" element.
std::string WriteUnit(const DGP::DGPDevUnit& unit) {
  return ElementText([&](pugi::xml_node holder) { unit.ToXml(holder.append_child("UnitNodes")); });
}

// Turns an empty reference into a text no channel here uses, so a failed lookup shows up as a
// plain mismatch instead of a null access.
std::string NameOf(const orb::DRef<DGP::DGPChnl>& chnl) {
  return chnl ? std::string(chnl->GetName()) : "<none>";
}

// Six elements cover the choices of an encoder unit. Types 1 and 4 go to the channel table, type 2
// to the checkpoint table and type 3 to both, while type 5 and an element without a type make no
// channel. The loose text between the elements must be passed over as well.
TEST(DevUnits, EncoderPlacesChannelsByType) {
  const auto unit = ReadUnit(DGP::kUnitEncoder, R"(<UnitNodes index="0" channelnum="6" subType="1">
      <Channel id="d$1$0$1" channelType="1" name="plain"/>
      <Channel id="d$1$0$2" channelType="2" name="bay"/>
      <Channel id="d$1$0$3" channelType="3" name="shown"/>
      <Channel id="d$1$0$4" channelType="4" name="remote"/>
      <Channel id="d$1$0$5" channelType="5"/>
      <Channel id="d$1$0$6"/>
      some text
    </UnitNodes>)");
  EXPECT_EQ(Ids(unit->GetChannels()), (std::vector<std::string>{"d$1$0$1", "d$1$0$3", "d$1$0$4"}));
  EXPECT_EQ(Ids(unit->GetCheckpointChannels()), (std::vector<std::string>{"d$1$0$2", "d$1$0$3"}));
  // The two lookups do not fall back on each other: a type 2 channel is found through the
  // checkpoint lookup alone.
  EXPECT_FALSE(unit->FindChannel("d$1$0$2"));
  EXPECT_EQ(NameOf(unit->FindCheckpointChannel("d$1$0$2")), "bay");
  // The shown type-3 channel is a plain encoder companion, not the checkpoint object.
  EXPECT_NE(unit->FindChannel("d$1$0$3"), unit->FindCheckpointChannel("d$1$0$3"));
  // The companion is asked to fill a bay record here, and the type it reports must still be 3.
  DGP::BayChannelInfo record;
  unit->FindChannel("d$1$0$3")->FillChannelInfo(&record);
  EXPECT_EQ(record.m_chType, 3);

  // The text comes from the channel table, so channel 2 is absent and channel 3 appears once. The
  // channelnum of 6 is the attribute as read, not a count of the three channels written. The type
  // attribute was not in the input; it comes from the kind of unit that was created.
  EXPECT_EQ(WriteUnit(*unit),
            "<x><UnitNodes index=\"0\" channelnum=\"6\" subType=\"1\" type=\"1\">"
            "<Channel id=\"d$1$0$1\" name=\"plain\" desc=\"\" status=\"0\" channelType=\"1\" channelSN=\"\" "
            "rights=\"0\" cameraType=\"\" CtrlId=\"\" latitude=\"\" longitude=\"\"/>"
            "<Channel id=\"d$1$0$3\" name=\"shown\" desc=\"\" status=\"0\" channelType=\"3\" channelSN=\"\" "
            "rights=\"0\" cameraType=\"\" CtrlId=\"\" latitude=\"\" longitude=\"\"/>"
            "<Channel id=\"d$1$0$4\" name=\"remote\" desc=\"\" status=\"0\" channelType=\"4\" channelSN=\"\" "
            "rights=\"0\" cameraType=\"\" CtrlId=\"\" latitude=\"\" longitude=\"\" remoteName=\"\" "
            "remoteIP=\"\" remotePort=\"0\" remoteUser=\"\" remotePassword=\"\" remoteChnlNum=\"0\" "
            "remoteProtocol=\"0\" remoteDefinition=\"0\" remoteVideoChnl=\"0\" remoteAudioChnl=\"0\"/>"
            "</UnitNodes></x>");
}

// One unit reads four documents in turn, and the ids tie the elements together. Channel 1 goes
// through types 2, 3, 3 and 2, and channel 2 goes from 1 to 2, so each step checks a move that
// depends on the type held before it.
TEST(DevUnits, ChannelTypeTransitionsAcrossDocuments) {
  XmlFixture docs(R"(<d>
      <UnitNodes><Channel id="d$1$0$1" channelType="2" name="a"/><Channel id="d$1$0$2" channelType="1"/></UnitNodes>
      <UnitNodes><Channel id="d$1$0$1" channelType="3" name="b"/><Channel id="d$1$0$2" channelType="2"/></UnitNodes>
      <UnitNodes><Channel id="d$1$0$1" channelType="3" name="c"/></UnitNodes>
      <UnitNodes><Channel id="d$1$0$1" channelType="2" name="e"/></UnitNodes>
    </d>)");
  const orb::DRef<DGP::DGPDevUnit> unit = DGP::CreateDevUnit(DGP::kUnitEncoder);
  pugi::xml_node doc = docs.Root().first_child();

  unit->FromXml(doc);
  EXPECT_EQ(Ids(unit->GetChannels()), (std::vector<std::string>{"d$1$0$2"}));

  unit->FromXml(doc = doc.next_sibling());  // 2 -> 3 adds the companion; 1 -> 2 stays put
  EXPECT_EQ(Ids(unit->GetChannels()), (std::vector<std::string>{"d$1$0$1", "d$1$0$2"}));
  // Channel 2 was given type 2 by this document but is not listed here. A channel already in the
  // channel table under type 1 does not move to the checkpoint table.
  EXPECT_EQ(Ids(unit->GetCheckpointChannels()), (std::vector<std::string>{"d$1$0$1"}));
  EXPECT_EQ(NameOf(unit->FindChannel("d$1$0$1")), "b");

  unit->FromXml(doc = doc.next_sibling());  // a later element updates both objects
  EXPECT_EQ(NameOf(unit->FindChannel("d$1$0$1")), "c");
  EXPECT_EQ(NameOf(unit->FindCheckpointChannel("d$1$0$1")), "c");

  unit->FromXml(doc = doc.next_sibling());  // 3 -> 2 removes the companion
  EXPECT_EQ(Ids(unit->GetChannels()), (std::vector<std::string>{"d$1$0$2"}));
  // Only the companion is dropped. The checkpoint object stays, takes the new name and must now
  // report type 2, since the stored type decides what a later document does with this id.
  const auto checkpoint = unit->FindCheckpointChannel("d$1$0$1");
  EXPECT_EQ(NameOf(checkpoint), "e");
  EXPECT_EQ(checkpoint->GetChannelType(), 2);
}

// Ids are ordered by the number in their last part, so 9 comes before 10, where plain text order
// would put 10 first. The final element gives channel 1 type 2, and it stays in the channel table
// as in the test above.
TEST(DevUnits, ChannelOrderAndPositions) {
  const auto unit = ReadUnit(DGP::kUnitEncoder, R"(<UnitNodes>
      <Channel id="d$1$0$10" channelType="1" name="ten"/>
      <Channel id="d$1$0$9" channelType="1"/>
      <Channel id="d$1$0$2" channelType="1"/>
      <Channel id="d$1$0$01" channelType="1" name="first"/>
      <Channel id="d$1$0$1" channelType="1" name="second"/>
      <Channel id="d$1$0$3" channelType="2" name="bay3"/>
      <Channel id="d$1$0$1" channelType="2"/>
    </UnitNodes>)");
  // "01" and "1" are one entry, updated (id included) by the later element.
  EXPECT_EQ(Ids(unit->GetChannels()), (std::vector<std::string>{"d$1$0$1", "d$1$0$2", "d$1$0$9", "d$1$0$10"}));
  // The lookup treats ids as equal in the same way as the table does: "01" finds the entry
  // although its stored id is now written with "1".
  EXPECT_EQ(NameOf(unit->FindChannel("d$1$0$01")), "second");
  // GetChannelAt takes a zero-based place in the sorted table, not a channel number. With four
  // entries, place 3 is channel 10, and places 4 and -1 give null.
  EXPECT_EQ(unit->GetChannelAt(3)->GetName(), "ten");
  EXPECT_EQ(unit->GetChannelAt(4), nullptr);
  EXPECT_EQ(unit->GetChannelAt(-1), nullptr);

  const auto bays = ReadUnit(DGP::kUnitEncoder, R"(<UnitNodes>
      <Channel id="d$1$0$1" channelType="2" name="one"/>
      <Channel id="d$1$0$3" channelType="2" name="three"/>
    </UnitNodes>)");
  // This lookup goes by channel number, unlike GetChannelAt. The table holds two entries, so 3
  // could not be a place in it, yet it finds channel 3; 2 finds nothing because no channel has
  // that number.
  ASSERT_NE(bays->GetCheckpointChannelByIndex(3), nullptr);
  EXPECT_EQ(bays->GetCheckpointChannelByIndex(3)->GetName(), "three");
  EXPECT_EQ(bays->GetCheckpointChannelByIndex(2), nullptr);
}

// A type 3 channel read from a document is two objects, so setting rights on just one would make
// the two lookups disagree. An id found in neither table gives -1.
TEST(DevUnits, RightsReachBothTables) {
  const auto unit = ReadUnit(DGP::kUnitEncoder, R"(<UnitNodes>
      <Channel id="d$1$0$3" channelType="3"/>
    </UnitNodes>)");
  EXPECT_EQ(unit->SetChannelRights("d$1$0$3", 6), 0);
  EXPECT_EQ(unit->FindChannel("d$1$0$3")->GetRights(), 6u);
  EXPECT_EQ(unit->FindCheckpointChannel("d$1$0$3")->GetRights(), 6u);
  EXPECT_EQ(unit->SetChannelRights("d$1$0$4", 6), -1);
}

// A decoder unit does not pick a class by channel type: type 7, which is none of the encoder's
// types, still gives a normal channel with the decoder's own attribute. Type 2 remains special and
// goes to the checkpoint table alone.
TEST(DevUnits, OtherUnitsMakeTheirOneClass) {
  const auto dec = ReadUnit(DGP::kUnitDecoder, R"(<UnitNodes index="1" subType="2">
      <Channel id="d$2$1$1" channelType="7" maxsplitscreen="4"/>
      <Channel id="d$2$1$2" channelType="2"/>
    </UnitNodes>)");
  EXPECT_EQ(Ids(dec->GetChannels()), (std::vector<std::string>{"d$2$1$1"}));
  EXPECT_EQ(Ids(dec->GetCheckpointChannels()), (std::vector<std::string>{"d$2$1$2"}));
  DGP::DecChannelInfo record;
  dec->FindChannel("d$2$1$1")->FillChannelInfo(&record);
  EXPECT_EQ(record.m_maxsplitscreen, 4);
  // With no channelnum in the input, -1 is kept and written.
  EXPECT_EQ(WriteUnit(*ReadUnit(DGP::kUnitDecoder, "<UnitNodes index=\"1\" subType=\"2\"/>")),
            "<x><UnitNodes index=\"1\" channelnum=\"-1\" subType=\"2\" type=\"2\"/></x>");

  // Each row shows which attributes a unit type adds to the common ones. None of these types
  // writes a subType, and a missing index stays -1 while the unit stands alone. The voice row also
  // shows that attributes absent from the input are written with defaults.
  const struct {
    int32_t type;
    const char* xml;
    const char* written;
  } cases[] = {
      {DGP::kUnitAlarmIn, "<UnitNodes index=\"0\"/>", "<x><UnitNodes index=\"0\" channelnum=\"-1\" type=\"3\"/></x>"},
      {DGP::kUnitAlarmOut, "<UnitNodes/>", "<x><UnitNodes index=\"-1\" channelnum=\"-1\" type=\"4\"/></x>"},
      {DGP::kUnitTvWallIn, "<UnitNodes/>", "<x><UnitNodes index=\"-1\" channelnum=\"-1\" type=\"5\"/></x>"},
      {DGP::kUnitTvWallOut, "<UnitNodes/>", "<x><UnitNodes index=\"-1\" channelnum=\"-1\" type=\"6\"/></x>"},
      {DGP::kUnitDoorCtrl, "<UnitNodes index=\"0\" DoorController=\"3\"/>",
       "<x><UnitNodes index=\"0\" channelnum=\"-1\" type=\"7\" DoorController=\"3\"/></x>"},
      {DGP::kUnitVoice, "<UnitNodes index=\"0\" voiceip=\"10.1.1.1\" voiceport=\"5060\"/>",
       "<x><UnitNodes index=\"0\" channelnum=\"-1\" type=\"8\" voiceip=\"10.1.1.1\" voiceport=\"5060\" "
       "statusport=\"0\" voiceclientip=\"\"/></x>"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteUnit(*ReadUnit(c.type, c.xml)), c.written) << c.type;
  // Types 1 to 8 are created by the tests above. The numbers just outside that range give null
  // instead of a general unit.
  EXPECT_EQ(DGP::CreateDevUnit(9), nullptr);
  EXPECT_EQ(DGP::CreateDevUnit(0), nullptr);
}

// The id passed as an argument names the channel and is also written into the record, so a record
// can be reused for several ids, as happens below.
TEST(DevUnits, UpdateChannelFromRecord) {
  const orb::DRef<DGP::DGPDevUnit> unit = DGP::CreateDevUnit(DGP::kUnitEncoder);
  DGP::BayChannelInfo record;
  record.m_chType = 3;
  record.m_name = "made";
  EXPECT_EQ(unit->UpdateChannel("d$1$0$5", &record), 0);
  EXPECT_STREQ(record.m_id.c_str(), "d$1$0$5");
  // A record-made type-3 channel is one object in both tables.
  EXPECT_EQ(unit->FindChannel("d$1$0$5"), unit->FindCheckpointChannel("d$1$0$5"));

  // Now the same record makes a new channel of type 2, which must stay out of the channel table
  // until a later record changes its type.
  record.m_chType = 2;
  unit->UpdateChannel("d$1$0$6", &record);
  EXPECT_FALSE(unit->FindChannel("d$1$0$6"));
  record.m_chType = 1;
  unit->UpdateChannel("d$1$0$6", &record);  // old type 2: now also shown
  EXPECT_TRUE(unit->FindChannel("d$1$0$6"));
  record.m_chType = 9;
  // The result is 0 although nothing is stored, so 0 does not prove that a channel exists. A
  // caller who needs to know has to look it up, as the next two checks do.
  EXPECT_EQ(unit->UpdateChannel("d$1$0$7", &record), 0);  // no class for type 9
  EXPECT_FALSE(unit->FindChannel("d$1$0$7"));
  EXPECT_FALSE(unit->FindCheckpointChannel("d$1$0$7"));
}

// A document's type-3 channel is two objects (the companion and the
// checkpoint channel): a record updates both, so checkpoint lookups never
// serve older values and the two keep one channel type.
TEST(DevUnits, UpdateChannelReachesTheCheckpointObjectOfATypeThreeId) {
  XmlFixture docs(R"(<d>
      <UnitNodes><Channel id="d$1$0$3" channelType="3" name="doc" linkChl1="old"/></UnitNodes>
      <UnitNodes><Channel id="d$1$0$3" channelType="3" name="again"/></UnitNodes>
    </d>)");
  const orb::DRef<DGP::DGPDevUnit> unit = DGP::CreateDevUnit(DGP::kUnitEncoder);
  unit->FromXml(docs.Root().first_child());
  // The rest of the test means something only if the document really made two objects; with a
  // single shared one the later checks would pass trivially.
  ASSERT_NE(unit->FindChannel("d$1$0$3"), unit->FindCheckpointChannel("d$1$0$3"));

  DGP::BayChannelInfo record;
  record.m_chType = 3;
  record.m_name = "record";
  record.m_linkChl1 = "new";
  unit->UpdateChannel("d$1$0$3", &record);
  EXPECT_EQ(NameOf(unit->FindChannel("d$1$0$3")), "record");
  EXPECT_EQ(NameOf(unit->FindCheckpointChannel("d$1$0$3")), "record");
  // Reads the record back through the checkpoint object, to show that a bay attribute has been
  // replaced there too and not just the name.
  DGP::BayChannelInfo filled;
  unit->FindCheckpointChannel("d$1$0$3")->FillChannelInfo(&filled);
  EXPECT_STREQ(filled.m_linkChl1.c_str(), "new");

  // 3 -> 2 through a record: the companion goes and the checkpoint channel
  // says 2, so a later type-3 element brings the companion back.
  record.m_chType = 2;
  unit->UpdateChannel("d$1$0$3", &record);
  EXPECT_FALSE(unit->FindChannel("d$1$0$3"));
  EXPECT_EQ(unit->FindCheckpointChannel("d$1$0$3")->GetChannelType(), 2);
  unit->FromXml(docs.Root().last_child());
  EXPECT_EQ(NameOf(unit->FindChannel("d$1$0$3")), "again");
}

}  // namespace

namespace {

// Channels that arrive out of order (descending, or in text order) wait in a
// side run before they join the table: order, lookups, positions, duplicates
// and removals are the same as for a document in order.
TEST(DevUnits, ChannelsOutOfOrderKeepTheTableOrder) {
  // The descending loop makes each new channel sort before all those already read, the worst order
  // for a sorted table. Multiples of 7 are type 3, which gives 3000 / 7 = 428 checkpoint channels.
  constexpr int kCount = 3000;
  std::string xml = "<UnitNodes>";
  auto channel = [](const std::string& index, const char* type, const char* name) {
    return "<Channel id=\"d$1$0$" + index + "\" channelType=\"" + type + "\" name=\"" + name + "\"/>";
  };
  for (int i = kCount; i >= 1; --i) xml += channel(std::to_string(i), i % 7 == 0 ? "3" : "1", "first");
  // Text order, equivalent ids ("0005" is channel 5) and a checkpoint-only
  // channel among them: updates, not new entries.
  for (const char* index : {"10", "100", "1000", "2", "20", "0005"}) xml += channel(index, "1", "again");
  // Channel 7 was read as type 3, so type 2 removes its companion. A type 1 channel would have
  // stayed where it was.
  xml += channel("7", "2", "to checkpoint");
  xml += "</UnitNodes>";
  const auto unit = ReadUnit(DGP::kUnitEncoder, xml.c_str());

  const std::vector<std::string> ids = Ids(unit->GetChannels());
  ASSERT_EQ(ids.size(), static_cast<size_t>(kCount - 1));  // 7 went from 3 to 2
  // Strictly less, not less or equal: this also proves that no two entries have equivalent ids,
  // such as "5" and "0005".
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_LT(DGP::ChnlIdLess::Compare(ids[i - 1], ids[i]), 0) << ids[i];
  EXPECT_EQ(ids.front(), "d$1$0$1");
  EXPECT_EQ(ids.back(), "d$1$0$" + std::to_string(kCount));
  EXPECT_EQ(NameOf(unit->FindChannel("d$1$0$5")), "again");
  EXPECT_EQ(NameOf(unit->FindChannel("d$1$0$1000")), "again");
  EXPECT_EQ(NameOf(unit->FindChannel("d$1$0$999")), "first");
  EXPECT_FALSE(unit->FindChannel("d$1$0$7"));
  // Channel 7 still counts here, because it lost its companion and not its checkpoint object.
  EXPECT_EQ(unit->GetCheckpointChannelCount(), kCount / 7);
  // Samples 31 ids, from 1 to 2911. One of them is 98, a multiple of 7, which is found through its
  // companion.
  for (int i = 1; i <= kCount; i += 97) {
    const std::string id = "d$1$0$" + std::to_string(i);
    if (i != 7) {
      EXPECT_TRUE(unit->FindChannel(id)) << id;
    }
  }
  // The gap left by channel 7 shifts the places: channel 6 is at place 5 and channel 8 follows at
  // place 6.
  EXPECT_EQ(unit->GetChannelAt(5)->GetId(), "d$1$0$6");
  EXPECT_EQ(unit->GetChannelAt(6)->GetId(), "d$1$0$8");

  // Removals from the side run and from the table, then more out of order.
  XmlFixture more(R"(<UnitNodes>
      <Channel id="d$1$0$14" channelType="2"/><Channel id="d$1$0$4000" channelType="1"/>
      <Channel id="d$1$0$0" channelType="1"/><Channel id="d$1$0$21" channelType="2"/>
      <Channel id="d$1$0$3500" channelType="3"/><Channel id="d$1$0$3500" channelType="2"/>
    </UnitNodes>)");
  // Channels 14 and 21 are multiples of 7, so type 2 takes their companions out. Channel 3500
  // gains a companion and loses it again within the same document.
  unit->FromXml(more.Root());
  EXPECT_FALSE(unit->FindChannel("d$1$0$14"));
  EXPECT_FALSE(unit->FindChannel("d$1$0$21"));
  EXPECT_FALSE(unit->FindChannel("d$1$0$3500"));
  EXPECT_TRUE(unit->FindCheckpointChannel("d$1$0$3500"));
  // Two channels left and two came, 0 and 4000, so the count is 2999 as before and the last place
  // is 2998.
  EXPECT_EQ(unit->GetChannelCount(), kCount - 1);
  EXPECT_EQ(unit->GetChannelAt(0)->GetId(), "d$1$0$0");
  EXPECT_EQ(unit->GetChannelAt(static_cast<int32_t>(kCount - 2))->GetId(), "d$1$0$4000");
}

}  // namespace
