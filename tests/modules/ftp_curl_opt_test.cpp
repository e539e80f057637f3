// The transfer handle against a real FTP server on loopback.
#include "modules/ftp/ftp_curl_opt.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>

#include "support/ftp_test_server.h"

namespace {

using Qovra::CFTPCurlOpt;
using qovra_test::FileExists;
using qovra_test::FtpTestServer;
using qovra_test::ReadFile;
using qovra_test::WriteFile;

// Bytes that a text-mode transfer or a cut at NUL would spoil.
std::string PictureBytes(size_t size) {
  std::string bytes(size, '\0');
  // 131 is odd, so the formula runs through all 256 byte values in every 256 steps, NUL included:
  // index 0 gives 7, index 1 gives 138.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
  // A CR LF pair is put at a known place, so size must be at least 12; the callers ask for 5000
  // bytes and more.
  bytes[10] = '\r';
  bytes[11] = '\n';
  return bytes;
}

class FtpCurlOptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.Start("127.0.0.1"));
    // The transfers take no account of their own, so the one set here has to last on the handle
    // through all the operations of a test.
    ASSERT_EQ(0, m_handle.SetUserPwd(FtpTestServer::kUser, FtpTestServer::kPassword));
  }

  FtpTestServer m_server;
  CFTPCurlOpt m_handle;
};

// A port stays with the host, and one slash behind the host is dropped, so "//p/x" leaves "/p/x".
// Without "//" the first two characters are skipped all the same: "abhost/x" gives "host".
TEST(FtpCurlOptParse, SplitsHostAndPath) {
  struct Case {
    const char* url;
    const char* host;
    const char* path;
  };
  const Case cases[] = {
      {"ftp://host/dir/file.jpg", "host", "dir/file.jpg"},
      {"ftp://192.168.1.20/a/b.jpg", "192.168.1.20", "a/b.jpg"},
      {"ftp://h:2121//p/x", "h:2121", "/p/x"},
      {"abhost/x", "host", "x"},
      {"ftp://host", "host", ""},
  };
  CFTPCurlOpt handle;
  for (const Case& c : cases) {
    // Both outputs start with old text, so the row without a path also proves that ParseUrl writes
    // the empty string.
    std::string host = "old";
    std::string path = "old";
    EXPECT_EQ(0, handle.ParseUrl(c.url, &host, &path));
    EXPECT_EQ(c.host, host) << c.url;
    EXPECT_EQ(c.path, path) << c.url;
  }
}

TEST(FtpCurlOptSetup, RefusesWhatIsNotPlainFtpOrAControlByteInTheAccount) {
  CFTPCurlOpt handle;
  EXPECT_EQ(0, handle.SetUrl("ftp://127.0.0.1/a"));
  EXPECT_EQ(-1, handle.SetUrl("file:///etc/passwd"));
  EXPECT_EQ(-1, handle.SetUrl("http://127.0.0.1/ftp://x/"));
  // The prefix has 8 characters, so 8 + 1016 = 1024 is refused and 8 + 1015 = 1023 is the longest
  // URL accepted here.
  EXPECT_EQ(-1, handle.SetUrl(("ftp://h/" + std::string(1016, 'a')).c_str()));
  EXPECT_EQ(0, handle.SetUrl(("ftp://h/" + std::string(1015, 'a')).c_str()));
  EXPECT_EQ(-1, handle.SetUserPwd("user\r\nDELE /x", "pw"));
  EXPECT_EQ(-1, handle.SetUserPwd("user", "pw\n"));
  // User and password are separate arguments, so a ":" within either of them is allowed.
  EXPECT_EQ(0, handle.SetUserPwd("us:er", "p:w"));
}

TEST_F(FtpCurlOptTest, UploadMakesTheFoldersAndDownloadAndDeleteFollow) {
  // 300 * 1024 + 17 = 307217 bytes, so the last piece does not end on a round block size.
  const std::string bytes = PictureBytes(300 * 1024 + 17);
  const std::string local = m_server.Scratch("a.jpg");
  WriteFile(local, bytes);
  // The second slash belongs to the path and makes it absolute, which is why the log below shows
  // "DELE /pic/day/a.jpg".
  const std::string url = m_server.BaseUrl() + "//pic/day/a.jpg";

  ASSERT_EQ(0, m_handle.UploadFile(local.c_str(), url.c_str()));
  EXPECT_EQ(bytes, ReadFile(m_server.Root() + "/pic/day/a.jpg"));

  const std::string back = m_server.Scratch("back.jpg");
  // The download has to replace an existing, shorter file; appending to it would break the
  // comparison.
  WriteFile(back, "older picture");
  ASSERT_EQ(0, m_handle.DownloadFile(back.c_str(), url.c_str()));
  EXPECT_EQ(bytes, ReadFile(back));

  ASSERT_EQ(0, m_handle.DeleteFile(url.c_str()));
  EXPECT_FALSE(FileExists(m_server.Root() + "/pic/day/a.jpg"));
  EXPECT_NE(std::string::npos, m_server.Commands().find("DELE /pic/day/a.jpg\n"))
      << m_server.Commands();
  // The listing before the DELE went to memory: no scratch file is left.
  DIR* cwd = opendir(".");
  ASSERT_NE(nullptr, cwd);
  // With position 0, rfind can match at the start of a name only, so this tests for a prefix. One
  // hit among the entries is enough to set the flag.
  bool scratch = false;
  while (dirent* e = readdir(cwd)) scratch |= std::string(e->d_name).rfind("ftp-responses", 0) == 0;
  closedir(cwd);
  EXPECT_FALSE(scratch);
}

