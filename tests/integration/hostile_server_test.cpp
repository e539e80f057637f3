// A hostile management server: each case answers one request of the host's
// with bytes no sound server sends. The host's call ends with a clear result
// code, the process stays up, its memory stays bounded, and the library
// serves a sound server again afterwards.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_cms.h"
#include "status_log.h"
#include "support/fake_clock.h"

namespace {

using simplatform::SimCms;
using simplatform::SimFault;
using simplatform::SimFaultRule;
using integration_test::StatusLog;

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;
// For the cases whose answer never comes: the call must end by its
// time-out, which is all it can do.
constexpr int32_t kShortTimeoutMs = 1500;
// Reply codes of the management-server client that reach the host.
constexpr int32_t kReplyCmsConnectFailed = 4;  // connection lost before the login answer
constexpr int32_t kReplyTreeNotMerged = 7;     // an answer the tree could not take
constexpr int32_t kReplyBadBody = 51;          // an answer body that does not parse
// What a case may add to the process's peak memory: the 1,000,000-element
// document and its parse are the largest, well below it.
constexpr long kPeakGrowthBoundKib = 512 * 1024;

// The heartbeat period of the simulated server's keep-alive of 30 s, and
// the library's re-login period.
constexpr int64_t kHeartbeatPeriodMs = 20000;
constexpr int64_t kReloginPeriodMs = 10000;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kContentLength = "Content-Length: ";

// The answer with its Content-Length value replaced by text.
std::string WithContentLength(std::string_view answer, std::string_view text) {
  std::string out(answer);
  const size_t at = out.find(kContentLength);
  if (at == std::string::npos) return out;
  const size_t value = at + kContentLength.size();
  out.replace(value, out.find("\r\n", value) - value, text);
  return out;
}

// The answer's head with another body, its Content-Length to match.
std::string WithBody(std::string_view answer, std::string_view body) {
  const size_t end = answer.find(kHeadEnd);
  if (end == std::string_view::npos) return std::string(answer);
  std::string head(answer.substr(0, end + kHeadEnd.size()));
  return WithContentLength(head, std::to_string(body.size())) + std::string(body);
}

// The answer's head promising more body than ever comes; nothing follows.
std::string BodyNeverCompleted(std::string_view answer) {
  const size_t end = answer.find(kHeadEnd);
  if (end == std::string_view::npos) return std::string(answer);
  const size_t body = answer.size() - end - kHeadEnd.size();
  return WithContentLength(answer, std::to_string(body + 100000));
}

// The answer cut in the middle of its body.
std::string CutInBody(std::string_view answer) {
  const size_t end = answer.find(kHeadEnd);
  if (end == std::string_view::npos) return std::string(answer);
  const size_t bodyStart = end + kHeadEnd.size();
  return std::string(answer.substr(0, bodyStart + (answer.size() - bodyStart) / 2));
}

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

std::string DeepXml(size_t depth) {
  return "<Organization>" + Repeat("<Department coding=\"001\">", depth) +
         Repeat("</Department>", depth) + "</Organization>";
}

std::string WideXml(size_t elements) {
  return "<Organization>" + Repeat("<x/>", elements) + "</Organization>";
}

// The peak resident size of the process so far, in KiB.
long PeakRssKib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Which call of the host meets the hostile answer.
enum class Call { kLogin, kLoadTree };

struct HostileCase {
  const char* name;
  Call call;
  SimFaultRule rule;
  int32_t expected;   // the host's result code
  int32_t timeoutMs;  // the call's time-out
  // The session goes silent after the call: the watchdog ends it (status 2)
  // after three heartbeat periods, and the re-login follows.
  bool lostBySilence = false;
};

SimFaultRule Raw(uint32_t operation, std::function<std::string(std::string_view)> rewrite,
                 bool resetAfter = false, int32_t trickleBytes = 0, int32_t delayMs = 0) {
  SimFaultRule rule;
  rule.fault = SimFault::kAnswerRaw;
  rule.operation = operation;
  rule.count = 1;
  rule.rewrite = std::move(rewrite);
  rule.reset_after = resetAfter;
  rule.trickle_bytes = trickleBytes;
  rule.delay_ms = delayMs;
  return rule;
}

SimFaultRule Plain(SimFault fault, uint32_t operation, int32_t count = 1) {
  SimFaultRule rule;
  rule.fault = fault;
  rule.operation = operation;
  rule.count = count;
  return rule;
}

std::vector<HostileCase> Cases() {
  const uint32_t login = SimCms::kOpLogin;
  const uint32_t orgTree = SimCms::kOpGetOrgTree;
  return {
      // A length beyond what the parser takes breaks the stream: the
      // connection ends before the login answer.
      {"Content-Length huge", Call::kLogin,
       Raw(login, [](std::string_view a) { return WithContentLength(a, "2147483647"); }),
       kReplyCmsConnectFailed, kTimeoutMs},
      {"Content-Length negative", Call::kLogin,
       Raw(login, [](std::string_view a) { return WithContentLength(a, "-5"); }),
       kReplyCmsConnectFailed, kTimeoutMs},
      // Every later answer runs into the body that never ends: the call
      // times out, and the session watchdog ends the connection.
      {"Content-Length never completed", Call::kLoadTree, Raw(orgTree, BodyNeverCompleted),
       QOVRA_ERR_TIMEOUT, kShortTimeoutMs, true},
      //
      // The parser drops a head that outgrows its buffer and reads on: the
      // answer is lost, the call ends by its time-out.
      {"1 MiB head with no blank line", Call::kLogin,
       Raw(login, [](std::string_view) { return "HTTP/1.1 200 OK\r\n" + Repeat("X-Filler: 0123456789abcdef\r\n", 37450); }),
       QOVRA_ERR_TIMEOUT, kShortTimeoutMs},
      {"broken XML", Call::kLogin, Plain(SimFault::kAnswerBadBody, login), kReplyBadBody, kTimeoutMs},
      // Departments nest at most 256 deep in the tree: nothing is read.
      {"100,000-deep XML", Call::kLoadTree,
       Raw(orgTree, [](std::string_view a) { return WithBody(a, DeepXml(100000)); }), kReplyTreeNotMerged,
       kTimeoutMs},
      // Well-formed, and nothing in it the tree knows: read, and loaded.
      {"1,000,000-element XML", Call::kLoadTree,
       Raw(orgTree, [](std::string_view a) { return WithBody(a, WideXml(1000000)); }), QOVRA_OK, kTimeoutMs},
      // The answer names no request waiting: dropped, the call times out.
      {"another request's sequence", Call::kLogin, Plain(SimFault::kAnswerWrongSequence, login),
       QOVRA_ERR_TIMEOUT, kShortTimeoutMs},
      {"reset mid-body", Call::kLogin, Raw(login, CutInBody, true), kReplyCmsConnectFailed, kTimeoutMs},
      {"one-byte trickle", Call::kLogin, Raw(login, nullptr, false, 1, 1), QOVRA_OK, kTimeoutMs},
      // No message: skipped, and the answer never comes.
      {"garbage", Call::kLogin, Plain(SimFault::kAnswerGarbage, login), QOVRA_ERR_TIMEOUT, kShortTimeoutMs},
      // The server answers nothing more while the connection stays up.
      {"stalled server after login", Call::kLoadTree, Plain(SimFault::kStall, SimFaultRule::kAnyOperation, SimFaultRule::kAlways),
       QOVRA_ERR_TIMEOUT, kShortTimeoutMs, true},
  };
}

class HostileServerTest : public integration_test::SimPlatformTest {
 protected:
  void SetUp() override {
    StartCms();
    CreateInstance();
    ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRAStatusCallback(handle, &StatusLog::Record, &status));
  }

