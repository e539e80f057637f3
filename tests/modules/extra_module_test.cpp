// The extra module between a fake CMS module, a fake server manager and the
// tool kit's area document.
#include "modules/extra/extra_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/extra_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "support/module_test_env.h"
#include "support/wait.h"
#include "toolkit/tool_kit_impl.h"
#include "toolkit/xml_area.h"

namespace {

using Qovra::ExtraModule;
using Qovra::QOVRAMessage;
using qovra_test::RecordingQueue;

// A module that answers every request at once through answer (which may
// change the body) and keeps a copy of what the bodies held.
class AnsweringModule : public Qovra::QOVRAModule {
 public:
  using Answer = std::function<int32_t(QOVRAMessage* msg)>;
  AnsweringModule(int32_t type, Answer answer)
      : Qovra::QOVRAModule(type, nullptr), m_answer(std::move(answer)) {}

  // The message is recorded before it is answered. A test that has waited for the answer can
  // therefore look in Received at once and find the message there; with the two steps swapped,
  // that lookup would race with the worker.
  int32_t DealWithOneRequest(QOVRAMessage* msg) override {
    const int32_t result = m_answer(msg);
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // What is kept is a reference to the message, and the lock is released before Response runs,
      // so answering never happens while m_lock is held.
      m_received.emplace_back(msg);
    }
    QOVRAMessage::Response(msg, result);
    return 0;
  }
  // Returns its own list in order of arrival, so callers can walk it without the lock while
  // further messages come in, and index 1 is the second message received for cmd.
  std::vector<orb::DRef<QOVRAMessage>> Received(int32_t cmd) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<orb::DRef<QOVRAMessage>> found;
    for (const auto& m : m_received) {
      if (m->GetBody()->m_cmdId == cmd) found.push_back(m);
    }
    return found;
  }
  void Forget() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_received.clear();
  }

 protected:
  // The worker calls DealWithOneRequest, which uses the members below. Stopping has to happen in
  // this destructor, because by the time the base destructor runs those members are gone and the
  // override no longer applies.
  ~AnsweringModule() override { StopWorkers(); }

 private:
  Answer m_answer;
  std::mutex m_lock;
  std::vector<orb::DRef<QOVRAMessage>> m_received;
};

// Puts the two fakes and the real tool kit in front of the module under test and leaves every
// other module type to the base environment. The pointers are not owned; the fixture keeps their
// targets alive longer than this object.
class ExtraEnv : public qovra_test::TestModuleEnv {
 public:
  ExtraEnv(World* world, Qovra::QOVRAModule* cms, Qovra::QOVRAModule* serverMgr,
           QovraToolKit::IToolKitEntity* toolKit)
      : TestModuleEnv(world), m_cms(cms), m_serverMgr(serverMgr), m_toolKit(toolKit) {}
  Qovra::QOVRAModule* GetModule(int32_t type) override {
    if (type == Qovra::kModuleCms) return m_cms;
    if (type == Qovra::kModuleServerMgr) return m_serverMgr;
    return TestModuleEnv::GetModule(type);
  }
  QovraToolKit::IToolKitEntity* GetToolKit() override { return m_toolKit; }

 private:
  Qovra::QOVRAModule* m_cms;
  Qovra::QOVRAModule* m_serverMgr;
  QovraToolKit::IToolKitEntity* m_toolKit;
};

class ExtraModuleTest : public ::testing::Test {
 protected:
  // The callback and both fakes run before the module that sends to them. If the assertion on
  // Start fails, the test body is skipped but TearDown still runs.
  void SetUp() override {
    m_world.callback->Start();
    m_cms->Start();
    m_serverMgr->Start();
    ASSERT_EQ(0, m_module->Start());
  }
  // The sender stops first, then the receivers, and only then are the recorded messages dropped.
  // One test stops the module itself, so its Stop must accept a second call here.
  void TearDown() override {
    m_module->Stop();
    m_cms->Stop();
    m_serverMgr->Stop();
    m_world.callback->Stop();
    m_world.callback->Forget();
    m_cms->Forget();
    m_serverMgr->Forget();
  }

