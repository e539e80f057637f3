/*
 * Tests XMLAlarmParser, which is bound to a scheme and carries it to XML text and back. FillScheme
 * builds the scheme whose text is kFullDocument, and WriteText and ReadText wrap one parser call
 * each for the other cases. These cover the section mask, the exact buffer sizes, what a failed
 * read leaves in the scheme, parsing in place against parsing a copy, the forms of a time, and
 * files.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/alarm_scheme.h"
#include "toolkit/xml_alarm_parser.h"
#include "toolkit_test_util.h"

namespace {

using toolkit_test::ScratchDir;

// A scheme without elements still gets its root element.
const char kEmptyDocument[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Alarm />\n";

// Text of the scheme that FillScheme builds. The sections stand in a fixed order: metadata,
// period, link, enable. Alarm types are sorted by number, 3 before 12, and devices by id, while
// the repeated channel 2 is written twice. Inputs come before channels within a device.
const char kFullDocument[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Alarm>\n"
    "\t<AlarmMetadata schemeID=\"18446744073709551615\" templateID=\"3\" toDomain=\"d\" schemeName=\"night\">\n"
    "\t\t<Other>o1</Other>\n"
    "\t</AlarmMetadata>\n"
    "\t<AlarmPeriod schemeID=\"5\" toDomain=\"\">\n"
    "\t\t<Time id=\"1\">\n"
    "\t\t\t<BeginTime>00:00:00</BeginTime>\n"
    "\t\t\t<EndTime>23:59:59</EndTime>\n"
    "\t\t\t<AlarmGrade>1</AlarmGrade>\n"
    "\t\t</Time>\n"
    "\t</AlarmPeriod>\n"
    "\t<AlarmLink schemeID=\"5\" ruleID=\"4294967295\" toDomain=\"\">\n"
    "\t\t<Todo>mail</Todo>\n"
    "\t</AlarmLink>\n"
    "\t<AlarmEnable schemeID=\"5\" ruleID=\"2\" toDomain=\"\">\n"
    "\t\t<Type>\n"
    "\t\t\t<AlarmType type=\"3\" baseType=\"\" />\n"
    "\t\t\t<AlarmType type=\"12\" baseType=\"base12\" />\n"
    "\t\t</Type>\n"
    "\t\t<Object>\n"
    "\t\t\t<Device id=\"devA\">\n"
    "\t\t\t\t<Channel num=\"1\" />\n"
    "\t\t\t</Device>\n"
    "\t\t\t<Device id=\"devB\">\n"
    "\t\t\t\t<Input num=\"1\" />\n"
    "\t\t\t\t<Channel num=\"2\" />\n"
    "\t\t\t\t<Channel num=\"2\" />\n"
    "\t\t\t</Device>\n"
    "\t\t\t<Department coding=\"001001\" />\n"
    "\t\t</Object>\n"
    "\t</AlarmEnable>\n"
    "</Alarm>\n";

// Fills a scheme in another order than the written one: the enable goes in first but comes out
// last, and devB goes in before devA. A match with kFullDocument therefore shows that the writer
// sets the order. The local references end here, and the scheme's lists keep the elements alive.
void FillScheme(AlarmScheme& scheme) {
  orb::DRef<AlarmEnable> enable;
  scheme.AddAlarmEnable(enable, 5);
  enable->SetRuleID(2);
  enable->SetBaseType(12, "base12");
  // An empty base type still makes an entry, written as an empty baseType.
  enable->SetBaseType(3, "");
  AlarmObject* b = enable->AddObject("devB");
  b->AddInput(1);
  b->AddChannel(2);
  b->AddChannel(2);
  enable->AddObject("devA")->AddChannel(1);
  enable->AddDepartment("001001");

  orb::DRef<AlarmPeriod> period;
  scheme.AddAlarmPeriod(period, 5);
  AlarmTime* time = period->AddTime(std::make_unique<AlarmTime>(1));
  // Only the end is set; the begin time of 00:00:00 and the grade of 1 in the text are defaults.
  time->m_endHour = 23;
  time->m_endMinute = 59;
  time->m_endSecond = 59;

  orb::DRef<AlarmLink> link;
  scheme.AddAlarmLink(link, 5);
  // The writer prints this as an unsigned 32-bit number, so -1 becomes 4294967295.
  link->SetRuleID(-1);
  link->AddTodo("mail");

  orb::DRef<AlarmMetadata> metadata;
  // All 64 bits set, which is written as 18446744073709551615.
  scheme.AddAlarmMetadata(metadata, ~uint64_t{0});
  metadata->SetTemplateID(3);
  metadata->SetToDomain("d");
  metadata->SetSchemeName("night");
  metadata->AddOther("o1");
}

// Writes the sections chosen by mask and returns the text. The filler bytes make a missing NUL
// show up, as strlen would then differ from length, and length starts at -1 to prove that the call
// sets it.
std::string WriteText(AlarmScheme& scheme, int32_t mask) {
  XMLAlarmParser parser(&scheme);
  std::vector<char> buffer(8192, 'z');
  int32_t length = -1;
  EXPECT_EQ(parser.WriteBuffer(buffer.data(), static_cast<int32_t>(buffer.size()), length, mask), 0);
  EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(length));
  return std::string(buffer.data(), static_cast<size_t>(length));
}

// Reads a text into the scheme, parsing in place. The parser may change the buffer, so it gets a
// copy, and as that copy is gone on return the scheme must not point into it.
int32_t ReadText(AlarmScheme& scheme, const std::string& text) {
  XMLAlarmParser parser(&scheme);
  std::string copy = text;
  return parser.ParseBuffer(copy.data(), copy.size(), true);
}

TEST(AlarmDocument, EmptySchemeText) {
  AlarmScheme scheme;
  EXPECT_EQ(WriteText(scheme, kAlarmSectionAll), kEmptyDocument);
}

// The Type and Object elements are written even when they have no entries, and a rule ID that was
// not set goes out as 0.
TEST(AlarmDocument, EnableWithoutEntries) {
  AlarmScheme scheme;
  orb::DRef<AlarmEnable> enable;
  scheme.AddAlarmEnable(enable, 5);
  EXPECT_EQ(WriteText(scheme, kAlarmSectionAll),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Alarm>\n"
            "\t<AlarmEnable schemeID=\"5\" ruleID=\"0\" toDomain=\"\">\n"
            "\t\t<Type />\n\t\t<Object />\n\t</AlarmEnable>\n</Alarm>\n");
}

TEST(AlarmDocument, FullSchemeText) {
  AlarmScheme scheme;
  FillScheme(scheme);
  EXPECT_EQ(WriteText(scheme, kAlarmSectionAll), kFullDocument);
}

TEST(AlarmDocument, SectionMask) {
  AlarmScheme scheme;
  FillScheme(scheme);
  const std::string enables = WriteText(scheme, kAlarmSectionEnable);
  EXPECT_NE(enables.find("<AlarmEnable"), std::string::npos);
  EXPECT_EQ(enables.find("<AlarmPeriod"), std::string::npos);
  EXPECT_EQ(enables.find("<AlarmMetadata"), std::string::npos);
  const std::string nine = WriteText(scheme, kAlarmSectionMetadata | kAlarmSectionPeriod);
  const size_t metadata = nine.find("<AlarmMetadata");
  const size_t period = nine.find("<AlarmPeriod");
  ASSERT_NE(metadata, std::string::npos);
  ASSERT_NE(period, std::string::npos);
  // The mask only selects sections; their order stays that of the full document.
  EXPECT_LT(metadata, period);
  EXPECT_EQ(nine.find("<AlarmLink"), std::string::npos);
  XMLAlarmParser parser(&scheme);
  char buffer[4096];
  int32_t length = 0;
  parser.WriteBuffer(buffer, sizeof(buffer), length, 9);
  // The parser remembers the mask of its last write.
  EXPECT_EQ(parser.GetMask(), 9);
}

TEST(AlarmDocument, BufferBoundaries) {
  AlarmScheme scheme;
  FillScheme(scheme);
  XMLAlarmParser parser(&scheme);
  const std::string text = kFullDocument;
  const int32_t needed = static_cast<int32_t>(text.size());

  // One byte more than the text, for the NUL, is the smallest size that succeeds.
  std::vector<char> exact(static_cast<size_t>(needed) + 1, 'z');
  int32_t length = -1;
  EXPECT_EQ(parser.WriteBuffer(exact.data(), needed + 1, length, kAlarmSectionAll), 0);
  EXPECT_EQ(length, needed);
  EXPECT_EQ(std::string(exact.data()), text);

  // The vector is one byte longer than the size passed below, so its last byte acts as a guard.
  std::vector<char> short_by_one(static_cast<size_t>(needed) + 1, 'z');
  EXPECT_EQ(parser.WriteBuffer(short_by_one.data(), needed, length, kAlarmSectionAll), kAlarmBufferTooSmall);
  EXPECT_EQ(length, needed);
  // The last character gives way to the NUL, so a cut text is still terminated.
  EXPECT_EQ(std::string(short_by_one.data()), text.substr(0, text.size() - 1));
  EXPECT_EQ(short_by_one[static_cast<size_t>(needed)], 'z');  // nothing past the given size

  // A size of 0 must write nothing and still report the length, so a caller can ask for the needed
  // size first.
  char guard = 'g';
  length = -1;
  EXPECT_EQ(parser.WriteBuffer(&guard, 0, length, kAlarmSectionAll), kAlarmBufferTooSmall);
  EXPECT_EQ(length, needed);
  EXPECT_EQ(guard, 'g');
  EXPECT_EQ(parser.WriteBuffer(nullptr, 100, length, kAlarmSectionAll), kAlarmNoDocument);
}

TEST(AlarmDocument, ReadsBackWhatItWrote) {
  AlarmScheme written;
  FillScheme(written);
  const std::string text = WriteText(written, kAlarmSectionAll);
  AlarmScheme read;
  ASSERT_EQ(ReadText(read, text), 0);
  // Negative numbers go out unsigned and come back saturated.
  std::string expected = kFullDocument;
  const std::string minus_one = "ruleID=\"4294967295\"";
  expected.replace(expected.find(minus_one), minus_one.size(), "ruleID=\"2147483647\"");
  EXPECT_EQ(WriteText(read, kAlarmSectionAll), expected);
  EXPECT_EQ(read.GetLinks().at(0)->GetRuleID(), 2147483647);
  // Scheme IDs are unsigned 64-bit numbers on both ways, so the largest one survives, unlike the
  // rule ID above.
  EXPECT_EQ(read.GetMetadata().at(0)->GetSchemeID(), ~uint64_t{0});
}

// Goes through what the reader demands and what it leaves in the scheme when a demand is not met,
// then through how repeated entries are combined.
TEST(AlarmDocument, ReadingRules) {
  AlarmScheme scheme;
  EXPECT_EQ(ReadText(scheme, "<Other><AlarmEnable schemeID=\"1\"/></Other>"), kAlarmNoDocument);
  EXPECT_EQ(ReadText(scheme, "<Alarm><AlarmEnable/></Alarm>"), kAlarmMissingAttribute);
  // The enable without a schemeID was refused before it reached the list.
  EXPECT_TRUE(scheme.GetEnables().empty());

  // The metadata without templateID stays, with what was read before it;
  // reading stops there.
  EXPECT_EQ(ReadText(scheme, "<Alarm><AlarmMetadata schemeID=\"4\"/><AlarmLink schemeID=\"1\" ruleID=\"1\"/></Alarm>"),
            kAlarmMissingAttribute);
  ASSERT_EQ(scheme.GetMetadata().size(), 1u);
  EXPECT_EQ(scheme.GetMetadata()[0]->GetSchemeID(), 4u);
  EXPECT_EQ(scheme.GetMetadata()[0]->GetTemplateID(), 0);
  EXPECT_TRUE(scheme.GetLinks().empty());

  // An AlarmType whose type is 0 is treated as if the attribute were absent, even though both
  // attributes are given.
  EXPECT_EQ(ReadText(scheme, "<Alarm><AlarmEnable schemeID=\"1\"><Type><AlarmType type=\"0\" baseType=\"b\"/>"
                             "</Type></AlarmEnable></Alarm>"),
            kAlarmMissingAttribute);
  // Each text lacks one needed attribute: the id of a Time, the ruleID of a link, the baseType of
  // a type, the id of a device, the num of an input and the coding of a department. They all read
  // into the same scheme, so only the result is checked.
  const char* missing[] = {
      "<Alarm><AlarmPeriod schemeID=\"1\"><Time/></AlarmPeriod></Alarm>",
      "<Alarm><AlarmLink schemeID=\"1\"/></Alarm>",
      "<Alarm><AlarmEnable schemeID=\"1\"><Type><AlarmType type=\"3\"/></Type></AlarmEnable></Alarm>",
      "<Alarm><AlarmEnable schemeID=\"1\"><Object><Device/></Object></AlarmEnable></Alarm>",
      "<Alarm><AlarmEnable schemeID=\"1\"><Object><Device id=\"d\"><Input/></Device></Object></AlarmEnable></Alarm>",
      "<Alarm><AlarmEnable schemeID=\"1\"><Object><Department/></Object></AlarmEnable></Alarm>",
  };
  for (const char* text : missing) EXPECT_EQ(ReadText(scheme, text), kAlarmMissingAttribute) << text;

  AlarmScheme merged;
  ASSERT_EQ(ReadText(merged, R"(<Alarm><AlarmEnable schemeID="2">
      <Type><AlarmType type="7" baseType="a"/><AlarmType type="7" baseType="b"/></Type>
      <Object><Device id="d"><Channel num="1"/></Device><Device id="d"><Channel num="1"/><Input num="5"/></Device></Object>
    </AlarmEnable></Alarm>)"),
            0);
  const AlarmEnable& enable = *merged.GetEnables().at(0);
  // Of two entries for type 7 the later one wins.
  EXPECT_EQ(enable.GetAlarmTypes().at(7), "b");
  EXPECT_EQ(enable.GetObjects().size(), 1u);
  // The two elements for device d are merged: channel 1 from each is kept, and input 5 joins them.
  // AddObject alone would have replaced the first entry with an empty one.
  EXPECT_EQ(enable.FindObject("d")->GetChannels(), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(enable.FindObject("d")->GetInputs(), (std::vector<int32_t>{5}));

  std::string bad = "<Alarm>";
  XMLAlarmParser parser(&scheme);
  EXPECT_EQ(parser.ParseBuffer(bad.data(), bad.size(), false), kAlarmNotWellFormed);
  EXPECT_EQ(parser.ParseBuffer(nullptr, 10, false), kAlarmNoDocument);
  std::string copied = "<Alarm><AlarmLink schemeID=\"8\" ruleID=\"1\"/></Alarm>";
  EXPECT_EQ(parser.ParseBuffer(copied.data(), copied.size(), false), 0);
  EXPECT_EQ(copied, "<Alarm><AlarmLink schemeID=\"8\" ruleID=\"1\"/></Alarm>");  // a copy was parsed
}

// A text is read alike in place and from a copy, also when it holds a NUL
// (where the in-place parser alone took one for the end of the text) or is
// in another encoding.
TEST(AlarmDocument, InPlaceAndCopyReadAlike) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes, where a conversion from a plain literal would stop at the
  // first. A NUL inside the markup makes the text malformed and no link is kept, even when the
  // link element itself was complete; one after the end does no harm. The last row is UTF-16,
  // little endian with a byte order mark, so its zero bytes belong to the characters. Its digits
  // are written as hex escapes because a digit right after \0 would be taken into the octal
  // escape.
  const struct {
    std::string text;
    int32_t result;
    size_t links;
  } cases[] = {
      {"<Alarm/\0>"s, kAlarmNotWellFormed, 0},
      {"<Alarm><AlarmLink schemeID=\"1\" ruleID=\"2\"/\0>"s, kAlarmNotWellFormed, 0},
      {"<Alarm><AlarmLink schemeID=\"1\" ruleID=\"2\"/></Alarm\0>"s, kAlarmNotWellFormed, 0},
      {"<Alarm><AlarmLink schemeID=\"1\" ruleID=\"2\"/></Alarm>\0"s, 0, 1},
      {"\xFF\xFE<\0A\0l\0a\0r\0m\0>\0<\0A\0l\0a\0r\0m\0L\0i\0n\0k\0 \0s\0c\0h\0e\0m\0e\0I\0D\0"
       "=\0\"\0\x31\0\"\0 \0r\0u\0l\0e\0I\0D\0=\0\"\0\x32\0\"\0/\0>\0<\0/\0A\0l\0a\0r\0m\0>\0"s,
       0, 1},
  };
  for (const auto& c : cases) {
    for (bool in_place : {true, false}) {
      AlarmScheme scheme;
      // Parsing in place may change the buffer, so each pass starts from a new copy.
      std::string copy = c.text;
      EXPECT_EQ(XMLAlarmParser(&scheme).ParseBuffer(copy.data(), copy.size(), in_place), c.result)
          << c.text.size() << " bytes, in place " << in_place;
      EXPECT_EQ(scheme.GetLinks().size(), c.links) << c.text.size() << " bytes, in place " << in_place;
    }
  }
}

TEST(AlarmDocument, AlarmTimes) {
  // The hour stands before the first colon, the minute after it, and the second after the last
  // colon when there are at least two, so "1:2:3:4" gives 1, 2 and 4. Missing or non-numeric parts
  // give 0, and a text that begins with a colon gives 0 throughout.
  const struct {
    const char* text;
    int32_t h, m, s;
  } cases[] = {
      {"08:30:15", 8, 30, 15}, {"8:30", 8, 30, 0}, {"12", 12, 0, 0},  {":10:20", 0, 0, 0},
      {"", 0, 0, 0},           {"1:2:3:4", 1, 2, 4}, {"x:y:z", 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that each part is set, even when the result is 0.
    int32_t h = -1, m = -1, s = -1;
    ParseAlarmTime(c.text, h, m, s);
    EXPECT_EQ(h, c.h) << c.text;
    EXPECT_EQ(m, c.m) << c.text;
    EXPECT_EQ(s, c.s) << c.text;
  }
  AlarmScheme scheme;
  ASSERT_EQ(ReadText(scheme, R"(<Alarm><AlarmPeriod schemeID="1"><Time id="2">
      <BeginTime>8:30</BeginTime><EndTime><![CDATA[17:45:10]]></EndTime><AlarmGrade>3</AlarmGrade>
    </Time></AlarmPeriod></Alarm>)"),
            0);
  const AlarmTime& time = *scheme.GetPeriods().at(0)->GetTimeAt(0);
  EXPECT_EQ(time.m_beginMinute, 30);
  EXPECT_EQ(time.m_beginSecond, 0);
  // The end time stood in a CDATA section, which is read just like plain text.
  EXPECT_EQ(time.m_endHour, 17);
  EXPECT_EQ(time.m_endSecond, 10);
  EXPECT_EQ(time.m_grade, 3);
}

TEST(AlarmDocument, Files) {
  ScratchDir dir;
  AlarmScheme scheme;
  FillScheme(scheme);
  XMLAlarmParser parser(&scheme);
  const std::string path = dir.File("scheme.xml");
  // The file already has content, so an exact match afterwards shows that WriteFile replaces it
  // and does not append.
  ScratchDir::Write(path, "old content that is longer than nothing");
  ASSERT_EQ(parser.WriteFile(path.c_str(), kAlarmSectionAll), 0);
  EXPECT_EQ(ScratchDir::Read(path), kFullDocument);

  AlarmScheme read;
  XMLAlarmParser reader(&read);
  EXPECT_EQ(reader.ParseFile(path.c_str()), 0);
  EXPECT_EQ(read.GetEnables().size(), 1u);
  EXPECT_EQ(reader.ParseFile(dir.File("missing.xml").c_str()), kAlarmFileError);
  ScratchDir::Write(dir.File("bad.xml"), "<Alarm>");
  // A malformed file gives the same result as a missing one, whereas ParseBuffer reports this text
  // as not well formed.
  EXPECT_EQ(reader.ParseFile(dir.File("bad.xml").c_str()), kAlarmFileError);
  // The folder does not exist and WriteFile does not create it.
  EXPECT_EQ(parser.WriteFile(dir.File("no/such/dir.xml").c_str(), kAlarmSectionAll), kAlarmFileError);
}

}  // namespace
