// The talk, intelligent, bay, TV-wall, extra, door and alarm-host,
// national-standard and server-information interfaces against doubles of
// the modules they post to: each double keeps the requests as they arrived
// and answers them along the reply route, and the callback module hands the
// answers and the notices to the callback of the interface whose category
// they belong to.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/bay_msgs.h"
#include "core/extra_msgs.h"
#include "core/gbt_msgs.h"
#include "core/intelligent_msgs.h"
#include "core/pec_msgs.h"
#include "core/qovra_bay_impl.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_extra_impl.h"
#include "core/qovra_gbt28181_impl.h"
#include "core/qovra_intelligent_impl.h"
#include "core/qovra_module.h"
#include "core/qovra_module_capabilities.h"
#include "core/qovra_pec_impl.h"
#include "core/qovra_server_info_impl.h"
#include "core/qovra_talk_impl.h"
#include "core/qovra_tv_wall_impl.h"
#include "core/server_info_msgs.h"
#include "core/talk_msgs.h"
#include "core/tv_wall_msgs.h"
#include "modules/callback/msg_callback_module.h"

namespace Qovra {
namespace {

// An upper limit for waits that should end much sooner; its full length is spent when something
// expected does not arrive.
constexpr auto kWait = std::chrono::seconds(10);

// A module of the command contract: keeps every request it receives and
// answers it with m_answer. It also offers what the interfaces ask of the
// modules directly: the picture server's login, the talk-data path and the
// area reads.
class ContractModule : public QOVRAModule,
                       public PcsLoginState,
                       public TalkDataSink,
                       public ExtraAreaReader {
 public:
  explicit ContractModule(int32_t type) : QOVRAModule(type, nullptr) {}

  // The request of seq as it arrived, waiting for it; null when none came.
  orb::DRef<QOVRAMessage> WaitRequest(int32_t seq) {
    // Looks through the kept requests each time the worker signals. The returned reference keeps
    // the message alive for the caller even when Forget clears the list.
    std::unique_lock<std::mutex> lock(m_mutex);
    orb::DRef<QOVRAMessage> found;
    m_cv.wait_for(lock, kWait, [&] {
      for (const auto& m : m_requests)
        if (m->GetBody()->m_seq == seq) found = m;
      return found != nullptr;
    });
    return found;
  }
  // Counts the requests kept at this moment, so the number goes back to 0 after Forget.
  size_t RequestCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
  }
  // While held, the worker waits before it takes a request: what is posted
  // meanwhile stays in the queue.
  void Hold(bool hold) {
    // The waiting worker has no time limit, so Hold(true) must be followed by Hold(false) before
    // the module is stopped. The notify wakes the worker to look at the flag again.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = hold;
    m_cv.notify_all();
  }

  bool IsPcsLoggedIn() const override { return m_pcsLoggedIn; }
  // Called directly on the sender's thread and not through the queue, hence the lock. Appending
  // makes the order of several calls visible: "abc" and then "de" read back as "abcde".
  int32_t SendTalkData(const char* data, int32_t length) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_talkData.append(data, static_cast<size_t>(length));
    return 0;
  }
  std::string TalkData() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_talkData;
  }

  // The area reads answer from maps that a test fills in directly. The maps are returned by value,
  // so a caller gets its own copy.
  QovraToolKit::AreaMap GetAreaInfos() override { return m_areas; }
  QovraToolKit::DeviceAreaMap GetDevAreaRelations() override { return m_relations; }
  // The rights are a bit mask; a test sets the bits it wants and the others read as disabled.
  bool IsRightEnabled(int32_t bit) override { return (m_rights & bit) != 0; }
  // An unknown area or a null target gives -1 and leaves the target unwritten.
  int32_t GetAreaInfo(int32_t areaId, AreaInfo* info) override {
    auto it = m_areas.find(areaId);
    if (it == m_areas.end() || info == nullptr) return -1;
    *info = it->second;
    return 0;
  }
  int32_t GetAreaCountByType(int32_t type) override {
    int32_t n = 0;
    // The comparison counts as 0 or 1, so the sum is the number of areas with that type.
    for (const auto& a : m_areas) n += a.second.areatype == type;
    return n;
  }
  int32_t GetDevAreaCount(const orb::DStr& deviceId) override {
    // A device without an entry has 0 areas; looking it up with find does not add one to the map.
    auto it = m_relations.find(deviceId);
    return it != m_relations.end() ? static_cast<int32_t>(it->second.size()) : 0;
  }
  bool IsAreaNameUsed(const orb::DStr& name) override {
    for (const auto& a : m_areas)
      if (name == a.second.areaname) return true;
    return false;
  }

  // The defaults let each operation through and answer it with 0; a test changes just the value it
  // is about.
  bool m_pcsLoggedIn = true;
  // The result put into the answer to each request. It has to be set before the request is posted,
  // since the worker answers as soon as it takes the request.
  int32_t m_answer = 0;
  QovraToolKit::AreaMap m_areas;
  QovraToolKit::DeviceAreaMap m_relations;
  int32_t m_rights = 0;

 protected:
  // The worker calls DealWithOneRequest of this class and uses its mutex and list. Once this body
  // ends those members are destroyed, so the workers have to be stopped here and not in the base
  // destructor.
  ~ContractModule() override { StopWorkers(); }

  int32_t DealWithOneRequest(QOVRAMessage* msg) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait gives up the lock, so a test can still call Hold, RequestCount or WaitRequest while
    // the worker is held.
    m_cv.wait(lock, [&] { return !m_hold; });
    // Kept by reference, so the body can be examined by the test long after the worker has moved
    // on.
    m_requests.emplace_back(msg);
    // Answered under the lock, so that a test that found the request reads
    // it after the answer's writes.
    QOVRAMessage::Response(msg, m_answer);
    // Wakes the tests in WaitRequest, which find the request already kept and answered.
    m_cv.notify_all();
    return 0;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<orb::DRef<QOVRAMessage>> m_requests;  // guarded by m_mutex
  std::string m_talkData;                           // guarded by m_mutex
  bool m_hold = false;                              // guarded by m_mutex
};

// Owns the callback module and one double for each module type that the interfaces post to. It
// also records media session marks and hands out the sequence numbers, so a test can see what an
// operation did besides sending.
class Entity : public IQOVRAInterfaceEntity {
 public:
  Entity() : m_callback(new MsgCallbackModule(nullptr, nullptr, nullptr)) {
    for (int32_t type :
         {kModuleCms, kModuleTransit, kModuleServerMgr, kModulePcs, kModuleExtra, kModuleFtp}) {
      // The map keeps one reference for each module; GetModuleQueue hands out the raw pointer and
      // leaves the ownership here.
      m_modules[type] = new ContractModule(type);
      m_modules[type]->Start();
    }
    m_callback->Start();
  }
  ~Entity() {
    // The doubles stop before the callback module, so the answers they still give have a running
    // receiver. The kept requests are released last, when the workers no longer use the list.
    for (auto& m : m_modules) m.second->Stop();
    m_callback->Stop();
    for (auto& m : m_modules) m.second->Forget();
  }

  // Taken once for each request that is sent, so a refused operation can be recognised by an
  // unmoved counter.
  int32_t NextRequestSeq() override { return ++m_seq; }
  int32_t GetCreateType() const override { return m_createType; }
  bool IsCmsLoggedIn() const override { return m_loggedIn; }
  orb::DMessageQueue* GetCallbackQueue() override { return m_callback.Get(); }
  int32_t RegisterCallback(int32_t type, QOVRACoreCallback cb, void* user) override {
    return m_callback->RegisterCallback(type, cb, user);
  }
  int32_t UnregisterCallback(int32_t type, QOVRACoreCallback cb, void* user) override {
    return m_callback->UnregisterCallback(type, cb, user);
  }
  orb::DMessageQueue* GetModuleQueue(int32_t type) override {
    // An unknown or dropped type gives null, which the interfaces meet as a missing module.
    auto it = m_modules.find(type);
    return it != m_modules.end() ? it->second.Get() : nullptr;
  }
  DGP::DGroupParser* GetMainGroupParser() override { return nullptr; }
  bool GetEncoderChannelRights(const char*, uint64_t*) override { return false; }
  // Notes the mark in call order and reports success; the caller may be on another thread than the
  // reader, hence the lock.
  bool SetMediaSessionState(int32_t kind, int32_t id, int32_t state) override {
    std::lock_guard<std::mutex> lock(m_markMutex);
    m_marks.push_back({kind, id, state});
    return true;
  }
  int32_t GetPtzLockValue() const override { return 5; }

