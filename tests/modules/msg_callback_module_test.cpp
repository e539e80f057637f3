/*
 * Posts messages to a callback module that delivers on its own worker thread, and checks which
 * callbacks run, in what order, and what happens to the two device trees. Callbacks are plain
 * function pointers, so they find the fixture through s_current, and the address of an m_users
 * element tells Record its category. A test posts a notice, then a marker behind it, and waits for
 * the marker; its arrival proves that the notice is done with. m_mutex guards the calls and marker
 * count, which the worker writes and the test thread reads.
 */
#include "modules/callback/msg_callback_module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/alarm_msgs.h"
#include "core/general_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/stream_event_msgs.h"
#include "devicegroup/device_info.h"
#include "devicegroup/dgp_dep.h"
#include "devicegroup/dgroup_parser.h"

namespace Qovra {
namespace {

// What the callbacks saw: the user value tells the category apart.
struct Call {
  // Position in m_users of the user pointer that the callback received.
  int32_t category;
  int32_t cmdId;
  bool onWorker;
  bool deviceStillThere;  // for device-removal notices: D1 at call time
};

class MsgCallbackModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the worker starts, because the callbacks use it without a null check.
    s_current = this;
    m_module = new MsgCallbackModule(nullptr, &m_orgTree, &m_mainTree);
    // Waiting depends on this registration: the marker is a general notice, and Mark is what
    // counts it.
    ASSERT_EQ(m_module->RegisterCallback(kFuncGeneral, &Mark, nullptr), 0);
    ASSERT_EQ(m_module->Start(), 0);
  }
  void TearDown() override {
    // The worker stops before s_current is cleared, so no callback can run against a null fixture.
    m_module->Stop();
    s_current = nullptr;
  }

  // Registers one callback per category, its user value the category.
  void RegisterEveryCategory() {
    for (int32_t c = 0; c < kCategoryCount; ++c)
      ASSERT_EQ(m_module->RegisterCallback(TypeOf(c), &Record, &m_users[c]), 0) << c;
  }
  // Inverts CallbackCategoryOfType by trying types 0 to 40 and taking the first match. A category
  // without a type yields -1, which RegisterCallback refuses, so the caller's assertion reports
  // it.
  static int32_t TypeOf(int32_t category) {
    for (int32_t type = 0; type <= 40; ++type)
      if (CallbackCategoryOfType(type) == category) return type;
    return -1;
  }

  static int32_t QOVRA_CALL Record(int32_t reserved, QOVRACBMessage* body, void* user) {
    MsgCallbackModuleTest* self = s_current;
    EXPECT_EQ(reserved, 0);
    // Record is also in the general category and hears the marker; storing it would add a false
    // call to the results.
    if (body->m_cmdId == kCmdCmsClose) return 0;  // the marker
    // The distance from the start of the array is the category: a pointer to m_users[3] gives 3.
    const int32_t category = static_cast<int32_t>(static_cast<int*>(user) - self->m_users);
    DGP::DeviceInfo device;
    // Looked up during the callback, since a removal notice changes the tree once the callbacks
    // have run and a later look would miss the order.
    const bool there = self->m_mainTree.GetImp()->GetDeviceInfo("D1", &device) == 0;
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_calls.push_back({category, body->m_cmdId, self->m_module->IsWorkerThread(), there});
    self->m_cv.notify_all();
    return 0;
  }

