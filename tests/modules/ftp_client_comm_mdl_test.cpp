// The FTP module against a real FTP server on loopback. Its probe always
// tests port 21, so the server listens there on an address of its own in
// 127/8 (the test runs as root); tests that need it skip otherwise.
#include "modules/ftp/ftp_client_comm_mdl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/alarm_msgs.h"
#include "core/pec_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "support/ftp_test_server.h"
#include "support/module_test_env.h"

namespace {

using Qovra::CFtpClientCommMdl;
using Qovra::QOVRAMessage;
using qovra_test::FileExists;
using qovra_test::FtpTestServer;
using qovra_test::ReadFile;
using qovra_test::RecordingQueue;
using qovra_test::WriteFile;

// An address of this test run, so parallel runs do not meet on port 21.
std::string RunAddress(int last) {
  const int run = static_cast<int>(getpid() % 250) + 1;
  // The last octet tells the addresses of one run apart: the tests let the server listen on 2 and
  // use 1 as the address where nothing of theirs answers.
  return "127.24." + std::to_string(run) + "." + std::to_string(last);
}

// Each test gets a running module and a running reply queue. The server is left to the test
// itself, because port 21 may not be available and the test must then skip rather than fail.
class FtpModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_reply->Start();
    m_module->SetThreadName(CFtpClientCommMdl::kQueueName);
    ASSERT_EQ(0, m_module->Start());
  }
  void TearDown() override {
    // The module stops while the reply queue still runs, so an answer it gives on the way out
    // still has a receiver.
    m_module->Stop();
    m_reply->Stop();
    m_reply->Forget();
  }
  // The server on port 21 of RunAddress(2); false (the test skips) when
  // that port cannot be had.
  bool StartServer() {
    // Port 21 is below 1024 and normally needs root to bind, so other users are turned away before
    // the server is touched.
    if (geteuid() != 0) return false;
    return m_server.Start(RunAddress(2), 21);
  }
  // The list holds URLs separated by "|". The kind picks the record that a command uses: in these
  // tests 1 serves kCmdQueryIvsbAlarmPic, 2 kCmdOperatorTagImage and 3 kCmdSavePicUrl.
  void Configure(uint32_t kind, const std::string& list,
                 const char* password = FtpTestServer::kPassword) {
    m_module->SetFtpServer(kind, list.c_str(), FtpTestServer::kUser, password);
  }
  // Posts a transfer command and waits for its answer's result.
  template <class Body>
  int32_t Transfer(int32_t cmd, int32_t operation, const std::string& remote,
                   const std::string& local) {
    // Body must be the message type that belongs to cmd, and it must have the operation and the
    // two path fields. The request goes through the module's queue with m_reply as the place for
    // the answer, so the whole path of a real command is used.
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
    auto* body = msg->GetBodyAs<Body>();
    // A new number for each request keeps WaitFor from taking the answer to an earlier request of
    // the same command.
    body->m_seq = ++m_seq;
    body->m_operation = operation;
    orb::DStrCopy(body->m_remotePath, remote.c_str(), sizeof(body->m_remotePath));
    orb::DStrCopy(body->m_localPath, local.c_str(), sizeof(body->m_localPath));
    // -1000 (not posted) and -1001 (no answer in time) are values of this helper, so a failed
    // expectation shows which stage broke.
    if (QOVRAMessage::Post(msg.Get(), m_module.Get(), m_reply.Get(), true) != 0) return -1000;
    orb::DRef<QOVRAMessage> answer = m_reply->WaitFor(cmd, Qovra::kMsgKindResponse, m_seq, 60);
    return answer ? answer->GetBody()->m_result : -1001;
  }
  // Door requests use the record of kind 3, so a test has to configure that kind first.
  int32_t Door(int32_t operation, const std::string& remote, const std::string& local) {
    return Transfer<Qovra::SavePicUrlMsg>(Qovra::kCmdSavePicUrl, operation, remote, local);
  }

  FtpTestServer m_server;
  // Held by reference so that a test can put a fresh module in its place; TearDown stops whichever
  // one is current.
  orb::DRef<CFtpClientCommMdl> m_module{new CFtpClientCommMdl()};
  orb::DRef<RecordingQueue> m_reply{new RecordingQueue(Qovra::kModuleCallback)};
  int32_t m_seq = 0;
};