// Run twice, once over an existing file that must keep its content and once for a new name that
// must not appear.
TEST_F(FtpCurlOptTest, FailedDownloadKeepsTheLocalFileAndLeavesNoPart) {
  const std::string local = m_server.Scratch("keep.jpg");
  WriteFile(local, "the picture we had");
  EXPECT_EQ(CFTPCurlOpt::kTransferFailed,
            m_handle.DownloadFile(local.c_str(), (m_server.BaseUrl() + "//missing.jpg").c_str()));
  EXPECT_EQ("the picture we had", ReadFile(local));

  const std::string fresh = m_server.Scratch("fresh.jpg");
  EXPECT_EQ(CFTPCurlOpt::kTransferFailed,
            m_handle.DownloadFile(fresh.c_str(), (m_server.BaseUrl() + "//missing.jpg").c_str()));
  EXPECT_FALSE(FileExists(fresh));
  DIR* dir = opendir(m_server.Scratch("").c_str());
  ASSERT_NE(nullptr, dir);
  // The folder of the scratch files is searched for names with ".part", which a broken download
  // could leave beside its target.
  bool part = false;
  while (dirent* e = readdir(dir))
    part |= std::string(e->d_name).find(".part") != std::string::npos;
  closedir(dir);
  EXPECT_FALSE(part);
}

// The uploads use a valid URL and fail on the local side: a missing file cannot be opened, and a
// folder has no usable file size.
TEST_F(FtpCurlOptTest, FileAndSetupFailuresHaveTheirResults) {
  const std::string url = m_server.BaseUrl() + "//pic/a.jpg";
  EXPECT_EQ(CFTPCurlOpt::kFileOpenFailed,
            m_handle.UploadFile(m_server.Scratch("none.jpg").c_str(), url.c_str()));
  EXPECT_EQ(CFTPCurlOpt::kFileSizeFailed,
            m_handle.UploadFile(m_server.Root().c_str(), url.c_str()));
  EXPECT_EQ(CFTPCurlOpt::kFileOpenFailed,
            m_handle.DownloadFile(m_server.Scratch("no/such/dir/a.jpg").c_str(), url.c_str()));
  EXPECT_EQ(CFTPCurlOpt::kSetupFailed,
            m_handle.DownloadFile(m_server.Scratch("x").c_str(), "file:///etc/hostname"));
  const std::string before = m_server.Commands();
  EXPECT_EQ(CFTPCurlOpt::kSetupFailed,
            m_handle.DeleteFile((m_server.BaseUrl() + "//a.jpg\r\nRMD /pic").c_str()));
  // An unchanged log shows that the URL was refused before anything was sent to the server.
  EXPECT_EQ(before, m_server.Commands());
}

TEST_F(FtpCurlOptTest, RefusedLoginAndRefusedDeleteAreTransferFailures) {
  const std::string local = m_server.Scratch("a.jpg");
  WriteFile(local, "x");
  // A second handle takes the wrong password, so m_handle keeps the right one and its refused
  // delete is due to the missing file.
  CFTPCurlOpt stranger;
  ASSERT_EQ(0, stranger.SetUserPwd(FtpTestServer::kUser, "wrong"));
  EXPECT_EQ(CFTPCurlOpt::kTransferFailed,
            stranger.UploadFile(local.c_str(), (m_server.BaseUrl() + "//a.jpg").c_str()));
  EXPECT_FALSE(FileExists(m_server.Root() + "/a.jpg"));
  EXPECT_EQ(CFTPCurlOpt::kTransferFailed,
            m_handle.DeleteFile((m_server.BaseUrl() + "//pic/none.jpg").c_str()));
}

TEST_F(FtpCurlOptTest, MemoryTransfersRoundTripAndRefuseWhatDoesNotFit) {
  const std::string bytes = PictureBytes(5000);
  const std::string url = m_server.BaseUrl() + "//mem/b.bin";
  ASSERT_EQ(
      0, m_handle.UploadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), url.c_str()));
  EXPECT_EQ(bytes, ReadFile(m_server.Root() + "/mem/b.bin"));
  // The buffer is larger than the 5000 bytes sent, so received must tell where the data ends; what
  // lies behind it is not compared.
  std::string buffer(6000, '\0');
  uint32_t received = 0;
  ASSERT_EQ(0, m_handle.DownloadToMemory(&buffer[0], 6000, &received, url.c_str()));
  ASSERT_EQ(bytes.size(), received);
  EXPECT_EQ(bytes, buffer.substr(0, received));
  // One byte too few is refused with -1 and not answered with a shortened file; a size of 0 is
  // refused as well.
  EXPECT_EQ(-1, m_handle.DownloadToMemory(&buffer[0], 4999, &received, url.c_str()));
  EXPECT_EQ(-1, m_handle.DownloadToMemory(&buffer[0], 0, &received, url.c_str()));
}

}  // namespace