  // Posts a notice of cmdId (filled by fill) and waits until a marker
  // notice posted after it has been delivered: by then every effect of the
  // first one has happened. Returns the calls of the first notice.
  template <class Body, class Fill>
  std::vector<Call> Deliver(int32_t cmdId, Fill fill, bool asRequest = false) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmdId);
    Body* body = msg->GetBodyAs<Body>();
    // Google Test's ASSERT macros need a function returning void, so the failure is noted here and
    // the next line leaves by hand.
    EXPECT_NE(body, nullptr);
    if (body == nullptr) return {};
    fill(*body);
    // Remembers how many calls came before, so that they can be cut off: with three recorded and
    // one new, the result holds just the fourth.
    const size_t before = Calls().size();
    // With asRequest the module is passed as the third argument too, which makes the message a
    // request; null there makes it a notice.
    EXPECT_EQ(QOVRAMessage::Post(msg.Get(), m_module.Get(), asRequest ? m_module.Get() : nullptr,
                                 false),
              0);
    WaitForMarker();
    std::vector<Call> calls = Calls();
    calls.erase(calls.begin(), calls.begin() + before);
    return calls;
  }
  void WaitForMarker() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Read before posting, because a marker delivered at once would otherwise be part of the
    // starting count and the wait would run out. The lock is dropped for the post so that Mark can
    // take it on the worker.
    const int before = m_markers;
    lock.unlock();
    orb::DRef<QOVRAMessage> marker = QOVRAMessage::Create(kCmdCmsClose);
    ASSERT_EQ(QOVRAMessage::Post(marker.Get(), m_module.Get(), nullptr, false), 0);
    lock.lock();
    // Record signals the same condition variable, so the wait checks the count and not just the
    // wake-up. A timeout fails the test but leaves this function alone; Deliver still carries on
    // and returns what was recorded.
    ASSERT_TRUE(m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_markers > before; }));
  }
  // The marker: a connection-closed notice, which the other tests never send.
  static int32_t QOVRA_CALL Mark(int32_t, QOVRACBMessage* body, void*) {
    if (body->m_cmdId != kCmdCmsClose) return 0;
    std::lock_guard<std::mutex> lock(s_current->m_mutex);
    ++s_current->m_markers;
    s_current->m_cv.notify_all();
    return 0;
  }
  // Returns a copy, so the caller can read it unlocked while the worker may still be adding calls.
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }

  void LoadTree(DGP::DGroupParser& tree, const std::string& xml) {
    // ParseXml gets a writable copy with an explicit length; the vector holds no terminating zero.
    std::vector<char> text(xml.begin(), xml.end());
    ASSERT_EQ(tree.GetImp()->ParseXml(text.data(), text.size(), false), 0);
  }

  static MsgCallbackModuleTest* s_current;
  DGP::DGroupParser m_orgTree;
  DGP::DGroupParser m_mainTree;
  // Declared after the trees, so it is destroyed before them; it was given pointers to both.
  orb::DRef<MsgCallbackModule> m_module;
  // The values are not used. The elements just supply a distinct address for each category.
  int m_users[kCategoryCount] = {};
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Call> m_calls;
  int m_markers = 0;
};

MsgCallbackModuleTest* MsgCallbackModuleTest::s_current = nullptr;

// Does nothing; it stands in the lists where a test cares about registration alone.
int32_t QOVRA_CALL Other(int32_t, QOVRACBMessage*, void*) { return 0; }

TEST_F(MsgCallbackModuleTest, RegistrationRefusesDuplicatesMissingPairsAndUnknownTypes) {
  int a = 0;
  int b = 0;
  EXPECT_EQ(m_module->RegisterCallback(kFuncReal, &Other, &a), 0);
  EXPECT_EQ(m_module->RegisterCallback(kFuncReal, &Other, &b), 0);  // same fn, other user
  // An entry is the pair of function and user value, so repeating both is refused while the same
  // function with &b was accepted above.
  EXPECT_EQ(m_module->RegisterCallback(kFuncReal, &Other, &a), -1);
  EXPECT_EQ(m_module->GetCallbackCount(kCategoryReal), 2);
  EXPECT_EQ(m_module->RegisterCallback(kFuncReal, nullptr, &a), -1);
  // These types belong to no category, so both registering and removing fail.
  for (int32_t type : {0, 14, 20, 30, 34, -1}) {
    EXPECT_EQ(m_module->RegisterCallback(type, &Other, &a), -1) << type;
    EXPECT_EQ(m_module->UnregisterCallback(type, &Other, &a), -1) << type;
  }
  EXPECT_EQ(m_module->UnregisterCallback(kFuncReal, &Other, &a), 0);
  EXPECT_EQ(m_module->UnregisterCallback(kFuncReal, &Other, &a), -1);
  // The pair with &b exists, but under the real category; removal looks in the given category
  // alone.
  EXPECT_EQ(m_module->UnregisterCallback(kFuncTalk, &Other, &b), -1);  // other category
  EXPECT_EQ(m_module->GetCallbackCount(kCategoryReal), 1);
}

