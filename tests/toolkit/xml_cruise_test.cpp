/*
 * Checks a store of named texts that is loaded from and saved to a folder of .xml files, using
 * real files in scratch folders. Tests write files with ScratchDir or fill the store with
 * SetCruise, then look at the store through Cruise and at the folder through FilesIn. A load adds
 * to the names already held, so a test that must prove where a text came from starts with a new
 * XMLCruise.
 */
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/xml_cruise.h"
#include "toolkit_test_util.h"

namespace {

using QovraToolKit::XMLCruise;
using toolkit_test::ScratchDir;

// The buffer takes 255 characters and a NUL; a longer text would be cut without notice, so the
// texts used here stay short.
std::string Cruise(const XMLCruise& folder, const char* name) {
  char buffer[256];
  if (folder.GetCruise(name, buffer, sizeof(buffer)) != 0) return "<none>";
  return buffer;
}

// Comparing this map with an expected one catches missing, extra and altered files at once.
// Subfolders are left out, and a folder that does not exist makes the iterator throw.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = ScratchDir::Read(entry.path().string());
    }
  }
  return files;
}

TEST(Cruise, LoadTakesXmlFilesByName) {
  ScratchDir dir;
  ScratchDir::Write(dir.File("a.xml"), "<Cruise>a</Cruise>\n");
  ScratchDir::Write(dir.File("B.XML"), "upper case");
  ScratchDir::Write(dir.File("notes.txt"), "not a cruise");
  ScratchDir::Write(dir.File("a.xml.bak"), "backup");
  std::filesystem::create_directory(dir.File("c.xml"));
  XMLCruise folder;
  EXPECT_EQ(folder.GetType(), QovraToolKit::kXMLCruise);
  ASSERT_EQ(folder.SetCruise("held", "kept", 4), 0);
  ASSERT_EQ(folder.LoadFile(dir.File("").c_str()), 0);
  // The test for .xml is case-sensitive and also accepts a.xml.bak, which loses only its .bak and
  // is held as a.xml, apart from a. The folder named c.xml is passed over.
  EXPECT_EQ(Cruise(folder, "a"), "<Cruise>a</Cruise>\n");
  EXPECT_EQ(Cruise(folder, "a.xml"), "backup");
  EXPECT_EQ(Cruise(folder, "B"), "<none>");
  EXPECT_EQ(Cruise(folder, "c"), "<none>");
  EXPECT_EQ(Cruise(folder, "held"), "kept");  // names the folder lacks stay

  ScratchDir out;
  const std::string target = out.File("saved");
  // Saving appends .xml to each held name, so a.xml becomes a.xml.xml.
  ASSERT_EQ(folder.SaveFile(target.c_str()), 0);  // one level created
  const std::map<std::string, std::string> expected{
      {"a.xml", "<Cruise>a</Cruise>\n"}, {"a.xml.xml", "backup"}, {"held.xml", "kept"}};
  EXPECT_EQ(FilesIn(target), expected);
}

// The folder is named with or without its trailing separator alike.
TEST(Cruise, FolderWithoutTrailingSeparator) {
  ScratchDir dir;
  ScratchDir::Write(dir.File("r.xml"), "route");
  // An empty file name gives the folder's own path. Its trailing slashes are stripped so that load
  // and save have to supply the separator; otherwise folder name and file name would run together.
  std::string folder_text = dir.File("");
  while (!folder_text.empty() && folder_text.back() == '/') folder_text.pop_back();
  XMLCruise folder;
  ASSERT_EQ(folder.LoadFile(folder_text.c_str()), 0);
  EXPECT_EQ(Cruise(folder, "r"), "route");
  ASSERT_EQ(folder.SetCruise("s", "second", 6), 0);
  ASSERT_EQ(folder.SaveFile(folder_text.c_str()), 0);
  EXPECT_EQ(ScratchDir::Read(dir.File("s.xml")), "second");
}

// CR LF reads as LF; a text ends at its first NUL; files are written with LF.
TEST(Cruise, LineEndsAndNul) {
  ScratchDir dir;
  // Only the pair CR LF shrinks to LF. The lone CR before "three" and the one at the very end are
  // kept.
  ScratchDir::Write(dir.File("crlf.xml"), "one\r\ntwo\r\n\rthree\r");
  // The length 12 is 6 + 1 + 5; without it the string would end at the NUL and the file would lack
  // the rest.
  ScratchDir::Write(dir.File("nul.xml"), std::string("before\0after", 12));
  XMLCruise folder;
  ASSERT_EQ(folder.LoadFile(dir.File("").c_str()), 0);
  EXPECT_EQ(Cruise(folder, "crlf"), "one\ntwo\n\rthree\r");
  EXPECT_EQ(Cruise(folder, "nul"), "before");
  ASSERT_EQ(folder.SetCruise("lf", "a\nb\n", 4), 0);
  ASSERT_EQ(folder.SaveFile(dir.File("").c_str()), 0);
  EXPECT_EQ(ScratchDir::Read(dir.File("lf.xml")), "a\nb\n");
  // Saving overwrites the loaded file with the shortened text, so what followed the NUL is gone
  // from disk too.
  EXPECT_EQ(ScratchDir::Read(dir.File("nul.xml")), "before");
}

