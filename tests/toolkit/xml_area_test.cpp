/*
 * Feeds short XML texts to an in-memory area document and checks what its parsers store, what its
 * table calls return and what its builders write. Parsers are reached through Read or
 * ReadPosition, which hand over a writable buffer. The two helpers for builders, BuildRelations
 * and BuildOsd, pass result code, text and count to Built. Steps within a test lean on the state
 * that earlier steps left in the same XMLArea, so their order matters.
 */
#include <cstring>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include "toolkit/xml_area.h"

namespace {

using QovraToolKit::XMLArea;

// The readers parse in place: each call gets its own writable copy.
int32_t Read(int32_t (XMLArea::*reader)(char*, int32_t), XMLArea& doc, std::string text) {
  // The by-value string lives until the call returns, so the reader may overwrite it freely. The
  // length leaves out the closing NUL.
  return (doc.*reader)(text.data(), static_cast<int32_t>(text.size()));
}

// ParseAreaPosition takes the area id first, so it does not fit the member pointer that Read
// accepts and needs its own helper.
int32_t ReadPosition(XMLArea& doc, int32_t area_id, std::string text) {
  return doc.ParseAreaPosition(area_id, text.data(), static_cast<int32_t>(text.size()));
}

// The count must be the text length without its NUL. The callers' vectors start zero-filled, so
// strlen finds an end even when a builder wrote nothing. A mismatch is recorded but does not stop
// the test.
std::string Built(int32_t result, const std::vector<char>& buffer, int32_t count) {
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(count));
  return buffer.data();
}

std::string BuildRelations(XMLArea& doc) {
  std::vector<char> buffer(4096);
  // Starting at -1 makes a count that was never written fail the comparison in Built, even for an
  // empty text.
  int32_t count = -1;
  const int32_t result = doc.BuildDeviceAreaRelations(buffer.data(), 4096, &count);
  return Built(result, buffer, count);
}

std::string BuildOsd(XMLArea& doc, const std::string& osd) {
  std::vector<char> buffer(65536);
  int32_t count = -1;
  const int32_t result = doc.BuildOsdConfig("dev", osd.c_str(), buffer.data(), 65536, &count);
  return Built(result, buffer, count);
}

TEST(Area, ReadsAreaInfos) {
  const std::string long_name(70, 'n');
  // The count attribute only opens the gate: 0, absent or empty takes no area, while count 1 with
  // three children yields 3. The children's element names do not matter. A repeated areaid lands
  // on the same key, so two elements give one entry.
  const struct {
    const char* name;
    std::string text;
    int32_t result;
    size_t areas;
  } cases[] = {
      {"count 0 ignores the areas", "<AreaInfos count=\"0\"><a areaid=\"1\"/><a areaid=\"2\"/><a areaid=\"3\"/></AreaInfos>", 0, 0},
      {"no count", "<AreaInfos><a areaid=\"1\"/></AreaInfos>", 0, 0},
      {"empty count", "<AreaInfos count=\"\"><a areaid=\"1\"/></AreaInfos>", 0, 0},
      {"count is a gate only", "<AreaInfos count=\"1\"><a areaid=\"1\"/><b areaid=\"2\"/><c areaid=\"3\"/></AreaInfos>", 0, 3},
      {"same id twice", "<AreaInfos count=\"2\"><a areaid=\"1\"/><a areaid=\"1\"/></AreaInfos>", 0, 1},
      {"not well-formed", "<AreaInfos count=\"1\"><a", 1, 0},
      {"no root", "<Areas count=\"1\"><a areaid=\"1\"/></Areas>", 2, 0},
  };
  for (const auto& c : cases) {
    XMLArea doc;
    AreaInfo stale;
    // Entry 99 is planted so that a table that was not emptied shows up. The texts that fail with
    // 1 or 2 must leave 0 areas as well, not 1.
    doc.SetAreaInfo(99, stale);
    EXPECT_EQ(Read(&XMLArea::ParseAreaInfos, doc, c.text), c.result) << c.name;
    EXPECT_EQ(doc.GetAreaInfos().size(), c.areas) << c.name;  // emptied first
  }

  XMLArea doc;
  ASSERT_EQ(Read(&XMLArea::ParseAreaInfos, doc,
                 "<AreaInfos count=\"2\"><area areaid=\"7\" areatype=\"3\" maxspeed=\" 60km\" carlimit=\"-4\" "
                 "areaattr=\"" + std::string(40, 'a') + "\" areaname=\"" + long_name + "\"/>"
                 "<area areaid=\"8\" areaname=\"Yard &amp; gate\"/></AreaInfos>"), 0);
  // The map is held by value because first refers into it and has to stay valid while doc is
  // queried further down.
  const QovraToolKit::AreaMap areas = doc.GetAreaInfos();
  const AreaInfo& first = areas.at(7);
  EXPECT_EQ(first.areaid, 7);
  EXPECT_EQ(first.areatype, 3);
  // Numbers are read leniently: the leading space of " 60km" is skipped and the letters after the
  // digits are ignored.
  EXPECT_EQ(first.maxspeed, 60);
  EXPECT_EQ(first.carlimit, -4);
  // Overlong texts are cut and do not fail the parse: 40 a's come back as 31 and 70 n's as 63,
  // each still ended by a NUL.
  EXPECT_EQ(std::string(first.areaattr), std::string(31, 'a'));
  EXPECT_EQ(std::string(first.areaname), std::string(63, 'n'));
  EXPECT_EQ(areas.at(8).areatype, 0);  // a missing number reads 0
  EXPECT_STREQ(areas.at(8).areaattr, "");
  // The entity is decoded before the name is stored, and the lookup compares the whole name, so
  // the beginning "Yard" is no match.
  EXPECT_TRUE(doc.FindAreaByName("Yard & gate"));
  EXPECT_FALSE(doc.FindAreaByName("Yard"));
  EXPECT_EQ(doc.GetAreaCountByType(3), 1);
}

