// Presets, cruises, alarm schemes and the TV wall end to end against the
// simulated management server: the presets through the exported function,
// the rest through the library's own PTZ, alarm and TV-wall interfaces
// (the C interface does not export them yet), with the answers and the
// pushed notices as their callbacks receive them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capi/cpdll_qovra.h"
#include "core/alarm_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_alarm.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_ptz.h"
#include "core/qovra_tv_wall.h"
#include "core/tv_wall_msgs.h"
#include "qovra/qovra.h"
#include "sim_platform_fixture.h"

namespace {

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;
// The server side keeps this camera under "1001$0", the device id and the last part, the channel
// number; the tests below use that shorter key when they look into the simulated server.
constexpr const char* kCamera = "1001$1$0$0";  // a channel with the PTZ right

// What an interface's callback received: per answer or notice, its command,
// kind, sequence, result and what the test reads out of its body.
struct Entry : integration_test::CallbackEntry {
  // Empty both for an empty list and for a body Describe does not know, so result has to be
  // checked on its own.
  std::string text;
};

// Tries the body as one message type after another and renders the first that fits as comparable
// text. Lists become "id:name;" per item, so wall 1 named Hall reads "1:Hall;"; documents are
// taken as they came. A command without a branch here yields an empty string, so a test for a new
// command needs its branch first.
std::string Describe(const Qovra::QOVRACBMessage& body) {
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
    // Kind, wall id and first text only; whatever else the notice carries is not compared.
    return std::to_string(b->m_noticeKind) + ":" + std::to_string(b->m_wallId) + ":" + b->m_text1;
  }
  if (auto* b = CmdBodyAs<GetSchemeListMsg>(body)) {
    std::string out;
    for (const AlarmSchemeInfo& s : b->m_schemes) out += std::to_string(s.m_schemeId) + ":" + s.m_name + ";";
    return out;
  }
  if (auto* b = CmdBodyAs<GetSchemeFileMsg>(body)) return std::string(b->m_name) + ":" + b->m_document.Text();
  // The id the server gave the scheme; the alarm test parses it back into a number to find the
  // stored scheme.
  if (auto* b = CmdBodyAs<SaveSchemeFileMsg>(body)) return std::to_string(b->m_schemeId);
  if (auto* b = CmdBodyAs<TimeTemplateMsg>(body)) {
    // Only the first template is named, and the empty case is caught before the index.
    return b->m_templates.empty() ? "" : std::string(b->m_templates[0].m_name);
  }
  if (auto* b = CmdBodyAs<CMSAlarmNotifyMsg>(body)) {
    return std::to_string(b->m_noticeKind) + ":" + std::to_string(b->m_number) + ":" + b->m_text;
  }
  if (auto* b = CmdBodyAs<PtzCruiseQueryMsg>(body)) return b->m_data;
  return "";
}

// Given to CallbackLog as a template argument: it turns a message body into an Entry, the common
// fields from the fixture's reader and the text from Describe.
Entry ReadEntry(const Qovra::QOVRACBMessage& body) {
  return {integration_test::ReadCallbackEntry(body), Describe(body)};
}

using CallbackLog = integration_test::CallbackLog<Entry, ReadEntry>;

// Each test starts logged in, with the tree loaded and the three interfaces reporting into one
// log. Sharing it works because an answer is looked up by command and sequence together.
class CmsSchemesRoadTest : public integration_test::SimPlatformTest {
 protected:
  void SetUp() override {
    // The server has to run before the login, and the instance has to exist before its interfaces
    // can be fetched through handle.
    StartCms();
    CreateInstance();
    // The cameras are looked up in the loaded tree.
    LogInAndLoadTree();
    tvWall = integration_test::FuncInterface<Qovra::IQOVRATvWall>(handle, Qovra::kFuncTvWall);
    alarm = integration_test::FuncInterface<Qovra::IQOVRAAlarm>(handle, Qovra::kFuncAlarm);
    ptz = integration_test::FuncInterface<Qovra::IQOVRAPtz>(handle, Qovra::kFuncPtz);
    // A fatal failure here leaves SetUp, and gtest then skips the test body, so no test calls
    // through a null interface.
    ASSERT_NE(tvWall, nullptr);
    ASSERT_NE(alarm, nullptr);
    ASSERT_NE(ptz, nullptr);
    ASSERT_EQ(0, tvWall->SetCallback(&CallbackLog::Record, &log));
    ASSERT_EQ(0, alarm->SetCallback(&CallbackLog::Record, &log));
    ASSERT_EQ(0, ptz->SetCallback(&CallbackLog::Record, &log));
  }