TEST_F(MsgCallbackModuleTest, EveryCallbackOfTheCategoryRunsOnTheWorkerInOrder) {
  int first = 0;
  int second = 0;
  // Static because a lambda that captures nothing is needed to convert to a function pointer. The
  // worker appends without a lock; the marker wait in Deliver orders those writes before the test
  // reads them.
  static std::vector<void*> order;
  order.clear();
  auto note = [](int32_t, QOVRACBMessage*, void* user) -> int32_t {
    order.push_back(user);
    return 0;
  };
  QOVRACoreCallback fn = +note;
  ASSERT_EQ(m_module->RegisterCallback(kFuncAlarm, fn, &first), 0);
  ASSERT_EQ(m_module->RegisterCallback(kFuncAlarm, fn, &second), 0);
  // Record joins the alarm list behind the two entries above, so one recorded call shows that the
  // walk went on past them.
  RegisterEveryCategory();
  const auto calls = Deliver<CMSAlarmNotifyMsg>(kCmdCMSAlarmNotify, [](CMSAlarmNotifyMsg&) {});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].category, kCategoryAlarm);
  EXPECT_TRUE(calls[0].onWorker);
  EXPECT_EQ(order, (std::vector<void*>{&first, &second}));
}

// Boundary ids of the category ranges. An id outside the catalogue builds
// no body, so it can never be posted and reach a category.
TEST_F(MsgCallbackModuleTest, AnswersGoToTheCategoryOfTheirCommand) {
  RegisterEveryCategory();
  struct Case {
    int32_t id;
    int32_t category;
  };
  // Pairs of command id and category. The last three ids do build a body and can be posted, yet no
  // callback hears them.
  const Case cases[] = {
      {2, 0},     {12, 0},    {102, 1},   {152, 1},   {203, 3},    {220, 3},    {302, 4},
      {351, 4},   {402, 2},   {406, 2},   {452, 5},   {466, 5},    {502, 6},    {506, 6},
      {553, 13},  {567, 13},  {602, 7},   {609, 7},   {610, 7},    {615, 7},    {701, 8},
      {708, 8},   {1002, 12}, {1016, 12}, {1102, 14}, {1111, 14},  {1202, 15},  {1203, 15},
      {1212, 15}, {5101, -1}, {5102, -1}, {5113, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto calls = Deliver<QOVRACBMessage>(c.id, [](QOVRACBMessage&) {});
    if (c.category < 0) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].category, c.category);
      EXPECT_EQ(calls[0].cmdId, c.id);
    }
  }
  // Without a body Post returns -1, so nothing is queued and no marker is needed.
  for (int32_t id : {1, 79, 80, 81, 84, 99, 101, 199, 200, 201, 299, 300, 301, 1299, 1300}) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(id);
    EXPECT_EQ(msg->GetBody(), nullptr) << id;
    EXPECT_EQ(QOVRAMessage::Post(msg.Get(), m_module.Get(), nullptr, false), -1) << id;
  }
}

TEST_F(MsgCallbackModuleTest, StreamEventsGoByTheirMediaType) {
  RegisterEveryCategory();
  // Indexed by media type: 1 to 4 each have a category, while 0 and 5 have none and reach no
  // callback. Both event ids, 82 and 83, follow the same table.
  const int32_t expected[] = {-1, kCategoryReal, kCategoryPlayback, kCategoryTalk, kCategoryBay, -1};
  for (int32_t id : {82, 83}) {
    for (int32_t media = 0; media <= 5; ++media) {
      SCOPED_TRACE(testing::Message() << id << " media " << media);
      const auto calls = Deliver<SessionNotfiyMsg>(
          id, [media](SessionNotfiyMsg& event) { event.m_mediaType = media; });
      if (expected[media] < 0) {
        EXPECT_TRUE(calls.empty());
      } else {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].category, expected[media]);
      }
    }
  }
}