TEST_F(FtpModuleTest, DoorPictureGoesUpComesBackAndIsDeleted) {
  if (!StartServer()) GTEST_SKIP() << "port 21 on loopback not available";
  // 70000 bytes are more than 64 KiB, and the CR LF added behind them would change in a text-mode
  // transfer.
  const std::string bytes(70000, '\xff');
  const std::string local = m_server.Scratch("a.jpg");
  WriteFile(local, bytes + "\r\nend");
  // Nothing listens on the first address, so the uploads below succeed only if the configuration
  // moves on to the second one.
  Configure(3, "ftp://" + RunAddress(1) + "/|ftp://" + RunAddress(2) + "/");

  EXPECT_EQ(0, Door(Qovra::kFtpUpload, "pic/a.jpg", local));
  EXPECT_EQ(bytes + "\r\nend", ReadFile(m_server.Root() + "/pic/a.jpg"));

  const std::string back = m_server.Scratch("back.jpg");
  EXPECT_EQ(0, Transfer<Qovra::SavePicUrlMsg>(Qovra::kCmdSavePicUrl, Qovra::kFtpDownload,
                                              "pic/a.jpg", back));
  EXPECT_EQ(bytes + "\r\nend", ReadFile(back));

  // A delete ignores its local path.
  EXPECT_EQ(0, Door(Qovra::kFtpDelete, "pic/a.jpg", "/nonexistent/dir/x"));
  EXPECT_FALSE(FileExists(m_server.Root() + "/pic/a.jpg"));
  // The line feed in the pattern ends the logged command, so a longer name that merely starts with
  // this path would not match.
  EXPECT_NE(std::string::npos, m_server.Commands().find("DELE /pic/a.jpg\n"))
      << m_server.Commands();
  // The other kinds are not configured.
  EXPECT_EQ(Qovra::kReplyNoFtpServer,
            Transfer<Qovra::OperatorTagImageMsg>(Qovra::kCmdOperatorTagImage, Qovra::kFtpUpload,
                                                 "pic/a.jpg", local));
  EXPECT_EQ(Qovra::kReplyNoFtpServer,
            Transfer<Qovra::QueryIvsbAlarmPicMsg>(Qovra::kCmdQueryIvsbAlarmPic, Qovra::kFtpDownload,
                                                  "pic/a.jpg", back));
}

// A space, "#", "?" and "%" have a meaning of their own in a URL. Unescaped, the "#" would begin a
// fragment and the stored name would end at "a b"; the file found under its full name shows that
// they were escaped.
TEST_F(FtpModuleTest, ReservedCharactersOfTheRemotePathStayInTheName) {
  if (!StartServer()) GTEST_SKIP() << "port 21 on loopback not available";
  const std::string local = m_server.Scratch("a.jpg");
  WriteFile(local, "picture");
  Configure(2, "ftp://" + RunAddress(2) + "/");
  EXPECT_EQ(0, Transfer<Qovra::OperatorTagImageMsg>(Qovra::kCmdOperatorTagImage, Qovra::kFtpUpload,
                                                    "tags/a b#1?%.jpg", local));
  EXPECT_EQ("picture", ReadFile(m_server.Root() + "/tags/a b#1?%.jpg"));
}

