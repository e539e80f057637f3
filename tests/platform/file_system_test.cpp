/*
 * Exercises directory listing, folder creation, whole-file reads and writes and path joining
 * against the real file system. The fixture gives each test its own temporary folder and removes
 * it afterwards; the path test is pure text and needs none. Errors come back as negative errno
 * values, and failed calls are also checked for what they leave in the output.
 */
#include <errno.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace {

class FileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random suffix keeps runs that share the temporary folder apart.
    m_dir = std::filesystem::temp_directory_path() / ("qovra_fs_" + std::to_string(rd()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload does not throw, so a failed removal cannot fail the test.
    std::filesystem::remove_all(m_dir, ignored);
  }
  std::string Path(const char* name) const { return (m_dir / name).string(); }

  std::filesystem::path m_dir;
};

TEST_F(FileSystem, ListsEntriesAndTellsFoldersApart) {
  std::ofstream(Path("file.xml")) << "x";
  std::filesystem::create_directory(Path("sub"));
  std::filesystem::create_directory_symlink(Path("sub"), Path("link"));
  std::filesystem::create_symlink(Path("gone"), Path("dangling"));
  // Starts with an old entry to show that a listing replaces the contents rather than adding to
  // them.
  std::vector<platform::DirectoryEntry> entries{{"stale", false}};
  ASSERT_EQ(platform::ListDirectory(m_dir.string().c_str(), entries), 0);
  // Directory order is unspecified, so the entries are sorted before they are checked by index.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "dangling");
  EXPECT_FALSE(entries[0].is_directory);
  EXPECT_EQ(entries[1].name, "file.xml");
  EXPECT_FALSE(entries[1].is_directory);
  EXPECT_EQ(entries[2].name, "link");
  EXPECT_TRUE(entries[2].is_directory);  // a link counts as what it points at
  EXPECT_TRUE(entries[3].is_directory);
  EXPECT_EQ(platform::ListDirectory(Path("missing").c_str(), entries), -ENOENT);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(platform::ListDirectory(Path("file.xml").c_str(), entries), -ENOTDIR);
}

TEST_F(FileSystem, MakesOneFolderLevel) {
  EXPECT_EQ(platform::MakeDirectory(Path("new").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Path("new")));
  EXPECT_EQ(platform::MakeDirectory(Path("new").c_str()), 0);  // already there
  // The parent "a" does not exist and is not created on the way.
  EXPECT_EQ(platform::MakeDirectory(Path("a/b").c_str()), -ENOENT);
  std::ofstream(Path("plain")) << "";
  // An existing folder counts as success, but a plain file of that name is an error.
  EXPECT_EQ(platform::MakeDirectory(Path("plain").c_str()), -EEXIST);
  EXPECT_EQ(platform::MakeDirectory(""), -EINVAL);
}

TEST_F(FileSystem, WholeFilesKeepEveryByte) {
  // The length is given because the bytes contain a NUL, at which the literal would otherwise end.
  const std::string bytes("a\r\nb\0c\x1a", 7);
  ASSERT_EQ(platform::WriteWholeFile(Path("f").c_str(), bytes.data(), bytes.size()), 0);
  ASSERT_EQ(platform::WriteWholeFile(Path("f").c_str(), bytes.data(), 3), 0);  // truncates
  std::string read = "stale";
  ASSERT_EQ(platform::ReadWholeFile(Path("f").c_str(), read), 0);
  EXPECT_EQ(read, bytes.substr(0, 3));
  const std::string big(100000, 'z');
  ASSERT_EQ(platform::WriteWholeFile(Path("big").c_str(), big.data(), big.size()), 0);
  ASSERT_EQ(platform::ReadWholeFile(Path("big").c_str(), read), 0);
  EXPECT_EQ(read, big);
  EXPECT_EQ(platform::ReadWholeFile(Path("missing").c_str(), read), -ENOENT);
  // A failed read empties the string, so old contents cannot pass for file data.
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(platform::ReadWholeFile(m_dir.string().c_str(), read), -EISDIR);
  EXPECT_EQ(platform::WriteWholeFile(Path("no/such").c_str(), "x", 1), -ENOENT);
  EXPECT_EQ(platform::WriteWholeFile(Path("n").c_str(), nullptr, 1), -EINVAL);
}

TEST(FileSystemPath, JoinsWithOneSeparator) {
  EXPECT_EQ(platform::JoinPath("dir", "a.xml"), "dir/a.xml");
  EXPECT_EQ(platform::JoinPath("dir/", "a.xml"), "dir/a.xml");
  EXPECT_EQ(platform::JoinPath("", "a.xml"), "a.xml");
  // The root already ends in a separator, so none is added.
  EXPECT_EQ(platform::JoinPath("/", "a.xml"), "/a.xml");
}

}  // namespace