TEST_F(MsgCallbackModuleTest, RequestsPostedHereAreDropped) {
  RegisterEveryCategory();
  // The marker sent behind the request does arrive, so an empty result means that the request was
  // dropped and is not merely late.
  const auto calls = Deliver<LoginMsg>(kCmdLogin, [](LoginMsg&) {}, true);
  EXPECT_TRUE(calls.empty());
}

TEST_F(MsgCallbackModuleTest, ACallbackMayRegisterAnotherOnTheSameThread) {
  static MsgCallbackModule* module = nullptr;
  static int calls = 0;
  static int users[64];
  module = m_module.Get();
  calls = 0;
  auto grow = [](int32_t, QOVRACBMessage*, void*) -> int32_t {
    // Enough new entries to move the list while it is being walked.
    if (calls++ == 0)
      for (int& user : users) module->RegisterCallback(kFuncPtz, &Other, &user);
    return 0;
  };
  ASSERT_EQ(m_module->RegisterCallback(kFuncPtz, +grow, nullptr), 0);
  RegisterEveryCategory();
  const auto seen = Deliver<PtzNotifyMsg>(kCmdPtzNotify, [](PtzNotifyMsg&) {});
  // Record stands behind grow in the list and is still called exactly once, even though the list
  // grew by 64 during the walk.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(m_module->GetCallbackCount(kCategoryPtz), 2 + 64);  // grow, Record and the new ones
}

// Removing callbacks from inside a delivery on the same thread: every pair
// still registered hears the message once, a removed one is not called.
TEST_F(MsgCallbackModuleTest, ACallbackMayRemoveItselfOrAnEarlierOneOnTheSameThread) {
  static MsgCallbackModule* module = nullptr;
  static std::vector<int> heard;
  static int users[4];
  // Static so that the lambda can name its own function pointer when it removes entries.
  static QOVRACoreCallback note = nullptr;
  module = m_module.Get();
  heard.clear();
  note = [](int32_t, QOVRACBMessage*, void* user) -> int32_t {
    // Turns the user pointer into an index from 0 to 3, the order of registration.
    const int index = static_cast<int>(static_cast<int*>(user) - users);
    heard.push_back(index);
    // 1 removes itself and 0, which stands before it; 2 removes 3, whose
    // turn is still to come.
    if (index == 1) {
      module->UnregisterCallback(kFuncPtz, note, &users[1]);
      module->UnregisterCallback(kFuncPtz, note, &users[0]);
    }
    if (index == 2) module->UnregisterCallback(kFuncPtz, note, &users[3]);
    return 0;
  };
  for (int& user : users) ASSERT_EQ(m_module->RegisterCallback(kFuncPtz, note, &user), 0);

  Deliver<PtzNotifyMsg>(kCmdPtzNotify, [](PtzNotifyMsg&) {});
  // Entry 0 had its turn before 1 removed it. Removing 0 and 1 must not make the walk skip 2, and
  // 3 is removed before its turn.
  EXPECT_EQ(heard, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(m_module->GetCallbackCount(kCategoryPtz), 1);

  heard.clear();
  Deliver<PtzNotifyMsg>(kCmdPtzNotify, [](PtzNotifyMsg&) {});
  // The second delivery shows that the removals last: 2 is the one pair left.
  EXPECT_EQ(heard, (std::vector<int>{2}));
}

// Host threads register and remove pairs while the worker delivers: each
// delivery sees a whole list, and the pair that stays registered hears
// every message once.
TEST_F(MsgCallbackModuleTest, RegistrationFromOtherThreadsWhileDelivering) {
  // Atomic because the worker counts while the test thread reads. They are reset below since
  // statics outlive a run of the test.
  static std::atomic<int> steady{0};
  static std::atomic<int> passing{0};
  steady = 0;
  passing = 0;
  auto onSteady = [](int32_t, QOVRACBMessage*, void*) -> int32_t {
    ++steady;
    return 0;
  };
  auto onPassing = [](int32_t, QOVRACBMessage*, void*) -> int32_t {
    ++passing;
    return 0;
  };
  ASSERT_EQ(m_module->RegisterCallback(kFuncAlarm, +onSteady, nullptr), 0);
  constexpr int kMessages = 300;
  std::atomic<bool> done{false};
  std::vector<std::thread> hosts;
  // Thread 0 churns the alarm list, the one being delivered from, and thread 1 churns another
  // category through type 10.
  for (int t = 0; t < 2; ++t) {
    hosts.emplace_back([&, t] {
      int users[8];
      while (!done.load()) {
        // Each round adds eight pairs and then removes the same eight before done is read again,
        // so both lists are back to their starting size when the threads end.
        for (int& user : users) EXPECT_EQ(m_module->RegisterCallback(t == 0 ? kFuncAlarm : 10, +onPassing, &user), 0);
        for (int& user : users) EXPECT_EQ(m_module->UnregisterCallback(t == 0 ? kFuncAlarm : 10, +onPassing, &user), 0);
      }
    });
  }
  // Posted without waiting in between, so that deliveries overlap with the registrations.
  for (int i = 0; i < kMessages; ++i) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdCMSAlarmNotify);
    ASSERT_EQ(QOVRAMessage::Post(msg.Get(), m_module.Get(), nullptr, false), 0);
  }
  // The marker is awaited before done is set, which keeps the churn going until the last alarm has
  // been delivered.
  WaitForMarker();
  done = true;
  for (auto& host : hosts) host.join();
  // The steady count must be exact. The passing count depends on timing, so it is not checked.
  EXPECT_EQ(steady.load(), kMessages);
  EXPECT_EQ(m_module->GetCallbackCount(kCategoryAlarm), 1);
  EXPECT_EQ(m_module->GetCallbackCount(kCategoryExtra_M), 0);
}