// The module's choice cannot be read back, so each list is judged by the result of an upload: 0
// when a server was taken, kReplyNoFtpServer when none was.
TEST_F(FtpModuleTest, ConfigurationTakesTheFirstReachableFtpServerOfTheFirstFour) {
  if (!StartServer()) GTEST_SKIP() << "port 21 on loopback not available";
  const std::string local = m_server.Scratch("a.jpg");
  WriteFile(local, "picture");
  const std::string server = "ftp://" + RunAddress(2) + "/";
  const std::string dead = "ftp://" + RunAddress(1) + "/";
  struct Case {
    std::string list;
    int32_t upload;
  };
  // In the last row the live server is third and so within the first four; in the second row it is
  // fifth and is not reached.
  const Case cases[] = {
      {"", Qovra::kReplyNoFtpServer},
      // Only four are probed.
      {dead + "|" + dead + "|" + dead + "|" + dead + "|" + server, Qovra::kReplyNoFtpServer},
      // A port stays part of the probed address, and the probe goes to 21.
      {"ftp://" + RunAddress(2) + ":2121/", Qovra::kReplyNoFtpServer},
      // Other schemes are refused, also when "ftp://" follows.
      {"file:///tmp/ftp://" + RunAddress(2) + "/", Qovra::kReplyNoFtpServer},
      // No "/" behind the host in its own token: a later "/" does not count.
      {"ftp://" + RunAddress(2) + "|" + server, Qovra::kReplyNoFtpServer},
      {dead + "|" + dead + "|" + server, 0},
  };
  uint32_t kind = 1;
  for (const Case& c : cases) {
    // A fresh module for each list.
    m_module->Stop();
    // A record left by an earlier row would let a later row succeed, so the module is replaced.
    // The old one is stopped first, since TearDown will see just the new one.
    m_module = orb::DRef<CFtpClientCommMdl>(new CFtpClientCommMdl());
    ASSERT_EQ(0, m_module->Start());
    Configure(kind, c.list);
    EXPECT_EQ(c.upload, Transfer<Qovra::QueryIvsbAlarmPicMsg>(Qovra::kCmdQueryIvsbAlarmPic,
                                                              Qovra::kFtpUpload, "p/a.jpg", local))
        << c.list;
  }
}

// Four configurations of the same kind follow each other, and the result of a door command after
// them tells which record is in force.
TEST_F(FtpModuleTest, AnUnreachableSecondConfigurationKeepsTheFirstAndAReachableOneReplacesIt) {
  if (!StartServer()) GTEST_SKIP() << "port 21 on loopback not available";
  const std::string local = m_server.Scratch("a.jpg");
  WriteFile(local, "picture");
  Configure(3, "ftp://" + RunAddress(2) + "/");
  Configure(3, "ftp://" + RunAddress(1) + "/");
  // The second list had no reachable server, so the upload still runs with the record of the
  // first.
  EXPECT_EQ(0, Door(Qovra::kFtpUpload, "a.jpg", local));
  // The replacing record brings its own account.
  Configure(3, "ftp://" + RunAddress(2) + "/", "wrong");
  // The probe does not log in, so a wrong password does not keep the record from being replaced;
  // it shows up later as a failed transfer.
  EXPECT_EQ(Qovra::kReplyFtpTransfer, Door(Qovra::kFtpUpload, "a.jpg", local));
  Configure(3, "ftp://" + RunAddress(2) + "/", "bad\r\nDELE /a.jpg");
  // The line break in the password is refused while the handle is set up, before a transfer
  // starts. The file from the first upload is still there, so the text behind the break did not
  // run as a command.
  EXPECT_EQ(Qovra::kReplyFtpSetup, Door(Qovra::kFtpUpload, "a.jpg", local));
  EXPECT_TRUE(FileExists(m_server.Root() + "/a.jpg"));
}