  // at() throws for a module that has been dropped, so a test that needs one longer must take its
  // own reference first.
  ContractModule& Module(int32_t type) { return *m_modules.at(type); }
  // The sum covers the modules still in the map; dropping one takes its requests out of the count.
  size_t Posted() {
    size_t n = 0;
    for (auto& m : m_modules) n += m.second->RequestCount();
    return n;
  }
  // Releases this object's reference without stopping the module. A dropped module is no longer
  // reached by the destructor, so the test has to stop it.
  void DropModule(int32_t type) { m_modules.erase(type); }
  // Waits (at most 10 s) until n requests have arrived in all.
  bool WaitPosted(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // The requests are spread over several modules, each with its own condition variable, so the
    // sum is polled and the processor yielded in between.
    while (Posted() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  struct Mark {
    int32_t kind, id, state;
    // Needed to compare whole lists of marks with EXPECT_EQ.
    bool operator==(const Mark& o) const { return kind == o.kind && id == o.id && state == o.state; }
  };
  std::vector<Mark> Marks() {
    std::lock_guard<std::mutex> lock(m_markMutex);
    return m_marks;
  }

  // Open to the tests, which read it before and after an operation to see whether a number was
  // used up.
  std::atomic<int32_t> m_seq{0};
  // The create type and the login are what the checks in the interfaces ask for; the values here
  // let them pass.
  int32_t m_createType = kCreateTypePlatform;
  bool m_loggedIn = true;

 private:
  orb::DRef<MsgCallbackModule> m_callback;
  std::map<int32_t, orb::DRef<ContractModule>> m_modules;
  std::mutex m_markMutex;
  std::vector<Mark> m_marks;
};

// A host's core callback: what reached it.
class Host {
 public:
  struct Seen {
    int32_t cmdId, seq, kind, result;
  };
  // The interface type in the first argument is not used, as each interface has a Host of its own.
  // The list is filled under the lock while the test thread waits on it.
  static int32_t QOVRA_CALL OnCore(int32_t, QOVRACBMessage* body, void* user) {
    auto* self = static_cast<Host*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_seen.push_back({body->m_cmdId, body->m_seq, body->m_kind, body->m_result});
    self->m_cv.notify_all();
    return 0;
  }
  // Waits for a body of cmdId (and seq when seq > 0).
  bool WaitFor(int32_t cmdId, int32_t seq, Seen* out) {
    // A seq of 0 or less accepts any body of the command, which suits notices. The first match in
    // order of arrival is copied to out while the lock is held; out may be null.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, kWait, [&] {
      for (const Seen& s : m_seen) {
        if (s.cmdId == cmdId && (seq <= 0 || s.seq == seq)) {
          if (out != nullptr) *out = s;
          return true;
        }
      }
      return false;
    });
  }
  // Looks at what has arrived so far and does not wait, so it belongs after the waits for the
  // expected bodies.
  bool Saw(int32_t cmdId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Seen& s : m_seen)
      if (s.cmdId == cmdId) return true;
    return false;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Seen> m_seen;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

template <size_t N>
void FillAll(char (&field)[N]) {
  // The size comes from the array type, so the last byte is filled too and the field has no
  // terminating NUL.
  std::memset(field, 'x', N);
}

// Puts the eight interfaces on one shared entity and gives each its own Host, so an answer that
// arrives at the wrong interface can be told from one that arrives at the right one.
class FuncInterfacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The address of the map entry is kept as the user pointer. Entries of a std::map do not move
    // when others are added, so it stays valid while the loop goes on.
    for (IQOVRAFuncBase* i : All()) ASSERT_EQ(0, i->SetCallback(&Host::OnCore, &m_hosts[i->GetType()]));
  }
  std::vector<IQOVRAFuncBase*> All() {
    // The order is that of the type table in TypesAreTheTable; changing one means changing the
    // other.
    return {&m_talk, &m_intelligent, &m_bay, &m_tvWall, &m_extra, &m_pec, &m_gbt, &m_serverInfo};
  }
  Host& HostOf(int32_t type) { return m_hosts[type]; }

  std::map<int32_t, Host> m_hosts;  // outlives the callback module
  // Declared before the interfaces, because they keep its address. Members are destroyed in
  // reverse order, so the interfaces go first, then the entity, then the hosts.
  Entity m_entity;
  QOVRATalk m_talk{&m_entity};
  QOVRAIntelligent m_intelligent{&m_entity};
  QOVRABay m_bay{&m_entity};
  QOVRATvWall m_tvWall{&m_entity};
  QOVRAExtra_M m_extra{&m_entity};
  QOVRAPec m_pec{&m_entity};
  QOVRAGbt28181 m_gbt{&m_entity};
  QOVRAServerInfo m_serverInfo{&m_entity};
};

TEST_F(FuncInterfacesTest, TypesAreTheTable) {
  // Compared position by position with All(); the numbers have a gap, as no interface here has
  // type 7.
  const int32_t expected[] = {5, 6, 8, 9, 10, 11, 12, 13};
  size_t i = 0;
  for (IQOVRAFuncBase* f : All()) EXPECT_EQ(expected[i++], f->GetType());
}

// One operation: what it returns, what reaches which module, and the answer
// that comes back to the callback of its own interface only.
struct OpCase {
  const char* name;
  int32_t type;  // the interface
  // Calls the operation and returns its result, which is the sequence number of the request when
  // it was sent.
  std::function<int32_t()> op;
  int32_t cmdId;
  int32_t target;
  // Looks at the body as it arrived at the target module; failures are recorded in the running
  // test.
  std::function<void(const QOVRACBMessage&)> check;
};

template <class T>
const T& As(const QOVRACBMessage& body) {
  // The typed access gives null when the body is not a T. That is recorded as a failure, and an
  // empty object is returned so that the checks behind it can still read their fields.
  const T* typed = CmdBodyAs<T>(body);
  EXPECT_NE(nullptr, typed);
  static const T kEmpty{};
  return typed != nullptr ? *typed : kEmpty;
}