// Two departments, each with one device member, and a third device.
const char kTree[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Organization>
  <Devices MaxDevID="2000">
    <Device id="D1" status="2"/>
    <Device id="D2"/>
    <Device id="D3" status="2"/>
    <Device id="P"/>
    <Device id="P$Q"/>
  </Devices>
  <Department coding="001" name="root">
    <Device id="D1"/>
    <Device id="D3"/>
    <Department coding="002" name="East"><Device id="D2"/></Department>
  </Department>
</Organization>)";

// GetDeviceInfo returns 0 when the id is known; the details it fills in are discarded.
bool HasDevice(DGP::DGroupParser& tree, const char* id) {
  DGP::DeviceInfo device;
  return tree.GetImp()->GetDeviceInfo(id, &device) == 0;
}

TEST_F(MsgCallbackModuleTest, DeviceRemovalNoticeUpdatesTheTreesAfterTheCallbacks) {
  LoadTree(m_mainTree, kTree);
  LoadTree(m_orgTree, kTree);
  RegisterEveryCategory();
  const auto calls = Deliver<OrgChangeMsg>(kCmdOrgChange, [](OrgChangeMsg& change) {
    change.m_changeType = kOrgChangeDevicesRemoved;
    // The text is a comma-separated list of items, each a device id, a dollar sign and a
    // department code.
    orb::DFieldCopy(change.m_text, "D1$001,D2$002");
  });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].category, kCategoryGeneral);
  EXPECT_TRUE(calls[0].deviceStillThere);  // the callbacks ran first

  DGP::DGPImp* main = m_mainTree.GetImp();
  EXPECT_FALSE(HasDevice(m_mainTree, "D1"));
  EXPECT_FALSE(HasDevice(m_mainTree, "D2"));
  EXPECT_TRUE(HasDevice(m_mainTree, "D3"));
  // Department 001 held D1 and D3, so losing D1 leaves 1; department 002 held just D2 and ends at
  // 0.
  EXPECT_EQ(main->GetDepMemberCount("001", DGP::kMemberDevice), 1);  // D3 stays
  EXPECT_EQ(main->GetDepMemberCount("002", DGP::kMemberDevice), 0);
  // The organisation snapshot is emptied.
  EXPECT_FALSE(HasDevice(m_orgTree, "D3"));
  // The notice did not name D3, so its absence along with the empty department shows that this
  // tree is cleared whole, not edited item by item.
  EXPECT_EQ(m_orgTree.GetImp()->GetDepMemberCount("001", DGP::kMemberDevice), 0);
}

