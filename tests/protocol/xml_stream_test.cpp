/*
 * Checks XML reading and writing from outside, by the values returned, the texts thrown and the
 * exact bytes saved. XmlStream is driven as a cursor: a document is loaded or created first,
 * entering or adding a node pushes it, popping goes back to the parent, and items and attributes
 * belong to the node on top. The parse helpers take a text length and a larger buffer size, so the
 * tests can place bytes behind the text and see whether they were read.
 */
#include "protocol/xml_stream.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <string>

#include "protocol/tixml_parse.h"
#include "protocol/xml_text_buffer.h"

namespace {

// The text an operation throws, or "" when it throws nothing.
std::string Thrown(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const orb::DStr& text) {
    return text.c_str();
  }
  return "";
}

// The values sit at edges the readers must handle: a device id longer than a 64-byte buffer, a
// time that needs more than 32 bits, the largest unsigned 32-bit number, and an element with no
// text.
const char kList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<EnvList count=\"2\"><EnvInfo DataType=\"1\"><DataLen>3</DataLen><Data>abc</Data><Empty></Empty>"
    "<DeviceId>" "0123456789012345678901234567890123456789012345678901234567890123456789" "</DeviceId>"
    "<Time>-9000000000</Time></EnvInfo>"
    "<EnvInfo DataType=\"2\"><DataLen>4294967295</DataLen></EnvInfo></EnvList>";

TEST(XmlStream, ReadsAListByWalkingTheStack) {
  XmlStream xml;
  xml.loadString(kList);
  xml.EnterNode("EnvList");
  EXPECT_EQ(xml.GetAttrInt("count"), 2);
  xml.EnterNode("EnvInfo");
  EXPECT_EQ(xml.GetAttrString("DataType"), "1");
  EXPECT_EQ(xml.GetItemInt("DataLen"), 3);
  EXPECT_EQ(xml.GetItemString("Data"), "abc");
  EXPECT_EQ(xml.GetItemString("Empty"), "");
  EXPECT_EQ(xml.GetTime(), -9000000000LL);
  // Room for 63 characters and the terminator; the longer id in the document is cut to that. The
  // 10 added below steps over the tag <DeviceId> itself.
  char id[64];
  xml.GetDeviceId(id);
  EXPECT_EQ(std::string(id), std::string(kList).substr(std::string(kList).find("<DeviceId>") + 10, 63));
  // NextNode swaps the top of the stack for the sibling instead of pushing it, so one PopNode
  // below still leads from the second entry to EnvList.
  ASSERT_TRUE(xml.NextNode("EnvInfo"));
  EXPECT_EQ(xml.GetItemUInt("DataLen"), 4294967295u);
  EXPECT_FALSE(xml.NextNode("EnvInfo"));
  EXPECT_EQ(xml.GetAttrString("DataType"), "2");  // still on the last entry
  xml.PopNode();  // back to EnvList
  EXPECT_TRUE(xml.HasChild("EnvInfo"));
  xml.PopNode();  // back to document level
  EXPECT_TRUE(xml.HasChild("EnvList"));
  EXPECT_EQ(Thrown([&] { xml.PopNode(); }), "node stack is empty");
}