TEST_F(FuncInterfacesTest, EachOperationPostsItsCommandAndIsAnsweredInItsCategory) {
  // Nine characters, while the map below gives a length of 4, so just "task" may travel.
  static const char kTask[] = "task-data";
  MapToTvWallInfo map{};
  map.m_type = 3;
  orb::DFieldCopy(map.m_matrixId, "matrix-1");
  map.m_tvIndex = 4;
  map.m_subTvIndex = 5;
  map.m_tvType = 6;
  map.m_splitNum = 9;
  map.m_taskData = kTask;
  map.m_taskDataLength = 4;
  map.m_left = 0.25f;
  map.m_height = 0.5f;
  AreaInfo area;
  area.areatype = 2;
  orb::DFieldCopy(area.areaattr, "attr");
  orb::DFieldCopy(area.areaname, "north");
  area.maxspeed = 60;
  area.carlimit = 7;
  area.points = {{9, 9}};  // not what AddArea sends
  // Passed to AddArea separately from the area, and different from the point stored in it, so the
  // check can tell which of the two was sent.
  const AreaPoint points[] = {{1.5, 2.5}, {3.5, 4.5}};
  DoorAccessInfo door{};
  orb::DFieldCopy(door.m_doorId, "door-1");
  door.m_time = 77;
  // Longer than the text fields they go into, to show where each field cuts: 100 characters become
  // 63 or 31, and 300 become 255.
  const std::string longName = Repeat('n', 100), longDesc = Repeat('d', 300);

  const OpCase cases[] = {
      {"StartTalk", kFuncTalk,
       [&] { return m_talk.StartTalk("cam", 2, 3, 16, 8000, 4, nullptr, &map); }, kCmdStartTalk,
       kModuleTransit,
       [&](const QOVRACBMessage& b) {
         const auto& t = As<StartTalkExMsg>(b);
         EXPECT_STREQ("cam", t.m_cameraId);
         EXPECT_EQ(2, t.m_talkType);
         EXPECT_EQ(3, t.m_audioType);
         EXPECT_EQ(16, t.m_audioBits);
         EXPECT_EQ(8000, t.m_sampleRate);
         EXPECT_EQ(4, t.m_rtspMode);
         // The user pointer has to come through unchanged. Any address would do; that of the map
         // is simply at hand.
         EXPECT_EQ(&map, t.m_user);
       }},
      {"StopTalk", kFuncTalk, [&] { return m_talk.StopTalk("cam", 99, 12); }, kCmdStopTalk,
       kModuleTransit,
       [](const QOVRACBMessage& b) { EXPECT_EQ(12, As<StopTalkExMsg>(b).m_sessionId); }},
      {"PauseTalk", kFuncTalk, [&] { return m_talk.PauseTalk(13); }, kCmdPauseTalk, kModuleTransit,
       [](const QOVRACBMessage& b) { EXPECT_EQ(13, As<PauseTalkMsg>(b).m_sessionId); }},
      {"ResumeTalk", kFuncTalk, [&] { return m_talk.ResumeTalk(14); }, kCmdResumeTalk,
       kModuleTransit,
       [](const QOVRACBMessage& b) { EXPECT_EQ(14, As<ResumeTalkMsg>(b).m_sessionId); }},
      {"GetIvsRule", kFuncIntelligent, [&] { return m_intelligent.GetIvsRule("cam", 7); },
       kCmdGetIvsRule, kModuleServerMgr,
       [](const QOVRACBMessage& b) {
         // The camera id and the value are checked separately, so swapped or lost arguments show
         // up.
         EXPECT_STREQ("cam", As<GetIvsRuleMsg>(b).m_cameraId);
         EXPECT_EQ(7, As<GetIvsRuleMsg>(b).m_value);
       }},
      {"QueryPersonCount", kFuncIntelligent,
       [&] { return m_intelligent.QueryPersonCount("cam", 10, 20, 30); }, kCmdQueryPersonCount,
       kModuleServerMgr,
       [](const QOVRACBMessage& b) {
         const auto& q = As<QueryPersonCountMsg>(b);
         EXPECT_EQ(10, q.m_startTime);
         EXPECT_EQ(20, q.m_endTime);
         EXPECT_EQ(30, q.m_granularity);
       }},
      {"QueryPersonCountByPage", kFuncIntelligent,
       [&] { return m_intelligent.QueryPersonCountByPage("cam", 5, 100, 25); },
       kCmdQueryPersonCountByPage, kModuleServerMgr,
       [](const QOVRACBMessage& b) {
         const auto& q = As<QueryPersonCountByPageMsg>(b);
         EXPECT_EQ(5, q.m_querySession);
         // The three numbers differ from each other, so a session, start or count put into the
         // wrong field is noticed.
         EXPECT_EQ(100, q.m_beginNum);
         EXPECT_EQ(25, q.m_count);
       }},
      {"StopQueryPersonCount", kFuncIntelligent,
       [&] { return m_intelligent.StopQueryPersonCount("cam", 5); }, kCmdStopQueryPersonCount,
       kModuleServerMgr,
       [](const QOVRACBMessage& b) {
         EXPECT_EQ(5, As<StopQueryPersonCountMsg>(b).m_querySession);
       }},
      {"IntelligentManualTrack", kFuncIntelligent,
       [&] { return m_intelligent.IntelligentManualTrack("cam", 2, 11, 12, 13, 14); },
       kCmdIntelligentManualTrack, kModuleServerMgr,
       [](const QOVRACBMessage& b) {
         const auto& t = As<IntelligentManualTrackMsg>(b);
         EXPECT_EQ(2, t.m_object);
         // Four different edges make an exchange of left and right or of top and bottom visible.
         EXPECT_EQ(11, t.m_left);
         EXPECT_EQ(12, t.m_top);
         EXPECT_EQ(13, t.m_right);
         EXPECT_EQ(14, t.m_bottom);
       }},
      {"StartPicMonitor", kFuncBay, [&] { return m_bay.StartPicMonitor("bay-cam", nullptr, &map); },
       kCmdStartPicMonitor, kModulePcs,
       [&](const QOVRACBMessage& b) {
         EXPECT_STREQ("bay-cam", As<StartPicMonitorExMsg>(b).m_cameraId);
         EXPECT_EQ(&map, As<StartPicMonitorExMsg>(b).m_user);
       }},
      {"StopPicMonitor", kFuncBay, [&] { return m_bay.StopPicMonitor(41); }, kCmdStopPicMonitor,
       kModulePcs,
       [](const QOVRACBMessage& b) { EXPECT_EQ(41, As<StopPicMonitorExMsg>(b).m_sessionId); }},
      {"GetTvWallList", kFuncTvWall, [&] { return m_tvWall.GetTvWallList(); }, kCmdGetTvWallList,
       kModuleCms, [](const QOVRACBMessage& b) { As<GetTvWallListMsg>(b); }},
      {"GetTvWallInfo", kFuncTvWall, [&] { return m_tvWall.GetTvWallInfo(3); }, kCmdGetTvWallInfo,
       kModuleCms, [](const QOVRACBMessage& b) { EXPECT_EQ(3, As<GetTvWallInfoMsg>(b).m_wallId); }},
      {"GetTvWallSchemeList", kFuncTvWall, [&] { return m_tvWall.GetTvWallSchemeList(4); },
       kCmdGetTvWallSchemeList, kModuleCms,
       [](const QOVRACBMessage& b) { EXPECT_EQ(4, As<GetTvWallSchemeListMsg>(b).m_wallId); }},
      {"GetTvWallSchemeInfo", kFuncTvWall,
       [&] { return m_tvWall.GetTvWallSchemeInfo(5, 6, longName.c_str(), 7); },
       kCmdGetTvWallSchemeInfo, kModuleCms,
       [](const QOVRACBMessage& b) {
         const auto& s = As<GetTvWallSchemeInfoMsg>(b);
         EXPECT_EQ(5, s.m_wallId);
         EXPECT_EQ(6, s.m_type);
         // The 100 characters are cut to 63, which leaves the last byte of a 64-byte field for the
         // NUL.
         EXPECT_EQ(Repeat('n', 63), s.m_deviceCode);
         EXPECT_EQ(7, s.m_taskId);
       }},
      {"ModifySchemeBaseInfo", kFuncTvWall,
       [&] { return m_tvWall.ModifySchemeBaseInfo(8, 9, longName.c_str(), longDesc.c_str()); },
       kCmdModifySchemeBaseInfo, kModuleCms,
       [](const QOVRACBMessage& b) {
         const auto& s = As<ModifySchemeBaseInfoMsg>(b);
         EXPECT_EQ(8, s.m_wallId);
         EXPECT_EQ(9, s.m_taskId);
         EXPECT_EQ(Repeat('n', 63), s.m_name);
         // The 300 characters of the description end at 255, while the name above ends at 63: each
         // field has its own limit.
         EXPECT_EQ(Repeat('d', 255), s.m_description);
       }},
      {"DelTvWallTask", kFuncTvWall, [&] { return m_tvWall.DelTvWallTask(1, 2); },
       kCmdDelTvWallTask, kModuleCms,
       [](const QOVRACBMessage& b) {
         EXPECT_EQ(1, As<DelTvWallTaskMsg>(b).m_wallId);
         EXPECT_EQ(2, As<DelTvWallTaskMsg>(b).m_taskId);
         // The operation has no file name argument, so the field must arrive empty.
         EXPECT_STREQ("", As<DelTvWallTaskMsg>(b).m_fileName);
       }},
      {"MapToTvWall", kFuncTvWall, [&] { return m_tvWall.MapToTvWall(&map); }, kCmdMapToTvWall,
       kModuleCms,
       [](const QOVRACBMessage& b) {
         const auto& m = As<MapToTvWallMsg>(b);
         EXPECT_EQ(3, m.m_type);
         EXPECT_STREQ("matrix-1", m.m_matrixId);
         EXPECT_EQ(4, m.m_tvIndex);
         EXPECT_EQ(5, m.m_subTvIndex);
         EXPECT_EQ(6, m.m_tvType);
         EXPECT_EQ(9, m.m_splitNum);
         EXPECT_EQ(0.25f, m.m_left);
         EXPECT_EQ(0.5f, m.m_height);
         // The length given by the caller decides how much is copied: 4 bytes, although the text
         // has nine. The assertion leaves this lambda if it fails, so the text is read only when
         // the length is right.
         ASSERT_EQ(4u, m.m_taskData.Length());
         EXPECT_STREQ("task", m.m_taskData.Text());  // length bytes, then a NUL
       }},
      {"TvWallPowerControl off", kFuncTvWall,
       [&] { return m_tvWall.TvWallPowerControl(longName.c_str(), 2, 3, false); },
       kCmdTvWallPowerControl, kModuleCms,
       [](const QOVRACBMessage& b) {
         const auto& p = As<TvWallPowerControlMsg>(b);
         // This field is shorter than the names of the schemes: 31 characters are left of the 100.
         EXPECT_EQ(Repeat('n', 31), p.m_matrixId);
         EXPECT_EQ(2, p.m_tvIndex);
         EXPECT_EQ(3, p.m_subTvIndex);
         // The bool becomes a number in the body: false is 0 here, and the row below expects 1 for
         // true.
         EXPECT_EQ(0, p.m_powerOn);
       }},
      {"TvWallPowerControl on", kFuncTvWall,
       [&] { return m_tvWall.TvWallPowerControl("m", 0, 0, true); }, kCmdTvWallPowerControl,
       kModuleCms,
       [](const QOVRACBMessage& b) { EXPECT_EQ(1, As<TvWallPowerControlMsg>(b).m_powerOn); }},
      {"AskForAreaInfo", kFuncExtra_M, [&] { return m_extra.AskForAreaInfo(); }, kCmdAskForAreaInfo,
       kModuleExtra, [](const QOVRACBMessage& b) { As<AskForAreaInfoMsg>(b); }},
      {"AskForDevAreaRelation", kFuncExtra_M, [&] { return m_extra.AskForDevAreaRelation(); },
       kCmdAskForDevAreaRelation, kModuleExtra,
       [](const QOVRACBMessage& b) { As<AskForDevAreaRelationMsg>(b); }},
      {"AskForAreaPoints", kFuncExtra_M, [&] { return m_extra.AskForAreaPoints(17); },
       kCmdAskForAreaPoints, kModuleExtra,
       [](const QOVRACBMessage& b) { EXPECT_EQ(17, As<AskForAreaPointsMsg>(b).m_areaId); }},
      {"AskForAreaRights", kFuncExtra_M, [&] { return m_extra.AskForAreaRights(); },
       kCmdAskForAreaRights, kModuleExtra,
       [](const QOVRACBMessage& b) { As<AskForAreaRightsMsg>(b); }},
      {"AskForLastGpsStatus", kFuncExtra_M, [&] { return m_extra.AskForLastGpsStatus(); },
       kCmdAskForLastGpsStatus, kModuleCms,
       [](const QOVRACBMessage& b) { As<AskForLastGpsStatusMsg>(b); }},
      {"AskForLastDevStatus", kFuncExtra_M, [&] { return m_extra.AskForLastDevStatus(); },
       kCmdAskForLastDevStatus, kModuleCms,
       [](const QOVRACBMessage& b) { As<AskForLastDevStatusMsg>(b); }},
      {"AddArea", kFuncExtra_M, [&] { return m_extra.AddArea(area, points, 2); }, kCmdAddArea,
       kModuleExtra,
       [](const QOVRACBMessage& b) {
         const auto& a = As<AddAreaMsg>(b);
         // AddArea takes no id, and the area given to it has none set, so 0 travels.
         EXPECT_EQ(0, a.m_areaId);
         EXPECT_EQ(2, a.m_areaType);
         EXPECT_STREQ("attr", a.m_attr);
         EXPECT_STREQ("north", a.m_name);
         EXPECT_EQ(60, a.m_maxSpeed);
         EXPECT_EQ(7, a.m_carLimit);
         // Two points from the separate argument; the single point inside the area would give 1
         // here.
         ASSERT_EQ(2u, a.m_points.size());
         EXPECT_EQ(1.5, a.m_points[0].longitude);
         EXPECT_EQ(4.5, a.m_points[1].latitude);
       }},
      {"DelArea", kFuncExtra_M, [&] { return m_extra.DelArea(21); }, kCmdDelArea, kModuleExtra,
       [](const QOVRACBMessage& b) { EXPECT_EQ(21, As<DelAreaMsg>(b).m_areaId); }},
      {"ModArea", kFuncExtra_M, [&] { return m_extra.ModArea(22, area); }, kCmdModArea,
       kModuleExtra,
       [](const QOVRACBMessage& b) {
         const auto& a = As<ModAreaMsg>(b);
         EXPECT_EQ(22, a.m_areaId);
         EXPECT_STREQ("north", a.m_name);
         // No points travel: the extra module takes the area's stored
         // outline from its document.
         EXPECT_TRUE(a.m_points.empty());
       }},
      {"AddAreaInDev", kFuncExtra_M, [&] { return m_extra.AddAreaInDev("dev-1", 23, 2); },
       kCmdAddAreaInDev, kModuleExtra,
       [](const QOVRACBMessage& b) {
         // The device id is held as a string object in this body and not as a fixed field, so it
         // is read through c_str().
         EXPECT_STREQ("dev-1", As<AddAreaInDevMsg>(b).m_deviceId.c_str());
         EXPECT_EQ(23, As<AddAreaInDevMsg>(b).m_areaId);
         EXPECT_EQ(2, As<AddAreaInDevMsg>(b).m_areaType);
       }},
      {"DelAreaInDev", kFuncExtra_M, [&] { return m_extra.DelAreaInDev("dev-2", 24); },
       kCmdDelAreaInDev, kModuleExtra,
       [](const QOVRACBMessage& b) {
         EXPECT_STREQ("dev-2", As<DelAreaInDevMsg>(b).m_deviceId.c_str());
         EXPECT_EQ(24, As<DelAreaInDevMsg>(b).m_areaId);
       }},
      {"UploadRelation", kFuncExtra_M, [&] { return m_extra.UploadRelation(); }, kCmdUploadRelation,
       kModuleExtra, [](const QOVRACBMessage& b) { As<UploadRelationMsg>(b); }},
      {"SetDeviceOsdInfo", kFuncExtra_M, [&] { return m_extra.SetDeviceOsdInfo("dev-3", "osd"); },
       kCmdSetDeviceOsdInfo, kModuleExtra,
       [](const QOVRACBMessage& b) {
         EXPECT_STREQ("dev-3", As<SetDeviceOsdInfoMsg>(b).m_deviceId.c_str());
         EXPECT_STREQ("osd", As<SetDeviceOsdInfoMsg>(b).m_osdText.c_str());
       }},
      {"SetDoorCmd", kFuncPec,
       [&] { return m_pec.SetDoorCmd("door$7$0$1", 2, (1LL << 32) + 5, 9); }, kCmdSetDoorCmd,
       kModuleServerMgr,
       [](const QOVRACBMessage& b) {
         const auto& d = As<SetDoorCmdMsg>(b);
         EXPECT_STREQ("door$7$0$1", d.m_id);
         EXPECT_EQ(2, d.m_cmdType);
         // (1 << 32) + 5 is 4294967301, which needs more than 32 bits; it must still be whole when
         // it leaves the interface.
         EXPECT_EQ((1LL << 32) + 5, d.m_startTime);  // the PES module takes the low 32 bits
         EXPECT_EQ(9, d.m_endTime);
       }},
      {"SetAHost", kFuncPec, [&] { return m_pec.SetAHost("host", 2, 3, 4, 5); }, kCmdSetAHost,
       kModuleServerMgr,
       [](const QOVRACBMessage& b) {
         const auto& h = As<SetAHostMsg>(b);
         EXPECT_STREQ("host", h.m_id);
         EXPECT_EQ(2, h.m_idKind);
         EXPECT_EQ(3, h.m_cmdType);
         EXPECT_EQ(4, h.m_startTime);
         EXPECT_EQ(5, h.m_endTime);
       }},
      // Slot 6 asks for the defence areas (556), slot 7 for the ability (555).
      {"QueryDefInfo", kFuncPec, [&] { return m_pec.QueryDefInfo("host", 8); }, kCmdQueryDefInfo,
       kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_EQ(8, As<QueryDefInfoMsg>(b).m_value); }},
      {"QueryAHostAbility", kFuncPec, [&] { return m_pec.QueryAHostAbility("host"); },
       kCmdQueryAHostAbility, kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("host", As<QueryAHostAbilityMsg>(b).m_id); }},
      {"QueryDoorInfo", kFuncPec, [&] { return m_pec.QueryDoorInfo(nullptr); }, kCmdQueryDoorInfo,
       kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("", As<QueryDoorInfoMsg>(b).m_id); }},
      {"SaveDoorInfo", kFuncPec, [&] { return m_pec.SaveDoorInfo(door); }, kCmdSaveDoorInfo,
       kModuleCms,
       [](const QOVRACBMessage& b) {
         // The whole record travels inside the body; one text and one number of it are looked at
         // here.
         EXPECT_STREQ("door-1", As<SaveDoorInfoMsg>(b).m_info.m_doorId);
         EXPECT_EQ(77, As<SaveDoorInfoMsg>(b).m_info.m_time);
       }},
      {"QueryCardInfo", kFuncPec, [&] { return m_pec.QueryCardInfo("cam"); }, kCmdQueryCardInfo,
       kModuleCms,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("cam", As<QueryCardInfoMsg>(b).m_cameraId); }},
      {"GetLinkResource", kFuncPec, [&] { return m_pec.GetLinkResource(); }, kCmdGetLinkResource,
       kModuleCms, [](const QOVRACBMessage& b) { As<GetLinkResourceMsg>(b); }},
      {"GetLinkChangeResource", kFuncPec, [&] { return m_pec.GetLinkChangeResource("<x/>", 4); },
       kCmdGetLinkChangeResource, kModuleCms,
       [](const QOVRACBMessage& b) {
         EXPECT_STREQ("<x/>", As<GetLinkChangeResourceMsg>(b).m_data.Text());
         // The length excludes the NUL: "<x/>" has four characters.
         EXPECT_EQ(4u, As<GetLinkChangeResourceMsg>(b).m_data.Length());
       }},
      {"GetLinkChangeResource empty", kFuncPec,
       [&] { return m_pec.GetLinkChangeResource("ignored", 0); }, kCmdGetLinkChangeResource,
       kModuleCms,
       [](const QOVRACBMessage& b) {
         // A length of 0 wins over the text that was passed, so no block is attached.
         EXPECT_TRUE(As<GetLinkChangeResourceMsg>(b).m_data.IsEmpty());
       }},
      {"SavePicUrl", kFuncPec, [&] { return m_pec.SavePicUrl(1, "/door/p.jpg", "/tmp/p.jpg"); },
       kCmdSavePicUrl, kModuleFtp,
       [](const QOVRACBMessage& b) {
         const auto& s = As<SavePicUrlMsg>(b);
         // The operation is passed on as a plain number; the module decides which ones it offers.
         EXPECT_EQ(1, s.m_operation);
         EXPECT_STREQ("/door/p.jpg", s.m_remotePath);
         EXPECT_STREQ("/tmp/p.jpg", s.m_localPath);
       }},
      {"AdjustTime", kFuncGbt28181,
       [&] { return m_gbt.AdjustTime("gb-dev", "2026-01-01T00:00:00"); }, kCmdAdjustTime,
       kModuleServerMgr,
       [](const QOVRACBMessage& b) {
         // Both texts of the request are checked, as the device id and the time are alike in type
         // and easily exchanged.
         EXPECT_STREQ("gb-dev", As<AdjustTimeMsg>(b).m_deviceId);
         EXPECT_STREQ("2026-01-01T00:00:00", As<AdjustTimeMsg>(b).m_time);
       }},
      {"GetDeviceStatusInfo", kFuncGbt28181,
       [&] { return m_gbt.GetDeviceStatusInfo("gb-dev", "1"); }, kCmdGetDeviceStatusInfo,
       kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("1", As<GetDeviceStatusInfoExMsg>(b).m_sn); }},
      {"GetDeviceInfo", kFuncGbt28181, [&] { return m_gbt.GetDeviceInfo("gb-dev", "2"); },
       kCmdGetDeviceInfo, kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("2", As<GetDeviceInfoExMsg>(b).m_sn); }},
      {"StartManualRecord", kFuncGbt28181, [&] { return m_gbt.StartManualRecord("gb-dev", "3"); },
       kCmdStartManualRecord, kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("3", As<StartManualRecordMsg>(b).m_sn); }},
      {"StopManualRecord", kFuncGbt28181, [&] { return m_gbt.StopManualRecord("gb-dev", "4"); },
       kCmdStopManualRecord, kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("4", As<StopManualRecordMsg>(b).m_sn); }},
      {"DeviceRecovery", kFuncGbt28181, [&] { return m_gbt.DeviceRecovery("gb-dev", "5"); },
       kCmdDeviceRecovery, kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("5", As<DeviceRecoveryMsg>(b).m_sn); }},
      {"StopRecovery", kFuncGbt28181, [&] { return m_gbt.StopRecovery("gb-dev", "6"); },
       kCmdStopRecovery, kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("6", As<StopRecoveryMsg>(b).m_sn); }},
      {"DeviceAlarmReset", kFuncGbt28181, [&] { return m_gbt.DeviceAlarmReset("gb-dev", "7"); },
       kCmdDeviceAlarmReset, kModuleServerMgr,
       [](const QOVRACBMessage& b) { EXPECT_STREQ("7", As<DeviceAlarmResetMsg>(b).m_sn); }},
      {"DeviceReboot null SN", kFuncGbt28181, [&] { return m_gbt.DeviceReboot("gb-dev", nullptr); },
       kCmdDeviceReboot, kModuleServerMgr,
       [](const QOVRACBMessage& b) {
         EXPECT_STREQ("gb-dev", As<DeviceRebootMsg>(b).m_deviceId);
         // A null serial number is sent as an empty text. A null device id, by contrast, is
         // refused, as the Prechecks rows show.
         EXPECT_STREQ("", As<DeviceRebootMsg>(b).m_sn);
       }},
      {"QueryServerList", kFuncServerInfo, [&] { return m_serverInfo.QueryServerList("dom", 2); },
       kCmdQueryServerList, kModuleTransit,
       [](const QOVRACBMessage& b) {
         EXPECT_STREQ("dom", As<QueryServerListMsg>(b).m_domainId);
         EXPECT_EQ(2, As<QueryServerListMsg>(b).m_level);
       }},
      {"RestartServer", kFuncServerInfo, [&] { return m_serverInfo.RestartServer("dom", "42", 4); },
       kCmdRestartServer, kModuleCms,
       [](const QOVRACBMessage& b) {
         EXPECT_STREQ("dom", As<RestartServerMsg>(b).m_domainId);
         EXPECT_STREQ("42", As<RestartServerMsg>(b).m_serverCode);
         // Type 4 goes to the CMS module, while the row below restarts type 13 through the picture
         // server's module: the server type picks the target.
         EXPECT_EQ(4, As<RestartServerMsg>(b).m_serverType);
       }},
      {"RestartServer PTS", kFuncServerInfo,
       [&] { return m_serverInfo.RestartServer("dom", "42", 13); }, kCmdRestartServer, kModulePcs,
       [](const QOVRACBMessage& b) { EXPECT_EQ(13, As<RestartServerMsg>(b).m_serverType); }},
  };
  // The entity is new for this test and its counter starts at 0, so the first operation has to
  // return 1.
  int32_t lastSeq = 0;
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the operation, so the count afterwards shows that the target got exactly one
    // request more and not two.
    const size_t before = m_entity.Module(c.target).RequestCount();
    const int32_t seq = c.op();
    ASSERT_EQ(lastSeq + 1, seq);  // one new sequence per request
    lastSeq = seq;
    // The request is taken up on the module's own thread, so it has to be waited for before the
    // body can be examined.
    orb::DRef<QOVRAMessage> request = m_entity.Module(c.target).WaitRequest(seq);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(before + 1, m_entity.Module(c.target).RequestCount());
    EXPECT_EQ(c.cmdId, request->GetBody()->m_cmdId);
    c.check(*request->GetBody());
    Host::Seen answer{};
    // The answer must reach the Host of the operation's own interface and carry the same number.
    ASSERT_TRUE(HostOf(c.type).WaitFor(c.cmdId, seq, &answer));
    EXPECT_EQ(kMsgKindResponse, answer.kind);
    EXPECT_EQ(0, answer.result);
  }
  // Each operation posted once, so the sum over all modules equals the last number. A request sent
  // to a second module as well would make it larger.
  EXPECT_EQ(static_cast<size_t>(lastSeq), m_entity.Posted());
  // No answer went to the callback of another interface.
  for (const OpCase& c : cases)
    for (IQOVRAFuncBase* other : All())
      if (other->GetType() != c.type) {
        // Each answer has been seen at its own Host by now; here the same command must be missing
        // at the other seven.
        EXPECT_FALSE(HostOf(other->GetType()).Saw(c.cmdId)) << c.name;
      }
}

