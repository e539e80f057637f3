/*
 * Tests the alarm configuration document: its notices, flags, time periods and per-rule link
 * lists, and the XML they are written to and read from. FillFull sets through the document's
 * methods the state that kFullDocument spells out, so writing is compared with that text, and
 * reading is checked by loading the text and saving it again. The other cases fix what a failed
 * load leaves behind, the results of the notice table, the buffer bounds, the file calls and the
 * overriding of single sections.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/xml_alarm_config.h"
#include "toolkit_test_util.h"

namespace {

using QovraToolKit::LinkContentList;
using QovraToolKit::XMLAlarmConfigParser;
using toolkit_test::ScratchDir;

// Text of a document in which nothing was set. The section elements are written even when empty,
// and the comparison is exact, so tabs, line ends and the space before a closing slash all count.
const char kNewDocument[] =
    "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
    "<AlarmConfig>\n"
    "\t<Notice />\n"
    "\t<Other>\n"
    "\t\t<PlaySoundLoop value=\"0\" />\n"
    "\t\t<AlarmAlwaysFlash value=\"0\" />\n"
    "\t\t<TimePeriod defaultlevel=\"0\" divide=\"0\" />\n"
    "\t</Other>\n"
    "\t<LinkAction />\n"
    "\t<LinkVideo />\n"
    "</AlarmConfig>\n";

// Text that FillFull's state must give. Notices come out by key, 1 before 5, although 5 is added
// first, while periods keep the order in which they were added: the one from 8 o'clock stands
// before the one from 0. The ampersand in the file name is escaped on writing and restored on
// reading.
const char kFullDocument[] =
    "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
    "<AlarmConfig>\n"
    "\t<Notice>\n"
    "\t\t<AlarmType id=\"1\" file=\"a.wav\" />\n"
    "\t\t<AlarmType id=\"5\" file=\"d:\\sounds\\b &amp; c.wav\" />\n"
    "\t</Notice>\n"
    "\t<Other>\n"
    "\t\t<PlaySoundLoop value=\"1\" />\n"
    "\t\t<AlarmAlwaysFlash value=\"0\" />\n"
    "\t\t<TimePeriod defaultlevel=\"3\" divide=\"-2\">\n"
    "\t\t\t<Period beginhour=\"8\" beginmin=\"0\" beginsec=\"1\" endhour=\"17\" endmin=\"30\" endsec=\"59\" level=\"2\" />\n"
    "\t\t\t<Period beginhour=\"0\" beginmin=\"0\" beginsec=\"0\" endhour=\"7\" endmin=\"59\" endsec=\"59\" level=\"1\" />\n"
    "\t\t</TimePeriod>\n"
    "\t</Other>\n"
    "\t<LinkAction>\n"
    "\t\t<Action ruleID=\"4\">\n"
    "\t\t\t<Content deviceid=\"dev1\" staytime=\"10\" autoopen=\"1\" devicename=\"Gate\" />\n"
    "\t\t\t<Content deviceid=\"dev2\" staytime=\"0\" autoopen=\"0\" devicename=\"\" />\n"
    "\t\t</Action>\n"
    "\t</LinkAction>\n"
    "\t<LinkVideo>\n"
    "\t\t<Video ruleID=\"9\">\n"
    "\t\t\t<Content deviceid=\"cam\" staytime=\"5\" prepoint=\"12\" devicename=\"Hall\" />\n"
    "\t\t</Video>\n"
    "\t</LinkVideo>\n"
    "</AlarmConfig>\n";

// Saves the document and returns its text. The buffer starts full of 'x', so a missing terminator
// would make strlen disagree with count, which leaves the NUL out.
std::string SavedText(XMLAlarmConfigParser& doc) {
  std::vector<char> buffer(8192, 'x');
  int32_t count = -1;
  EXPECT_EQ(doc.SaveBuffer(buffer.data(), static_cast<int32_t>(buffer.size()), &count), 0);
  EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(count));
  return buffer.data();
}

// Takes the text by value so that LoadBuffer gets a writable buffer of its own, even when the
// caller passes a literal.
int32_t Load(XMLAlarmConfigParser& doc, std::string text) {
  return doc.LoadBuffer(text.data(), static_cast<int32_t>(text.size()));
}

// Puts a document into the state of kFullDocument. It returns void because the ASSERT macros leave
// the function with a plain return.
void FillFull(XMLAlarmConfigParser& doc) {
  // Stored under type 5 with a record id of 7: the table key is written.
  ASSERT_EQ(doc.AddNotice(5, NoticeInfo{7, "kept aside", "d:\\sounds\\b & c.wav"}), 0);
  ASSERT_EQ(doc.AddNotice(1, NoticeInfo{1, "", "a.wav"}), 0);
  doc.SetPlaySoundLoop(true);
  doc.SetDefaultLevel(3);
  doc.SetDivide(-2);
  // The order is begin hour, minute, second, then end hour, minute, second, then level: 8:00:01 to
  // 17:30:59 at level 2.
  const TimePeriodInfo day{8, 0, 1, 17, 30, 59, 2};
  const TimePeriodInfo night{0, 0, 0, 7, 59, 59, 1};
  // The periods are passed by address, yet the text is saved after these locals are gone, so
  // AddPeriod has to keep copies.
  doc.AddPeriod(&day);
  doc.AddPeriod(&night);
  // The fields are device id, device name, autoopen and staytime, so dev1 opens automatically with
  // a staytime of 10. The text has them in another order.
  doc.SetLinkAction(4, {{"dev1", "Gate", 1, 10}, {"dev2", "", 0, 0}});
  doc.SetLinkAction(6, {});  // an empty rule is not written
  // Videos use the same item type, but the third field goes out as prepoint: 12 here, followed by
  // a staytime of 5.
  doc.SetLinkVideo(9, {{"cam", "Hall", 12, 5}});
}

TEST(AlarmConfig, NewDocumentText) {
  XMLAlarmConfigParser doc;
  EXPECT_EQ(doc.GetType(), QovraToolKit::kXMLAlarmConfig);
  EXPECT_EQ(SavedText(doc), kNewDocument);
  EXPECT_FALSE(doc.GetPlaySoundLoop());
  EXPECT_FALSE(doc.GetAlarmAlwaysFlash());
  EXPECT_EQ(doc.GetDefaultLevel(), 0);
  EXPECT_EQ(doc.GetDivide(), 0);
  // The list starts with one entry, so finding it empty shows that GetPeriods replaces what the
  // list held.
  std::vector<TimePeriodInfo> periods(1);
  EXPECT_EQ(doc.GetPeriods(&periods), 0);
  EXPECT_TRUE(periods.empty());
  EXPECT_EQ(doc.GetPeriods(nullptr), -1);
}

// The state comes from the setters alone, so this case checks writing without relying on the
// reader.
TEST(AlarmConfig, WritesEverySection) {
  XMLAlarmConfigParser doc;
  FillFull(doc);
  EXPECT_EQ(SavedText(doc), kFullDocument);
}

TEST(AlarmConfig, ReadsEverySection) {
  XMLAlarmConfigParser doc;
  ASSERT_EQ(Load(doc, kFullDocument), 0);
  // Saving what was loaded must give the same text again; the getters below check what each value
  // became in memory.
  EXPECT_EQ(SavedText(doc), kFullDocument);
  // The caller's entry 99 must survive: GetNotices adds to the map, so 99 joins 1 and 5 to make
  // three.
  QovraToolKit::NoticeMap notices{{99, NoticeInfo{99, "", "callers"}}};
  doc.GetNotices(&notices);
  ASSERT_EQ(notices.size(), 3u);
  // The text holds only the key and the file, so the id comes back as the key 5, not the 7 given
  // in FillFull, and the note comes back empty.
  EXPECT_EQ(notices[5].id, 5);
  EXPECT_EQ(notices[5].note, "");
  EXPECT_EQ(notices[99].file, "callers");
  EXPECT_TRUE(doc.GetPlaySoundLoop());
  std::vector<TimePeriodInfo> periods;
  ASSERT_EQ(doc.GetPeriods(&periods), 0);
  ASSERT_EQ(periods.size(), 2u);
  EXPECT_EQ(periods[0].endmin, 30);
  EXPECT_EQ(periods[1].level, 1);
  LinkContentList items{{"already", "there", 0, 0}};
  ASSERT_EQ(doc.GetLinkAction(4, &items), 0);  // appends
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.back().deviceid, "dev2");
  EXPECT_EQ(items.back().autoopen, 0);
  LinkContentList videos;
  ASSERT_EQ(doc.GetLinkVideo(9, &videos), 0);
  // For a video the autoopen field holds the prepoint attribute, here 12.
  EXPECT_EQ(videos.front().autoopen, 12);
  EXPECT_EQ(videos.front().staytime, 5);
  // Rule 4 exists only among the actions; the two link tables are separate.
  EXPECT_EQ(doc.GetLinkVideo(4, &videos), -1);
  EXPECT_EQ(doc.GetLinkAction(4, nullptr), -1);
}

// The first failing section ends the read with its result; what it read
// before stays, later sections are not read.
TEST(AlarmConfig, FailuresStopTheRead) {
  // The rows that give 4 each lack an attribute the reader needs: an action needs autoopen where a
  // video needs prepoint, and neither stands in for the other. Link rows named A, V and C get as
  // far as the attribute check, so those element names are not compared, while a notice child that
  // is not an AlarmType is skipped. An unknown section is skipped with everything in it.
  const struct {
    const char* text;
    int32_t result;
  } cases[] = {
      {"<AlarmConfig><Notice>", QovraToolKit::kAlarmConfigNotWellFormed},
      {"", QovraToolKit::kAlarmConfigNotWellFormed},
      {"<Alarm/>", QovraToolKit::kAlarmConfigMissing},
      {"<AlarmConfig><Notice><AlarmType id=\"1\"/></Notice></AlarmConfig>", 4},
      {"<AlarmConfig><Notice><AlarmType file=\"f\"/></Notice></AlarmConfig>", 4},
      {"<AlarmConfig><Notice><Other id=\"1\"/></Notice></AlarmConfig>", 0},  // not an AlarmType
      {"<AlarmConfig><Other><PlaySoundLoop/></Other></AlarmConfig>", 4},
      {"<AlarmConfig><Other><AlarmAlwaysFlash/></Other></AlarmConfig>", 4},
      {"<AlarmConfig><Other><TimePeriod/></Other></AlarmConfig>", 0},  // swallowed
      {"<AlarmConfig><LinkAction><A/></LinkAction></AlarmConfig>", 4},
      {"<AlarmConfig><LinkAction><A ruleID=\"1\"><C deviceid=\"d\" devicename=\"n\" "
       "staytime=\"1\" prepoint=\"1\"/></A></LinkAction></AlarmConfig>", 4},
      {"<AlarmConfig><LinkVideo><V ruleID=\"1\"><C deviceid=\"d\" devicename=\"n\" "
       "staytime=\"1\" autoopen=\"1\"/></V></LinkVideo></AlarmConfig>", 4},
      {"<AlarmConfig><Unknown><PlaySoundLoop/></Unknown></AlarmConfig>", 0},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh document, so nothing from an earlier load can affect its result.
    XMLAlarmConfigParser doc;
    EXPECT_EQ(Load(doc, c.text), c.result) << c.text;
  }
}

// Shows that loading works rule by rule on top of existing content. Rule 1 is replaced, rule 2 is
// created, and rule 3 fails at its second Content, which has no devicename. Rule 3 then keeps its
// old list instead of holding n3a alone, so a list is swapped in only after all its children were
// read.
TEST(AlarmConfig, PartialReadKeepsWhatWasRead) {
  XMLAlarmConfigParser doc;
  doc.SetLinkAction(1, {{"old1", "o", 0, 0}});
  doc.SetLinkAction(3, {{"old3", "o", 0, 0}});
  doc.SetLinkVideo(7, {{"oldv", "o", 0, 0}});
  const int32_t result = Load(doc,
      "<AlarmConfig><LinkAction>"
      "<Action ruleID=\"1\"><Content deviceid=\"n1\" devicename=\"x\" staytime=\"1\" autoopen=\"1\"/></Action>"
      "<Action ruleID=\"2\"/>"
      "<Action ruleID=\"3\"><Content deviceid=\"n3a\" devicename=\"x\" staytime=\"1\" autoopen=\"1\"/>"
      "<Content deviceid=\"n3b\" staytime=\"1\" autoopen=\"1\"/></Action>"
      "</LinkAction><LinkVideo><Video ruleID=\"7\"/></LinkVideo></AlarmConfig>");
  EXPECT_EQ(result, QovraToolKit::kAlarmConfigMissingAttribute);
  LinkContentList rule1, rule2, rule3, video;
  ASSERT_EQ(doc.GetLinkAction(1, &rule1), 0);
  EXPECT_EQ(rule1.front().deviceid, "n1");
  ASSERT_EQ(doc.GetLinkAction(2, &rule2), 0);  // created, empty
  EXPECT_TRUE(rule2.empty());
  ASSERT_EQ(doc.GetLinkAction(3, &rule3), 0);
  ASSERT_EQ(rule3.size(), 1u);
  EXPECT_EQ(rule3.front().deviceid, "old3");
  ASSERT_EQ(doc.GetLinkVideo(7, &video), 0);
  EXPECT_EQ(video.size(), 1u);  // LinkVideo was not read

  // Read on its own, a rule element without children empties the rule.
  ASSERT_EQ(Load(doc, "<AlarmConfig><LinkVideo><Video ruleID=\"7\"/></LinkVideo></AlarmConfig>"), 0);
  // GetLinkVideo appends, so the item from the earlier call has to go before the list can show an
  // empty rule.
  video.clear();
  ASSERT_EQ(doc.GetLinkVideo(7, &video), 0);
  EXPECT_TRUE(video.empty());
}

// A fault inside TimePeriod ends that element only. Here defaultlevel becomes 4, then the missing
// divide stops it, so divide stays 9 and the old period with level 7 remains. The load still gives
// 0, and the PlaySoundLoop that follows is read.
TEST(AlarmConfig, TimePeriodFaultsStayInside) {
  XMLAlarmConfigParser doc;
  doc.SetDivide(9);
  const TimePeriodInfo kept{1, 2, 3, 4, 5, 6, 7};
  doc.AddPeriod(&kept);
  ASSERT_EQ(Load(doc, "<AlarmConfig><Other><TimePeriod defaultlevel=\"4\"><Period/></TimePeriod>"
                      "<PlaySoundLoop value=\"2\"/></Other></AlarmConfig>"), 0);
  EXPECT_EQ(doc.GetDefaultLevel(), 4);
  EXPECT_EQ(doc.GetDivide(), 9);
  std::vector<TimePeriodInfo> periods;
  doc.GetPeriods(&periods);
  ASSERT_EQ(periods.size(), 1u);
  EXPECT_EQ(periods[0].level, 7);
  EXPECT_TRUE(doc.GetPlaySoundLoop());  // "2" sets the flag; written back as 1
  EXPECT_NE(SavedText(doc).find("<PlaySoundLoop value=\"1\" />"), std::string::npos);

  // A period lacking an attribute ends the list there.
  ASSERT_EQ(Load(doc, "<AlarmConfig><Other><TimePeriod defaultlevel=\"1\" divide=\"2\">"
                      "<Period beginhour=\" 5x\" beginmin=\"\" beginsec=\"0\" endhour=\"6\" endmin=\"0\" "
                      "endsec=\"0\" level=\"1\"/><Period beginhour=\"1\"/><Period/></TimePeriod>"
                      "</Other></AlarmConfig>"), 0);
  periods.clear();
  doc.GetPeriods(&periods);
  // The first period is complete and replaces the old list; the second has only beginhour and ends
  // the reading, so the third is not reached.
  ASSERT_EQ(periods.size(), 1u);
  // Numbers are read leniently: in " 5x" the leading space is skipped and reading stops at the x,
  // giving 5, and an empty value gives 0.
  EXPECT_EQ(periods[0].beginhour, 5);
  EXPECT_EQ(periods[0].beginmin, 0);
  EXPECT_EQ(doc.GetDivide(), 2);
}

// Adding a key that is present is refused and keeps the first record; reading, changing or
// deleting a key that is absent gives its own result code.
TEST(AlarmConfig, NoticeTable) {
  XMLAlarmConfigParser doc;
  ASSERT_EQ(doc.AddNotice(2, NoticeInfo{2, "n", "first"}), 0);
  EXPECT_EQ(doc.AddNotice(2, NoticeInfo{2, "n", "second"}), QovraToolKit::kAlarmConfigPresent);
  NoticeInfo mine{42, "my note", "my file"};
  ASSERT_EQ(doc.GetNotice(2, &mine), 0);
  EXPECT_EQ(mine.id, 42);  // only the file is copied
  EXPECT_EQ(mine.note, "my note");
  EXPECT_EQ(mine.file, "first");
  const NoticeInfo changed{3, "c", "changed"};
  EXPECT_EQ(doc.ModifyNotice(8, &changed), QovraToolKit::kAlarmConfigAbsent);
  EXPECT_EQ(doc.DeleteNotice(8), QovraToolKit::kAlarmConfigAbsent);
  EXPECT_EQ(doc.GetNotice(8, &mine), QovraToolKit::kAlarmConfigAbsent);
  ASSERT_EQ(doc.ModifyNotice(2, &changed), 0);
  QovraToolKit::NoticeMap all;
  doc.GetNotices(&all);
  // ModifyNotice replaces the whole record but not its key, so key 2 now holds a record whose id
  // is 3.
  EXPECT_EQ(all[2].id, 3);
  EXPECT_EQ(all[2].note, "c");
  ASSERT_EQ(doc.DeleteNotice(2), 0);
  EXPECT_EQ(doc.DeleteNotice(2), QovraToolKit::kAlarmConfigAbsent);
  doc.AddNotice(1, NoticeInfo{});
  doc.ClearNotices();
  // GetNotices only adds to the map, so it must be emptied first for the check to mean anything.
  all.clear();
  doc.GetNotices(&all);
  EXPECT_TRUE(all.empty());
}

// A cut text is told apart from one that fits, and the count then gives the
// room the whole text needs.
TEST(AlarmConfig, SaveBufferBounds) {
  XMLAlarmConfigParser doc;
  const int32_t full = static_cast<int32_t>(std::strlen(kNewDocument));
  char buffer[16];
  std::memset(buffer, 'x', sizeof(buffer));
  int32_t count = 0;
  // A size of 10 leaves room for nine characters and the NUL.
  EXPECT_EQ(doc.SaveBuffer(buffer, 10, &count), QovraToolKit::kAlarmConfigBufferTooSmall);
  EXPECT_EQ(count, full);
  EXPECT_EQ(std::string(buffer), std::string(kNewDocument, 9));
  // Index 10 is the first byte past the given size and must stay untouched.
  EXPECT_EQ(buffer[10], 'x');
  std::memset(buffer, 'x', sizeof(buffer));
  // With a size of 0 there is no room even for the NUL, so nothing is written.
  EXPECT_EQ(doc.SaveBuffer(buffer, 0, &count), QovraToolKit::kAlarmConfigBufferTooSmall);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(doc.SaveBuffer(nullptr, 10, &count), QovraToolKit::kAlarmConfigMissing);
  EXPECT_EQ(doc.SaveBuffer(buffer, 10, nullptr), QovraToolKit::kAlarmConfigMissing);
  std::vector<char> exact(static_cast<size_t>(full));
  // A buffer of exactly the text's length is one byte short, because the NUL needs a place too;
  // one more byte makes it fit.
  EXPECT_EQ(doc.SaveBuffer(exact.data(), full, &count), QovraToolKit::kAlarmConfigBufferTooSmall);
  exact.resize(static_cast<size_t>(full) + 1);
  EXPECT_EQ(doc.SaveBuffer(exact.data(), full + 1, &count), 0);
  EXPECT_EQ(count, full);
}

// The size handed in is bounded by the text's first NUL.
TEST(AlarmConfig, LoadBufferStopsAtNul) {
  XMLAlarmConfigParser doc;
  std::string text = "<AlarmConfig><Other><PlaySoundLoop value=\"1\"/></Other></AlarmConfig>";
  text += '\0';
  // This markup is unclosed and lies within the size passed in, so a result of 0 shows that it was
  // not parsed.
  text += "<trailing garbage";
  EXPECT_EQ(doc.LoadBuffer(text.data(), static_cast<int32_t>(text.size())), 0);
  EXPECT_TRUE(doc.GetPlaySoundLoop());
  EXPECT_EQ(doc.LoadBuffer(nullptr, 10), QovraToolKit::kAlarmConfigNotWellFormed);
  EXPECT_EQ(doc.LoadBuffer(text.data(), -1), QovraToolKit::kAlarmConfigNotWellFormed);
}

TEST(AlarmConfig, FileRoundTrip) {
  ScratchDir dir;
  XMLAlarmConfigParser doc;
  FillFull(doc);
  const std::string path = dir.File("alarm.xml");
  ASSERT_EQ(doc.SaveFile(path.c_str()), 0);
  EXPECT_EQ(ScratchDir::Read(path), kFullDocument);
  XMLAlarmConfigParser loaded;
  ASSERT_EQ(loaded.LoadFile(path.c_str()), 0);
  EXPECT_EQ(SavedText(loaded), kFullDocument);
  EXPECT_EQ(loaded.LoadFile(dir.File("missing.xml").c_str()), QovraToolKit::kAlarmConfigFileError);
  ScratchDir::Write(dir.File("bad.xml"), "<AlarmConfig>");
  // The malformed file gives the general file error, not the not-well-formed result that
  // LoadBuffer gives for such a text.
  EXPECT_EQ(loaded.LoadFile(dir.File("bad.xml").c_str()), QovraToolKit::kAlarmConfigFileError);
  // SaveFile does not create missing parent folders.
  EXPECT_EQ(loaded.SaveFile(dir.File("no/such/dir.xml").c_str()), QovraToolKit::kAlarmConfigFileError);
  EXPECT_EQ(loaded.LoadFile(nullptr), QovraToolKit::kAlarmConfigFileError);
}

// The loaders reach the sections through the object's own overrides.
TEST(AlarmConfig, SectionsAreReplaceable) {
  // Overrides the reading and the writing of one section. The 42 must come back from the load
  // unchanged, and the Replaced element must turn up in the saved text.
  class NoNotices : public XMLAlarmConfigParser {
   public:
    int32_t ParseNotice(const pugi::xml_node&) override { return 42; }
    int32_t BuildNotice(pugi::xml_node root) override {
      root.append_child("Replaced");
      return 0;
    }
  };
  NoNotices doc;
  EXPECT_EQ(Load(doc, "<AlarmConfig><Notice/></AlarmConfig>"), 42);
  EXPECT_NE(SavedText(doc).find("<Replaced />"), std::string::npos);
}

}  // namespace