TEST(Area, ReadsAreaPosition) {
  XMLArea doc;
  // The second pos has no number in its longitude and no latitude, yet it still counts as a point
  // with longitude 0. The element named other is skipped. " -3e1" shows that a leading space and
  // an exponent are accepted.
  ASSERT_EQ(ReadPosition(doc, 5, "<AreaPosition><posCount>1</posCount>"
                                 "<pos dwLongitude=\"120.5\" dwLatidude=\" -3e1\"/><other/>"
                                 "<pos dwLongitude=\"abc\"/><pos dwLongitude=\"+7.25xyz\" dwLatidude=\"1\"/>"
                                 "</AreaPosition>"), 0);
  AreaInfo area;
  ASSERT_EQ(doc.GetAreaInfo(5, &area), 0);
  // Id 5 is only the key in the table; the record's own areaid is not filled from it. Type 1 is
  // likewise the default, as AreaTable sees for an id not stored.
  EXPECT_EQ(area.areaid, 0);  // entered with the default record
  EXPECT_EQ(area.areatype, 1);
  ASSERT_EQ(area.points.size(), 3u);  // every "pos", whatever posCount says
  EXPECT_DOUBLE_EQ(area.points[0].longitude, 120.5);
  EXPECT_DOUBLE_EQ(area.points[0].latitude, -30.0);
  EXPECT_DOUBLE_EQ(area.points[1].longitude, 0.0);
  EXPECT_DOUBLE_EQ(area.points[2].longitude, 7.25);

  const struct {
    const char* text;
    int32_t result;
  } empties[] = {
      {"<AreaPosition><posCount>0</posCount><pos dwLongitude=\"1\"/></AreaPosition>", 0},
      {"<AreaPosition><pos dwLongitude=\"1\"/></AreaPosition>", 0},
      {"<AreaPosition><posCount>", 1},
      {"<Position><posCount>1</posCount><pos/></Position>", 2},
  };
  for (const auto& c : empties) {
    // Each round first reads a text with a pos, so the emptiness checked below comes from the text
    // under test and not from the round before. A posCount of 0 or none at all succeeds with no
    // points, and the failing texts drop the old points too.
    ASSERT_EQ(ReadPosition(doc, 5, "<AreaPosition><posCount>1</posCount><pos/></AreaPosition>"), 0);
    EXPECT_EQ(ReadPosition(doc, 5, c.text), c.result) << c.text;
    ASSERT_EQ(doc.GetAreaInfo(5, &area), 0);
    EXPECT_TRUE(area.points.empty()) << c.text;
  }
}