TEST_F(FuncInterfacesTest, ServerInfoQueriesAreRoutedByServerType) {
  const struct {
    // Types 12 and 13 go to the picture server's module and the others to the CMS module, each
    // with a command of its own.
    int32_t serverType, cmdId, target;
  } rows[] = {{1, kCmdQuerySSInfo, kModuleCms},   {2, kCmdQueryMTSInfo, kModuleCms},
              {3, kCmdQueryCMSInfo, kModuleCms},  {4, kCmdQueryDMSInfo, kModuleCms},
              {6, kCmdQueryVMSInfo, kModuleCms},  {12, kCmdQueryPCSInfo, kModulePcs},
              {13, kCmdQueryPTSInfo, kModulePcs}, {16, kCmdQueryADSInfo, kModuleCms}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.serverType);
    const int32_t seq = m_serverInfo.QueryServerInfo("dom", "1001", r.serverType);
    ASSERT_GT(seq, 0);
    orb::DRef<QOVRAMessage> request = m_entity.Module(r.target).WaitRequest(seq);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(r.cmdId, request->GetBody()->m_cmdId);
    // The eight commands share the fields of this base body, so one typed access covers all the
    // rows.
    const auto* body = request->GetBodyAs<QueryServerInfoBaseMsg>();
    ASSERT_NE(nullptr, body);
    EXPECT_STREQ("1001", body->m_serverCode);
    EXPECT_STREQ("dom", body->m_domainId);
    EXPECT_EQ(r.serverType, body->m_serverType);
    ASSERT_TRUE(HostOf(kFuncServerInfo).WaitFor(r.cmdId, seq, nullptr));
  }
}