  // What the fake CMS answers: a new area gets id 17, a query the text of
  // m_serverText.
  int32_t CmsAnswer(QOVRAMessage* msg) {
    Qovra::QOVRACBMessage* body = msg->GetBody();
    if (body->m_cmdId == Qovra::kCmdAddArea) {
      msg->GetBodyAs<Qovra::AddAreaMsg>()->m_areaId = m_nextAreaId++;
    } else if (auto* ask = msg->GetBodyAs<Qovra::AskForAreaInfoMsg>()) {
      // Tests replace m_serverText from their own thread, hence the lock around the read.
      std::lock_guard<std::mutex> guard(m_textLock);
      ask->m_data.Assign(m_serverText.data(), static_cast<uint32_t>(m_serverText.size()));
    }
    return Qovra::kReplyOk;
  }

  // Each message gets a fresh sequence number, starting at 1, by which Run finds its answer. Body
  // must be the type belonging to cmd, since fill receives the converted pointer unchecked. m_seq
  // has no lock, so messages are to be made in the test thread only.
  template <class Body>
  orb::DRef<QOVRAMessage> Make(int32_t cmd, const std::function<void(Body*)>& fill = nullptr) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
    msg->GetBody()->m_seq = ++m_seq;
    if (fill) fill(msg->GetBodyAs<Body>());
    return msg;
  }
  // Posts msg as the interface does and waits for its answer: the result,
  // or -1000 when none comes.
  int32_t Run(const orb::DRef<QOVRAMessage>& msg) {
    const int32_t seq = msg->GetBody()->m_seq;
    // A refused post gives -1001, which keeps it apart from a message that was accepted but never
    // answered.
    if (QOVRAMessage::Post(msg.Get(), m_module.Get(), m_world.callback.Get(), true) != 0) {
      return -1001;
    }
    orb::DRef<QOVRAMessage> answer =
        m_world.callback->WaitFor(msg->GetBody()->m_cmdId, Qovra::kMsgKindResponse, seq);
    return answer ? answer->GetBody()->m_result : -1000;
  }
  QovraToolKit::IXMLArea* Document() {
    return dynamic_cast<QovraToolKit::IXMLArea*>(m_toolKit.GetXMLObject(QovraToolKit::kXMLArea));
  }
  orb::DRef<QOVRAMessage> AddArea(const char* name, std::vector<orb::DStr> devices,
                                  int32_t type = 2) {
    // The lambda moves from devices through a reference, which works because Make calls it once,
    // before returning.
    return Make<Qovra::AddAreaMsg>(Qovra::kCmdAddArea, [&](Qovra::AddAreaMsg* area) {
      area->m_areaType = type;
      orb::DStrCopy(area->m_name, name, sizeof(area->m_name));
      area->m_points = {{120.5, 30.25}, {121.0, 30.5}, {120.75, 31.0}};
      area->m_deviceIds = std::move(devices);
    });
  }

  // The order of these members matters. The fakes use the id counter and the text above them,
  // m_env takes pointers to the world, the tool kit and the fakes, and m_module takes m_env.
  // Destruction runs in reverse, so the fixture lets go of the module before anything it points
  // to.
  qovra_test::TestModuleEnv::World m_world;
  QovraToolKit::ToolKitImpl m_toolKit;
  int32_t m_nextAreaId = 17;  // fake CMS worker only
  std::mutex m_textLock;
  std::string m_serverText;
  orb::DRef<AnsweringModule> m_cms{
      new AnsweringModule(Qovra::kModuleCms, [this](QOVRAMessage* msg) { return CmsAnswer(msg); })};
  // The server manager routes no OSD command.
  orb::DRef<AnsweringModule> m_serverMgr{new AnsweringModule(
      Qovra::kModuleServerMgr, [](QOVRAMessage*) { return Qovra::kReplyNotHandled; })};
  ExtraEnv m_env{&m_world, m_cms.Get(), m_serverMgr.Get(), &m_toolKit};
  orb::DRef<ExtraModule> m_module{new ExtraModule(&m_env)};
  int32_t m_seq = 0;
};