// Each stream is parked in one state: not loaded, loaded at document level, inside EnvList, and
// inside the first EnvInfo. The cases share these streams and run in table order, so an operation
// that throws must leave its stream where it was for the later rows to hold.
TEST(XmlStream, FailuresThrowTheirTexts) {
  XmlStream closed;
  XmlStream open;
  open.loadString(kList);
  XmlStream atRoot;
  atRoot.loadString(kList);
  atRoot.EnterNode("EnvList");
  XmlStream inEntry;
  inEntry.loadString(kList);
  inEntry.EnterNode("EnvList");
  inEntry.EnterNode("EnvInfo");

  struct Case {
    const char* expected;
    std::function<void()> operation;
  } cases[] = {
      {"xml doc is not opened", [&] { closed.EnterNode("a"); }},
      {"xml doc is not opened", [&] { closed.GetItemString("a"); }},
      {"xml doc is already opened", [&] { open.loadString("<a/>"); }},
      {"loadString parse failed", [&] { XmlStream bad; bad.loadString("<a><b></a>"); }},
      {"nodeName is NULL", [&] { open.EnterNode(nullptr); }},
      {"Missing not found", [&] { atRoot.EnterNode("Missing"); }},
      {"current node is NULL when found next which name=EnvList", [&] { open.NextNode("EnvList"); }},
      {"item name is NULL", [&] { open.AddNode(nullptr); }},
      {"current node is NULL when getAttrValue,attr=count", [&] { open.getAttrValue("count"); }},
      {"could not found attr,item=size", [&] { atRoot.getAttrValue("size"); }},
      {"current node is NULL when setAttrValue,attr=x", [&] { open.setAttrValue("x", "1"); }},
      {"current node is NULL when get string value,item=Data", [&] { open.GetItemString("Data"); }},
      {"not found item =Nothing", [&] { inEntry.GetItemString("Nothing"); }},
      {"current node is NULL when get int value,item=Data", [&] { open.GetItemInt("Data"); }},
      {"NONE firstChild found for item=Empty", [&] { inEntry.GetItemInt("Empty"); }},
      {"not found item =Nothing", [&] { inEntry.GetItemInt("Nothing"); }},
      {"item value is NULL", [&] { inEntry.set_string("Data", nullptr); }},
      {"current node is NULL when set_string,item=Data", [&] { open.set_string("Data", "v"); }},
      {"item value is NULL", [&] { inEntry.GetDeviceId(nullptr); }},
  };
  for (const Case& c : cases) EXPECT_EQ(Thrown(c.operation), c.expected);
}

TEST(XmlStream, WritesAListAndReadsItBack) {
  XmlStream out;
  out.Create("1.0", "UTF-8", "");
  out.AddNode("Params");
  out.SetItemUInt("UserId", 7);
  out.set_string("DeviceId", "dev&1");
  out.set_string("DeviceId", "dev<2>");  // replaces the text
  out.SetItemInt("Type", -1);
  out.SetTime(1700000000123LL);
  out.AddNode("Entry");
  out.SetCountAttr(-2);
  out.SetAttrUInt("Size", 4294967295u);
  out.setAttrValue("Name", "a\"b");
  // Without this pop the next AddNode would nest Empty inside Entry instead of beside it.
  out.PopNode();
  out.AddNode("Empty");
  out.PopNode();
  out.PopNode();
  std::string text;
  out.saveString(text);
  // The whole text is compared, so declaration spacing, two-space indent, element order and
  // escaping are all fixed: dev<2> must leave as dev&lt;2&gt;, with no trace of the dev&1 it
  // replaced.
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<Params>\n"
            "  <UserId>7</UserId>\n"
            "  <DeviceId>dev&lt;2&gt;</DeviceId>\n"
            "  <Type>-1</Type>\n"
            "  <Time>1700000000123</Time>\n"
            // TinyXML quotes a value holding '"' with apostrophes.
            "  <Entry count=\"-2\" Size=\"4294967295\" Name='a&quot;b' />\n"
            "  <Empty />\n"
            "</Params>\n");

  XmlStream in;
  in.loadString(std::string_view(text));
  in.EnterNode("Params");
  EXPECT_EQ(in.GetItemUInt("UserId"), 7u);
  EXPECT_EQ(in.GetItemString("DeviceId"), "dev<2>");
  EXPECT_EQ(in.GetItemInt("Type"), -1);
  EXPECT_EQ(in.GetTime(), 1700000000123LL);
  in.EnterNode("Entry");
  EXPECT_EQ(in.GetAttrInt("count"), -2);
  EXPECT_EQ(in.GetAttrString("Name"), "a\"b");
}