// The checks before a send: -1, nothing posted, the counter unmoved.
struct GateCase {
  // A row sets the state that the interfaces look at, runs one operation and says whether a
  // request may leave.
  const char* name;
  int32_t createType;
  bool cmsLoggedIn;
  bool pcsLoggedIn;
  std::function<int32_t()> op;
  bool sends;
};

TEST_F(FuncInterfacesTest, Prechecks) {
  MapToTvWallInfo badMap{};
  // The data pointer stays null, so it is the negative length that has to be refused.
  badMap.m_taskDataLength = -1;
  const AreaPoint point{1, 2};
  constexpr int32_t kOther = 2;  // a create type that is not the platform
  // Rows that send despite a missing login are as important as the refusals: they keep a check
  // from being added where an operation does not have one, such as stopping a talk while logged
  // out.
  const GateCase cases[] = {
      // Talk: start and resume need the login, stop and pause do not.
      {"StartTalk logged out", 1, false, true, [&] { return m_talk.StartTalk("c", 1, 1, 0, 0, 1, nullptr, nullptr); }, false},
      {"StartTalk null id", 1, true, true, [&] { return m_talk.StartTalk(nullptr, 1, 1, 0, 0, 1, nullptr, nullptr); }, false},
      {"ResumeTalk logged out", 1, false, true, [&] { return m_talk.ResumeTalk(1); }, false},
      {"StopTalk logged out", 1, false, true, [&] { return m_talk.StopTalk("c", 0, 1); }, true},
      {"StopTalk null id", 1, true, true, [&] { return m_talk.StopTalk(nullptr, 0, 1); }, false},
      {"PauseTalk unknown id logged out", 1, false, true, [&] { return m_talk.PauseTalk(999); }, true},
      {"PauseTalk other create type", kOther, true, true, [&] { return m_talk.PauseTalk(1); }, false},
      // Intelligent: platform only, login, camera id.
      {"GetIvsRule null id", 1, true, true, [&] { return m_intelligent.GetIvsRule(nullptr, -1); }, false},
      {"QueryPersonCountByPage null id", 1, true, true, [&] { return m_intelligent.QueryPersonCountByPage(nullptr, 1, 1, 1); }, false},
      {"StopQueryPersonCount null id", 1, true, true, [&] { return m_intelligent.StopQueryPersonCount(nullptr, 1); }, false},
      {"IntelligentManualTrack null id", 1, true, true, [&] { return m_intelligent.IntelligentManualTrack(nullptr, -1, 0, 0, 0, 0); }, false},
      {"QueryPersonCount logged out", 1, false, true, [&] { return m_intelligent.QueryPersonCount("c", 0, 0, 0); }, false},
      {"GetIvsRule other create type", kOther, true, true, [&] { return m_intelligent.GetIvsRule("c", -1); }, false},
      // Bay: the picture server's login only, whatever the create type.
      {"StartPicMonitor PCS logged out", 1, true, false, [&] { return m_bay.StartPicMonitor("c", nullptr, nullptr); }, false},
      {"StartPicMonitor PCS logged out, other type", kOther, true, false, [&] { return m_bay.StartPicMonitor("c", nullptr, nullptr); }, false},
      {"StartPicMonitor other create type", kOther, false, true, [&] { return m_bay.StartPicMonitor(nullptr, nullptr, nullptr); }, true},
      {"StopPicMonitor everything down", kOther, false, false, [&] { return m_bay.StopPicMonitor(77); }, true},
      // TV wall: platform only, login; lengths checked; the unserved ones not offered.
      {"GetTvWallList logged out", 1, false, true, [&] { return m_tvWall.GetTvWallList(); }, false},
      {"GetTvWallList other create type", kOther, true, true, [&] { return m_tvWall.GetTvWallList(); }, false},
      {"MapToTvWall null", 1, true, true, [&] { return m_tvWall.MapToTvWall(nullptr); }, false},
      {"MapToTvWall negative length", 1, true, true, [&] { return m_tvWall.MapToTvWall(&badMap); }, false},
      {"DecoderConfig", 1, true, true, [&] { return m_tvWall.DecoderConfig("d", 1); }, false},
      {"TvWallSchemeConfig", 1, true, true, [&] { return m_tvWall.TvWallSchemeConfig("n", nullptr, -3); }, false},
      {"TvWallGetRunTask", 1, true, true, [&] { return m_tvWall.TvWallGetRunTask("m"); }, false},
      {"TvWallSignalAdjust", 1, true, true, [&] { return m_tvWall.TvWallSignalAdjust("i", 0, nullptr, 0, 0); }, false},
      {"TvWallSignalAdjustEx", 1, true, true, [&] { return m_tvWall.TvWallSignalAdjustEx("i", 0); }, false},
      {"Reserved", 1, true, true, [&] { return m_tvWall.Reserved(0, 0); }, false},
      // Extra: no login or create-type test; bad point counts refused.
      {"AskForAreaInfo logged out, other type", kOther, false, true, [&] { return m_extra.AskForAreaInfo(); }, true},
      {"AddArea negative count", 1, true, true, [&] { return m_extra.AddArea(AreaInfo(), &point, -1); }, false},
      {"AddArea null points", 1, true, true, [&] { return m_extra.AddArea(AreaInfo(), nullptr, 2); }, false},
      {"AddArea no points", 1, true, true, [&] { return m_extra.AddArea(AreaInfo(), nullptr, 0); }, true},
      // Door and alarm host: any create type; the CMS requests test the login.
      {"SetDoorCmd other type", kOther, false, true, [&] { return m_pec.SetDoorCmd("d", 1, 0, 0); }, true},
      {"QueryDoorInfo logged out", 1, false, true, [&] { return m_pec.QueryDoorInfo("d"); }, true},
      {"SavePicUrl logged out", 1, false, true, [&] { return m_pec.SavePicUrl(2, "r", "l"); }, true},
      {"QueryCardInfo logged out", 1, false, true, [&] { return m_pec.QueryCardInfo("c"); }, false},
      {"SaveDoorInfo logged out", 1, false, true, [&] { return m_pec.SaveDoorInfo(DoorAccessInfo()); }, false},
      {"GetLinkResource logged out", 1, false, true, [&] { return m_pec.GetLinkResource(); }, false},
      {"GetLinkChangeResource logged out", 1, false, true, [&] { return m_pec.GetLinkChangeResource("x", 1); }, false},
      {"GetLinkChangeResource negative", 1, true, true, [&] { return m_pec.GetLinkChangeResource("x", -1); }, false},
      {"QueryCardInfo other type", kOther, false, true, [&] { return m_pec.QueryCardInfo("c"); }, true},
      // National standard: any create type; the login under type 1.
      {"AdjustTime null time", 1, true, true, [&] { return m_gbt.AdjustTime("d", nullptr); }, false},
      {"DeviceReboot null id", 1, true, true, [&] { return m_gbt.DeviceReboot(nullptr, "1"); }, false},
      {"GetDeviceInfo logged out", 1, false, true, [&] { return m_gbt.GetDeviceInfo("d", "1"); }, false},
      {"GetDeviceInfo other type", kOther, false, true, [&] { return m_gbt.GetDeviceInfo("d", "1"); }, true},
      // Server information: the list always needs the login; unknown types refused.
      {"QueryServerList logged out, other type", kOther, false, true, [&] { return m_serverInfo.QueryServerList("d", 1); }, false},
      {"QueryServerList null domain", 1, true, true, [&] { return m_serverInfo.QueryServerList(nullptr, 1); }, false},
      {"QueryServerList other type", kOther, true, true, [&] { return m_serverInfo.QueryServerList("d", 1); }, true},
      {"QueryServerInfo type 5", 1, true, true, [&] { return m_serverInfo.QueryServerInfo("d", "1", 5); }, false},
      {"RestartServer type 5", 1, true, true, [&] { return m_serverInfo.RestartServer("d", "1", 5); }, false},
      {"QueryServerInfo null code", 1, true, true, [&] { return m_serverInfo.QueryServerInfo("d", nullptr, 3); }, false},
      {"RestartServer logged out", 1, false, true, [&] { return m_serverInfo.RestartServer("d", "1", 3); }, false},
      {"QueryServerInfo logged out, other type", kOther, false, true, [&] { return m_serverInfo.QueryServerInfo("d", "1", 3); }, true},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All three are set for each row, so no row depends on the state left by the one before it.
    m_entity.m_createType = c.createType;
    m_entity.m_loggedIn = c.cmsLoggedIn;
    m_entity.Module(kModulePcs).m_pcsLoggedIn = c.pcsLoggedIn;
    const int32_t seqBefore = m_entity.m_seq.load();
    // The row before has waited for its own request, so none of them can still arrive and be
    // counted here.
    const size_t postedBefore = m_entity.Posted();
    const int32_t result = c.op();
    if (c.sends) {
      // The operation returns the next number, which also shows that it used up one and not more.
      EXPECT_EQ(seqBefore + 1, result);
      // The return value comes before the module's thread has taken the request, so its arrival
      // has to be waited for.
      EXPECT_TRUE(m_entity.WaitPosted(postedBefore + 1));
    } else {
      EXPECT_EQ(-1, result);
      // A refusal must come before a number is taken, or the callers would see a gap in the
      // sequence.
      EXPECT_EQ(seqBefore, m_entity.m_seq.load());
      EXPECT_EQ(postedBefore, m_entity.Posted());
    }
  }
}