  CallbackLog log;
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
  // Each record is 36 bytes: the number's low byte first, then at offset 4 a one-letter name ended
  // by the zero fill. Replacing one character by one keeps the length at 36.
  for (int i = 1; i <= 300; ++i) {
    std::string record(36, '\0');
    // The low byte wraps: record 256 carries 0, and records 257 to 300 carry 1 to 44 again.
    // Reading past the first 128 records would therefore offer valid numbers a second time and
    // show up in the count.
    record[0] = static_cast<char>(i & 0xff);
    record.replace(4, 1, "n");
    many += record;
  }
  cms.Schemes().SetPresets("1001$0", many);
  // The list goes in still holding count 2 from the first query, so this also shows that an old
  // count does not limit the new result. Of numbers 1 to 128, 81 to 128 are dropped, which leaves
  // 80.
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryPrePoint(handle, &list, kTimeoutMs));
  EXPECT_EQ(80, list.count);
  EXPECT_EQ(80, list.points[79].number);
}

TEST_F(CmsSchemesRoadTest, TvWallThroughItsInterface) {
  int32_t seq = tvWall->GetTvWallList();
  Entry got = log.Answer(Qovra::kCmdGetTvWallList, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("1:Hall;", got.text);

  seq = tvWall->GetTvWallInfo(1);
  got = log.Answer(Qovra::kCmdGetTvWallInfo, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("<TVWall id=\"1\" screens=\"4\"/>", got.text);
  // No wall 9 exists: the server's status 404 reaches the caller as 1000000 + 404.
  seq = tvWall->GetTvWallInfo(9);
  EXPECT_EQ(1000404, log.Answer(Qovra::kCmdGetTvWallInfo, seq).result);

  seq = tvWall->GetTvWallSchemeList(1);
  got = log.Answer(Qovra::kCmdGetTvWallSchemeList, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("5:Morning;", got.text);
  seq = tvWall->GetTvWallSchemeInfo(1, 0, "DC1", 5);
  got = log.Answer(Qovra::kCmdGetTvWallSchemeInfo, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("<Task id=\"5\"/>", got.text);

  seq = tvWall->ModifySchemeBaseInfo(1, 5, "Evening", "two cameras");
  EXPECT_EQ(0, log.Answer(Qovra::kCmdModifySchemeBaseInfo, seq).result);
  simplatform::SimTvWallTask task;
  // Looks into the server's own store, since a result of 0 alone would not show that the new texts
  // arrived.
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
  // The length leaves out the terminator, and the request below ends exactly with the task text.
  map.m_taskDataLength = static_cast<int32_t>(std::strlen(kTask));
  seq = tvWall->MapToTvWall(&map);
  EXPECT_EQ(0, log.Answer(Qovra::kCmdMapToTvWall, seq).result);
  // Fields left unset above travel as zeros, such as subTvIndex and left. Sizes are written with
  // six decimals, 0.5 as 0.500000, and clientid is the logged-in user's id, 27.
  EXPECT_EQ("clientid=27&matrixId=M1&type=2&tvIndex=1&subTvIndex=0&splitNum=4&left=0.000000"
            "&top=0.000000&width=0.500000&height=0.500000&tvType=0&task=<Task cam=\"1001$1\"/>",
            LastBody(147));
  // Power control travels as the same operation 147 as the mapping, told apart by type 8; tvType
  // is 1 here where the mapping sent 0.
  seq = tvWall->TvWallPowerControl("M1", 1, 0, true);
  EXPECT_EQ(0, log.Answer(Qovra::kCmdTvWallPowerControl, seq).result);
  EXPECT_NE(std::string::npos, LastBody(147).find("&type=8&"));
  EXPECT_NE(std::string::npos, LastBody(147).find("&tvType=1&task="));

  seq = tvWall->DelTvWallTask(1, 5);
  EXPECT_EQ(0, log.Answer(Qovra::kCmdDelTvWallTask, seq).result);
  EXPECT_FALSE(cms.Schemes().FindTask(1, 5, &task));
  // The same call that succeeded before the deletion now gets 404, so the task is gone for readers
  // too.
  seq = tvWall->GetTvWallSchemeInfo(1, 0, "DC1", 5);
  EXPECT_EQ(1000404, log.Answer(Qovra::kCmdGetTvWallSchemeInfo, seq).result);

  ASSERT_EQ(1, cms.PushFunMessage(206, 1, 3, "screen 3", "M1"));
  // A pushed notice answers no call and has no sequence to match, so it is looked up by its
  // command alone.
  EXPECT_EQ("1:1:screen 3", log.Notice(Qovra::kCmdTvWallNotify).text);
}

TEST_F(CmsSchemesRoadTest, AlarmSchemesAndCruisesThroughTheirInterfaces) {
  int32_t seq = alarm->GetSchemeList();
  Entry got = log.Answer(Qovra::kCmdGetSchemeList, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("1:Night;", got.text);

  const char kDocument[] = "<AlarmScheme a=\"1&amp;2\"/>";
  // Id 0 asks for a new scheme; the answer brings the id the server chose, which must not be 0.
  seq = alarm->SaveSchemeFile(0, "Weekend", 1, 1, "all day", kDocument,
                              static_cast<uint32_t>(std::strlen(kDocument)));
  got = log.Answer(Qovra::kCmdSaveSchemeFile, seq);
  // Fatal on purpose: std::stoul below throws on text that holds no number.
  ASSERT_EQ(0, got.result);
  const uint32_t stored = static_cast<uint32_t>(std::stoul(got.text));
  EXPECT_NE(0u, stored);
  simplatform::SimScheme scheme;
  ASSERT_TRUE(cms.Schemes().FindScheme(stored, &scheme));
  // The stored copy is whole, so the shortening seen in the fetch below happens on the way back,
  // not while saving.
  EXPECT_EQ(kDocument, scheme.document);
  EXPECT_EQ("Weekend", scheme.name);

  seq = alarm->GetSchemeFile(stored);
  got = log.Answer(Qovra::kCmdGetSchemeFile, seq);
  EXPECT_EQ(0, got.result);
  // The server writes the document unescaped: it ends at its first "&".
  EXPECT_EQ("Weekend:<AlarmScheme a=\"1", got.text);

  seq = alarm->DelSchemeFile(stored);
  EXPECT_EQ(0, log.Answer(Qovra::kCmdDelSchemeFile, seq).result);
  EXPECT_FALSE(cms.Schemes().FindScheme(stored, &scheme));
  seq = alarm->GetSchemeFile(stored);
  // Fetching the deleted id must fail with the server's 404, not return the old document.
  EXPECT_EQ(1000404, log.Answer(Qovra::kCmdGetSchemeFile, seq).result);

  seq = alarm->GetTimeTemplate(1);
  got = log.Answer(Qovra::kCmdTimeTemplate, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("Weekdays", got.text);

  const char kCruise[] = "<Cruise><Point n=\"1\" stay=\"5\"/></Cruise>";
  seq = ptz->SaveCruise(kCamera, kCruise, static_cast<int32_t>(std::strlen(kCruise)));
  EXPECT_EQ(0, log.Answer(Qovra::kCmdPtzSaveCruise, seq).result);
  // Checked in the server's store first, then read back through QueryCruise, so a fault in one
  // direction cannot hide behind the other.
  EXPECT_EQ(kCruise, cms.Schemes().Cruise("1001$0"));
  seq = ptz->QueryCruise(kCamera);
  got = log.Answer(Qovra::kCmdPtzCruiseQuery, seq);
  EXPECT_EQ(0, got.result);
  EXPECT_EQ(kCruise, got.text);
  // A track longer than the request carries is refused, not cut.
  const std::string longTrack(8000, 'c');
  // The refusal arrives as an ordinary answer under the returned sequence, with result 3, so the
  // caller still has to wait for the callback.
  seq = ptz->SaveCruise(kCamera, longTrack.c_str(), static_cast<int32_t>(longTrack.size()));
  EXPECT_EQ(3, log.Answer(Qovra::kCmdPtzSaveCruise, seq).result);

  ASSERT_EQ(1, cms.PushFunMessage(88, 7, 8, "42", "door forced"));
  // The number 42 is pushed as text and read from the notice's number field; the 7 and 8 of the
  // push do not show in the compared text, and the kind reads 5.
  EXPECT_EQ("5:42:door forced", log.Notice(Qovra::kCmdCMSAlarmNotify).text);
}

}  // namespace