TEST(Cruise, FailuresAreReported) {
  ScratchDir dir;
  XMLCruise folder;
  ASSERT_EQ(folder.SetCruise("x", "text", 4), 0);
  EXPECT_EQ(folder.LoadFile(dir.File("missing/").c_str()), QovraToolKit::kCruiseReadFailed);
  EXPECT_EQ(folder.LoadFile(nullptr), QovraToolKit::kCruiseReadFailed);
  // A failed load leaves the entries already held as they were.
  EXPECT_EQ(Cruise(folder, "x"), "text");
  // The parent is missing: the folder cannot be created and nothing is written.
  EXPECT_EQ(folder.SaveFile(dir.File("no/such/").c_str()), QovraToolKit::kCruiseWriteFailed);
  EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
  // A plain file where the folder should be.
  ScratchDir::Write(dir.File("plain"), "");
  EXPECT_EQ(folder.SaveFile(dir.File("plain").c_str()), QovraToolKit::kCruiseWriteFailed);
  // An entry whose file cannot be written (a folder holds its place) fails
  // the save; the others are still written.
  ASSERT_EQ(folder.SetCruise("y", "why", 3), 0);
  std::filesystem::create_directory(dir.File("x.xml"));
  EXPECT_EQ(folder.SaveFile(dir.File("").c_str()), QovraToolKit::kCruiseWriteFailed);
  EXPECT_EQ(ScratchDir::Read(dir.File("y.xml")), "why");
  // A file that cannot be read fails the load; the others are read.
  std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling.xml"));
  // A fresh object is needed here: folder already holds y from SetCruise, which would hide a file
  // that was not read.
  XMLCruise loaded;
  EXPECT_EQ(loaded.LoadFile(dir.File("").c_str()), QovraToolKit::kCruiseReadFailed);
  EXPECT_EQ(Cruise(loaded, "y"), "why");
}

TEST(Cruise, SetAndGet) {
  XMLCruise folder;
  // The length decides, not the text, so 0 stores an empty entry that is still found.
  ASSERT_EQ(folder.SetCruise("empty", "ignored", 0), 0);
  char buffer[8] = "zzzzzzz";
  ASSERT_EQ(folder.GetCruise("empty", buffer, sizeof(buffer)), 0);
  EXPECT_STREQ(buffer, "");
  ASSERT_EQ(folder.SetCruise("six", "abcdef-not-this", 6), 0);
  // Size 4 leaves room for three characters and the NUL. The cut is not reported: the result is 0
  // as for a whole text.
  ASSERT_EQ(folder.GetCruise("six", buffer, 4), 0);
  EXPECT_STREQ(buffer, "abc");
  std::memset(buffer, 'z', sizeof(buffer));
  // With no room or no buffer nothing is written, yet the result is still 0 because the name is
  // held.
  EXPECT_EQ(folder.GetCruise("six", buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(folder.GetCruise("six", nullptr, 8), 0);
  EXPECT_EQ(folder.GetCruise("absent", buffer, 8), -1);
  EXPECT_EQ(folder.GetCruise(nullptr, buffer, 8), -1);
  ASSERT_EQ(folder.SetCruise("six", "second", 6), 0);
  EXPECT_EQ(Cruise(folder, "six"), "second");
  ASSERT_EQ(folder.SetCruise("nul", "ab\0cd", 5), 0);
  EXPECT_EQ(Cruise(folder, "nul"), "ab");
  EXPECT_EQ(folder.SetCruise("n", nullptr, 3), -1);
  EXPECT_EQ(folder.SetCruise("n", "abc", -1), -1);
  EXPECT_EQ(folder.SetCruise(nullptr, "abc", 3), -1);
}

// A name never leads out of the folder or to another file.
TEST(Cruise, RefusesNamesThatAreNoPlainFileName) {
  ScratchDir dir;
  // Two dots in a row are refused anywhere in the name, so "a..b" fails while the single dot of
  // "a.b" passes below. Separators, the colon and control characters are refused as well.
  for (const char* name : {"../escape", "a/b", "/abs", "a\\b", "c:x", "..", "a..b", "tab\there",
                           "nl\n", "del\x7f"}) {
    XMLCruise folder;
    EXPECT_EQ(folder.SetCruise(name, "x", 1), -1) << name;
    EXPECT_EQ(Cruise(folder, name), "<none>") << name;
  }
  XMLCruise folder;
  for (const char* name : {"route 1", "a.b", "Ünïcode", "-dash"}) {
    EXPECT_EQ(folder.SetCruise(name, "ok", 2), 0) << name;
  }
  ASSERT_EQ(folder.SaveFile(dir.File("sub").c_str()), 0);
  // Four files prove that each accepted name became a file of its own, and the empty parent shows
  // that none landed outside sub.
  EXPECT_EQ(FilesIn(dir.File("sub")).size(), 4u);
  EXPECT_EQ(FilesIn(dir.File("")).size(), 0u);
}

}  // namespace