  int32_t Login(int32_t timeoutMs = kTimeoutMs) { return SimPlatformTest::Login("demo", "demo", timeoutMs); }
  int32_t LoadTree(int32_t timeoutMs) {
    int32_t length = 0;
    return SimPlatformTest::LoadTree(&length, timeoutMs);
  }

  // Three heartbeat periods, each moved on once its heartbeat has gone out:
  // the watchdog takes the silent session for lost, as a closed one.
  void ExpectSilenceEndsTheSession() {
    const size_t closed = status.Count(QOVRA_STATUS_CMS_CLOSED);
    for (int beat = 0; beat < 2; ++beat) {
      const int32_t before = cms.RequestCount(SimCms::kOpHeartbeat);
      clock.Advance(kHeartbeatPeriodMs);
      ASSERT_TRUE(cms.WaitFor([&] { return cms.RequestCount(SimCms::kOpHeartbeat) > before; }, kTimeoutMs));
    }
    EXPECT_EQ(closed, status.Count(QOVRA_STATUS_CMS_CLOSED));
    clock.Advance(kHeartbeatPeriodMs);
    EXPECT_TRUE(cms.WaitFor([&] { return status.Count(QOVRA_STATUS_CMS_CLOSED) > closed; }, kTimeoutMs));
  }
  // The re-login period passes: the library logs in again by itself.
  void ExpectRelogin() {
    const size_t logins = status.Count(QOVRA_STATUS_LOGIN);
    clock.Advance(kReloginPeriodMs);
    EXPECT_TRUE(cms.WaitFor([&] { return status.Count(QOVRA_STATUS_LOGIN) > logins; }, kTimeoutMs));
  }

  // Real time until a case moves it on.
  qovra_test::OffsetClock clock;
  integration_test::StatusLog status;
};

TEST_F(HostileServerTest, EveryCaseEndsWithAClearResultAndTheLibraryRecovers) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const long peakBefore = PeakRssKib();
    int32_t result = 0;
    if (c.call == Call::kLogin) {
      cms.AddFault(c.rule);
      result = Login(c.timeoutMs);
    } else {
      ASSERT_EQ(QOVRA_OK, Login());
      cms.AddFault(c.rule);
      result = LoadTree(c.timeoutMs);
    }
    if (c.lostBySilence) ExpectSilenceEndsTheSession();
    cms.ClearFaults();
    if (c.lostBySilence) ExpectRelogin();
    EXPECT_EQ(c.expected, result);
    EXPECT_LE(PeakRssKib() - peakBefore, kPeakGrowthBoundKib);
    // Whatever the case left (a session, a login still waiting) ends here,
    // and a sound server is served again.
    QOVRA_Logout(handle, kTimeoutMs);
    EXPECT_EQ(QOVRA_OK, Login());
    EXPECT_EQ(QOVRA_OK, LoadTree(kTimeoutMs));
    EXPECT_EQ(QOVRA_OK, QOVRA_Logout(handle, kTimeoutMs));
  }
}

}  // namespace