TEST_F(ExtraModuleTest, AddedAreaTakesTheServersIdRelatesItsDevicesAndUploadsThem) {
  ASSERT_EQ(0, Run(AddArea("north gate", {"d1", "d2", "d3"})));

  QovraToolKit::AreaMap areas = m_module->GetAreaInfos();
  ASSERT_EQ(1u, areas.count(17));
  EXPECT_STREQ("north gate", areas[17].areaname);
  EXPECT_EQ(3u, areas[17].points.size());
  EXPECT_TRUE(m_module->IsAreaNameUsed("north gate"));
  for (const char* device : {"d1", "d2", "d3"}) EXPECT_EQ(1, m_module->GetDevAreaCount(device));
  QovraToolKit::DeviceAreaMap relations = m_module->GetDevAreaRelations();
  // The inner map leads from area id to area type; 2 is the default type of AddArea.
  EXPECT_EQ(2, relations["d2"][17]);

  // The sent add carried the position document and the upload followed.
  auto adds = m_cms->Received(Qovra::kCmdAddArea);
  ASSERT_EQ(1u, adds.size());
  auto* sent = adds[0]->GetBodyAs<Qovra::AddAreaMsg>();
  EXPECT_NE(nullptr, std::strstr(sent->m_positions.Text(), "AreaPosition"));
  // The device ids do not travel with the add; they reach the server in the separate relation
  // upload.
  EXPECT_TRUE(sent->m_deviceIds.empty());
  // The answer to the add does not promise that the upload has arrived yet, so the test waits for
  // it.
  ASSERT_TRUE(
      qovra_test::WaitUntil([&] { return !m_cms->Received(Qovra::kCmdUploadRelation).empty(); }));
  const std::string uploaded = m_cms->Received(Qovra::kCmdUploadRelation)[0]
                                   ->GetBodyAs<Qovra::UploadRelationMsg>()
                                   ->m_data.Text();
  for (const char* device : {"\"d1\"", "\"d2\"", "\"d3\""}) {
    EXPECT_NE(std::string::npos, uploaded.find(device)) << uploaded;
  }
  EXPECT_NE(std::string::npos, uploaded.find("areaids=\"17$\"")) << uploaded;
}

TEST_F(ExtraModuleTest, DeletingTheLastRelatedAreaUploadsEmptyRelations) {
  ASSERT_EQ(0, Run(AddArea("a", {"d1", "d2"})));
  // Waiting for the first upload here makes sure that the second one, read below at index 1, stems
  // from the deletion.
  ASSERT_TRUE(qovra_test::WaitUntil(
      [&] { return m_cms->Received(Qovra::kCmdUploadRelation).size() == 1; }));
  ASSERT_EQ(0, Run(Make<Qovra::DelAreaMsg>(Qovra::kCmdDelArea,
                                           [](Qovra::DelAreaMsg* d) { d->m_areaId = 17; })));
  ASSERT_TRUE(qovra_test::WaitUntil(
      [&] { return m_cms->Received(Qovra::kCmdUploadRelation).size() == 2; }));
  const std::string uploaded = m_cms->Received(Qovra::kCmdUploadRelation)[1]
                                   ->GetBodyAs<Qovra::UploadRelationMsg>()
                                   ->m_data.Text();
  // A device without areas stays in the document with an empty id list instead of being left out.
  EXPECT_NE(std::string::npos, uploaded.find("deviceid=\"d1\" areatype=\"2\" areaids=\"\""))
      << uploaded;
  EXPECT_EQ(0, m_module->GetDevAreaCount("d1"));
  QovraToolKit::AreaMap areas = m_module->GetAreaInfos();
  EXPECT_TRUE(areas.empty());
}

TEST_F(ExtraModuleTest, UploadWithoutChangedRelationsIsAnsweredAndNotSent) {
  // Deleting an area nobody relates to posts an upload, which has nothing
  // to send.
  ASSERT_EQ(0, Run(Make<Qovra::DelAreaMsg>(Qovra::kCmdDelArea,
                                           [](Qovra::DelAreaMsg* d) { d->m_areaId = 5; })));
  // The module posts this upload itself, so there is no known sequence number to wait for. Once it
  // is answered, the final check for an empty list covers it as well as the explicit upload.
  ASSERT_TRUE(m_world.callback->WaitFor(Qovra::kCmdUploadRelation, Qovra::kMsgKindResponse));
  EXPECT_EQ(0, Run(Make<Qovra::UploadRelationMsg>(Qovra::kCmdUploadRelation)));
  EXPECT_TRUE(m_cms->Received(Qovra::kCmdUploadRelation).empty());
}

