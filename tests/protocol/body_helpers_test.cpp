/*
 * Checks the two body helpers, one for key=value forms and one for XML, as readers and as writers.
 * In the form helper the two sides are separate: a value that was set can't be read back from the
 * same object. The two Serialize methods report a buffer that is too small differently, which
 * callers must keep in mind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/url_helper.h"
#include "protocol/xml_helper.h"

namespace {

TEST(UrlHelper, ParsesPairsAsTheyStand) {
  UrlHelper form;
  ASSERT_EQ(form.Parse("id=7&name=a&name=b&flag&url=rtsp://h/a?x=1& sp = v "), 0);
  EXPECT_EQ(form.GetInt("id"), 7);
  EXPECT_EQ(form.GetStdString("name"), "b");  // the later value
  EXPECT_EQ(form.GetInt("missing"), 0);
  EXPECT_EQ(form.GetStdString("flag"), "");
  // The last "=" of a piece splits it.
  EXPECT_EQ(form.GetStdString("url=rtsp://h/a?x"), "1");
  // Nothing is trimmed.
  EXPECT_EQ(form.GetStdString(" sp "), " v ");
  char cut[4];
  form.GetString("url=rtsp://h/a?x", cut, sizeof(cut));
  EXPECT_STREQ(cut, "1");
  form.GetString("name", cut, sizeof(cut));
  EXPECT_STREQ(cut, "b");

  UrlHelper numbers;
  numbers.Parse("big=99999999999&neg=-12&i64=-9000000000");
  // 99999999999 is above the int range and is held at 2147483647 instead of wrapping.
  EXPECT_EQ(numbers.GetInt("big"), 2147483647);
  EXPECT_EQ(numbers.GetInt("neg"), -12);
  EXPECT_EQ(numbers.GetInt64("i64"), -9000000000LL);

  // Parse reads only the length given.
  UrlHelper bounded;
  bounded.Parse("a=1&b=2", 3);
  EXPECT_EQ(bounded.GetInt("a"), 1);
  EXPECT_EQ(bounded.GetStdString("b"), "");
}

TEST(UrlHelper, WritesPairsAndSerializesOnce) {
  UrlHelper form;
  form.SetInt("id", 7);
  form.SetUInt("max", 4294967295u);
  form.SetInt64("t", -5);
  form.SetString("user", "u");
  const std::string whole = "id=7&max=4294967295&t=-5&user=u";
  char small[10];
  // The result is the full length, 31, though only 9 characters and the terminator fit in the 10
  // bytes. A caller detects a cut by comparing the result with its buffer size.
  EXPECT_EQ(form.Serialize(small, sizeof(small)), static_cast<int>(whole.size()));
  EXPECT_STREQ(small, whole.substr(0, 9).c_str());
  char all[64];
  EXPECT_EQ(form.Serialize(all, sizeof(all)), static_cast<int>(whole.size()));
  EXPECT_STREQ(all, whole.c_str());
  // Setting does not make a field readable.
  EXPECT_EQ(form.GetInt("id"), 0);
}

TEST(XmlHelper, ReadsTheReceivedRoot) {
  XmlHelper xml;
  ASSERT_EQ(xml.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body><level>-3</level><empty/>"
                      "<name>abcdef</name><big>-9000000000</big><type>1</type><type>2</type><type/></body>"),
            0);
  EXPECT_EQ(xml.GetInt("level"), -3);
  EXPECT_EQ(xml.GetInt("empty"), 0);
  EXPECT_EQ(xml.GetInt("missing"), 0);
  EXPECT_EQ(xml.GetInt64("big"), -9000000000LL);
  char name[4];
  xml.GetString("name", name, sizeof(name));
  EXPECT_STREQ(name, "abc");
  EXPECT_EQ(xml.GetStdString("missing"), "");
  std::vector<int32_t> types;
  xml.GetIntList(types);
  // The list is built from the type elements without being given a name; the empty third one
  // counts as 0 and isn't skipped.
  EXPECT_EQ(types, (std::vector<int32_t>{1, 2, 0}));

  XmlHelper other;
  EXPECT_EQ(other.Parse("<result><count>4</count></result>"), 0);
  EXPECT_EQ(other.GetInt("count"), 4);
  EXPECT_EQ(other.Parse("<body><unclosed></body>"), -1);
  // The failed Parse also dropped the earlier document, so the count of 4 no longer shows.
  EXPECT_EQ(other.GetInt("count"), 0);
}

TEST(XmlHelper, SerializesWithOneDeclaration) {
  XmlHelper xml;
  xml.SetString("sessionkey", "k&<");
  xml.SetInt("time", -1);
  xml.SetUInt("id", 4294967295u);
  xml.SetInt64("t", 9000000000LL);
  // Setting a name again appends a second element; the first one stays.
  xml.SetString("id", "again");
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n\t<sessionkey>k&amp;&lt;</sessionkey>\n"
      "\t<time>-1</time>\n\t<id>4294967295</id>\n\t<t>9000000000</t>\n\t<id>again</id>\n</body>\n";
  char text[512];
  EXPECT_EQ(xml.Serialize(text, sizeof(text)), static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(text), expected);
  // A second call gives the same text, not a second declaration.
  EXPECT_EQ(xml.Serialize(text, sizeof(text)), static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(text), expected);
  char small[11];
  // Unlike the form helper, this returns what was written: 10 characters, plus the terminator, in
  // 11 bytes. With size 0 it returns 0.
  EXPECT_EQ(xml.Serialize(small, sizeof(small)), 10);
  EXPECT_EQ(std::string(small), expected.substr(0, 10));
  EXPECT_EQ(xml.Serialize(small, 0), 0);

  XmlHelper back;
  ASSERT_EQ(back.Parse(text), 0);
  EXPECT_EQ(back.GetStdString("sessionkey"), "k&<");
  // Of the two id elements the first is the one read, while the form helper takes the later value.
  EXPECT_EQ(back.GetStdString("id"), "4294967295");
}

}  // namespace
