// The whole road of a request: a functional interface posts it to a module
// that does not serve it, the module base answers 50, and the callback
// module hands the answer to the core callback the interface registered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_func_base.h"
#include "core/qovra_module.h"
#include "core/real_video_msgs.h"
#include "core/test_talk.h"
#include "modules/callback/msg_callback_module.h"

namespace Qovra {
namespace {

using testing_modules::TestTalk;

// A module of a later kind that has no handlers of its own yet.
class BareModule : public QOVRAModule {
 public:
  // No handler is overridden, so each request falls through to the answer of the base class.
  BareModule() : QOVRAModule(kModuleTransit, nullptr) {}
};

// What an interface asks of its surroundings: sequence numbers, the login state and the way to the
// callback module. The pointer is not owned, so the module must outlive this object; the fixture
// holds it.
class Entity : public IQOVRAFuncEntity {
 public:
  explicit Entity(MsgCallbackModule* callback) : m_callback(callback) {}
  // Counts up before returning, so the first number is 1 and a positive result can mean success.
  int32_t NextRequestSeq() override { return ++m_counter; }
  int32_t GetCreateType() const override { return kCreateTypePlatform; }
  bool IsCmsLoggedIn() const override { return true; }
  orb::DMessageQueue* GetCallbackQueue() override { return m_callback; }
  int32_t RegisterCallback(int32_t type, QOVRACoreCallback cb, void* user) override {
    return m_callback->RegisterCallback(type, cb, user);
  }
  int32_t UnregisterCallback(int32_t type, QOVRACoreCallback cb, void* user) override {
    return m_callback->UnregisterCallback(type, cb, user);
  }

 private:
  MsgCallbackModule* m_callback;
  std::atomic<int32_t> m_counter{0};
};

struct Seen {
  int32_t cmdId;
  int32_t seq;
  int32_t kind;
  int32_t result;
};

class Host {
 public:
  // The callback is a plain function, so the Host travels as the user pointer. The fields are
  // copied under the lock, because the test thread reads the list meanwhile.
  static int32_t QOVRA_CALL OnCore(int32_t, QOVRACBMessage* body, void* user) {
    auto* self = static_cast<Host*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_seen.push_back({body->m_cmdId, body->m_seq, body->m_kind, body->m_result});
    self->m_cv.notify_all();
    return 0;
  }
  // Returns true at once when n bodies have already arrived, and false after five seconds without
  // them.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_seen.size() >= n; });
  }
  // A copy is returned, so the caller can look at it while further bodies arrive.
  std::vector<Seen> SeenSoFar() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Seen> m_seen;
};

class RequestRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_callback = new MsgCallbackModule(nullptr, nullptr, nullptr);
    m_callback->SetThreadName(MsgCallbackModule::kQueueName);
    m_target = new BareModule();
    // The callback module starts first and stops last, so it is running whenever the target has an
    // answer to deliver.
    ASSERT_EQ(m_callback->Start(), 0);
    ASSERT_EQ(m_target->Start(), 0);
  }
  void TearDown() override {
    m_target->Stop();
    m_callback->Stop();
  }

  orb::DRef<MsgCallbackModule> m_callback;
  orb::DRef<BareModule> m_target;
};

TEST_F(RequestRoadTest, AnUnservedRequestComesBackToTheInterfacesCallbackAsNotHandled) {
  Entity entity(m_callback.Get());
  TestTalk talk(&entity, m_target.Get());
  Host host;
  ASSERT_EQ(talk.SetCallback(&Host::OnCore, &host), 0);
  // The same function and user pointer can be registered once; the second attempt returns -1 and
  // the count stays at 1.
  EXPECT_EQ(talk.SetCallback(&Host::OnCore, &host), -1);
  EXPECT_EQ(m_callback->GetCallbackCount(kCategoryTalk), 1);

  const int32_t seq = talk.Pause(3);
  ASSERT_GT(seq, 0);
  ASSERT_TRUE(host.WaitFor(1));
  const Seen answer = host.SeenSoFar()[0];
  EXPECT_EQ(answer.cmdId, kCmdPauseTalk);
  // The number returned by Pause is the one in the answer, which is how a caller matches the two.
  EXPECT_EQ(answer.seq, seq);
  EXPECT_EQ(answer.kind, kMsgKindResponse);
  EXPECT_EQ(answer.result, kReplyNotHandled);

  EXPECT_EQ(talk.RemoveCallback(&Host::OnCore, &host), 0);
  // The first removal took the pair away, so there is nothing left to remove.
  EXPECT_EQ(talk.RemoveCallback(&Host::OnCore, &host), -1);
}

TEST_F(RequestRoadTest, NoticesReachOnlyTheCallbacksOfTheirCategory) {
  Entity entity(m_callback.Get());
  TestTalk talk(&entity, m_target.Get());
  Host host;
  ASSERT_EQ(talk.SetCallback(&Host::OnCore, &host), 0);
  // The video notice goes first, so by the time the talk notice arrives the other one has had its
  // turn and would be in the list had it been misrouted.
  for (int32_t id : {kCmdVideoExpction, kCmdTalkExpction}) {
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(id);
    ASSERT_EQ(QOVRAMessage::Post(notice.Get(), m_callback.Get(), nullptr, false), 0);
  }
  ASSERT_TRUE(host.WaitFor(1));
  m_callback->Stop();  // everything posted has been handled
  const auto seen = host.SeenSoFar();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].cmdId, kCmdTalkExpction);
  EXPECT_EQ(seen[0].kind, kMsgKindNotify);
}

// Stopping a module answers what it parked, so the waiting caller hears at
// once instead of running into its time-out.
TEST_F(RequestRoadTest, AStoppedModuleAnswersItsParkedRequests) {
  // Keeps a request without answering it, so the answer that the host sees can come from stopping
  // the module alone.
  class ParkingModule : public QOVRAModule {
   public:
    ParkingModule() : QOVRAModule(kModuleCms, nullptr) {}
    std::atomic<int> m_parked{0};

   protected:
    int32_t DealWithOneRequest(QOVRAMessage* msg) override {
      AddWaitingMsg(msg->GetBody()->m_seq, msg);
      // Counted after the message is parked, so a count of 1 tells the test that Stop will find
      // it.
      ++m_parked;
      return 0;
    }
  };
  orb::DRef<ParkingModule> parking(new ParkingModule());
  ASSERT_EQ(parking->Start(), 0);
  Entity entity(m_callback.Get());
  TestTalk talk(&entity, parking.Get());
  Host host;
  ASSERT_EQ(talk.SetCallback(&Host::OnCore, &host), 0);
  const int32_t seq = talk.Pause(1);
  ASSERT_GT(seq, 0);
  // The wait ends after five seconds, so a request that is lost makes the test fail instead of
  // hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (parking->m_parked.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(parking->m_parked.load(), 1);
  // Still empty: parking by itself sends no answer.
  EXPECT_TRUE(host.SeenSoFar().empty());
  parking->Stop();
  ASSERT_TRUE(host.WaitFor(1));
  EXPECT_EQ(host.SeenSoFar()[0].seq, seq);
  EXPECT_EQ(host.SeenSoFar()[0].result, kReplyNotHandled);
}

}  // namespace
}  // namespace Qovra