TEST_F(ExtraModuleTest, LocalRelationChangesAreAnswered) {
  EXPECT_EQ(
      0, Run(Make<Qovra::AddAreaInDevMsg>(Qovra::kCmdAddAreaInDev, [](Qovra::AddAreaInDevMsg* r) {
        r->m_deviceId = "d9";
        r->m_areaId = 4;
        r->m_areaType = 3;
      })));
  EXPECT_EQ(1, m_module->GetDevAreaCount("d9"));
  EXPECT_EQ(
      0, Run(Make<Qovra::DelAreaInDevMsg>(Qovra::kCmdDelAreaInDev, [](Qovra::DelAreaInDevMsg* r) {
        r->m_deviceId = "d9";
        r->m_areaId = 4;
      })));
  EXPECT_EQ(0, m_module->GetDevAreaCount("d9"));
  // The device left its last area: the upload says so.
  EXPECT_EQ(0, Run(Make<Qovra::UploadRelationMsg>(Qovra::kCmdUploadRelation)));
  // Adding and removing the relation end in a single upload, which still carries type 3 although
  // area 4 is gone.
  auto uploads = m_cms->Received(Qovra::kCmdUploadRelation);
  ASSERT_EQ(1u, uploads.size());
  EXPECT_NE(std::string::npos,
            std::string(uploads[0]->GetBodyAs<Qovra::UploadRelationMsg>()->m_data.Text())
                .find("deviceid=\"d9\" areatype=\"3\" areaids=\"\""));
}

TEST_F(ExtraModuleTest, ServerDocumentsAreParsedOrAnswered58) {
  struct Case {
    const char* text;
    int32_t result;
    size_t areas;
  };
  // A complete document, one cut off inside an element, and a complete one with the wrong root.
  // The order counts: the first case leaves one area behind, so the zero expected next shows that
  // a failed parse also drops the areas held before.
  const Case cases[] = {
      {"<AreaInfos count=\"1\"><a areaid=\"3\" areaname=\"x\"/></AreaInfos>", 0, 1},
      {"<AreaInfos count=\"1\"><a areaid=\"3\"", Qovra::kReplyAreaFailed, 0},
      {"<Other/>", Qovra::kReplyAreaFailed, 0},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> guard(m_textLock);
      m_serverText = c.text;
    }
    EXPECT_EQ(c.result, Run(Make<Qovra::AskForAreaInfoMsg>(Qovra::kCmdAskForAreaInfo))) << c.text;
    QovraToolKit::AreaMap areas = m_module->GetAreaInfos();
    EXPECT_EQ(c.areas, areas.size()) << c.text;
  }
}

TEST_F(ExtraModuleTest, PositionDocumentOfAManyPointAreaIsSentWhole) {
  auto msg = Make<Qovra::ModAreaMsg>(Qovra::kCmdModArea, [](Qovra::ModAreaMsg* area) {
    area->m_areaId = 8;
    for (int i = 0; i < 400; ++i) area->m_points.push_back({120.0 + i * 0.001, 30.0});
  });
  ASSERT_EQ(0, Run(msg));
  auto mods = m_cms->Received(Qovra::kCmdModArea);
  ASSERT_EQ(1u, mods.size());
  const std::string sent = mods[0]->GetBodyAs<Qovra::ModAreaMsg>()->m_positions.Text();
  // With 400 points, 2048 bytes is only about five bytes a point, so a whole document is well
  // above it. The closing tag checked next shows that the end was not cut.
  EXPECT_GT(sent.size(), 2048u);
  EXPECT_NE(std::string::npos, sent.rfind("</AreaPosition>")) << sent.substr(sent.size() - 40);
  QovraToolKit::AreaMap areas = m_module->GetAreaInfos();
  // Area 8 was never added, so a modification also stores a record for an unknown id.
  EXPECT_EQ(400u, areas[8].points.size());
}

