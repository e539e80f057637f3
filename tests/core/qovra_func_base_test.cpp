/*
 * Checks how a function interface, exercised through TestTalk, hands callback registration to its
 * entity and turns operations into requests posted to a target module. A fake entity supplies the
 * sequence numbers, login state, create type and reply queue, so a test steers an operation by
 * setting the fake's fields. An operation that succeeds returns the sequence it drew, a refused
 * one -1. The target records arrivals on its own thread, so tests wait for the expected count
 * before reading them.
 */
#include "core/qovra_func_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/qovra_cmd_catalogue.h"
#include "test_modules.h"
#include "test_talk.h"

namespace Qovra {
namespace {

using testing_modules::TestModule;
using testing_modules::TestTalk;

// Records each registration with its arguments for later comparison. Apart from the counter its
// fields are unguarded, so tests change them only while no other thread calls an operation.
class FakeEntity : public IQOVRAFuncEntity {
 public:
  int32_t NextRequestSeq() override { return ++m_counter; }
  int32_t GetCreateType() const override { return m_createType; }
  bool IsCmsLoggedIn() const override { return m_loggedIn; }
  orb::DMessageQueue* GetCallbackQueue() override { return m_callback; }
  int32_t RegisterCallback(int32_t type, QOVRACoreCallback cb, void* user) override {
    m_registered.push_back({type, cb, user});
    return 0;
  }
  int32_t UnregisterCallback(int32_t type, QOVRACoreCallback cb, void* user) override {
    m_unregistered.push_back({type, cb, user});
    // Differs from the 0 of RegisterCallback, so a test can tell that the interface returns this
    // result and not a fixed success.
    return -1;
  }

  struct Call {
    int32_t type;
    QOVRACoreCallback cb;
    void* user;
  };
  // Atomic because operations on several threads draw numbers at once; incrementing before
  // returning makes the first sequence 1.
  std::atomic<int32_t> m_counter{0};
  int32_t m_createType = IQOVRAFuncEntity::kCreateTypePlatform;
  bool m_loggedIn = true;
  // Not owned: the fixture's reference keeps the module alive. Null makes operations fail for want
  // of a reply queue.
  orb::DMessageQueue* m_callback = nullptr;
  std::vector<Call> m_registered;
  std::vector<Call> m_unregistered;
};

int32_t QOVRA_CALL SomeCallback(int32_t, QOVRACBMessage*, void*) { return 0; }

class FuncBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_callback = new TestModule(kModuleCallback);
    m_target = new TestModule();
    // Returning 0 sends no answer, so requests end at the target and the callback module stays
    // quiet.
    m_target->SetRequestHandler([](TestModule&, QOVRAMessage*) { return 0; });
    m_callback->Start();
    m_target->Start();
    m_entity.m_callback = m_callback.Get();
  }
  void TearDown() override {
    m_target->Stop();
    m_callback->Stop();
  }

  FakeEntity m_entity;
  orb::DRef<TestModule> m_callback;
  orb::DRef<TestModule> m_target;
};

TEST_F(FuncBaseTest, RegistrationGoesToTheEntityWithTheInterfaceType) {
  TestTalk talk(&m_entity, m_target.Get());
  int user = 0;
  EXPECT_EQ(talk.SetCallback(&SomeCallback, &user), 0);
  EXPECT_EQ(talk.RemoveCallback(&SomeCallback, &user), -1);  // the entity's result, passed on
  ASSERT_EQ(m_entity.m_registered.size(), 1u);
  EXPECT_EQ(m_entity.m_registered[0].type, kFuncTalk);
  EXPECT_EQ(m_entity.m_registered[0].cb, &SomeCallback);
  EXPECT_EQ(m_entity.m_registered[0].user, &user);
  ASSERT_EQ(m_entity.m_unregistered.size(), 1u);
  EXPECT_EQ(m_entity.m_unregistered[0].type, kFuncTalk);
}

TEST_F(FuncBaseTest, ARequestTravelsWithItsSequenceAndTheCallbackModuleAsReply) {
  TestTalk talk(&m_entity, m_target.Get());
  const int32_t seq = talk.Start("camera-1");
  EXPECT_EQ(seq, 1);
  ASSERT_TRUE(m_target->WaitForArrivals(1));
  const auto arrival = m_target->Arrivals()[0];
  EXPECT_EQ(arrival.seq, 1);
  EXPECT_EQ(arrival.kind, kMsgKindRequest);
  EXPECT_EQ(arrival.routeSize, 1u);
  EXPECT_EQ(talk.Start("camera-2"), 2);
}

TEST_F(FuncBaseTest, MissingLoginOrArgumentSendsNothingAndTakesNoSequence) {
  TestTalk talk(&m_entity, m_target.Get());
  m_entity.m_loggedIn = false;
  EXPECT_EQ(talk.Start("camera"), -1);
  EXPECT_EQ(talk.Start(nullptr), -1);
  // Both refusals come before a number is drawn, so the Pause below still gets 1.
  EXPECT_EQ(m_entity.m_counter.load(), 0);
  // An operation without the login test still sends.
  EXPECT_EQ(talk.Pause(4), 1);
  ASSERT_TRUE(m_target->WaitForArrivals(1));
  EXPECT_EQ(m_target->Arrivals().size(), 1u);
}

TEST_F(FuncBaseTest, OtherCreateTypesSendOnlyWhereTheOperationSaysSo) {
  TestTalk talk(&m_entity, m_target.Get());
  m_entity.m_createType = 2;
  m_entity.m_loggedIn = false;  // no login test outside create type 1
  EXPECT_EQ(talk.Start("camera"), -1);
  EXPECT_EQ(talk.Pause(9), 1);
  ASSERT_TRUE(m_target->WaitForArrivals(1));
  EXPECT_EQ(m_target->Arrivals().size(), 1u);
}

// A refused post would otherwise hand out a sequence that nobody answers.
TEST_F(FuncBaseTest, ARefusedPostIsAFailure) {
  TestTalk talk(&m_entity, m_target.Get());
  m_target->Stop();
  EXPECT_EQ(talk.Start("camera"), -1);
  EXPECT_EQ(talk.Pause(1), -1);
  m_entity.m_callback = nullptr;
  // Running again, so the next failure can only come from the missing callback module.
  m_target->Start();
  EXPECT_EQ(talk.Start("camera"), -1);  // no callback module to answer to
  EXPECT_TRUE(m_target->Arrivals().empty());
}

TEST_F(FuncBaseTest, SequencesFromManyThreadsAreUniqueAndConsecutive) {
  TestTalk talk(&m_entity, m_target.Get());
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  // Sized before the threads start, so each thread appends to its own list without a lock.
  std::vector<std::vector<int32_t>> seqs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) seqs[t].push_back(i % 2 ? talk.Pause(i) : talk.Start("c"));
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<int32_t> all;
  for (const auto& list : seqs) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  // The 800 sorted results must read 1 to 800: a failed call would put -1 at index 0, and a
  // duplicate would leave a later index one short.
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<int32_t>(i + 1));
  ASSERT_TRUE(m_target->WaitForArrivals(all.size()));
}

}  // namespace
}  // namespace Qovra