TEST(Area, ReadsDeviceAreaRelations) {
  XMLArea doc;
  doc.SetDeviceAreas("stale", {{1, 1}});
  // An id counts only when a $ follows it, so "3$4" yields 3 alone. Both elements for d2 merge
  // into one device: area 4 is first given type 5, then 6 by the later element, while area 3 keeps
  // 5. The planted device "stale" must be gone.
  ASSERT_EQ(Read(&XMLArea::ParseDeviceAreaRelations, doc,
                 "<DeviceAreaRelations count=\"3\">"
                 "<relation deviceid=\"d1\" areatype=\"2\" areaids=\"3$4\"/>"
                 "<relation deviceid=\"d2\" areatype=\"5\" areaids=\"3$4$\"/>"
                 "<r deviceid=\"d2\" areatype=\"6\" areaids=\"4$123456789$\"/>"
                 "</DeviceAreaRelations>"), 0);
  const QovraToolKit::DeviceAreaMap relations = doc.GetDeviceAreaRelations();
  const QovraToolKit::DeviceAreaMap expected{
      {"d1", {{3, 2}}}, {"d2", {{3, 5}, {4, 6}, {123456789, 6}}}};
  EXPECT_EQ(relations, expected);
  EXPECT_EQ(doc.GetRelationCount(), 0);  // reading is no change of this client's

  EXPECT_EQ(Read(&XMLArea::ParseDeviceAreaRelations, doc,
                 "<DeviceAreaRelations count=\"0\"><r deviceid=\"d\" areaids=\"1$\"/></DeviceAreaRelations>"), 0);
  EXPECT_TRUE(doc.GetDeviceAreaRelations().empty());
  // A device is entered again so that the failing parse has something to clear; a malformed text
  // must not leave the old relations behind.
  doc.SetDeviceAreas("d", {{1, 1}});
  EXPECT_EQ(Read(&XMLArea::ParseDeviceAreaRelations, doc, "<DeviceAreaRelations count=\"1\">"), 1);
  EXPECT_TRUE(doc.GetDeviceAreaRelations().empty());
}

TEST(Area, ReadsRightConfig) {
  const std::string all =
      "<RightConfig><area><ConfigOCX>"
      "<LocalLimitSpeed enable=\"1\"/><AllowRunArea enable=\"0\"/><ForbidRunArea enable=\"2\"/>"
      "<LeaveArea enable=\"1\"/><DestinationArea enable=\"1\"/><CrossOverSpeed enable=\"1\"/>"
      "<Show enable=\" 1\"/></ConfigOCX></area></RightConfig>";
  XMLArea doc;
  // The enable value is read as a number, so " 1" turns Show on while 2 leaves ForbidRunArea off.
  // The same doc serves all the parses here, which lets the later ones show that rights set
  // earlier are cleared.
  ASSERT_EQ(Read(&XMLArea::ParseRightConfig, doc, all), 0);
  EXPECT_TRUE(doc.IsRightEnabled(QovraToolKit::kRightLocalLimitSpeed));
  EXPECT_FALSE(doc.IsRightEnabled(QovraToolKit::kRightAllowRunArea));
  EXPECT_FALSE(doc.IsRightEnabled(QovraToolKit::kRightForbidRunArea));  // exactly 1 enables
  EXPECT_TRUE(doc.IsRightEnabled(QovraToolKit::kRightShow));
  EXPECT_FALSE(doc.IsRightEnabled(3));  // not a right bit

  // Third right without "enable": the first two stay.
  ASSERT_EQ(Read(&XMLArea::ParseRightConfig, doc,
                 "<RightConfig><area><ConfigOCX><LocalLimitSpeed enable=\"1\"/>"
                 "<AllowRunArea enable=\"1\"/><ForbidRunArea/></ConfigOCX></area></RightConfig>"),
            QovraToolKit::kAreaMissingAttribute);
  EXPECT_TRUE(doc.IsRightEnabled(QovraToolKit::kRightAllowRunArea));
  // Show was on after the first text. Rights that the parse did not reach are off, not carried
  // over.
  EXPECT_FALSE(doc.IsRightEnabled(QovraToolKit::kRightShow));

  // The first right is read and kept, then the missing second one ends the parse. A failing result
  // can therefore come with some rights already set.
  ASSERT_EQ(Read(&XMLArea::ParseRightConfig, doc,
                 "<RightConfig><area><ConfigOCX><LocalLimitSpeed enable=\"1\"/></ConfigOCX></area></RightConfig>"),
            QovraToolKit::kAreaMissingElement);
  EXPECT_TRUE(doc.IsRightEnabled(QovraToolKit::kRightLocalLimitSpeed));
  // Without ConfigOCX no right is read, but the one left on by the parse before must still go off.
  ASSERT_EQ(Read(&XMLArea::ParseRightConfig, doc, "<RightConfig><area/></RightConfig>"),
            QovraToolKit::kAreaMissingElement);
  EXPECT_FALSE(doc.IsRightEnabled(QovraToolKit::kRightLocalLimitSpeed));
}

