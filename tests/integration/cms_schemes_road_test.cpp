// Presets, cruises, alarm schemes and the TV wall end to end against the
// simulated management server: the presets through the exported function,
// the rest through the library's own PTZ, alarm and TV-wall interfaces
// (the C interface does not export them yet), with the answers and the
// pushed notices as their callbacks receive them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "capi/cpdll_qovra.h"
#include "capi/instance_map.h"
#include "core/alarm_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_alarm.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_ptz.h"
#include "core/qovra_tv_wall.h"
#include "core/tv_wall_msgs.h"
#include "qovra/qovra.h"
#include "simplatform/sim_cms.h"
#include "simplatform/sim_fixtures.h"

namespace {

using simplatform::SimCms;

constexpr int32_t kTimeoutMs = 10000;
constexpr const char* kCamera = "1001$1$0$0";  // a channel with the PTZ right

// What an interface's callback received: per answer or notice, its command,
// kind, sequence, result and what the test reads out of its body (bodies
// are valid only during the call).
class CallbackLog {
 public:
  struct Entry {
    int32_t cmdId;
    int32_t kind;
    int32_t seq;
    int32_t result;
    std::string text;
  };

  static int32_t QOVRA_CALL Record(int32_t, Qovra::QOVRACBMessage* body, void* user) {
    auto* self = static_cast<CallbackLog*>(user);
    if (body == nullptr) return 0;
    Entry entry{body->m_cmdId, body->m_kind, body->m_seq, body->m_result, Describe(*body)};
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_entries.push_back(entry);
    self->m_cv.notify_all();
    return 0;
  }

  // The answer to the request seq of cmd; result -999 when none came.
  Entry AnswerOf(int32_t cmd, int32_t seq) {
    return Wait([&](const Entry& e) {
      return e.cmdId == cmd && e.seq == seq && e.kind == Qovra::kMsgKindResponse;
    });
  }
  // The first notice of cmd.
  Entry NoticeOf(int32_t cmd) {
    return Wait([&](const Entry& e) { return e.cmdId == cmd && e.kind == Qovra::kMsgKindNotify; });
  }

 private:
  Entry Wait(const std::function<bool(const Entry&)>& match) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Entry found{0, 0, 0, -999, ""};
    m_cv.wait_for(lock, std::chrono::milliseconds(kTimeoutMs), [&] {
      for (const Entry& e : m_entries) {
        if (match(e)) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  static std::string Describe(const Qovra::QOVRACBMessage& body) {
    using namespace Qovra;
    if (auto* b = CmdBodyAs<GetTvWallListMsg>(body)) {
      std::string out;
      for (const TvWallInfo& w : b->m_walls) out += std::to_string(w.m_dbId) + ":" + w.m_name + ";";
      return out;
    }
    if (auto* b = CmdBodyAs<GetTvWallInfoMsg>(body)) return b->m_file.Text();
    if (auto* b = CmdBodyAs<GetTvWallSchemeListMsg>(body)) {
      std::string out;
      for (const TvWallTaskInfo& t : b->m_tasks) out += std::to_string(t.m_id) + ":" + t.m_name + ";";
      return out;
    }
    if (auto* b = CmdBodyAs<GetTvWallSchemeInfoMsg>(body)) return b->m_document.Text();
    if (auto* b = CmdBodyAs<TvWallNotifyMsg>(body)) {
      return std::to_string(b->m_noticeKind) + ":" + std::to_string(b->m_wallId) + ":" + b->m_text1;
    }
    if (auto* b = CmdBodyAs<GetSchemeListMsg>(body)) {
      std::string out;
      for (const AlarmSchemeInfo& s : b->m_schemes) out += std::to_string(s.m_schemeId) + ":" + s.m_name + ";";
      return out;
    }
    if (auto* b = CmdBodyAs<GetSchemeFileMsg>(body)) return std::string(b->m_name) + ":" + b->m_document.Text();
    if (auto* b = CmdBodyAs<SaveSchemeFileMsg>(body)) return std::to_string(b->m_schemeId);
    if (auto* b = CmdBodyAs<TimeTemplateMsg>(body)) {
      return b->m_templates.empty() ? "" : std::string(b->m_templates[0].m_name);
    }
    if (auto* b = CmdBodyAs<CMSAlarmNotifyMsg>(body)) {
      return std::to_string(b->m_noticeKind) + ":" + std::to_string(b->m_number) + ":" + b->m_text;
    }
    if (auto* b = CmdBodyAs<PtzCruiseQueryMsg>(body)) return b->m_data;
    return "";
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Entry> m_entries;
};

class CmsSchemesRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, cms.LoadTreeFile(simplatform::FixturePath(simplatform::kTreeFixture).c_str()));
    ASSERT_EQ(0, cms.Start());
    ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &handle));
    QOVRALoginInfo info{};
    std::snprintf(info.ip, sizeof(info.ip), "%s", "127.0.0.1");
    info.port = cms.Port();
    std::snprintf(info.user, sizeof(info.user), "%s", "demo");
    std::snprintf(info.password, sizeof(info.password), "%s", "demo");
    ASSERT_EQ(QOVRA_OK, QOVRA_Login(handle, &info, kTimeoutMs));
    // The cameras are looked up in the loaded tree.
    int32_t length = 0;
    ASSERT_EQ(QOVRA_OK, QOVRA_LoadDGroupInfo(handle, &length, kTimeoutMs));
    {
      InstanceCall call = InstanceMap::FindInstance(handle);
      ASSERT_TRUE(call);
      Qovra::IQOVRAEntity* entity = call->GetEntity();
      tvWall = dynamic_cast<Qovra::IQOVRATvWall*>(entity->GetFuncInterface(Qovra::kFuncTvWall));
      alarm = dynamic_cast<Qovra::IQOVRAAlarm*>(entity->GetFuncInterface(Qovra::kFuncAlarm));
      ptz = dynamic_cast<Qovra::IQOVRAPtz*>(entity->GetFuncInterface(Qovra::kFuncPtz));
    }
    ASSERT_NE(tvWall, nullptr);
    ASSERT_NE(alarm, nullptr);
    ASSERT_NE(ptz, nullptr);
    ASSERT_EQ(0, tvWall->SetCallback(&CallbackLog::Record, &log));
    ASSERT_EQ(0, alarm->SetCallback(&CallbackLog::Record, &log));
    ASSERT_EQ(0, ptz->SetCallback(&CallbackLog::Record, &log));
  }
  void TearDown() override {
    if (handle > 0) {
      EXPECT_EQ(QOVRA_OK, QOVRA_Destroy(handle));
    }
    cms.Stop();
  }
  // The body of the last request of an operation the server received.
  std::string LastBody(uint32_t operation) {
    std::string body;
    for (const auto& r : cms.Requests()) {
      if (!r.answer && r.operation == operation) body = r.body;
    }
    return body;
  }