// The parser steps over the whole sequence a UTF-8 lead byte announces, so
// a document that ends inside one sends it past the terminator. The bytes
// after each text here would complete the document if they were read.
TEST(XmlStream, DocumentsEndingInsideASequenceAreReadToTheirEnd) {
  const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string bom = "\xEF\xBB\xBF";
  // Built by count, because a literal holding just a NUL would convert to an empty string.
  const std::string nul(1, '\0');
  // The lead byte 0xF0 announces four bytes: stepping from it passes the NUL, y and z and lands on
  // what follows, which would make the document look whole. 0xE2 announces three, so one letter
  // after the NUL is enough.
  const std::string cases[] = {
      declared + "<a>x\xF0" + nul + "yz</a>",
      declared + "<a b=\"\xF0" + nul + "yz\">ok</a>",
      bom + "<a>\xE2" + nul + "x</a>",
  };
  for (const std::string& memory : cases) {
    SCOPED_TRACE(testing::PrintToString(memory));
    XmlStream byPointer;
    EXPECT_EQ(Thrown([&] { byPointer.loadString(memory.c_str()); }), "loadString parse failed");
    XmlStream byView;
    // Built from the pointer, so the view ends at the NUL while the completing bytes still lie
    // behind it in memory.
    const std::string_view text(memory.c_str());
    EXPECT_EQ(Thrown([&] { byView.loadString(text); }), "loadString parse failed");
  }
}

// In place only when the caller's buffer holds the NUL run after the text;
// otherwise from a copy, never reading what follows the text.
TEST(ParseTiXmlText, InPlaceOnlyOverATerminatorRun) {
  const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string text = declared + "<a>x\xF0";
  struct Case {
    const char* name;
    std::string after;  // the bytes that follow the text in the buffer
    // False in each row, since the text itself has no closing tag; true would mean the parser had
    // read the bytes after it.
    bool parses;
  } cases[] = {
      {"no run: the completion would be read", std::string(1, '\0') + "yz</a>" + std::string(8, '\0'), false},
      {"room shorter than the run", std::string(4, '\0'), false},
      {"full run", std::string(protocol::kTiXmlTerminatorRun, '\0'), false},
  };
  for (const Case& c : cases) {
    const std::string buffer = text + c.after;
    TiXmlDocument doc;
    EXPECT_EQ(protocol::ParseTiXmlText(doc, buffer.data(), text.size(), buffer.size()), c.parses) << c.name;
  }
  // A complete document over a full run shows that the length passed excludes the run and that a
  // good text still parses.
  const std::string whole = declared + "<a>x</a>" + std::string(protocol::kTiXmlTerminatorRun, '\0');
  TiXmlDocument doc;
  ASSERT_TRUE(protocol::ParseTiXmlText(doc, whole.data(), whole.size() - protocol::kTiXmlTerminatorRun, whole.size()));
  EXPECT_STREQ(doc.FirstChildElement("a")->GetText(), "x");
}