// Each row changes one thing about a door request, and the results fall into groups: opening the
// local file, its size, setting up the URL, an operation that is not offered, and the transfer
// itself.
TEST_F(FtpModuleTest, FailuresHaveTheirReplyCodes) {
  if (!StartServer()) GTEST_SKIP() << "port 21 on loopback not available";
  const std::string local = m_server.Scratch("a.jpg");
  WriteFile(local, "picture");
  Configure(3, "ftp://" + RunAddress(2) + "/");
  const std::string before = m_server.Commands();
  struct Case {
    const char* what;
    int32_t operation;
    std::string remote;
    std::string local;
    int32_t result;
  };
  const Case cases[] = {
      {"missing local file", Qovra::kFtpUpload, "a.jpg", m_server.Scratch("none"),
       Qovra::kReplyFtpFileOpen},
      {"local path a folder", Qovra::kFtpUpload, "a.jpg", m_server.Root(),
       Qovra::kReplyFtpFileSize},
      {"URL too long", Qovra::kFtpUpload, std::string(1000, 'd') + "/a.jpg", local,
       Qovra::kReplyFtpSetup},
      {"CR LF in a delete", Qovra::kFtpDelete, "a.jpg\r\nRMD /", local, Qovra::kReplyFtpSetup},
      {"LF in a download", Qovra::kFtpDownload, "a\n.jpg", local, Qovra::kReplyFtpSetup},
      {"unknown operation", 4, "a.jpg", local, Qovra::kReplyNoFtpServer},
      {"operation as created by the tag interface", 0, "a.jpg", local, Qovra::kReplyNoFtpServer},
      {"missing remote file", Qovra::kFtpDownload, "none.jpg", local, Qovra::kReplyFtpTransfer},
      {"delete of a missing file", Qovra::kFtpDelete, "none.jpg", local, Qovra::kReplyFtpTransfer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, Door(c.operation, c.remote, c.local)) << c.what;
  }
  // A failed download left the local file as it was.
  EXPECT_EQ("picture", ReadFile(local));
  // The command behind the CR LF did not get to the server, not even as part of another line.
  EXPECT_EQ(std::string::npos, m_server.Commands().find("RMD"));
}

// No FTP server is needed here, as the command is answered without a transfer; the test therefore
// runs without root too.
TEST_F(FtpModuleTest, OtherCommandsAreNotHandled) {
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(Qovra::kCmdFtpServerInfo);
  msg->GetBody()->m_seq = 77;
  ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), m_module.Get(), m_reply.Get(), true));
  orb::DRef<QOVRAMessage> answer =
      m_reply->WaitFor(Qovra::kCmdFtpServerInfo, Qovra::kMsgKindResponse, 77);
  ASSERT_TRUE(answer);
  EXPECT_EQ(Qovra::kReplyNotHandled, answer->GetBody()->m_result);
}

// A configuration of a kind arriving while that kind's slow upload runs
// replaces the record only after the transfer (run under TSan and ASan).
TEST_F(FtpModuleTest, ReconfigurationDuringATransferWaitsForIt) {
  // The server is started directly, since StartServer has no place for the third argument that
  // this test passes.
  if (geteuid() != 0 || !m_server.Start(RunAddress(2), 21, 64 * 1024)) {
    GTEST_SKIP() << "port 21 on loopback not available";
  }
  const std::string bytes(256 * 1024, 'p');
  const std::string local = m_server.Scratch("big.jpg");
  WriteFile(local, bytes);
  const std::string list = "ftp://" + RunAddress(2) + "/";
  Configure(2, list);
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(Qovra::kCmdOperatorTagImage);
  auto* body = msg->GetBodyAs<Qovra::OperatorTagImageMsg>();
  body->m_seq = 501;
  body->m_operation = Qovra::kFtpUpload;
  orb::DStrCopy(body->m_remotePath, "big/big.jpg", sizeof(body->m_remotePath));
  orb::DStrCopy(body->m_localPath, local.c_str(), sizeof(body->m_localPath));
  // Posted by hand instead of through Transfer, which would block until the answer and leave no
  // moment to configure in between.
  ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), m_module.Get(), m_reply.Get(), true));
  // STOR in the log means that the upload has begun, so the Configure call below falls into the
  // running transfer.
  ASSERT_TRUE(qovra_test::WaitUntil(
      [&] { return m_server.Commands().find("STOR") != std::string::npos; }, 30));
  Configure(2, list);
  orb::DRef<QOVRAMessage> answer =
      m_reply->WaitFor(Qovra::kCmdOperatorTagImage, Qovra::kMsgKindResponse, 501, 60);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  // Comparing the complete file, and not just the result, shows that the new record did not cut
  // the upload short.
  EXPECT_EQ(bytes, ReadFile(m_server.Root() + "/big/big.jpg"));
}

}  // namespace