  SimCms cms;
  CallbackLog log;
  int32_t handle = -1;
  Qovra::IQOVRATvWall* tvWall = nullptr;
  Qovra::IQOVRAAlarm* alarm = nullptr;
  Qovra::IQOVRAPtz* ptz = nullptr;
};

TEST_F(CmsSchemesRoadTest, PresetsThroughTheExport) {
  QOVRAPrePointList list{};
  std::snprintf(list.camera_id, sizeof(list.camera_id), "%s", kCamera);
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryPrePoint(handle, &list, kTimeoutMs));
  ASSERT_EQ(2, list.count);
  EXPECT_EQ(1, list.points[0].number);
  EXPECT_STREQ("Gate", list.points[0].name);
  EXPECT_STREQ("Yard", list.points[1].name);
  EXPECT_EQ("clientid=0&channelno=0&cameraid=&devid=1001", LastBody(74));

  // More records than the body holds: the first 128, of which the list
  // keeps those numbered 1..80.
  std::string many;
  for (int i = 1; i <= 300; ++i) {
    std::string record(36, '\0');
    record[0] = static_cast<char>(i & 0xff);
    record.replace(4, 1, "n");
    many += record;
  }
  cms.Schemes().SetPresets("1001$0", many);
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryPrePoint(handle, &list, kTimeoutMs));
  EXPECT_EQ(80, list.count);
  EXPECT_EQ(80, list.points[79].number);
}

