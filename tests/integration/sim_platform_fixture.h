// The set-up the end-to-end tests share: the simulated management server
// with the fixture tree, one library instance logged in to it, the
// instance's functional interfaces, and a log of what an interface's
// callback received. Each step is its own call, since the tests differ in
// what they start beside the management server and when they log in.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "capi/instance_map.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_entity.h"
#include "qovra/qovra.h"
#include "sim_login.h"
#include "simplatform/sim_cms.h"
#include "simplatform/sim_fixtures.h"
#include "simplatform/sim_media_server.h"
#include "support/rtp_ports.h"

namespace integration_test {

constexpr int32_t kSimTimeoutMs = 10000;

// The fixture tree into cms; 0 when loaded.
inline int32_t LoadFixtureTree(simplatform::SimCms& cms) {
  return cms.LoadTreeFile(simplatform::FixturePath(simplatform::kTreeFixture).c_str());
}

// Starts media with the RTP ports spread for this process and makes it the
// media server cms names in its stream answers; 0 when started.
inline int32_t StartMediaServerOf(simplatform::SimCms& cms, simplatform::SimMediaServer& media) {
  qovra_test::SpreadRtpLocalPorts();
  const int32_t started = media.Start();
  if (started == 0) cms.SetMediaServer(simplatform::SimServer::kHost, static_cast<uint16_t>(media.Port()));
  return started;
}

// The functional interface func of the instance behind handle as I; null
// when the handle is unknown or the interface is not an I.
template <class I>
I* FuncInterface(int32_t handle, int32_t func) {
  InstanceCall call = InstanceMap::FindInstance(handle);
  if (!call) return nullptr;
  return dynamic_cast<I*>(call->GetEntity()->GetFuncInterface(func));
}

// A base for the tests against the simulated management server: owns the
// server and the instance's handle; TearDown destroys the instance, then
// stops the server. Tests that start more servers stop them after calling
// it (or after DestroyInstance when the order matters).
class SimPlatformTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DestroyInstance();
    cms.Stop();
  }

  // Loads the fixture tree and starts the server.
  void StartCms() {
    ASSERT_EQ(0, LoadFixtureTree(cms));
    ASSERT_EQ(0, cms.Start());
  }
  void CreateInstance() { ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &handle)); }
  void DestroyInstance() {
    if (handle > 0) {
      EXPECT_EQ(QOVRA_OK, QOVRA_Destroy(handle));
    }
  }
  // QOVRA_Login to the server; its result.
  int32_t Login(const char* user = "demo", const char* password = "demo",
                int32_t timeoutMs = kSimTimeoutMs) {
    return LoginToSim(handle, cms.Port(), timeoutMs, user, password);
  }
  // QOVRA_LoadDGroupInfo; its result, the document's length in *length.
  int32_t LoadTree(int32_t* length, int32_t timeoutMs = kSimTimeoutMs) {
    return QOVRA_LoadDGroupInfo(handle, length, timeoutMs);
  }
  // Logs in and loads the tree, as most roads begin.
  void LogInAndLoadTree() {
    ASSERT_EQ(QOVRA_OK, Login());
    int32_t length = 0;
    ASSERT_EQ(QOVRA_OK, LoadTree(&length));
  }
  // The body of the client's last request of operation; none when it sent none.
  std::string LastBody(uint32_t operation, const std::string& none = "") {
    std::string body = none;
    for (const auto& r : cms.Requests()) {
      if (!r.answer && r.operation == operation) body = r.body;
    }
    return body;
  }

  simplatform::SimCms cms;
  int32_t handle = -1;
};

// The head of every body an interface's callback receives; the logs'
// entries start with it.
struct CallbackEntry {
  int32_t cmd = 0;
  int32_t kind = 0;
  int32_t seq = 0;
  int32_t result = 0;
};

inline CallbackEntry ReadCallbackEntry(const Qovra::QOVRACBMessage& body) {
  return {body.m_cmdId, body.m_kind, body.m_seq, body.m_result};
}

// What an interface's callback received, one Entry per answer or notice.
// Entry starts with a CallbackEntry; Read makes one from a body, since a
// body is valid only during the call. Record may run on any thread.
template <class Entry, Entry (*Read)(const Qovra::QOVRACBMessage&)>
class CallbackLog {
 public:
  static int32_t QOVRA_CALL Record(int32_t, Qovra::QOVRACBMessage* body, void* user) {
    if (body == nullptr) return -1;
    const Entry e = Read(*body);
    auto* log = static_cast<CallbackLog*>(user);
    {
      std::lock_guard<std::mutex> guard(log->m_lock);
      log->m_entries.push_back(e);
    }
    log->m_changed.notify_all();
    return 0;
  }

  // The first entry that matches, once it came (timeoutMs at most).
  bool WaitFor(const std::function<bool(const Entry&)>& match, Entry* found,
               int32_t timeoutMs = kSimTimeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
      for (const Entry& e : m_entries) {
        if (match(e)) {
          *found = e;
          return true;
        }
      }
      return false;
    });
  }
  // The answer of request seq (of cmd, when cmd is not negative).
  bool AnswerOf(int32_t seq, Entry* found, int32_t cmd = -1) {
    return WaitFor(
        [seq, cmd](const Entry& e) {
          return e.kind == Qovra::kMsgKindResponse && e.seq == seq && (cmd < 0 || e.cmd == cmd);
        },
        found);
  }
  // The first notice of cmd.
  bool NoticeOf(int32_t cmd, Entry* found) {
    return WaitFor(
        [cmd](const Entry& e) { return e.kind == Qovra::kMsgKindNotify && e.cmd == cmd; }, found);
  }
  // The same as values: an entry of result kNoEntry when none came.
  Entry Answer(int32_t seq) { return Answer(-1, seq); }
  Entry Answer(int32_t cmd, int32_t seq) {
    Entry found = None();
    AnswerOf(seq, &found, cmd);
    return found;
  }
  Entry Notice(int32_t cmd) {
    Entry found = None();
    NoticeOf(cmd, &found);
    return found;
  }

  static constexpr int32_t kNoEntry = -999;

 private:
  static Entry None() {
    Entry none{};
    none.result = kNoEntry;
    return none;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Entry> m_entries;
};

// The answers and notices alone, for tests that look at their results only.
using AnswerLog = CallbackLog<CallbackEntry, ReadCallbackEntry>;

}  // namespace integration_test