TEST_F(FuncInterfacesTest, TalkControlsMarkTheSessionUnderThePlatformOnly) {
  // The three calls use different session ids, so the list below shows which operation set which
  // mark, and in what order.
  ASSERT_GT(m_talk.StopTalk("c", 0, 1), 0);
  ASSERT_GT(m_talk.PauseTalk(2), 0);
  ASSERT_GT(m_talk.ResumeTalk(3), 0);
  const std::vector<Entity::Mark> expected = {{kMediaSessionTalk, 1, kDeliveryClosing},
                                              {kMediaSessionTalk, 2, kDeliveryPaused},
                                              {kMediaSessionTalk, 3, kDeliveryPlaying}};
  // Read without a wait: the mark has to be set before the operation returns, not when the module
  // takes the request.
  EXPECT_EQ(expected, m_entity.Marks());
  m_entity.m_createType = 2;
  // Under the other create type the call is refused before it touches the session, so the list
  // stays as it was.
  EXPECT_EQ(-1, m_talk.StopTalk("c", 0, 4));
  EXPECT_EQ(-1, m_talk.PauseTalk(5));
  EXPECT_EQ(expected, m_entity.Marks());
}

TEST_F(FuncInterfacesTest, TalkSenderReachesTheTransitModuleWhileItsInterfaceLives) {
  // Both start as null so that a write can be noticed.
  QOVRATalkDataSender sender = nullptr;
  void* context = nullptr;
  // Nothing is written for a null context or another create type.
  EXPECT_EQ(0, m_talk.GetTalkDataSender(&sender, nullptr));
  m_entity.m_createType = 2;
  EXPECT_EQ(0, m_talk.GetTalkDataSender(&sender, &context));
  EXPECT_EQ(nullptr, sender);
  EXPECT_EQ(nullptr, context);
  m_entity.m_createType = 1;

  // An interface of its own, because it has to be destroyed in the middle of the test while the
  // sender is still held.
  auto talk = std::make_unique<QOVRATalk>(&m_entity);
  ASSERT_EQ(0, talk->GetTalkDataSender(&sender, &context));
  ASSERT_NE(nullptr, sender);
  ASSERT_NE(nullptr, context);
  void* none = nullptr;
  EXPECT_EQ(0, sender("xx", 2, &none));  // a null context value sends nothing
  // Null data is an error with -1, unlike the null context value above, which counts as nothing to
  // do.
  EXPECT_EQ(-1, sender(nullptr, 2, &context));
  EXPECT_EQ(0, sender("abc", 3, &context));
  EXPECT_EQ("abc", m_entity.Module(kModuleTransit).TalkData());

  // The sender keeps its own reference: the module outlives the entity's.
  orb::DRef<ContractModule> transit(&m_entity.Module(kModuleTransit));
  m_entity.DropModule(kModuleTransit);
  EXPECT_EQ(0, sender("de", 2, &context));
  // The data of both calls is there, so the second call reached the same module although the
  // entity no longer knows it.
  EXPECT_EQ("abcde", transit->TalkData());
  // Once its interface is gone the sender reaches nothing.
  talk.reset();
  EXPECT_EQ(-1, sender("fg", 2, &context));
  EXPECT_EQ("abcde", transit->TalkData());
  // The module has left the entity's map, so the entity's destructor will not stop it.
  transit->Stop();
}