TEST(Area, AreaTable) {
  XMLArea doc;
  AreaInfo area;
  // On an empty table the call fails and enters nothing, unlike the lookup of id 11 below, which
  // succeeds because the table already holds an entry.
  EXPECT_EQ(doc.GetAreaInfo(1, &area), -1);
  EXPECT_TRUE(doc.GetAreaInfos().empty());
  AreaInfo stored;
  stored.areaid = 10;
  stored.areatype = 4;
  std::memset(stored.areaname, 'x', sizeof(stored.areaname));  // no NUL: read bounded
  stored.points = {{1.5, 2.5}};
  ASSERT_EQ(doc.SetAreaInfo(10, stored), 0);
  ASSERT_EQ(doc.GetAreaInfo(10, &area), 0);
  EXPECT_EQ(area.points.size(), 1u);
  EXPECT_TRUE(doc.FindAreaByName(std::string(63, 'x').c_str()));
  // An id not stored gets the default record, and the table grows.
  ASSERT_EQ(doc.GetAreaInfo(11, &area), 0);
  EXPECT_EQ(area.areatype, 1);
  EXPECT_TRUE(area.points.empty());
  EXPECT_EQ(doc.GetAreaInfos().size(), 2u);
  EXPECT_EQ(doc.GetAreaCountByType(1), 1);
  stored.areatype = 1;
  ASSERT_EQ(doc.ModifyAreaInfo(10, stored), 0);
  // Id 11 came in with the default type 1, and id 10 has just been changed from 4 to 1, which
  // makes two.
  EXPECT_EQ(doc.GetAreaCountByType(1), 2);
  ASSERT_EQ(doc.DeleteAreaInfo(10), 0);
  // Deleting an id that is already gone still reports success.
  ASSERT_EQ(doc.DeleteAreaInfo(10), 0);
  EXPECT_EQ(doc.GetAreaInfos().size(), 1u);
  // Id 11 is still stored, so the -1 is due to the null output pointer alone.
  EXPECT_EQ(doc.GetAreaInfo(11, nullptr), -1);
}

