// A real FTP server on loopback for a test (pyftpdlib): a temporary root, one
// user, every received command in a log. Started and stopped by the test.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/wait.h"

extern char** environ;

namespace qovra_test {

class FtpTestServer {
 public:
  static constexpr char kUser[] = "picuser";
  static constexpr char kPassword[] = "pic:pass";

  FtpTestServer() {
    char pattern[] = "/tmp/qovra-ftp-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made != nullptr) m_dir = made;
  }
  ~FtpTestServer() {
    Stop();
    if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
  }
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  // Listens on host:port (0: any port); readLimit throttles uploads to that
  // many bytes a second. False when the server did not come up.
  bool Start(const std::string& host, int port = 0, int readLimit = 0) {
    if (m_dir.empty()) return false;
    std::system(("mkdir -p '" + Root() + "'").c_str());
    const std::string ready = m_dir + "/ready";
    std::vector<std::string> args = {"/usr/bin/python3",
                                     QOVRA_TEST_SUPPORT_DIR "/ftp_test_server.py",
                                     "--host",
                                     host,
                                     "--port",
                                     std::to_string(port),
                                     "--root",
                                     Root(),
                                     "--user",
                                     kUser,
                                     "--password",
                                     kPassword,
                                     "--log",
                                     m_dir + "/commands.log",
                                     "--ready",
                                     ready,
                                     "--read-limit",
                                     std::to_string(readLimit)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    const bool up = WaitUntil(
        [&] {
          std::ifstream in(ready);
          return static_cast<bool>(in >> m_port);
        },
        20);
    m_host = host;
    return up;
  }
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

  int Port() const { return m_port; }
  // The user's home: the server's "/".
  std::string Root() const { return m_dir + "/root"; }
  // A scratch folder of the test beside the root.
  std::string Scratch(const std::string& name) const { return m_dir + "/" + name; }
  // "ftp://host:port" (no port when it is 21).
  std::string BaseUrl() const {
    return "ftp://" + m_host + (m_port == 21 ? std::string() : ":" + std::to_string(m_port));
  }
  // The command lines received so far, as sent ("PASS ***" for a password).
  std::string Commands() const {
    std::ifstream in(m_dir + "/commands.log");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  std::string m_dir;
  std::string m_host;
  pid_t m_pid = -1;
  int m_port = 0;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace qovra_test