// The two areas differ in name and in number of points. If the interface kept a single area for
// both requests, the second call would overwrite what the first has posted.
TEST_F(FuncInterfacesTest, TwoQuickAreaRequestsEachCarryTheirOwnArea) {
  AreaInfo first, second;
  orb::DFieldCopy(first.areaname, "first");
  orb::DFieldCopy(second.areaname, "second");
  const AreaPoint one[] = {{1, 1}};
  const AreaPoint two[] = {{2, 2}, {3, 3}};
  // The extra module is held up, so both requests are posted before it
  // takes either.
  ContractModule& extra = m_entity.Module(kModuleExtra);
  // The worker waits before it reads a request, so neither of them has been looked at when the
  // second is built.
  extra.Hold(true);
  const int32_t a = m_extra.AddArea(first, one, 1);
  const int32_t b = m_extra.AddArea(second, two, 2);
  // Has to come before WaitRequest, which would otherwise wait its full time for a worker that
  // cannot go on.
  extra.Hold(false);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  orb::DRef<QOVRAMessage> ra = extra.WaitRequest(a), rb = extra.WaitRequest(b);
  ASSERT_NE(nullptr, ra);
  ASSERT_NE(nullptr, rb);
  EXPECT_STREQ("first", ra->GetBodyAs<AddAreaMsg>()->m_name);
  // One point for the first and two for the second: the outlines stay apart as well as the names.
  EXPECT_EQ(1u, ra->GetBodyAs<AddAreaMsg>()->m_points.size());
  EXPECT_STREQ("second", rb->GetBodyAs<AddAreaMsg>()->m_name);
  EXPECT_EQ(2u, rb->GetBodyAs<AddAreaMsg>()->m_points.size());
}