TEST_F(CmsSchemesRoadTest, TvWallThroughItsInterface) {
  int32_t seq = tvWall->GetTvWallList();
  CallbackLog::Entry got = log.AnswerOf(Qovra::kCmdGetTvWallList, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("1:Hall;", got.text);

  seq = tvWall->GetTvWallInfo(1);
  got = log.AnswerOf(Qovra::kCmdGetTvWallInfo, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("<TVWall id=\"1\" screens=\"4\"/>", got.text);
  seq = tvWall->GetTvWallInfo(9);
  EXPECT_EQ(1000404, log.AnswerOf(Qovra::kCmdGetTvWallInfo, seq).result);

  seq = tvWall->GetTvWallSchemeList(1);
  got = log.AnswerOf(Qovra::kCmdGetTvWallSchemeList, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("5:Morning;", got.text);
  seq = tvWall->GetTvWallSchemeInfo(1, 0, "DC1", 5);
  got = log.AnswerOf(Qovra::kCmdGetTvWallSchemeInfo, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("<Task id=\"5\"/>", got.text);

  seq = tvWall->ModifySchemeBaseInfo(1, 5, "Evening", "two cameras");
  EXPECT_EQ(0, log.AnswerOf(Qovra::kCmdModifySchemeBaseInfo, seq).result);
  simplatform::SimTvWallTask task;
  ASSERT_TRUE(cms.Schemes().FindTask(1, 5, &task));
  EXPECT_EQ("Evening", task.name);
  EXPECT_EQ("two cameras", task.description);

  Qovra::MapToTvWallInfo map;
  map.m_type = 2;
  std::snprintf(map.m_matrixId, sizeof(map.m_matrixId), "%s", "M1");
  map.m_tvIndex = 1;
  map.m_splitNum = 4;
  map.m_width = 0.5f;
  map.m_height = 0.5f;
  const char kTask[] = "<Task cam=\"1001$1\"/>";
  map.m_taskData = kTask;
  map.m_taskDataLength = static_cast<int32_t>(std::strlen(kTask));
  seq = tvWall->MapToTvWall(&map);
  EXPECT_EQ(0, log.AnswerOf(Qovra::kCmdMapToTvWall, seq).result);
  EXPECT_EQ("clientid=27&matrixId=M1&type=2&tvIndex=1&subTvIndex=0&splitNum=4&left=0.000000"
            "&top=0.000000&width=0.500000&height=0.500000&tvType=0&task=<Task cam=\"1001$1\"/>",
            LastBody(147));
  seq = tvWall->TvWallPowerControl("M1", 1, 0, true);
  EXPECT_EQ(0, log.AnswerOf(Qovra::kCmdTvWallPowerControl, seq).result);
  EXPECT_NE(std::string::npos, LastBody(147).find("&type=8&"));
  EXPECT_NE(std::string::npos, LastBody(147).find("&tvType=1&task="));

  seq = tvWall->DelTvWallTask(1, 5);
  EXPECT_EQ(0, log.AnswerOf(Qovra::kCmdDelTvWallTask, seq).result);
  EXPECT_FALSE(cms.Schemes().FindTask(1, 5, &task));
  seq = tvWall->GetTvWallSchemeInfo(1, 0, "DC1", 5);
  EXPECT_EQ(1000404, log.AnswerOf(Qovra::kCmdGetTvWallSchemeInfo, seq).result);

  ASSERT_EQ(1, cms.PushFunMessage(206, 1, 3, "screen 3", "M1"));
  EXPECT_EQ("1:1:screen 3", log.NoticeOf(Qovra::kCmdTvWallNotify).text);
}

TEST_F(CmsSchemesRoadTest, AlarmSchemesAndCruisesThroughTheirInterfaces) {
  int32_t seq = alarm->GetSchemeList();
  CallbackLog::Entry got = log.AnswerOf(Qovra::kCmdGetSchemeList, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("1:Night;", got.text);

  const char kDocument[] = "<AlarmScheme a=\"1&amp;2\"/>";
  seq = alarm->SaveSchemeFile(0, "Weekend", 1, 1, "all day", kDocument,
                              static_cast<uint32_t>(std::strlen(kDocument)));
  got = log.AnswerOf(Qovra::kCmdSaveSchemeFile, seq);
  ASSERT_EQ(0, got.result);
  const uint32_t stored = static_cast<uint32_t>(std::stoul(got.text));
  EXPECT_NE(0u, stored);
  simplatform::SimScheme scheme;
  ASSERT_TRUE(cms.Schemes().FindScheme(stored, &scheme));
  EXPECT_EQ(kDocument, scheme.document);
  EXPECT_EQ("Weekend", scheme.name);

  seq = alarm->GetSchemeFile(stored);
  got = log.AnswerOf(Qovra::kCmdGetSchemeFile, seq);
  EXPECT_EQ(0, got.result);
  // The server writes the document unescaped: it ends at its first "&".
  EXPECT_EQ("Weekend:<AlarmScheme a=\"1", got.text);

  seq = alarm->DelSchemeFile(stored);
  EXPECT_EQ(0, log.AnswerOf(Qovra::kCmdDelSchemeFile, seq).result);
  EXPECT_FALSE(cms.Schemes().FindScheme(stored, &scheme));
  seq = alarm->GetSchemeFile(stored);
  EXPECT_EQ(1000404, log.AnswerOf(Qovra::kCmdGetSchemeFile, seq).result);

  seq = alarm->GetTimeTemplate(1);
  got = log.AnswerOf(Qovra::kCmdTimeTemplate, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("Weekdays", got.text);

  const char kCruise[] = "<Cruise><Point n=\"1\" stay=\"5\"/></Cruise>";
  seq = ptz->SaveCruise(kCamera, kCruise, static_cast<int32_t>(std::strlen(kCruise)));
  EXPECT_EQ(0, log.AnswerOf(Qovra::kCmdPtzSaveCruise, seq).result);
  EXPECT_EQ(kCruise, cms.Schemes().Cruise("1001$0"));
  seq = ptz->QueryCruise(kCamera);
  got = log.AnswerOf(Qovra::kCmdPtzCruiseQuery, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ(kCruise, got.text);
  // A track longer than the request carries is refused, not cut.
  const std::string longTrack(8000, 'c');
  seq = ptz->SaveCruise(kCamera, longTrack.c_str(), static_cast<int32_t>(longTrack.size()));
  EXPECT_EQ(3, log.AnswerOf(Qovra::kCmdPtzSaveCruise, seq).result);

  ASSERT_EQ(1, cms.PushFunMessage(88, 7, 8, "42", "door forced"));
  EXPECT_EQ("5:42:door forced", log.NoticeOf(Qovra::kCmdCMSAlarmNotify).text);
}

}  // namespace