TEST(Area, ChangedDevicesAreWrittenBack) {
  XMLArea doc;
  int32_t count = 0;
  char small[8];
  // With no change recorded there is nothing to send, so the build fails even before the small
  // buffer could matter.
  EXPECT_EQ(doc.BuildDeviceAreaRelations(small, sizeof(small), &count), -1);
  doc.SetDeviceAreas("untouched", {{1, 5}});  // not a change to send
  doc.SetDeviceAreaRelation("d", 1, 5);
  doc.SetDeviceAreaRelation("d", 2, 5);
  doc.SetDeviceAreaRelation("d", 3, 6);
  doc.SetDeviceAreaRelation("big", 123456789, 2);
  doc.SetDeviceAreaRelation("big", 5, 2);
  // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int, and the
  // minus sign is applied only after the literal.
  doc.SetDeviceAreaRelation("big", -2147483647 - 1, 2);
  // Changed devices are counted, not calls: the six calls above touch two devices. For each, the
  // text carries the type set last and only the areas of that type. Device d holds 1 and 2 with
  // type 5 and 3 with type 6, so just "3$" is written. Devices and area ids come out in ascending
  // order.
  EXPECT_EQ(doc.GetRelationCount(), 2);
  EXPECT_EQ(doc.GetDeviceAreaCount("d"), 3);
  // Every id keeps its separator, however long.
  EXPECT_EQ(BuildRelations(doc),
            "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
            "<DeviceAreaRelations count=\"2\">\n"
            "\t<relation deviceid=\"big\" areatype=\"2\" areaids=\"-2147483648$5$123456789$\" />\n"
            "\t<relation deviceid=\"d\" areatype=\"6\" areaids=\"3$\" />\n"
            "</DeviceAreaRelations>\n");

  // Moving an area the device does not hold changes nothing; moving one it
  // holds records that area's type.
  ASSERT_EQ(doc.MoveDeviceAreaRelation("d", 77), 0);
  ASSERT_EQ(doc.MoveDeviceAreaRelation("nobody", 1), 0);
  EXPECT_EQ(doc.GetRelationCount(), 2);
  EXPECT_EQ(doc.GetDeviceAreaRelations().count("nobody"), 1u);  // entered empty
  // Area 1 had type 5, so 5 becomes the type recorded for d. Of the remaining areas, 2 has type 5
  // and 3 has type 6, which leaves "2$" in the text.
  ASSERT_EQ(doc.MoveDeviceAreaRelation("d", 1), 0);
  EXPECT_EQ(doc.GetDeviceAreaCount("d"), 2);
  EXPECT_NE(BuildRelations(doc).find("<relation deviceid=\"d\" areatype=\"5\" areaids=\"2$\" />"),
            std::string::npos);
  // With its areas gone, d is still written, with the last recorded type and an empty list.
  ASSERT_EQ(doc.DeleteDeviceAreas("d"), 0);
  EXPECT_NE(BuildRelations(doc).find("<relation deviceid=\"d\" areatype=\"5\" areaids=\"\" />"),
            std::string::npos);
  EXPECT_EQ(doc.GetDeviceAreaCount("fresh"), 0);
}

TEST(Area, WritesAreaPosition) {
  XMLArea doc;
  std::vector<char> buffer(1024);
  int32_t count = -1;
  // A position without points is refused, not written as posCount 0.
  EXPECT_EQ(doc.BuildAreaPosition({}, buffer.data(), 1024, &count), -1);
  // Coordinates are written with six significant digits, switching to exponents for very small or
  // large values. Reading 120.1234567 back would give 120.123.
  const int32_t result =
      doc.BuildAreaPosition({{120.1234567, 30.5}, {-0.000012345, 1e20}}, buffer.data(), 1024, &count);
  EXPECT_EQ(Built(result, buffer, count),
            "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
            "<AreaPosition>\n"
            "\t<posCount>2</posCount>\n"
            "\t<pos dwLongitude=\"120.123\" dwLatidude=\"30.5\" />\n"
            "\t<pos dwLongitude=\"-1.2345e-05\" dwLatidude=\"1e+20\" />\n"
            "</AreaPosition>\n");
}