TEST_F(FuncInterfacesTest, AreaReadsGoToTheExtraModule) {
  ContractModule& extra = m_entity.Module(kModuleExtra);
  AreaInfo area;
  area.areaid = 5;
  area.areatype = 3;
  orb::DFieldCopy(area.areaname, "lake");
  area.points = {{1, 2}};
  // The map key and the id inside the area have to agree, since lookups go by the key.
  extra.m_areas[5] = area;
  // The relations lead from a device to its areas, and from an area to a number; the count for
  // "dev" is therefore 1.
  extra.m_relations["dev"][5] = 3;
  // One right is set, so the other one asked for below must read as disabled.
  extra.m_rights = QovraToolKit::kRightShow;

  EXPECT_EQ(1u, m_extra.GetAreaInfos().size());
  EXPECT_EQ(1u, m_extra.GetDevAreaRelations().size());
  EXPECT_TRUE(m_extra.IsRightEnabled(QovraToolKit::kRightShow));
  EXPECT_FALSE(m_extra.IsRightEnabled(QovraToolKit::kRightLeaveArea));
  AreaInfo out;
  ASSERT_EQ(0, m_extra.GetAreaInfo(5, &out));
  EXPECT_STREQ("lake", out.areaname);
  EXPECT_EQ(1u, out.points.size());
  // Area 6 is not in the map; the caller gets -1.
  EXPECT_EQ(-1, m_extra.GetAreaInfo(6, &out));
  EXPECT_EQ(1, m_extra.GetAreaCountByType(3));
  EXPECT_EQ(1, m_extra.GetDevAreaCount("dev"));
  EXPECT_TRUE(m_extra.IsAreaNameUsed("lake"));
  EXPECT_FALSE(m_extra.IsAreaNameUsed("sea"));

  // Without an extra module the reads find nothing.
  m_entity.Module(kModuleExtra).Stop();
  m_entity.DropModule(kModuleExtra);
  EXPECT_TRUE(m_extra.GetAreaInfos().empty());
  // Even an area that existed a moment ago is reported as unknown, so a missing module looks like
  // an empty one to the caller.
  EXPECT_EQ(-1, m_extra.GetAreaInfo(5, &out));
  EXPECT_FALSE(m_extra.IsAreaNameUsed("lake"));
  EXPECT_EQ(-1, m_extra.AskForAreaInfo());  // and nothing can be sent
}

// The length decides, not the pointer: a text with length 0 attaches nothing, as with
// GetLinkChangeResource.
TEST_F(FuncInterfacesTest, MapToTvWallWithDataButNoLengthCarriesNoBlock) {
  MapToTvWallInfo map{};
  map.m_taskData = "data";
  map.m_taskDataLength = 0;
  const int32_t seq = m_tvWall.MapToTvWall(&map);
  ASSERT_GT(seq, 0);
  orb::DRef<QOVRAMessage> request = m_entity.Module(kModuleCms).WaitRequest(seq);
  ASSERT_NE(nullptr, request);
  EXPECT_TRUE(request->GetBodyAs<MapToTvWallMsg>()->m_taskData.IsEmpty());
}

TEST_F(FuncInterfacesTest, SaveDoorInfoNeverSendsAnUnterminatedText) {
  // Every text filled to its last byte.
  DoorAccessInfo door;
  // The texts are filled without a NUL, so copying one as an ordinary string would run on into the
  // next field.
  FillAll(door.m_doorId);
  FillAll(door.m_doorName);
  FillAll(door.m_orgCode);
  FillAll(door.m_orgName);
  FillAll(door.m_cardId);
  FillAll(door.m_swipeName);
  FillAll(door.m_userName);
  FillAll(door.m_url);
  FillAll(door.m_url2);
  FillAll(door.m_url3);
  FillAll(door.m_url4);
  FillAll(door.m_remark);
  door.m_time = 5;
  door.m_open = 1;
  const int32_t seq = m_pec.SaveDoorInfo(door);
  ASSERT_GT(seq, 0);
  orb::DRef<QOVRAMessage> request = m_entity.Module(kModuleCms).WaitRequest(seq);
  ASSERT_NE(nullptr, request);
  const DoorAccessInfo& sent = request->GetBodyAs<SaveDoorInfoMsg>()->m_info;
  // Of 64 filled bytes 63 are left and the last one becomes the NUL; the same holds for the other
  // sizes, 31, 1023 and 255.
  EXPECT_EQ(Repeat('x', 63), sent.m_doorId);
  EXPECT_EQ(Repeat('x', 31), sent.m_doorName);
  EXPECT_EQ(Repeat('x', 1023), sent.m_url4);
  EXPECT_EQ(Repeat('x', 255), sent.m_remark);
  // The numbers are copied as they are; just the texts are cut.
  EXPECT_EQ(door.m_time, sent.m_time);
  EXPECT_EQ(door.m_open, sent.m_open);
}

// A failed answer reaches the caller's interface with its result.
TEST_F(FuncInterfacesTest, AFailedAnswerCarriesItsResult) {
  // Set before the request is posted, so the worker finds the new result when it answers.
  m_entity.Module(kModuleServerMgr).m_answer = kReplyNoDmsSession;
  const int32_t seq = m_gbt.GetDeviceInfo("gb-dev", "1");
  // Sending succeeds all the same: the return value speaks of the posting, and the failure comes
  // later with the answer.
  ASSERT_GT(seq, 0);
  Host::Seen answer{};
  ASSERT_TRUE(HostOf(kFuncGbt28181).WaitFor(kCmdGetDeviceInfo, seq, &answer));
  EXPECT_EQ(kReplyNoDmsSession, answer.result);
}

TEST_F(FuncInterfacesTest, NoticesReachTheCallbackOfTheirInterface) {
  const struct {
    // The type is the interface whose callback has to see the notice; several commands may share
    // one, as the four for the bay do.
    int32_t cmdId, type;
  } notices[] = {
      {kCmdTalkExpction, kFuncTalk},          {kCmdPcsClose, kFuncBay},
      {kCmdPicRtpClose, kFuncBay},            {kCmdPicDpAlarm, kFuncBay},
      {kCmdPicWantedAlarm, kFuncBay},         {kCmdTvWallNotify, kFuncTvWall},
      {kCmdNotifyAreaChange, kFuncExtra_M},   {kCmdNotifyRelationChange, kFuncExtra_M},
      {kCmdPecDevStatusNotify, kFuncPec},     {kCmdAHostReport, kFuncPec},
      {kCmdDCtrlReport, kFuncPec},            {kCmdLinkResNotify, kFuncPec},
      {kCmdGbtDeviceAlarmNotify, kFuncGbt28181}, {kCmdServerStatusNotify, kFuncServerInfo},
  };
  for (const auto& n : notices) {
    SCOPED_TRACE(QOVRACmdName(n.cmdId));
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(n.cmdId);
    ASSERT_NE(nullptr, notice);
    // A notice answers no request, so it is marked as one here and is posted without a reply
    // queue.
    notice->GetBody()->m_kind = kMsgKindNotify;
    ASSERT_EQ(0, QOVRAMessage::Post(notice.Get(), m_entity.GetCallbackQueue(), nullptr, false));
    // Notices have no number of their own to look for, so 0 accepts any body with this command.
    EXPECT_TRUE(HostOf(n.type).WaitFor(n.cmdId, 0, nullptr));
  }
  for (const auto& n : notices)
    for (IQOVRAFuncBase* other : All())
      if (other->GetType() != n.type) {
        // Checked after all the notices have arrived at their own Hosts, so one that also went
        // elsewhere earlier in the row is found here.
        EXPECT_FALSE(HostOf(other->GetType()).Saw(n.cmdId));
      }
}

}  // namespace
}  // namespace Qovra