TEST_F(MsgCallbackModuleTest, DeviceRemovalItemsSplitAtTheFirstDollarAndAreCut) {
  const std::string longId(255, 'x');
  std::string tree = kTree;
  // Inserts the long device in front of D2; a replaced length of 0 leaves the existing text in
  // place.
  tree.replace(tree.find("<Device id=\"D2\"/>"), 0, "<Device id=\"" + longId + "\"/>");
  LoadTree(m_mainTree, tree);
  ASSERT_TRUE(HasDevice(m_mainTree, longId.c_str()));
  // The first item splits into P and Q$001, so P goes and P$Q stays. The items without a dollar
  // sign and without text do not stop the walk. The last id, 300 characters long, is cut to 255
  // and so matches longId.
  const std::string text = "P$Q$001,no-dollar,," + std::string(300, 'x') + "$001";
  Deliver<OrgChangeMsg>(kCmdOrgChange, [&](OrgChangeMsg& change) {
    change.m_changeType = kOrgChangeDevicesRemoved;
    orb::DFieldCopy(change.m_text, text.c_str());
  });
  EXPECT_FALSE(HasDevice(m_mainTree, "P"));
  EXPECT_TRUE(HasDevice(m_mainTree, "P$Q"));
  EXPECT_FALSE(HasDevice(m_mainTree, longId.c_str()));
  EXPECT_TRUE(HasDevice(m_mainTree, "D1"));
}

TEST_F(MsgCallbackModuleTest, OtherChangeTypesLeaveTheTreesAlone) {
  LoadTree(m_mainTree, kTree);
  LoadTree(m_orgTree, kTree);
  Deliver<OrgChangeMsg>(kCmdOrgChange, [](OrgChangeMsg& change) {
    // The text would remove D1 under the removal type; with type 1 both trees keep it and
    // department 001 still counts two members.
    change.m_changeType = 1;
    orb::DFieldCopy(change.m_text, "D1$001");
  });
  EXPECT_TRUE(HasDevice(m_mainTree, "D1"));
  EXPECT_TRUE(HasDevice(m_orgTree, "D1"));
  EXPECT_EQ(m_mainTree.GetImp()->GetDepMemberCount("001", DGP::kMemberDevice), 2);
}

TEST_F(MsgCallbackModuleTest, DeviceStatusNoticeSetsTheStatusInTheMainTree) {
  LoadTree(m_mainTree, kTree);
  RegisterEveryCategory();
  const auto calls = Deliver<DevStatusNotifyMsg>(kCmdDevStatusNotify, [](DevStatusNotifyMsg& n) {
    // D3 is loaded with status 2, so reading online afterwards proves that the notice changed it.
    orb::DFieldCopy(n.m_deviceId, "D3");
    n.m_status = kDeviceOnline;
  });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].category, kCategoryPtz);
  int32_t status = 0;
  ASSERT_EQ(m_mainTree.GetImp()->GetDeviceStatus("D3", &status), 0);
  EXPECT_EQ(status, kDeviceOnline);
  // D1 was loaded with the same status as D3 and is not named in the notice, so it must still read
  // offline.
  ASSERT_EQ(m_mainTree.GetImp()->GetDeviceStatus("D1", &status), 0);
  EXPECT_EQ(status, kDeviceOffline);
}

}  // namespace
}  // namespace Qovra