// Elements read past a plain declaration are those of the whole parse: the
// same verdict, the same tree, and a character reference written out in
// the encoding the declaration names (three bytes in UTF-8, one in legacy).
TEST(ParseTiXmlElements, ReadsTheElementsAsTheWholeParseDoes) {
  const std::string body = "<body><a x=\"1\">&#x4E2D;&amp;\xC3\xA9</a><b/></body>";
  // firstText below uses rows 0 and 1 by index, so these two must stay first and keep their
  // encodings.
  const std::string cases[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body,
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + body,
      "<?xml version='1.0' encoding='utf8' standalone='yes'?>\r\n" + body,
      "<?xml version=\"1.0\"?>" + body,
      "<?xml version=\"1.0\" encoding=\"\"?>" + body,
      " \n<?XML VERSION=\"1.0\" ENCODING=\"iso-8859-1\" ?>" + body,
      // Not plain: TinyXML reads them whole.
      "<?xml version=\"1.0\" encoding=\"&#85;TF-8\"?>" + body,
      "<?xml version = \"1.0\"?>" + body,
      "<?xml version=\"1.0\" other=\"x\"?>" + body,
      "<?xml-stylesheet href=\"a\"?>" + body,
      "<?xmlversion=\"1.0\"?>" + body,
      "<?xml version=\"1.0\" encoding=\"UTF-8\">" + body,
      "<?xml version=\"1.0\" encoding=\"UTF-8" + body,
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GB2312\"?>" + body,
      body,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>  \n",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><a>unclosed</body>",
  };
  // Prints from body down, so that a declaration present in one tree and not in the other makes no
  // difference. A missing body gives a fixed text, so two parses that both lack it compare equal.
  auto printed = [](const TiXmlDocument& doc) {
    const TiXmlElement* root = doc.FirstChildElement("body");
    if (root == nullptr) return std::string("(no body)");
    TiXmlPrinter printer;
    root->Accept(&printer);
    return std::string(printer.CStr());
  };
  for (const std::string& text : cases) {
    const std::string buffer = text + std::string(protocol::kTiXmlTerminatorRun, '\0');
    TiXmlDocument whole;
    const bool wholeParses = protocol::ParseTiXmlText(whole, buffer.data(), text.size(), buffer.size());
    TiXmlDocument elements;
    EXPECT_EQ(protocol::ParseTiXmlElements(elements, buffer.data(), text.size(), buffer.size()), wholeParses)
        << text;
    EXPECT_EQ(printed(elements), printed(whole)) << text;
  }
  // The encoding is the declaration's: the reference is three bytes in
  // UTF-8 and one in a legacy encoding.
  auto firstText = [](const std::string& text) {
    const std::string buffer = text + std::string(protocol::kTiXmlTerminatorRun, '\0');
    TiXmlDocument doc;
    EXPECT_TRUE(protocol::ParseTiXmlElements(doc, buffer.data(), text.size(), buffer.size()));
    const TiXmlElement* a = doc.FirstChildElement("body")->FirstChildElement("a");
    return std::string(a->GetText());
  };
  // U+4E2D becomes E4 B8 AD, followed by the ampersand and the raw C3 A9: six bytes.
  EXPECT_EQ(firstText(cases[0]), "\xE4\xB8\xAD&\xC3\xA9");
  // Here the reference takes one byte, the ampersand one and the raw pair two: 1 + 1 + 2 = 4.
  EXPECT_EQ(firstText(cases[1]).size(), 4u);
}

// An item takes at least 40 bytes with indent and line ends, so 400 of them give at least 16000,
// well past the size checked below.
TEST(XmlStream, LargeDocumentsAreSaved) {
  XmlStream out;
  out.Create("1.0", "UTF-8", "");
  out.AddNode("List");
  for (int i = 0; i < 400; ++i) {
    out.AddNode("Item");
    out.SetItemInt("Value", i);
    out.PopNode();
  }
  std::string text;
  out.saveString(text);
  EXPECT_GT(text.size(), 5120u);
  EXPECT_NE(text.find("<Value>399</Value>"), std::string::npos);
}

TEST(XmlTextBuffer, GrowsByItsStep) {
  XmlTextBuffer buffer;
  EXPECT_EQ(buffer.Capacity(), 1024);
  buffer.Append(std::string(1500, 'x').c_str());
  // Growth adds up the old capacity, a step of 1024 and what the text needs with its terminator:
  // 1024 + 1024 + 1501 = 3549.
  EXPECT_EQ(buffer.Capacity(), 1024 + 1024 + 1501);
  EXPECT_EQ(buffer.Length(), 1500);

  XmlTextBuffer numbers;
  numbers.Append("n=").AppendInt(-5).Append(",").AppendUInt(4294967295u).Append(",").AppendInt64(-9000000000LL)
      .Append(nullptr);
  EXPECT_STREQ(numbers.Data(), "n=-5,4294967295,-9000000000NULL");
  EXPECT_EQ(numbers.ToString(), "n=-5,4294967295,-9000000000NULL");
  numbers.Clear();
  // Clear gives up the storage, yet Data still returns an empty string and not null, and a later
  // Append starts from capacity 0.
  EXPECT_EQ(numbers.Capacity(), 0);
  EXPECT_STREQ(numbers.Data(), "");
  numbers.Append("again");
  EXPECT_STREQ(numbers.Data(), "again");
}

}  // namespace