TEST_F(ExtraModuleTest, OsdConfigurationIsSizedFromItsTextAndItsAnswerPassedOn) {
  struct Case {
    size_t textLength;
    uint32_t mostBytes;
  };
  // A text of 70 characters must give some data, at most 1024 bytes; one of 33 must give none, yet
  // the message is still sent.
  for (const Case& c : {Case{70, 1024}, Case{33, 0}}) {
    // Drops the previous case's message, so that exactly one is expected each time.
    m_serverMgr->Forget();
    auto msg = Make<Qovra::SetDeviceOsdInfoMsg>(
        Qovra::kCmdSetDeviceOsdInfo, [&](Qovra::SetDeviceOsdInfoMsg* osd) {
          osd->m_deviceId = "dev";
          osd->m_osdText = std::string(c.textLength, 'o').c_str();
        });
    EXPECT_EQ(Qovra::kReplyNotHandled, Run(msg));
    auto sent = m_serverMgr->Received(Qovra::kCmdSetDeviceOsdInfo);
    ASSERT_EQ(1u, sent.size());
    const uint32_t length = sent[0]->GetBodyAs<Qovra::SetDeviceOsdInfoMsg>()->m_data.Length();
    EXPECT_LE(length, c.mostBytes);
    if (c.mostBytes > 0) {
      EXPECT_GT(length, 0u);
    }
  }
}

TEST_F(ExtraModuleTest, ConcurrentAddsKeepTheirOwnRecords) {
  // Two threads with 20 adds each make 40 areas, which the fake numbers 17 to 56.
  constexpr int kEach = 20;
  std::vector<orb::DRef<QOVRAMessage>> posted[2];
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
      // All messages are built before the threads start, because Make changes m_seq without a
      // lock. The type is 1 for thread 0 and 2 for thread 1.
      posted[t].push_back(AddArea(name.c_str(), {orb::DStr(name.c_str())}, 1 + t));
    }
  }
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = std::thread([&, t] {
      for (auto& msg : posted[t]) {
        QOVRAMessage::Post(msg.Get(), m_module.Get(), m_world.callback.Get(), true);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(qovra_test::WaitUntil([&] {
    return m_world.callback->Count(Qovra::kCmdAddArea, Qovra::kMsgKindResponse) == 2 * kEach;
  }));
  QovraToolKit::AreaMap areas = m_module->GetAreaInfos();
  ASSERT_EQ(static_cast<size_t>(2 * kEach), areas.size());
  QovraToolKit::DeviceAreaMap relations = m_module->GetDevAreaRelations();
  for (const auto& [id, area] : areas) {
    // The device named as the area belongs to it, with the area's type.
    const orb::DStr device(area.areaname);
    // Checked before the lookup below, since indexing a missing id would insert it with type 0.
    ASSERT_EQ(1u, relations[device].count(id)) << area.areaname;
    EXPECT_EQ(area.areatype, relations[device][id]);
    // The second character of the name is the thread number: "t1-7" was posted by thread 1 and
    // must have type 2. A mix-up between two adds would break this match.
    EXPECT_EQ(area.areaname[1] == '0' ? 1 : 2, area.areatype);
  }
}

TEST_F(ExtraModuleTest, StopWithAnswersStillQueuedIsSafeAndTheDocumentIsLetGo) {
  // None of these answers is awaited, so Stop can meet requests that are still under way.
  for (int i = 0; i < 50; ++i) {
    auto msg = Make<Qovra::AskForAreaInfoMsg>(Qovra::kCmdAskForAreaInfo);
    QOVRAMessage::Post(msg.Get(), m_module.Get(), m_world.callback.Get(), true);
  }
  m_module->Stop();
  // After Stop the queries still return, with empty results, -1, false or 0.
  EXPECT_TRUE(m_module->GetAreaInfos().empty());
  AreaInfo info{};
  EXPECT_EQ(-1, m_module->GetAreaInfo(17, &info));
  EXPECT_FALSE(m_module->IsAreaNameUsed("x"));
  EXPECT_EQ(0, m_module->GetDevAreaCount("d"));
}

}  // namespace
