// Presets, cruises, alarm schemes, time templates and the TV wall through
// the management-server client: the requests on the wire, the answers
// copied into the bodies (bounded by the bytes that came), the refusals,
// and the alarm and TV-wall notices the server pushes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cms_peer_fixture.h"
#include "cms_test_env.h"
#include "cms_test_peer.h"
#include "core/alarm_msgs.h"
#include "core/ptz_msgs.h"
#include "core/tv_wall_msgs.h"
#include "devicegroup/dgp_imp.h"
#include "modules/cms/cms_scheme_requests.h"
#include "protocol/messages/client/cfl_cu_cruise.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_message.h"
#include "protocol/messages/client/cfl_cu_query_point.h"
#include "protocol/messages/extended/cfl_cu_save_scheme_file.h"
#include "simplatform/sim_fixtures.h"

namespace {

using cmstest::Answer;
using cmstest::BodyAnswer;
using Qovra::CmsSchemeRequests;
using Qovra::QOVRAMessage;

// One 36-byte preset record as it travels.
std::string PresetRecord(uint8_t number, const std::string& two, const std::string& name) {
  // Layout: the number at 0, two characters at 1 and 2, one byte that is skipped, and the name in
  // the 32 bytes from 4 to 35. The text for "two" must have at least two characters, as both are
  // read without a check.
  std::string record(36, '\0');
  record[0] = static_cast<char>(number);
  record[1] = two[0];
  record[2] = two[1];
  record[3] = 'z';  // not copied
  // A longer name is cut to 32 bytes and a shorter one leaves zeros behind it. As many bytes go in
  // as come out, so the record stays at 36. A full 32-byte name leaves no room for a NUL.
  record.replace(4, std::min<size_t>(name.size(), 32), name.substr(0, 32));
  return record;
}

// Numbers and names count from 1, which ties each record to its place. The number is a single byte
// and wraps after 255, so record 300 carries 44, while its name still says p300.
std::string Presets(size_t n) {
  std::string wire;
  for (size_t i = 0; i < n; ++i) wire += PresetRecord(static_cast<uint8_t>(i + 1), "ab", "p" + std::to_string(i + 1));
  return wire;
}

TEST(CmsPresetCopy, WholeRecordsAtMostTheBodysRoom) {
  const std::string many = Presets(300);
  // Two limits apply, whole records and the 128 places of the body: 35 bytes hold none, 200 hold
  // five with 20 left over, and both 150 and 300 records stop at 128.
  const struct {
    size_t length;
    int count;
  } cases[] = {{0, 0}, {35, 0}, {180, 5}, {200, 5}, {150 * 36, 128}, {300 * 36, 128}};
  for (const auto& c : cases) {
    Qovra::PtzPointQueryMsg body;
    CmsSchemeRequests::CopyPresets(many.data(), c.length, &body);
    EXPECT_EQ(c.count, body.m_count) << c.length;
    if (c.count > 0) {
      // The last copied number must equal the count, which shows that the records were read in
      // order from the first one. 128 still fits the byte.
      EXPECT_EQ(c.count, body.m_points[c.count - 1].m_number) << c.length;
      EXPECT_STREQ("ab", body.m_points[0].m_text);
    }
  }
  // A 32-byte name without a NUL keeps 31 characters.
  const std::string full = PresetRecord(9, "xy", std::string(32, 'n'));
  Qovra::PtzPointQueryMsg body;
  CmsSchemeRequests::CopyPresets(full.data(), full.size(), &body);
  ASSERT_EQ(1, body.m_count);
  EXPECT_EQ(std::string(31, 'n'), body.m_points[0].m_name);
}

// A preset answer carrying any number of records: the class writes at most
// 128, so its head is written with the length of the records given.
std::string PresetAnswer(const CFLMessage& request, const std::string& records) {
  std::string head = Answer<CFLCUQueryPointResponse>(request);
  const std::string empty = "Content-Length: 0\r\n";
  const size_t at = head.find(empty);
  if (at == std::string::npos) return std::string();
  head.replace(at, empty.size(), "Content-Length: " + std::to_string(records.size()) + "\r\n");
  return head + records;
}

class CmsSchemeRequestsTest : public cmstest::CmsPeerFixture {
 protected:
  // The preset and cruise requests look their camera up in the device tree, so the tree must be
  // loaded as well as the user logged in.
  void SetUp() override {
    CmsPeerFixture::SetUp();
    ASSERT_EQ(0, LoadFixtureTree());
    LogIn();
  }
  // The head line and body of the last request of an operation, as sent.
  std::string LastWire(const std::string& name) {
    const std::string wire = peer.Received();
    const size_t at = wire.rfind("/" + name + " HTTP/1.1\r\n");
    return at == std::string::npos ? std::string() : wire.substr(wire.rfind("POST ", at));
  }
  // Builds the first two lines a request must start with. Content-Length directly follows the
  // request line, so the caller can compare the text from position 0.
  static std::string Addressed(const std::string& host, const std::string& name,
                               const std::string& body) {
    return "POST http://" + host + "/" + name + " HTTP/1.1\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n";
  }
  // The peer's port is known only at run time, so the address is put together on each call.
  std::string Host() const { return "127.0.0.1:" + std::to_string(peer.Port()); }
};

// Every form request of the family, written out by hand from its key order.
TEST_F(CmsSchemeRequestsTest, FormRequestsCarryTheirFieldsInOrder) {
  struct Case {
    const char* name;
    uint32_t operation;
    // Says whether the request line names the server. The requests without it carry ":0" as their
    // host, although they go over the same connection to the same peer.
    bool addressed;
    std::function<int32_t()> send;
    std::string body;
  };
  const Case cases[] = {
      {"cuQueryPoint", 74, true,
       [&] {
         // The preset query sends client id 0 and leaves "cameraid" empty, while the cruise
         // requests below fill in both. All of them take device 1001 and channel 1 from the same
         // camera id.
         return Send<Qovra::PtzPointQueryMsg>(Qovra::kCmdPtzPointQuery, [](Qovra::PtzPointQueryMsg& b) {
           orb::DFieldCopy(b.m_cameraId, "1001$1$0$1");
         });
       },
       "clientid=0&channelno=1&cameraid=&devid=1001"},
      {"cuLoadCruise", 76, true,
       [&] {
         return Send<Qovra::PtzCruiseQueryMsg>(Qovra::kCmdPtzCruiseQuery, [](Qovra::PtzCruiseQueryMsg& b) {
           orb::DFieldCopy(b.m_cameraId, "1001$1$0$1");
         });
       },
       "clientid=27&channelno=1&devid=1001&cameraid=1001$1"},
      {"cuSaveCruise", 77, true,
       [&] {
         return Send<Qovra::PtzSaveCruiseMsg>(Qovra::kCmdPtzSaveCruise, [](Qovra::PtzSaveCruiseMsg& b) {
           orb::DFieldCopy(b.m_cameraId, "1001$1$0$1");
           // The track stands in the middle of this form, with "cameraid" behind it. That is why
           // its text is limited, unlike documents that close a form.
           b.m_data.Assign("<Cruise p=\"1\"/>", 15);
         });
       },
       "clientid=27&channelno=1&devid=1001&xml=<Cruise p=\"1\"/>&cameraid=1001$1"},
      {"cuGetSchemeInfo", 1033, true,
       [&] {
         return Send<Qovra::GetSchemeFileMsg>(Qovra::kCmdGetSchemeFile,
                                              [](Qovra::GetSchemeFileMsg& b) { b.m_schemeId = 7; });
       },
       "id=7"},
      {"deleteSchemeInfo", 1035, true,
       [&] {
         return Send<Qovra::DelSchemeFileMsg>(Qovra::kCmdDelSchemeFile,
                                              [](Qovra::DelSchemeFileMsg& b) { b.m_schemeId = 8; });
       },
       "id=8"},
      {"datetimeTempQuery", 169, true,
       [&] {
         return Send<Qovra::TimeTemplateMsg>(Qovra::kCmdTimeTemplate,
                                             [](Qovra::TimeTemplateMsg& b) { b.m_templateId = 4; });
       },
       "id=4"},
      {"cuGetFile", 44, true,
       [&] {
         // The wall's number travels as the file name, not as "id", which stays 0.
         return Send<Qovra::GetTvWallInfoMsg>(Qovra::kCmdGetTvWallInfo,
                                              [](Qovra::GetTvWallInfoMsg& b) { b.m_wallId = 12; });
       },
       "id=0&type=10&compresstype=0&filename=12"},
      {"cuGetFile", 44, true,
       [&] {
         // Wall 0 gives an empty file name and not the text "0".
         return Send<Qovra::GetTvWallInfoMsg>(Qovra::kCmdGetTvWallInfo,
                                              [](Qovra::GetTvWallInfoMsg& b) { b.m_wallId = 0; });
       },
       "id=0&type=10&compresstype=0&filename="},
      {"querytvwalltasklist", 372, false,
       [&] {
         return Send<Qovra::GetTvWallSchemeListMsg>(Qovra::kCmdGetTvWallSchemeList,
                                                    [](Qovra::GetTvWallSchemeListMsg& b) { b.m_wallId = 3; });
       },
       "tvwallId=3"},
      {"gettvwalltaskinfo", 373, false,
       [&] {
         return Send<Qovra::GetTvWallSchemeInfoMsg>(
             Qovra::kCmdGetTvWallSchemeInfo, [](Qovra::GetTvWallSchemeInfoMsg& b) {
               b.m_wallId = 3;
               b.m_taskId = 5;
               orb::DFieldCopy(b.m_deviceCode, "DC1");
               b.m_type = 2;
             });
       },
       "taskId=5&tvwallId=3&deviceCode=DC1&type=2"},
      {"deletuserfile", 375, false,
       [&] {
         return Send<Qovra::DelTvWallTaskMsg>(Qovra::kCmdDelTvWallTask, [](Qovra::DelTvWallTaskMsg& b) {
           b.m_wallId = 3;
           b.m_taskId = 5;
           // The name given here must not appear on the wire: the expected form has the "filename"
           // key with nothing behind it.
           orb::DFieldCopy(b.m_fileName, "ignored");
         });
       },
       "filename=&tvwallId=3&taskId=5"},
      {"updatetvwalltask", 376, false,
       [&] {
         return Send<Qovra::ModifySchemeBaseInfoMsg>(
             Qovra::kCmdModifySchemeBaseInfo, [](Qovra::ModifySchemeBaseInfoMsg& b) {
               b.m_wallId = 3;
               b.m_taskId = 5;
               orb::DFieldCopy(b.m_name, "Night");
               orb::DFieldCopy(b.m_description, "left half");
             });
       },
       "taskId=5&tvwallId=3&name=Night&desc=left half"},
  };
  // cuGetFile stands in the table twice. Counting per operation makes the second row wait for the
  // second request, and not be content with the first.
  std::map<uint32_t, size_t> seen;
  for (const Case& c : cases) {
    const int32_t seq = c.send();
    ASSERT_TRUE(peer.WaitForRequests(c.operation, ++seen[c.operation])) << c.name;
    const std::string wire = LastWire(c.name);
    // Position 0 is asked for, not just a match somewhere, so the line and the length must open
    // the request.
    EXPECT_EQ(0u, wire.find(Addressed(c.addressed ? Host() : ":0", c.name, c.body)))
        << c.name << "\n" << wire;
    // This finds only the beginning of the body. Together with the exact Content-Length above it
    // fixes the whole of it.
    EXPECT_NE(std::string::npos, wire.find("\r\n\r\n" + c.body)) << c.name << "\n" << wire;
    (void)seq;
  }
  // The two lists ask with a result-only body.
  Send<Qovra::GetSchemeListMsg>(Qovra::kCmdGetSchemeList, nullptr);
  // No filler is passed because these bodies have nothing to set. The numbers below are the
  // operations of the two lists, schemes first and TV walls second.
  Send<Qovra::GetTvWallListMsg>(Qovra::kCmdGetTvWallList, nullptr);
  EXPECT_TRUE(peer.WaitForRequests(1032, 1));
  EXPECT_TRUE(peer.WaitForRequests(358, 1));
}

TEST_F(CmsSchemeRequestsTest, ChannelOutsideTheTreeIsRefusedUnsent) {
  // Three ways to miss: a device the tree doesn't hold, a channel that is no encoder channel, and
  // a text that is no channel id at all. All of them end in the same result, 10.
  const char* unknown[] = {"1009$1$0$0", "1001$3$0$0", "garbage"};
  for (const char* camera : unknown) {
    EXPECT_EQ(10, ResultOf(Qovra::kCmdPtzPointQuery,
                           Send<Qovra::PtzPointQueryMsg>(Qovra::kCmdPtzPointQuery, [&](Qovra::PtzPointQueryMsg& b) {
                             orb::DFieldCopy(b.m_cameraId, camera);
                           })))
        << camera;
    EXPECT_EQ(10, ResultOf(Qovra::kCmdPtzCruiseQuery,
                           Send<Qovra::PtzCruiseQueryMsg>(Qovra::kCmdPtzCruiseQuery, [&](Qovra::PtzCruiseQueryMsg& b) {
                             orb::DFieldCopy(b.m_cameraId, camera);
                           })))
        << camera;
    EXPECT_EQ(10, ResultOf(Qovra::kCmdPtzSaveCruise,
                           Send<Qovra::PtzSaveCruiseMsg>(Qovra::kCmdPtzSaveCruise, [&](Qovra::PtzSaveCruiseMsg& b) {
                             orb::DFieldCopy(b.m_cameraId, camera);
                           })))
        << camera;
  }
  // Nine refusals, three ids for three commands, and none of them may have been sent.
  EXPECT_EQ(0u, peer.Count(74));
  EXPECT_EQ(0u, peer.Count(76));
  EXPECT_EQ(0u, peer.Count(77));
}

TEST_F(CmsSchemeRequestsTest, CruiseThatDoesNotFitOrCarriesAFormSeparatorIsRefused) {
  // Sends one track to a camera that exists and returns the result, so only the text decides the
  // outcome.
  auto save = [&](const std::string& track) {
    return ResultOf(Qovra::kCmdPtzSaveCruise,
                    Send<Qovra::PtzSaveCruiseMsg>(Qovra::kCmdPtzSaveCruise, [&](Qovra::PtzSaveCruiseMsg& b) {
                      orb::DFieldCopy(b.m_cameraId, "1001$1$0$1");
                      b.m_data.Assign(track.data(), static_cast<uint32_t>(track.size()));
                    }));
  };
  // One character over the limit is refused with 3 rather than cut, since a shortened track would
  // be stored as if it were whole.
  EXPECT_EQ(3, save(std::string(CmsSchemeRequests::kMaxCruiseLength + 1, 'c')));
  // "&amp;" would split the form as surely as "&".
  EXPECT_EQ(2, save("<Cruise n=\"a&amp;b\"/>"));
  // A line break is refused with the same code as "&", even though it is common in formatted XML.
  EXPECT_EQ(2, save("<Cruise>\r\n</Cruise>"));
  // Checked before the accepted track below, which raises this count to 1.
  EXPECT_EQ(0u, peer.Count(77));
  // The longest that fits goes whole.
  EXPECT_EQ(0, save(std::string(CmsSchemeRequests::kMaxCruiseLength, 'c')));
  ASSERT_TRUE(peer.WaitForRequests(77, 1));
  auto* sent = CFLMessageCast<CFLCUSaveCruiseRequest>(peer.Request(77, 0).Get());
  ASSERT_NE(sent, nullptr);
  // The peer decodes the request into a fixed text. Its full length shows that the limit leaves
  // room for the NUL there too.
  EXPECT_EQ(CmsSchemeRequests::kMaxCruiseLength, std::strlen(sent->m_xml));
}

// Host texts that would rewrite a form are refused before anything goes
// out, with one code whether the form is the head's or a body built first.
TEST_F(CmsSchemeRequestsTest, TextsThatWouldRewriteTheFormAreRefusedUnsent) {
  // Each row puts a separator or a line break into one text field. The result and the count for
  // the operation are then checked together, so a refusal that still sends would be noticed.
  const struct {
    const char* name;
    int32_t cmd;
    uint32_t operation;
    int32_t result;
    // Takes the command as an argument, so that the row names it once and the loop uses it for
    // sending and for waiting.
    std::function<int32_t(int32_t)> send;
  } cases[] = {
      {"matrix id", Qovra::kCmdMapToTvWall, 147, 2,
       [&](int32_t cmd) {
         return Send<Qovra::MapToTvWallMsg>(cmd, [](Qovra::MapToTvWallMsg& b) {
           // If this went through, the form would hold a second "type" of 8, the value that the
           // power request sends, and mapping a picture might switch a screen.
           orb::DFieldCopy(b.m_matrixId, "M1&type=8");
         });
       }},
      {"power matrix id", Qovra::kCmdTvWallPowerControl, 147, 2,
       [&](int32_t cmd) {
         return Send<Qovra::TvWallPowerControlMsg>(cmd, [](Qovra::TvWallPowerControlMsg& b) {
           // A CR LF followed by what looks like a header line.
           orb::DFieldCopy(b.m_matrixId, "M1\r\nX: 1");
         });
       }},
      {"device code", Qovra::kCmdGetTvWallSchemeInfo, 373, 2,
       [&](int32_t cmd) {
         return Send<Qovra::GetTvWallSchemeInfoMsg>(cmd, [](Qovra::GetTvWallSchemeInfoMsg& b) {
           orb::DFieldCopy(b.m_deviceCode, "DC&taskId=9");
         });
       }},
      {"task name", Qovra::kCmdModifySchemeBaseInfo, 376, 2,
       [&](int32_t cmd) {
         return Send<Qovra::ModifySchemeBaseInfoMsg>(cmd, [](Qovra::ModifySchemeBaseInfoMsg& b) {
           orb::DFieldCopy(b.m_name, "a&tvwallId=1");
         });
       }},
      {"task description", Qovra::kCmdModifySchemeBaseInfo, 376, 2,
       [&](int32_t cmd) {
         return Send<Qovra::ModifySchemeBaseInfoMsg>(cmd, [](Qovra::ModifySchemeBaseInfoMsg& b) {
           // A lone line feed is enough for a refusal; it need not follow a carriage return.
           orb::DFieldCopy(b.m_description, "line\nbreak");
         });
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, ResultOf(c.cmd, c.send(c.cmd))) << c.name;
    EXPECT_EQ(0u, peer.Count(c.operation)) << c.name;
  }
}

TEST_F(CmsSchemeRequestsTest, PresetsAndCruiseAnswersAreCopied) {
  // 300 records come on the large path: 128 kept, not the 8-bit wrap's 44.
  AnswerWith(74, [](CFLMessage& r) { return PresetAnswer(r, Presets(300)); });
  orb::DRef<QOVRAMessage> answer = Run<Qovra::PtzPointQueryMsg>(
      Qovra::kCmdPtzPointQuery, [](Qovra::PtzPointQueryMsg& b) { orb::DFieldCopy(b.m_cameraId, "1001$1$0$1"); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  auto* points = answer->GetBodyAs<Qovra::PtzPointQueryMsg>();
  // 300 in eight bits is 44 (300 - 256), so a count narrowed before it is limited would give 44
  // here. The name at index 127 shows that the last place was really filled.
  EXPECT_EQ(128, points->m_count);
  EXPECT_STREQ("p128", points->m_points[127].m_name);

  // The body holds five good records, but the status is 404. The failure must win: the code is
  // 1000000 plus the status and no record is copied.
  AnswerBody(74, Presets(5), 404);
  answer = Run<Qovra::PtzPointQueryMsg>(
      Qovra::kCmdPtzPointQuery, [](Qovra::PtzPointQueryMsg& b) { orb::DFieldCopy(b.m_cameraId, "1001$1$0$1"); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(1000404, answer->GetBody()->m_result);
  EXPECT_EQ(0, answer->GetBodyAs<Qovra::PtzPointQueryMsg>()->m_count);

  // The cruise answer is encoded by the protocol class, so the request must come back with the
  // very text put into m_xml.
  AnswerWith(76, [](CFLMessage& r) {
    return Answer<CFLCULoadCruiseResponse>(
        r, [](CFLCULoadCruiseResponse& m) { orb::DFieldCopy(m.m_xml, "<Cruise><P n=\"1\"/></Cruise>"); });
  });
  answer = Run<Qovra::PtzCruiseQueryMsg>(
      Qovra::kCmdPtzCruiseQuery, [](Qovra::PtzCruiseQueryMsg& b) { orb::DFieldCopy(b.m_cameraId, "1001$1$0$1"); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  EXPECT_STREQ("<Cruise><P n=\"1\"/></Cruise>", answer->GetBodyAs<Qovra::PtzCruiseQueryMsg>()->m_data);
}

TEST_F(CmsSchemeRequestsTest, SaveSchemeSendsItsFormAndTakesTheStoredId) {
  // The server answers with another id than the 7 that is sent. The body must end up with 41, the
  // number under which the scheme is stored.
  AnswerWith(1034, [](CFLMessage& r) {
    return Answer<CFLCUSaveSchemeFileResponse>(r, [](CFLCUSaveSchemeFileResponse& m) { m.m_id = 41; });
  });
  orb::DRef<QOVRAMessage> answer =
      Run<Qovra::SaveSchemeFileMsg>(Qovra::kCmdSaveSchemeFile, [](Qovra::SaveSchemeFileMsg& b) {
        b.m_schemeId = 7;
        orb::DFieldCopy(b.m_name, "Night");
        b.m_status = 1;
        b.m_templateId = 2;
        orb::DFieldCopy(b.m_description, "Outside hours");
        b.m_document.Assign("<A x=\"1&2\"/>", 12);
      });
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  EXPECT_EQ(41u, answer->GetBodyAs<Qovra::SaveSchemeFileMsg>()->m_schemeId);
  // The document ends the form, so its own "&" travels unharmed.
  const std::string body =
      "id=7&templateid=2&schemename=Night&desc=Outside hours&status=1&count=12&data=<A x=\"1&2\"/>";
  const std::string wire = peer.Received();
  // The exact length shows that nothing follows the document. Only the body text is searched for
  // below, so that alone would not prove it.
  EXPECT_NE(std::string::npos, wire.find("Content-Length: " + std::to_string(body.size()) + "\r\n")) << wire;
  EXPECT_NE(std::string::npos, wire.find("\r\n\r\n" + body)) << wire;

  // A name the form cannot carry: refused, nothing sent.
  const size_t before = peer.Count(1034);
  EXPECT_EQ(Qovra::kReplyNotEncodable,
            ResultOf(Qovra::kCmdSaveSchemeFile,
                     Send<Qovra::SaveSchemeFileMsg>(
                         Qovra::kCmdSaveSchemeFile,
                         [](Qovra::SaveSchemeFileMsg& b) { orb::DFieldCopy(b.m_name, "a&b=c"); })));
  EXPECT_EQ(before, peer.Count(1034));
}

TEST_F(CmsSchemeRequestsTest, MatrixBodiesWithSixDecimalsWhateverTheLocale) {
  // Called with a null pointer, setlocale only reports the current setting. The text it returns
  // may be overwritten by the next call, so it is copied before the locale is changed.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  // German writes a comma as its decimal sign, which would turn 1.5 into "1,500000" if the numbers
  // were printed by the locale. If the locale is not installed, the call returns null and changes
  // nothing.
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  // Sends the same mapping each time, with only the task differing. A null task leaves the block
  // unassigned, which is how the form without a task is tested.
  auto map = [&](const char* task) {
    return Run<Qovra::MapToTvWallMsg>(Qovra::kCmdMapToTvWall, [&](Qovra::MapToTvWallMsg& b) {
      b.m_type = 3;
      orb::DFieldCopy(b.m_matrixId, "M1");
      b.m_tvIndex = 1;
      b.m_subTvIndex = 2;
      b.m_tvType = 5;
      b.m_splitNum = 4;
      b.m_left = 1.5f;
      b.m_width = 0.25f;
      b.m_height = 1.0f;
      if (task != nullptr) b.m_taskData.Assign(task, static_cast<uint32_t>(std::strlen(task)));
    });
  };
  // Six decimals each: 1.5 becomes 1.500000, and the "top" that is never set becomes 0.000000. The
  // text ends at "task=", so a task can be added directly behind it.
  const std::string head =
      "clientid=27&matrixId=M1&type=3&tvIndex=1&subTvIndex=2&splitNum=4&left=1.500000&top=0.000000"
      "&width=0.250000&height=1.000000&tvType=5&task=";
  orb::DRef<QOVRAMessage> answer = map("<Task a=\"1&2\"/>");
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  answer = map(nullptr);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  // Both requests that test the comma are done, so the locale goes back before the power requests
  // are sent.
  std::setlocale(LC_NUMERIC, saved.c_str());
  const std::string wire = peer.Received();
  EXPECT_NE(std::string::npos, wire.find("\r\n\r\n" + head + "<Task a=\"1&2\"/>")) << wire;
  // Only the request without a task has a length equal to the head alone, so this match can't come
  // from the one with a task.
  EXPECT_NE(std::string::npos, wire.find("Content-Length: " + std::to_string(head.size()) + "\r\n" +
                                         "Content-Type: application/octet-stream\r\n"))
      << wire;
  if (!comma) GTEST_LOG_(INFO) << "no de_DE.UTF-8 locale here: the point separator was not put to the test";

  for (const bool on : {true, false}) {
    // Power control has no form of its own. It uses the mapping form with type 8, carries on or
    // off in "tvType", and sends the split and the position as zeros.
    answer = Run<Qovra::TvWallPowerControlMsg>(Qovra::kCmdTvWallPowerControl,
                                               [&](Qovra::TvWallPowerControlMsg& b) {
                                                 orb::DFieldCopy(b.m_matrixId, "M2");
                                                 b.m_tvIndex = 6;
                                                 b.m_subTvIndex = 0;
                                                 b.m_powerOn = on ? 1 : 0;
                                               });
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->GetBody()->m_result);
    const std::string power = std::string("clientid=27&matrixId=M2&type=8&tvIndex=6&subTvIndex=0&splitNum=0") +
                              "&left=0.000000&top=0.000000&width=0.000000&height=0.000000&tvType=" +
                              (on ? "1" : "0") + "&task=";
    // The log still holds the earlier requests, but the two power bodies differ in "tvType", so
    // neither can be taken for the other.
    EXPECT_NE(std::string::npos, peer.Received().find("\r\n\r\n" + power)) << on;
  }
  // A long task goes after the head on the large path, whole.
  const std::string big(9000, 't');
  // The peer collects long bodies apart from the log. The last one must be as long as the form and
  // the task together, so the form is not lost when the task follows it separately.
  answer = map(big.c_str());
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  const std::vector<std::string> large = peer.LargeBodies();
  ASSERT_FALSE(large.empty());
  EXPECT_EQ(head.size() + big.size(), large.back().size());
}

TEST_F(CmsSchemeRequestsTest, ListAnswersFillFreshArraysAndUnreadableOnesAnswer51) {
  // Each answer is a document of the server's own making, read into a list of structures. The
  // lists hold different types, but all of them answer 51 if the document can't be read.
  AnswerBody(1032,
             "<Scheme><SchemeList dbid=\"7\" schemename=\"Night\" templateid=\"2\" desc=\"Outside\" status=\"-1\"/>"
             "<SchemeList dbid=\"9\" schemename=\"Day\" templateid=\"3\" desc=\"\" status=\"1\"/></Scheme>");
  orb::DRef<QOVRAMessage> answer = Run<Qovra::GetSchemeListMsg>(Qovra::kCmdGetSchemeList, nullptr);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  // The reference belongs to the current answer. Once "answer" is assigned again below, that
  // message may be gone, so each list is checked in full before the next request.
  const auto& schemes = answer->GetBodyAs<Qovra::GetSchemeListMsg>()->m_schemes;
  ASSERT_EQ(2u, schemes.size());
  EXPECT_EQ(7u, schemes[0].m_schemeId);
  EXPECT_STREQ("Night", schemes[0].m_name);
  EXPECT_EQ(2u, schemes[0].m_templateId);
  // The server's -1 is stored in an unsigned field and wraps to 4294967295.
  EXPECT_EQ(static_cast<uint32_t>(-1), schemes[0].m_status);
  EXPECT_STREQ("Day", schemes[1].m_name);

  AnswerBody(358, "<TVWallList><TVWallInfo dbid=\"1\" name=\"Hall\" orgCode=\"001\" stat=\"2\" right=\"3\"/>"
                  "</TVWallList>");
  answer = Run<Qovra::GetTvWallListMsg>(Qovra::kCmdGetTvWallList, nullptr);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  const auto& walls = answer->GetBodyAs<Qovra::GetTvWallListMsg>()->m_walls;
  ASSERT_EQ(1u, walls.size());
  EXPECT_EQ(1, walls[0].m_dbId);
  EXPECT_STREQ("Hall", walls[0].m_name);
  EXPECT_STREQ("001", walls[0].m_orgCode);
  EXPECT_EQ(2, walls[0].m_state);
  EXPECT_EQ(3, walls[0].m_right);

  // The first name has 80 characters and is cut to 63. The second task must still be read properly
  // after it, which its id shows.
  AnswerBody(372, "<Task id=\"5\" name=\"" + std::string(80, 'n') + "\" des=\"d\"/><Task id=\"6\" name=\"b\" des=\"\"/>");
  answer = Run<Qovra::GetTvWallSchemeListMsg>(Qovra::kCmdGetTvWallSchemeList,
                                              [](Qovra::GetTvWallSchemeListMsg& b) { b.m_wallId = 1; });
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  const auto& tasks = answer->GetBodyAs<Qovra::GetTvWallSchemeListMsg>()->m_tasks;
  ASSERT_EQ(2u, tasks.size());
  EXPECT_EQ(std::string(63, 'n'), tasks[0].m_name);
  EXPECT_EQ(6, tasks[1].m_id);

  const std::string templates =
      "<Params><DTTList><DTT><DTIId>4</DTIId><DTIName>weekdays</DTIName><DTIRemark>office</DTIRemark>"
      "<DTIFlag>" + std::string(600, 'f') + "</DTIFlag></DTT></DTTList></Params>";
  // The stated length is the real one here, and it bounds the document. The "size" and "data"
  // pairs behind it must not end up in the templates.
  AnswerBody(169, "paramsLen=" + std::to_string(templates.size()) + "&paramsData=" + templates + "&size=0&data=");
  answer = Run<Qovra::TimeTemplateMsg>(Qovra::kCmdTimeTemplate, [](Qovra::TimeTemplateMsg& b) { b.m_templateId = 4; });
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  const auto& list = answer->GetBodyAs<Qovra::TimeTemplateMsg>()->m_templates;
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(4, list[0].m_id);
  EXPECT_STREQ("office", list[0].m_remark);
  // The flag field takes 511 characters and a NUL, so the 600 sent are cut.
  EXPECT_EQ(std::string(511, 'f'), list[0].m_flag);

  // Bodies the answer classes cannot read.
  AnswerBody(1032, "<Other/>");
  // A tag that is never closed, then an empty body, and last a length of 999 for a document of
  // only nine characters. This last one is an error here, where other answers are merely cut to
  // what arrived.
  AnswerBody(358, "<TVWallList");
  AnswerBody(372, "");
  AnswerBody(169, "paramsLen=999&paramsData=<Params/>");
  EXPECT_EQ(51, Run<Qovra::GetSchemeListMsg>(Qovra::kCmdGetSchemeList, nullptr)->GetBody()->m_result);
  EXPECT_EQ(51, Run<Qovra::GetTvWallListMsg>(Qovra::kCmdGetTvWallList, nullptr)->GetBody()->m_result);
  EXPECT_EQ(51, Run<Qovra::GetTvWallSchemeListMsg>(Qovra::kCmdGetTvWallSchemeList, nullptr)->GetBody()->m_result);
  EXPECT_EQ(51, Run<Qovra::TimeTemplateMsg>(Qovra::kCmdTimeTemplate, nullptr)->GetBody()->m_result);
}

TEST_F(CmsSchemeRequestsTest, LengthsTheServerStatesNeverReachPastWhatCame) {
  // The document is as long as "count" says, up to what came: 50 leaves five characters, and 3
  // takes "a&b", because "&" in the last value no longer separates. If nothing is left, or the
  // keys are missing, the answer is 51.
  const struct {
    const char* body;
    int32_t result;
    std::string data;
  } tasks[] = {
      {"count=5&data=abcde", 0, "abcde"},
      {"count=50&data=abcde", 0, "abcde"},
      {"count=3&data=a&b=c", 0, "a&b"},
      {"count=0&data=abc", 51, ""},
      {"count=4&data=", 51, ""},
      {"nothing", 51, ""},
  };
  for (const auto& c : tasks) {
    AnswerBody(373, c.body);
    orb::DRef<QOVRAMessage> answer = Run<Qovra::GetTvWallSchemeInfoMsg>(
        Qovra::kCmdGetTvWallSchemeInfo, [](Qovra::GetTvWallSchemeInfoMsg& b) { b.m_taskId = 1; });
    ASSERT_TRUE(answer) << c.body;
    EXPECT_EQ(c.result, answer->GetBody()->m_result) << c.body;
    const Qovra::DataBlock& document = answer->GetBodyAs<Qovra::GetTvWallSchemeInfoMsg>()->m_document;
    // Building the string from the length compares every byte of the block; a plain C string would
    // stop at an early NUL.
    EXPECT_EQ(c.data, std::string(document.Text(), document.Length())) << c.body;
    // The block ends with a NUL: its size counts it.
    if (!document.IsEmpty()) {
      // Length leaves the closing NUL out, so this index is the last byte of the data and still
      // inside it.
      EXPECT_EQ('\0', document.Data()[document.Length()]);
    }
  }

  // Here the document's length is called "size": 5 takes all five characters, 400 is brought down
  // to the four that came, and 2 keeps just "<a".
  const struct {
    std::string body;
    std::string xml;
  } schemes[] = {
      {"id=9&templateid=2&schemename=Night&desc=d&status=1&size=5&xml=<a/>x", "<a/>x"},
      {"id=9&templateid=2&schemename=Night&desc=d&status=1&size=400&xml=<a/>", "<a/>"},
      {"id=9&templateid=2&schemename=Night&desc=d&status=1&size=2&xml=<a/>", "<a"},
  };
  for (const auto& c : schemes) {
    AnswerBody(1033, c.body);
    orb::DRef<QOVRAMessage> answer = Run<Qovra::GetSchemeFileMsg>(
        Qovra::kCmdGetSchemeFile, [](Qovra::GetSchemeFileMsg& b) { b.m_schemeId = 3; });
    ASSERT_TRUE(answer) << c.body;
    EXPECT_EQ(0, answer->GetBody()->m_result) << c.body;
    auto* scheme = answer->GetBodyAs<Qovra::GetSchemeFileMsg>();
    EXPECT_EQ(c.xml, std::string(scheme->m_document.Text(), scheme->m_document.Length())) << c.body;
    EXPECT_EQ(3u, scheme->m_schemeId) << "the answer's id is not copied";
    // The other fields do come from the answer, though the id does not: the host asked for 3 and
    // the server's 9 is dropped.
    EXPECT_EQ(2u, scheme->m_templateId);
    EXPECT_EQ(1u, scheme->m_status);
    EXPECT_STREQ("Night", scheme->m_name);
  }

  // The wall's configuration is the answer's body, a NUL after it.
  AnswerBody(44, "<Wall id=\"12\"/>");
  orb::DRef<QOVRAMessage> wall =
      Run<Qovra::GetTvWallInfoMsg>(Qovra::kCmdGetTvWallInfo, [](Qovra::GetTvWallInfoMsg& b) { b.m_wallId = 12; });
  ASSERT_TRUE(wall);
  EXPECT_EQ(0, wall->GetBody()->m_result);
  EXPECT_STREQ("<Wall id=\"12\"/>", wall->GetBodyAs<Qovra::GetTvWallInfoMsg>()->m_file.Text());
}

// The pushed function codes and the notices they become.
TEST_F(CmsSchemeRequestsTest, PushedAlarmAndTvWallCodesBecomeNotices) {
  const std::string longText(3000, 'm');
  // Sends a message the client never asked for, as the server does when something happens. The
  // same sequence number is used each time, so a notice can't be told by it and is found by its
  // place in the row instead.
  auto push = [&](int16_t code, uint64_t p1, uint64_t p2, const std::string& m1, const std::string& m2) {
    orb::DRef<CFLCUMessageRequest> fun = orb::DMakeRef<CFLCUMessageRequest>();
    fun->m_code = code;
    fun->m_param1 = p1;
    fun->m_param2 = p2;
    orb::DFieldCopy(fun->m_msg1, m1);
    orb::DFieldCopy(fun->m_msg2, m2);
    fun->m_sequence = 900;
    peer.Send(cmstest::EncodedText(*fun));
  };
  // Codes 184 to 186 carry only the first text, cut to 2047 characters. 87 carries only the first
  // number. 88 reads its first text as a number, takes the second as its text and keeps both
  // numbers. 89 takes the second text and the first number.
  const struct {
    int16_t code;
    int32_t kind;
    int64_t number;
    std::string text;
    uint64_t first;
    uint64_t second;
  } alarms[] = {
      {184, 1, 0, longText.substr(0, 2047), 0, 0},
      {185, 2, 0, longText.substr(0, 2047), 0, 0},
      {186, 3, 0, longText.substr(0, 2047), 0, 0},
      {87, 4, 0, "", 0x100000002ull, 0},
      {88, 5, 42, "short", 0x100000002ull, 0x300000004ull},
      {89, 6, 0, "short", 0x100000002ull, 0},
  };
  size_t n = 0;
  for (const auto& a : alarms) {
    // Both numbers are filled in for every code, so a 0 in the table means that this code leaves
    // the number out, not that none was sent.
    push(a.code, 0x100000002ull, 0x300000004ull, a.code == 88 ? "42" : longText, "short");
    // Notices answer no request, so they are found by command and place. The index starts at 0 and
    // moves on with each alarm.
    orb::DRef<QOVRAMessage> notice = world.callback->WaitForNth(Qovra::kCmdCMSAlarmNotify, Qovra::kMsgKindNotify, n++);
    ASSERT_TRUE(notice) << a.code;
    auto* body = notice->GetBodyAs<Qovra::CMSAlarmNotifyMsg>();
    EXPECT_EQ(a.kind, body->m_noticeKind) << a.code;
    EXPECT_EQ(a.number, body->m_number) << a.code;
    EXPECT_EQ(a.text, body->m_text) << a.code;
    // Each 64-bit number is split into two values, the low half first: 0x100000002 gives 2 and
    // then 1, and 0x300000004 gives 4 and then 3.
    EXPECT_EQ(static_cast<int32_t>(a.first & 0xffffffff), body->m_values[0]) << a.code;
    EXPECT_EQ(static_cast<int32_t>(a.first >> 32), body->m_values[1]) << a.code;
    EXPECT_EQ(static_cast<int32_t>(a.second & 0xffffffff), body->m_values[2]) << a.code;
    EXPECT_EQ(static_cast<int32_t>(a.second >> 32), body->m_values[3]) << a.code;
  }
  // The second number's low half, 4, goes into the first value for 205 and 206 and into the second
  // for 212; 207 drops it. Only 205 and 206 keep the texts.
  const struct {
    int16_t code;
    int32_t kind;
    int32_t value1;
    int32_t value2;
    bool texts;
  } walls[] = {
      {205, 0, 4, 0, true}, {206, 1, 4, 0, true}, {207, 2, 0, 0, false}, {212, 3, 0, 4, false}};
  // TV-wall notices have a command of their own and are counted apart from the alarms, so the
  // index starts again.
  n = 0;
  for (const auto& w : walls) {
    push(w.code, 0x700000009ull, 0x300000004ull, longText, longText);
    orb::DRef<QOVRAMessage> notice = world.callback->WaitForNth(Qovra::kCmdTvWallNotify, Qovra::kMsgKindNotify, n++);
    ASSERT_TRUE(notice) << w.code;
    auto* body = notice->GetBodyAs<Qovra::TvWallNotifyMsg>();
    EXPECT_EQ(w.kind, body->m_noticeKind) << w.code;
    // Only the low half of the first number names the wall: 0x700000009 is wall 9.
    EXPECT_EQ(9, body->m_wallId) << w.code;
    EXPECT_EQ(w.value1, body->m_value1) << w.code;
    EXPECT_EQ(w.value2, body->m_value2) << w.code;
    // The same 3000 characters are sent twice and cut to the size of each field, 255 and 63.
    EXPECT_EQ(w.texts ? 255u : 0u, std::strlen(body->m_text1)) << w.code;
    EXPECT_EQ(w.texts ? 63u : 0u, std::strlen(body->m_text2)) << w.code;
  }
  // Another code is neither: nothing more reaches the callback module.
  push(999, 1, 1, "x", "y");
  push(184, 0, 0, "last", "");
  // Six alarms came before, at 0 to 5, so this one is at 6. Waiting for it also gives the unknown
  // code time to be handled.
  orb::DRef<QOVRAMessage> last = world.callback->WaitForNth(Qovra::kCmdCMSAlarmNotify, Qovra::kMsgKindNotify, 6);
  ASSERT_TRUE(last);
  EXPECT_STREQ("last", last->GetBodyAs<Qovra::CMSAlarmNotifyMsg>()->m_text);
  // Pushes are handled in order: the one before "last" built nothing.
  EXPECT_EQ(4u, world.callback->Count(Qovra::kCmdTvWallNotify, Qovra::kMsgKindNotify));
  // The six alarms of the table and "last" make seven. An extra notice from code 999 would raise
  // this count or the one above.
  EXPECT_EQ(7u, world.callback->Count(Qovra::kCmdCMSAlarmNotify, Qovra::kMsgKindNotify));
}

}  // namespace
