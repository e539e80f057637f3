/*
 * Drives the XMLPrePoint preset table, keyed by camera and then by ppId, through its three ways
 * in: SetPrePoint, LoadFile and LoadBuffer. Results are checked either by looking a preset up
 * through GetPrePoints or by comparing the saved XML byte for byte, so a change in indentation,
 * attribute order or escaping fails here too. The loads work on a table that may already hold
 * presets, and several tests rely on what a load leaves alone. ScratchDir supplies the files that
 * are read and written.
 */
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "base/d_str.h"
#include "toolkit/xml_pre_point.h"
#include "toolkit_test_util.h"

namespace {

using QovraToolKit::XMLPrePoint;
using toolkit_test::ScratchDir;

// Both copies are bounded by the size of the target array, so a longer text cannot run into the
// next field.
PrePointInfo Preset(uint8_t id, const char* revered, const char* name) {
  PrePointInfo info{};
  info.ppId = id;
  orb::DStrCopy(info.ppRevered, revered, sizeof(info.ppRevered));
  orb::DStrCopy(info.ppName, name, sizeof(info.ppName));
  return info;
}

// Looks up in two steps and returns a different marker for each miss, so a failed comparison shows
// whether the camera or just the preset was absent. The name is read as a C string, so the stored
// ppName must hold its NUL.
std::string NameOf(const XMLPrePoint& doc, const char* camera, uint8_t id) {
  const QovraToolKit::PrePointMap* presets = doc.GetPrePoints(camera);
  if (presets == nullptr) return "<no camera>";
  const auto it = presets->find(id);
  return it == presets->end() ? "<no preset>" : it->second.ppName;
}

TEST(PrePoints, SavedText) {
  ScratchDir dir;
  XMLPrePoint doc;
  const PrePointInfo b2 = Preset(2, "ab", "Gate & door");
  const PrePointInfo b1 = Preset(1, "", "One");
  const PrePointInfo a9 = Preset(9, "x", "Nine");
  // The presets go in out of order, camB before camA and 2 before 1, while the expected text is
  // sorted by camera id and then by ppId. Output that followed insertion order would fail.
  doc.SetPrePoint("camB", &b2);
  doc.SetPrePoint("camB", &b1);
  doc.SetPrePoint("camA", &a9);
  doc.SetPrePoint("camC", &a9);
  EXPECT_EQ(doc.DeletePrePoint("camC", 9), 0);  // the camera stays, empty
  const std::string path = dir.File("presets.xml");
  ASSERT_EQ(doc.SaveFile(path.c_str()), 0);
  EXPECT_EQ(ScratchDir::Read(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<PrePoints>\n"
            "\t<Chnnel cameraId=\"camA\">\n"
            "\t\t<prepoint ppId=\"9\" ppRevered=\"x\" ppName=\"Nine\" />\n"
            "\t</Chnnel>\n"
            "\t<Chnnel cameraId=\"camB\">\n"
            "\t\t<prepoint ppId=\"1\" ppRevered=\"\" ppName=\"One\" />\n"
            "\t\t<prepoint ppId=\"2\" ppRevered=\"ab\" ppName=\"Gate &amp; door\" />\n"
            "\t</Chnnel>\n"
            "\t<Chnnel cameraId=\"camC\" />\n"
            "</PrePoints>\n");

  // A second object reads the file back, which shows that the escaped &amp; in the name returns as
  // a plain ampersand.
  XMLPrePoint loaded;
  ASSERT_EQ(loaded.LoadFile(path.c_str()), 0);
  EXPECT_EQ(NameOf(loaded, "camB", 2), "Gate & door");
  EXPECT_EQ(loaded.GetPrePoints("camB")->size(), 2u);
  EXPECT_EQ(loaded.GetPrePoints("camC"), nullptr);  // a camera without presets changes nothing
}

TEST(PrePoints, ReadingCutsAndWraps) {
  ScratchDir dir;
  const std::string path = dir.File("in.xml");
  const std::string long_name(40, 'n');
  // The child elements are called Cam and p here, not Chnnel and prepoint, and are still read, so
  // below the root the reader goes by position and attributes. In preset 8 the accented letter
  // would need bytes 31 and 32 of the name, one more than fits.
  ScratchDir::Write(path, "<PrePoints><Cam cameraId=\"c\">"
                          "<p ppId=\"257\" ppRevered=\"abc\" ppName=\"" + long_name + "\"/>"
                          "<p ppId=\"abc\" ppName=\"zero\"/>"
                          "<p ppId=\" 7x\" ppName=\"first\"/><p ppId=\"7\" ppName=\"second\"/>"
                          "<p ppId=\"8\" ppName=\"" + std::string(30, 'a') + "\xC3\xA9\"/>"
                          "</Cam></PrePoints>");
  XMLPrePoint doc;
  ASSERT_EQ(doc.LoadFile(path.c_str()), 0);
  const QovraToolKit::PrePointMap& presets = *doc.GetPrePoints("c");
  // The id is kept in eight bits, so 257 becomes 257 - 256 = 1. The name of 40 characters is cut
  // to 31, which leaves room for the NUL.
  EXPECT_EQ(presets.at(1).ppName, std::string(31, 'n'));
  EXPECT_STREQ(presets.at(1).ppRevered, "ab");
  // An id without leading digits reads as 0, and the preset is stored under that id instead of
  // being dropped.
  EXPECT_STREQ(presets.at(0).ppName, "zero");
  // Both " 7x" and "7" read as 7, since the leading space and the trailing letter are ignored. The
  // later element replaces the earlier one.
  EXPECT_STREQ(presets.at(7).ppName, "second");
  // A two-byte character that does not fit whole is left out, not split.
  EXPECT_EQ(presets.at(8).ppName, std::string(30, 'a'));
}

// A load replaces presets camera by camera: a camera listed with presets loses its old ones, while
// a camera that is absent or listed empty keeps them.
TEST(PrePoints, LoadMergesByCamera) {
  ScratchDir dir;
  XMLPrePoint doc;
  const PrePointInfo p1 = Preset(1, "", "old1");
  const PrePointInfo p2 = Preset(2, "", "old2");
  doc.SetPrePoint("kept", &p1);
  doc.SetPrePoint("listed", &p1);
  doc.SetPrePoint("listed", &p2);
  doc.SetPrePoint("empty", &p1);
  // Taken before the load on purpose. The load has to refill this same map, because a caller may
  // still hold the pointer.
  const QovraToolKit::PrePointMap* listed = doc.GetPrePoints("listed");
  const std::string path = dir.File("merge.xml");
  ScratchDir::Write(path, R"(<PrePoints>
      <Chnnel cameraId="listed"><prepoint ppId="3" ppName="new3"/></Chnnel>
      <Chnnel cameraId="empty"/>
      <Chnnel cameraId="fresh"><prepoint ppId="4" ppName="a"/></Chnnel>
      <Chnnel cameraId="fresh"><prepoint ppId="5" ppName="b"/></Chnnel>
    </PrePoints>)");
  ASSERT_EQ(doc.LoadFile(path.c_str()), 0);
  EXPECT_EQ(NameOf(doc, "kept", 1), "old1");
  EXPECT_EQ(NameOf(doc, "listed", 1), "<no preset>");
  EXPECT_EQ(NameOf(doc, "listed", 3), "new3");
  EXPECT_EQ(listed, doc.GetPrePoints("listed"));  // the map handed out shows the load
  EXPECT_EQ(NameOf(doc, "empty", 1), "old1");
  // The camera fresh is listed twice, and the second element replaces the first instead of adding
  // to it, so preset 4 is gone.
  EXPECT_EQ(NameOf(doc, "fresh", 4), "<no preset>");
  EXPECT_EQ(NameOf(doc, "fresh", 5), "b");
}

TEST(PrePoints, ResultCodes) {
  ScratchDir dir;
  XMLPrePoint doc;
  const PrePointInfo p1 = Preset(1, "", "one");
  // This preset must survive the three failed loads below, which shows that a load that fails
  // leaves the table as it was.
  doc.SetPrePoint("c", &p1);
  EXPECT_EQ(doc.LoadFile(dir.File("missing.xml").c_str()), QovraToolKit::kPrePointReadFailed);
  // Unclosed elements make the parse fail, which gives the same code as a file that does not
  // exist. The next case is well formed but has another root name, and that has its own code.
  ScratchDir::Write(dir.File("bad.xml"), "<PrePoints><Chnnel>");
  EXPECT_EQ(doc.LoadFile(dir.File("bad.xml").c_str()), QovraToolKit::kPrePointReadFailed);
  ScratchDir::Write(dir.File("other.xml"), "<Other><Chnnel cameraId=\"c\"><p ppId=\"1\"/></Chnnel></Other>");
  EXPECT_EQ(doc.LoadFile(dir.File("other.xml").c_str()), QovraToolKit::kPrePointNoRoot);
  EXPECT_EQ(NameOf(doc, "c", 1), "one");
  EXPECT_EQ(doc.SaveFile(dir.File("no/such/dir.xml").c_str()), QovraToolKit::kPrePointWriteFailed);

  // An unknown camera is an error, but an unknown id under a known camera counts as success and
  // removes nothing.
  EXPECT_EQ(doc.DeletePrePoint("nobody", 1), -1);
  EXPECT_EQ(doc.DeletePrePoint("c", 77), 0);
  EXPECT_EQ(doc.GetPrePoints("c")->size(), 1u);
  EXPECT_EQ(doc.SetPrePoint("c", nullptr), -1);
}

// The reader from memory gives the file reader's results and table, and the
// built document is the saved text.
TEST(PrePoints, BufferReadsAsFile) {
  ScratchDir dir;
  const struct {
    const char* text;
    int32_t result;
  } cases[] = {
      {"<PrePoints><Chnnel>", QovraToolKit::kPrePointReadFailed},
      {"<Other><Chnnel cameraId=\"c\"><p ppId=\"1\"/></Chnnel></Other>", QovraToolKit::kPrePointNoRoot},
      {"<PrePoints><Chnnel cameraId=\"c\"><p ppId=\"258\" ppName=\"two\"/></Chnnel></PrePoints>", 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("in.xml");
    ScratchDir::Write(path, c.text);
    XMLPrePoint from_file;
    XMLPrePoint from_buffer;
    EXPECT_EQ(from_file.LoadFile(path.c_str()), c.result) << c.text;
    EXPECT_EQ(from_buffer.LoadBuffer(c.text, std::strlen(c.text)), c.result) << c.text;
    // Overwrites the input, so it has to come after LoadFile. One comparison then covers both
    // readers and both writers: the table read from memory is saved to disk, the table read from
    // the file is built in memory, and the texts must match. After a failed load both tables are
    // empty.
    ASSERT_EQ(from_buffer.SaveFile(path.c_str()), 0);
    pugi::xml_document built;
    from_file.BuildDocument(built);
    std::ostringstream text;
    // Tab indent and UTF-8 have to match what SaveFile uses, or equal tables would give different
    // text.
    built.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    EXPECT_EQ(text.str(), ScratchDir::Read(path)) << c.text;
  }
  XMLPrePoint doc;
  EXPECT_EQ(doc.LoadBuffer(nullptr, 4), QovraToolKit::kPrePointReadFailed);
}

// A caller's record without its NULs is written no further than its arrays.
TEST(PrePoints, UnterminatedRecordIsBounded) {
  ScratchDir dir;
  XMLPrePoint doc;
  PrePointInfo info;
  std::memset(&info, 'q', sizeof(info));
  // Set after the fill, which has overwritten the id as well.
  info.ppId = 3;
  doc.SetPrePoint("c", &info);
  const std::string path = dir.File("bounded.xml");
  ASSERT_EQ(doc.SaveFile(path.c_str()), 0);
  // Each text stops one character short of its array, at 2 and 31, even though no NUL was found.
  EXPECT_NE(ScratchDir::Read(path).find("ppRevered=\"qq\" ppName=\"" + std::string(31, 'q') + "\""),
            std::string::npos);
}

}  // namespace