TEST(Area, WritesOsdConfig) {
  XMLArea doc;
  EXPECT_EQ(BuildOsd(doc, ""),
            "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
            "<Config>\n"
            "\t<Device>\n"
            "\t\t<ID>dev</ID>\n"
            "\t\t<Channel>\n"
            "\t\t\t<ChannelNo>1</ChannelNo>\n"
            "\t\t\t<OSDInfo>\n"
            "\t\t\t\t<Index>2</Index>\n"
            "\t\t\t\t<FG>0</FG>\n"
            "\t\t\t\t<BG>0</BG>\n"
            "\t\t\t\t<TOP>0</TOP>\n"
            "\t\t\t\t<Bottom>0</Bottom>\n"
            "\t\t\t\t<Left>0</Left>\n"
            "\t\t\t\t<Right>0</Right>\n"
            "\t\t\t\t<Preview>1</Preview>\n"
            "\t\t\t\t<Encode>1</Encode>\n"
            "\t\t\t\t<Name></Name>\n"
            "\t\t\t</OSDInfo>\n"
            "\t\t</Channel>\n"
            "\t</Device>\n"
            "</Config>\n");

  // Records of 34 bytes; one empty record more than the text holds.
  const std::string first(34, 'n');
  const std::string second(34, 's');
  // A text of n bytes makes n/34+1 records, and r records make r/6+1 channels, both in
  // whole-number division. 170 bytes give 6 records, which fill channel 1, and a second channel
  // with none. 204 bytes give 7, so the empty last record opens channel 2.
  const struct {
    std::string osd;
    std::vector<std::vector<std::string>> channels;  // the names, per channel
  } cases[] = {
      {std::string(33, 'a'), {{std::string(33, 'a')}}},
      {first + second, {{first, second, ""}}},
      {first + second + "tail", {{first, second, "tail"}}},
      {std::string(170, 'r'), {{std::string(34, 'r'), std::string(34, 'r'), std::string(34, 'r'),
                                std::string(34, 'r'), std::string(34, 'r'), ""}, {}}},
      {std::string(204, 'r'), {{std::string(34, 'r'), std::string(34, 'r'), std::string(34, 'r'),
                                std::string(34, 'r'), std::string(34, 'r'), std::string(34, 'r')}, {""}}},
  };
  for (const auto& c : cases) {
    const orb::DStr osd = c.osd.c_str();
    std::vector<char> buffer(65536);
    int32_t count = -1;
    ASSERT_EQ(doc.BuildOsdConfig("dev", osd, buffer.data(), 65536, &count), 0);
    pugi::xml_document built;
    ASSERT_TRUE(built.load_string(buffer.data()));
    std::vector<std::vector<std::string>> channels;
    int32_t number = 0;
    for (pugi::xml_node channel : built.child("Config").child("Device").children("Channel")) {
      EXPECT_EQ(channel.child("ChannelNo").text().as_int(), ++number);
      channels.emplace_back();
      // Index starts again at 2 in each channel, while ChannelNo runs on from 1. A missing element
      // reads as 0 and would fail either check.
      int32_t index = 2;
      for (pugi::xml_node info : channel.children("OSDInfo")) {
        EXPECT_EQ(info.child("Index").text().as_int(), index++);
        channels.back().push_back(info.child_value("Name"));
      }
    }
    EXPECT_EQ(channels, c.channels) << c.osd.size();
  }
}

// A cut text is told apart from one that fits; the count gives the room the
// whole text needs.
TEST(Area, BuildersReportACut) {
  XMLArea doc;
  doc.SetDeviceAreaRelation("d", 1, 1);
  const std::string full = BuildRelations(doc);
  char buffer[16];
  std::memset(buffer, 'x', sizeof(buffer));
  int32_t count = 0;
  // The size passed is 10 although the array holds 16, so the bytes behind the limit can be
  // checked. Nine characters and a NUL are written, and the x at index 10 must survive. The count
  // excludes the NUL, so a retry needs count + 1 bytes.
  EXPECT_EQ(doc.BuildDeviceAreaRelations(buffer, 10, &count), QovraToolKit::kAreaBufferTooSmall);
  EXPECT_EQ(count, static_cast<int32_t>(full.size()));
  EXPECT_EQ(std::string(buffer), full.substr(0, 9));
  EXPECT_EQ(buffer[10], 'x');
  std::memset(buffer, 'x', sizeof(buffer));
  // With size 0 there is no room even for the NUL, so the buffer must stay untouched.
  EXPECT_EQ(doc.BuildOsdConfig("d", "", buffer, 0, &count), QovraToolKit::kAreaBufferTooSmall);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(doc.BuildAreaPosition({{1, 2}}, buffer, 16, nullptr), -1);
  // Both file calls report 0 even for a path that does not exist or is null, so their result tells
  // nothing about a file.
  EXPECT_EQ(doc.LoadFile("/no/such/file"), 0);
  EXPECT_EQ(doc.SaveFile(nullptr), 0);
}

}  // namespace
