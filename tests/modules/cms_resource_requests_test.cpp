// The management-server client's resource requests: the user's files and
// the operation log, menu rights, map areas and relations, state files,
// record tags, door records, card holders and linked resources. Each
// request against its bytes on the wire, each answer against what reaches
// its command, and the answers whose lengths the server states.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cms_sim_fixture.h"
#include "cms_peer_fixture.h"
#include "cms_test_env.h"
#include "cms_test_peer.h"
#include "core/extra_msgs.h"
#include "core/general_msgs.h"
#include "core/pec_msgs.h"
#include "core/playback_msgs.h"
#include "modules/cms/cms_resource_requests.h"
#include "protocol/messages/client/cfl_cu_area.h"
#include "protocol/messages/client/cfl_cu_door.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_save_data.h"
#include "protocol/messages/extended/cfl_cu_get_menu_right.h"
#include "protocol/messages/extended/cfl_cu_operate_record_tag.h"
#include "protocol/messages/extended/cfl_cu_opt_notify.h"
#include "protocol/messages/extended/cfl_cu_query_record_tag.h"
#include "protocol/messages/extended/cfl_get_linked_resource.h"

namespace {

using cmstest::Answer;
using Qovra::CmsResourceRequests;
using Qovra::QOVRACBMessage;
using Qovra::QOVRAMessage;

// The host and the server number tag sources differently, and queries and operations use different
// numbers again. For 1 to 3 the answer mapping undoes the query mapping: host 1 is asked as 3, and
// an answered 3 becomes 1.
TEST(CmsTagSources, MapBetweenTheHostsAndTheServersNumbering) {
  // The last column reads the first one as a server number, not as a host number. Values outside 1
  // to 3 give 0 in both requests and 1 when they come back in an answer.
  const struct {
    int32_t source;
    uint32_t query;
    uint32_t operation;
    int32_t back;
  } cases[] = {{1, 3, 0, 2}, {2, 1, 1, 3}, {3, 2, 2, 1}, {0, 0, 0, 1}, {9, 0, 0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.query, CmsResourceRequests::TagQuerySource(c.source)) << c.source;
    EXPECT_EQ(c.operation, CmsResourceRequests::TagOperationSource(c.source)) << c.source;
    EXPECT_EQ(c.back, CmsResourceRequests::TagSourceOfAnswer(c.source)) << c.source;
  }
}

class CmsResourceRequestsTest : public cmstest::CmsPeerFixture {
 protected:
  // The login comes after the base set-up and before any test body, because the requests below are
  // made by a logged-in user.
  void SetUp() override {
    CmsPeerFixture::SetUp();
    LogIn();
  }
};

// One case of the request table: a command, how its body is filled, and
// the request line and body the server must see.
struct RequestCase {
  int32_t cmd;
  // Fills the body that the message already owns. The sequence number is set apart from it, by the
  // loop that runs the cases.
  std::function<void(QOVRACBMessage&)> fill;
  const char* operation;
  // The whole body, byte for byte. Its size also gives the expected Content-Length.
  std::string body;
};

// Lets a table row be written against its own body type although the table stores one common
// function type. The cast is to a reference, so a command whose message carries another body type
// throws std::bad_cast instead of passing unnoticed.
template <class Body>
std::function<void(QOVRACBMessage&)> Fill(std::function<void(Body&)> fill) {
  // The filler is captured by copy, since the returned function outlives the parameter.
  return [fill](QOVRACBMessage& b) { fill(dynamic_cast<Body&>(b)); };
}

// Each row is posted as a host would post it, and its request is then cut out of everything the
// peer has received. Bodies are compared as raw text because the order of the keys, the empty
// values and the endings (such as the "$" after a deleted area's id) are part of what is checked.
TEST_F(CmsResourceRequestsTest, EveryRequestCarriesItsFormAsTheServerReadsIt) {
  const RequestCase cases[] = {
      {Qovra::kCmdSaveOwnerFile, Fill<Qovra::SaveOwnerFileMsg>([](Qovra::SaveOwnerFileMsg& b) {
         b.m_type = 2;
         orb::DFieldCopy(b.m_fileName, "f.xml");
         // The text is 12 characters long, and that is the number sent as "count". The data pair
         // comes last, so nothing behind it can be confused with the document's own "&".
         b.m_data.Assign("<a x=\"1&2\"/>", 12);  // the document goes whole, "&" and all
         b.m_tvWallId = 3;
         b.m_taskId = 4;
         orb::DFieldCopy(b.m_description, "d");
       }),
       "cuSaveData", "clientid=27&filename=f.xml&tvwallId=3&taskId=4&count=12&desc=d&type=2&data=<a x=\"1&2\"/>"},
      {Qovra::kCmdSaveOptLog, Fill<Qovra::SaveOptLogMsg>([](Qovra::SaveOptLogMsg& b) {
         b.m_type = 5;
         orb::DFieldCopy(b.m_channelId, "1001$1$0$1");
         // The time needs more than 32 bits and must arrive in full, unlike the door record's
         // times further down. The "ip" pair has no source in this body: the client adds it.
         b.m_time = 1234567890123LL;
         orb::DFieldCopy(b.m_message, "opened");
       }),
       "cuOptNotify", "userId=27&time=1234567890123&type=5&channelid=1001$1$0$1&ip=127.0.0.1&msg1=opened"},
      {Qovra::kCmdGetMenuRight, Fill<Qovra::GetMenuRightMsg>([](Qovra::GetMenuRightMsg&) {}), "getMenuRight",
       "userId=27"},
      {Qovra::kCmdAskForAreaInfo, Fill<Qovra::AskForAreaInfoMsg>([](Qovra::AskForAreaInfoMsg&) {}),
       "cuLoadAreaInfo", "type=0"},
      {Qovra::kCmdAskForDevAreaRelation,
       Fill<Qovra::AskForDevAreaRelationMsg>([](Qovra::AskForDevAreaRelationMsg&) {}), "cuGetDeviceAreaRelation",
       "useless="},
      {Qovra::kCmdAskForAreaPoints,
       Fill<Qovra::AskForAreaPointsMsg>([](Qovra::AskForAreaPointsMsg& b) { b.m_areaId = 9; }), "cuGetAreaPoints",
       "id=9"},
      {Qovra::kCmdAskForLastGpsStatus, Fill<Qovra::AskForLastGpsStatusMsg>([](Qovra::AskForLastGpsStatusMsg&) {}),
       "cuGetFile", "id=27&type=21&compresstype=0&filename="},
      {Qovra::kCmdAskForLastDevStatus, Fill<Qovra::AskForLastDevStatusMsg>([](Qovra::AskForLastDevStatusMsg&) {}),
       "cuGetFile", "id=27&type=20&compresstype=0&filename="},
      {Qovra::kCmdAddArea, Fill<Qovra::AddAreaMsg>([](Qovra::AddAreaMsg& b) {
         b.m_areaType = 2;
         orb::DFieldCopy(b.m_attr, "a");
         orb::DFieldCopy(b.m_name, "n");
         b.m_maxSpeed = 60;
         b.m_carLimit = 5;
         // The four characters of the text become count=4. The area id is left unset and goes out
         // as 0.
         b.m_positions.Assign("<p/>", 4);
       }),
       "cuSaveAreaInfo", "type=2&id=0&attribute=a&name=n&speed=60&carLimit=5&count=4&data=<p/>"},
      // A change goes as a save with "id" 0 too.
      {Qovra::kCmdModArea, Fill<Qovra::ModAreaMsg>([](Qovra::ModAreaMsg& b) {
         b.m_areaId = 17;
         b.m_areaType = 1;
         // Fields that are not filled still send their keys, with 0 or an empty value, so the form
         // keeps its shape.
         orb::DFieldCopy(b.m_name, "m");
       }),
       "cuSaveAreaInfo", "type=1&id=0&attribute=&name=m&speed=0&carLimit=0&count=0&data="},
      {Qovra::kCmdDelArea, Fill<Qovra::DelAreaMsg>([](Qovra::DelAreaMsg& b) { b.m_areaId = 17; }),
       "cuDeleteAreaInfo", "id=17$"},
      {Qovra::kCmdUploadRelation,
       Fill<Qovra::UploadRelationMsg>([](Qovra::UploadRelationMsg& b) { b.m_data.Assign("<r/>", 4); }),
       "cuModifyDevAreaInfos", "count=4&data=<r/>"},
      {Qovra::kCmdQueryTagInfo, Fill<Qovra::QueryTagInfoMsg>([](Qovra::QueryTagInfoMsg& b) {
         // The source goes through the query mapping, so host source 1 is sent as 3.
         b.m_source = 1;
         orb::DFieldCopy(b.m_cameraId, "1001$1");
         // Both times are above 4294967295, so cutting them to 32 bits would change the expected
         // text.
         b.m_beginTime = 5000000000LL;
         b.m_endTime = 6000000000LL;
         b.m_owner = 3;
         orb::DFieldCopy(b.m_subject, "s");
       }),
       "queryRecordTag", "cameraid=1001$1&begintime=5000000000&endtime=6000000000&source=3&owner=3&subject=s"},
      {Qovra::kCmdOperatorTagInfo, Fill<Qovra::OperatorTagInfoMsg>([](Qovra::OperatorTagInfoMsg& b) {
         b.m_operType = 1;
         b.m_tag.m_id = 8;
         // The same host source 1 is sent as 0 here, because an operation uses the other mapping.
         b.m_tag.m_source = 1;
         orb::DFieldCopy(b.m_tag.m_cameraId, "c");
         // A negative time keeps its sign on the wire instead of turning into a large unsigned
         // number.
         b.m_tag.m_time = -5;
         orb::DFieldCopy(b.m_tag.m_subject, "s");
         orb::DFieldCopy(b.m_tag.m_content, "t");
         b.m_tag.m_owner = 2;
         b.m_tag.m_ownerTime = 7;
         orb::DFieldCopy(b.m_tag.m_url, "u");
       }),
       "operateRecordTag", "operationType=1&id=8&cameraid=c&source=0&time=-5&subject=s&content=t&owner=2&ownerTime=7&url=u"},
      {Qovra::kCmdSaveDoorInfo, Fill<Qovra::SaveDoorInfoMsg>([](Qovra::SaveDoorInfoMsg& b) {
         Qovra::DoorAccessInfo& d = b.m_info;
         orb::DFieldCopy(d.m_doorId, "door1");
         orb::DFieldCopy(d.m_doorName, "front");
         orb::DFieldCopy(d.m_orgCode, "oc");
         orb::DFieldCopy(d.m_orgName, "on");
         orb::DFieldCopy(d.m_cardId, std::string(40, 'k'));  // the card field holds 31
         orb::DFieldCopy(d.m_swipeName, "sw");
         d.m_time = 0x100000005LL;  // low 32 bits
         orb::DFieldCopy(d.m_userName, "un");
         d.m_open = 1;
         // The operation is narrowed like the time above: 0x200000006 is sent as 6.
         d.m_operation = 0x200000006LL;
         orb::DFieldCopy(d.m_url, std::string(300, 'u'));  // each URL holds 255
         orb::DFieldCopy(d.m_remark, "r");
       }),
       "cuSaveCarInfo",
       "doorID=door1&doorName=front&orgCode=oc&orgName=on&cardID=" + std::string(31, 'k') +
           "&swipeName=sw&time=5&username=un&open=1&operation=6&url=" + std::string(255, 'u') +
           "&url2=&url3=&url4=&remark=r"},
      {Qovra::kCmdQueryCardInfo,
       Fill<Qovra::QueryCardInfoMsg>([](Qovra::QueryCardInfoMsg& b) { orb::DFieldCopy(b.m_cameraId, "card7"); }),
       "cuQueryCarInfo", "cameraid=card7"},
      {Qovra::kCmdGetLinkChangeResource, Fill<Qovra::GetLinkChangeResourceMsg>([](Qovra::GetLinkChangeResourceMsg& b) {
         // The text is the whole body, with no key before it and no count, so its "&" separates
         // nothing.
         b.m_data.Assign("<q a=\"&\"/>", 10);
       }),
       "linkedResource", "<q a=\"&\"/>"},
  };
  for (const RequestCase& c : cases) {
    // The peer's log only grows, and several rows share one operation (cuGetFile, cuSaveAreaInfo).
    // Remembering its length keeps a row from matching the request of an earlier one.
    const size_t before = peer.Received().size();
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(c.cmd);
    QOVRACBMessage* body = msg->GetBody();
    // Each message gets a new sequence number, by which ResultOf tells its answer from those of
    // the other rows.
    body->m_seq = ++world.seq;
    c.fill(*body);
    // Post returns 0 once the message is accepted. The outcome of the command comes later and is
    // read on the next line.
    ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), module, world.callback.Get(), false));
    EXPECT_EQ(0, ResultOf(c.cmd, body->m_seq)) << c.operation;
    // The log is read only after the result is in, so the request has surely reached the peer by
    // then.
    const std::string received = peer.Received().substr(before);
    // The request line carries the full address with host and port, not just the path.
    const std::string line = "POST http://127.0.0.1:" + std::to_string(peer.Port()) + "/" + c.operation + " HTTP/1.1\r\n";
    const size_t at = received.rfind(line);
    ASSERT_NE(std::string::npos, at) << c.cmd << "\n" << received;
    const std::string wire = received.substr(at);
    const size_t head = wire.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, head) << wire;
    // Requests sent after this one (the lists asked at login) may follow it.
    EXPECT_EQ(c.body, wire.substr(head + 4, c.body.size())) << c.cmd;
    // The comparison above looks at no more than the expected number of bytes, so a longer body
    // with the right beginning would pass it. The stated length closes that gap.
    EXPECT_NE(std::string::npos, wire.substr(0, head).find("Content-Length: " + std::to_string(c.body.size()) + "\r\n"))
        << c.cmd << "\n" << wire;
  }
}

// Texts that would add or change pairs of the form are refused, unsent,
// with one code whether the form is the head's or a body built first.
TEST_F(CmsResourceRequestsTest, TextsThatWouldRewriteTheFormAreRefused) {
  // Sent as it stands, this message would put a second userId pair into the form.
  orb::DRef<QOVRAMessage> log = Run<Qovra::SaveOptLogMsg>(Qovra::kCmdSaveOptLog, [](Qovra::SaveOptLogMsg& b) {
    orb::DFieldCopy(b.m_message, "x&userId=1");
  });
  ASSERT_TRUE(log);
  EXPECT_EQ(Qovra::kReplyNotEncodable, log->GetBody()->m_result);
  // Line breaks are refused as well as "&". The remark is the last pair of its form, and it is
  // still checked.
  orb::DRef<QOVRAMessage> door = Run<Qovra::SaveDoorInfoMsg>(Qovra::kCmdSaveDoorInfo, [](Qovra::SaveDoorInfoMsg& b) {
    orb::DFieldCopy(b.m_info.m_remark, "a\r\nb");
  });
  ASSERT_TRUE(door);
  EXPECT_EQ(Qovra::kReplyNotEncodable, door->GetBody()->m_result);
  // Only the document may hold any text, because it closes the form. The file name stands before
  // it and is checked, or "type" would appear twice.
  orb::DRef<QOVRAMessage> file = Run<Qovra::SaveOwnerFileMsg>(Qovra::kCmdSaveOwnerFile, [](Qovra::SaveOwnerFileMsg& b) {
    orb::DFieldCopy(b.m_fileName, "f&type=9");
    b.m_data.Assign("x", 1);
  });
  ASSERT_TRUE(file);
  EXPECT_EQ(Qovra::kReplyNotEncodable, file->GetBody()->m_result);
  orb::DRef<QOVRAMessage> area = Run<Qovra::AddAreaMsg>(Qovra::kCmdAddArea, [](Qovra::AddAreaMsg& b) {
    orb::DFieldCopy(b.m_name, "n&id=5");
  });
  ASSERT_TRUE(area);
  EXPECT_EQ(Qovra::kReplyNotEncodable, area->GetBody()->m_result);
  // A change request without text has nothing to send.
  orb::DRef<QOVRAMessage> change =
      Run<Qovra::GetLinkChangeResourceMsg>(Qovra::kCmdGetLinkChangeResource, nullptr);
  ASSERT_TRUE(change);
  EXPECT_EQ(Qovra::kReplyEmptyBody, change->GetBody()->m_result);
  // None of the five operations may have reached the peer. The counts cover the whole test, so
  // nothing above may send one of them with success.
  for (uint32_t op : {CFLCUOptNotifyRequest::kOperation, CFLCUSaveCarInfoRequest::kOperation,
                      CFLCUSaveDataRequest::kOperation, CFLCUSaveAreaInfoRequest::kOperation,
                      CFLGetLinkedResourceRequest::kOperation}) {
    EXPECT_EQ(0u, peer.Count(op)) << op;
  }
}

// The area documents: the text is the "xml" value, as long as "size" says
// but never longer than what came.
TEST_F(CmsResourceRequestsTest, AreaTextsAreBoundedByWhatArrived) {
  // The text ends at the smaller of the stated size and what arrived: size 10 cuts 16 characters
  // to 10, and size 100000 leaves the 5 that came. Without a size nothing is taken, even if "xml"
  // is there, and the result is still 0.
  const struct {
    std::string body;
    int32_t result;
    std::string text;
  } cases[] = {
      {"size=10&xml=0123456789ABCDEF", 0, "0123456789"},
      {"size=100000&xml=short", 0, "short"},
      {"size=0&xml=abc", 0, ""},
      {"xml=<a/>", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    // Sets the answer for this operation until it is set again, so it has to come before the
    // request of the same pass.
    AnswerBody(CFLCUGetAreaPointsRequest::kOperation, c.body);
    orb::DRef<QOVRAMessage> answer = Run<Qovra::AskForAreaPointsMsg>(
        Qovra::kCmdAskForAreaPoints, [](Qovra::AskForAreaPointsMsg& b) { b.m_areaId = 4; });
    ASSERT_TRUE(answer) << c.body;
    EXPECT_EQ(c.result, answer->GetBody()->m_result) << c.body;
    auto* points = answer->GetBodyAs<Qovra::AskForAreaPointsMsg>();
    EXPECT_EQ(c.text.size(), points->m_data.Length()) << c.body;
    EXPECT_EQ(c.text, points->m_data.Text()) << c.body;
    // The answer names no area. The id the host asked for must still be in the body, so that the
    // host can tell which area the points belong to.
    EXPECT_EQ(4, points->m_areaId);
  }
  AnswerBody(CFLCUGetDeviceAreaRequest::kOperation, "size=4&xml=<r/>");
  orb::DRef<QOVRAMessage> relation =
      Run<Qovra::AskForDevAreaRelationMsg>(Qovra::kCmdAskForDevAreaRelation, nullptr);
  ASSERT_TRUE(relation);
  EXPECT_STREQ("<r/>", relation->GetBodyAs<Qovra::AskForDevAreaRelationMsg>()->m_data.Text());
}

TEST_F(CmsResourceRequestsTest, AnswersReachTheirCommands) {
  // All answers are put in place before the first request. Each one belongs to its own operation,
  // so the order of the commands below does not matter.
  AnswerWith(CFLCUGetMenuRightRequest::kOperation, [](CFLMessage& r) {
    return Answer<CFLCUGetMenuRightResponse>(r, [](CFLCUGetMenuRightResponse& m) { m.m_types = {3, 7, 12}; });
  });
  AnswerWith(CFLCUSaveAreaInfoRequest::kOperation, [](CFLMessage& r) {
    return Answer<CFLCUSaveAreaInfoResponse>(r, [](CFLCUSaveAreaInfoResponse& m) { m.m_id = 42; });
  });
  AnswerWith(CFLCUOperateRecordTagRequest::kOperation, [](CFLMessage& r) {
    return Answer<CFLCUOperateRecordTagResponse>(r, [](CFLCUOperateRecordTagResponse& m) { m.m_id = 77; });
  });
  AnswerWith(CFLCUQueryCarInfoRequest::kOperation, [](CFLMessage& r) {
    return Answer<CFLCUQueryCarInfoResponse>(r, [](CFLCUQueryCarInfoResponse& m) {
      orb::DFieldCopy(m.m_name, std::string(63, 'n'));
      m.m_gender = 2;
      // The protocol message takes a longer remark than the host's body does. The cut to 255
      // therefore happens while the answer is copied, and the copy must stay within the smaller
      // field.
      orb::DFieldCopy(m.m_remark, std::string(600, 'r'));  // the body's remark holds 255
      orb::DFieldCopy(m.m_url, "http://pic");
    });
  });
  // 70 characters are more than the tag's camera field takes; 63 and the closing NUL remain.
  const std::string camera(70, 'c');
  // The elements follow one another without a common root. The last one has no source, to show
  // what a missing attribute becomes.
  AnswerBody(CFLCUQueryRecordTagRequest::kOperation,
             "<RecordTag tagid=\"5\" cameraId=\"" + camera + "\" source=\"3\" tagtime=\"6000000000\" subject=\"s\"/>"
             "<RecordTag tagid=\"6\" source=\"1\"/><RecordTag tagid=\"7\" source=\"2\"/><RecordTag tagid=\"8\"/>");

  orb::DRef<QOVRAMessage> rights = Run<Qovra::GetMenuRightMsg>(Qovra::kCmdGetMenuRight, nullptr);
  ASSERT_TRUE(rights);
  // The rights keep the server's order.
  EXPECT_EQ((std::vector<int32_t>{3, 7, 12}), rights->GetBodyAs<Qovra::GetMenuRightMsg>()->m_rights);

  // A new area takes the server's id, a changed one keeps its own.
  orb::DRef<QOVRAMessage> added = Run<Qovra::AddAreaMsg>(Qovra::kCmdAddArea, nullptr);
  ASSERT_TRUE(added);
  EXPECT_EQ(42, added->GetBodyAs<Qovra::AddAreaMsg>()->m_areaId);
  orb::DRef<QOVRAMessage> changed =
      Run<Qovra::ModAreaMsg>(Qovra::kCmdModArea, [](Qovra::ModAreaMsg& b) { b.m_areaId = 17; });
  ASSERT_TRUE(changed);
  EXPECT_EQ(17, changed->GetBodyAs<Qovra::ModAreaMsg>()->m_areaId);

  // The stored tag's id replaces the one in the request, here the unset one, so a host that adds a
  // tag learns its number.
  orb::DRef<QOVRAMessage> tag = Run<Qovra::OperatorTagInfoMsg>(Qovra::kCmdOperatorTagInfo, nullptr);
  ASSERT_TRUE(tag);
  EXPECT_EQ(77u, tag->GetBodyAs<Qovra::OperatorTagInfoMsg>()->m_tag.m_id);

  orb::DRef<QOVRAMessage> tags = Run<Qovra::QueryTagInfoMsg>(Qovra::kCmdQueryTagInfo, nullptr);
  ASSERT_TRUE(tags);
  // The reference points into the body of the answer, so "tags" has to stay alive as long as the
  // list is used.
  const auto& list = tags->GetBodyAs<Qovra::QueryTagInfoMsg>()->m_tags;
  ASSERT_EQ(4u, list.size());
  EXPECT_EQ(5u, list[0].m_id);
  EXPECT_EQ(std::string(63, 'c'), list[0].m_cameraId);
  EXPECT_EQ(6000000000LL, list[0].m_time);
  // The server's 3, 1, 2 and the missing source become 1, 2, 3 and 1 in the host's numbering.
  const int32_t sources[] = {1, 2, 3, 1};
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(sources[i], list[i].m_source) << i;

  orb::DRef<QOVRAMessage> card = Run<Qovra::QueryCardInfoMsg>(Qovra::kCmdQueryCardInfo, nullptr);
  ASSERT_TRUE(card);
  auto* holder = card->GetBodyAs<Qovra::QueryCardInfoMsg>();
  EXPECT_EQ(std::string(63, 'n'), holder->m_name);
  EXPECT_EQ(2, holder->m_gender);
  EXPECT_EQ(std::string(255, 'r'), holder->m_remark);
  EXPECT_STREQ("http://pic", holder->m_url);
}

TEST_F(CmsResourceRequestsTest, FileAndLinkedResourceAnswersTravelWhole) {
  // Long enough that a fixed text field of the sizes seen above would cut it; the linked-resource
  // answers must hold it in full.
  const std::string document(6000, 'L');
  AnswerBody(CFLGetLinkedResourceRequest::kOperation, document);
  // 44 is the operation number of cuGetFile, which the GPS and the device status both use with a
  // different "type".
  AnswerBody(44, "gps-state");
  orb::DRef<QOVRAMessage> gps = Run<Qovra::AskForLastGpsStatusMsg>(Qovra::kCmdAskForLastGpsStatus, nullptr);
  ASSERT_TRUE(gps);
  EXPECT_STREQ("gps-state", gps->GetBodyAs<Qovra::AskForLastGpsStatusMsg>()->m_data.Text());
  // The plain list and the change request below share one server operation, so the answer
  // installed above serves both commands.
  orb::DRef<QOVRAMessage> list = Run<Qovra::GetLinkResourceMsg>(Qovra::kCmdGetLinkResource, nullptr);
  ASSERT_TRUE(list);
  ASSERT_EQ(0, list->GetBody()->m_result);
  // Comparing with a C string reads up to the first NUL, so this also shows that the block is
  // closed right behind the document.
  EXPECT_EQ(document, list->GetBodyAs<Qovra::GetLinkResourceMsg>()->m_data.Text());

  orb::DRef<QOVRAMessage> change = Run<Qovra::GetLinkChangeResourceMsg>(
      Qovra::kCmdGetLinkChangeResource, [](Qovra::GetLinkChangeResourceMsg& b) { b.m_data.Assign("<q/>", 4); });
  ASSERT_TRUE(change);
  EXPECT_EQ(0, change->GetBody()->m_result);
  EXPECT_EQ(document, change->GetBodyAs<Qovra::GetLinkChangeResourceMsg>()->m_data.Text());

  // An empty answer leaves a change with no data at all.
  AnswerBody(CFLGetLinkedResourceRequest::kOperation, "");
  orb::DRef<QOVRAMessage> empty = Run<Qovra::GetLinkChangeResourceMsg>(
      Qovra::kCmdGetLinkChangeResource, [](Qovra::GetLinkChangeResourceMsg& b) { b.m_data.Assign("<q/>", 4); });
  ASSERT_TRUE(empty);
  EXPECT_EQ(0, empty->GetBody()->m_result);
  // The body's data carried the question "<q/>" on the way out. An empty answer must clear it, or
  // the host would take its own question for the reply.
  EXPECT_TRUE(empty->GetBodyAs<Qovra::GetLinkChangeResourceMsg>()->m_data.IsEmpty());
}

// A change text past the large-body threshold leaves after its head, whole;
// the request stays parked (and is answered when the module stops).
TEST_F(CmsResourceRequestsTest, ALargeChangeTextGoesWhole) {
  const std::string ask(10000, 'Q');
  // Send is used instead of Run because no answer is awaited here: only the outgoing bytes matter.
  Send<Qovra::GetLinkChangeResourceMsg>(Qovra::kCmdGetLinkChangeResource, [&](Qovra::GetLinkChangeResourceMsg& b) {
    b.m_data.Assign(ask.data(), static_cast<uint32_t>(ask.size()));
  });
  // The head and the text leave separately, so the test waits until the whole text is in the log
  // before it looks at either.
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return peer.Received().find(ask) != std::string::npos; }));
  const std::string wire = peer.Received();
  // Both searches below start from this request line, so that the length and the blank line of an
  // earlier request are not picked up.
  const size_t line = wire.find("/linkedResource HTTP/1.1\r\n");
  ASSERT_NE(std::string::npos, line);
  EXPECT_NE(std::string::npos, wire.find("Content-Length: 10000\r\n", line));
  EXPECT_EQ(ask, wire.substr(wire.find("\r\n\r\n", line) + 4, ask.size()));
}

// Against the simulated management server: the extra module's area
// requests and a saved area's id.
using CmsResourceSimTest = cmstest::CmsSimFixture;

// No wire text is checked here. The simulated server is given its data first, then each command is
// run and compared with that data, so that client and server have to agree on the forms between
// them.
TEST_F(CmsResourceSimTest, TheSimulatedServerServesAreasTagsCardsAndResources) {
  cms.Resources().SetAreaInfo("<AreaList/>");
  cms.Resources().SetAreaPoints(3, "<Points n=\"3\"/>");
  cms.Resources().SetMenuRights({1, 2});
  // The tag is stored with the server's source 3, which the host must see as 1.
  cms.Resources().SetRecordTags({{9, "1001$1", 3, 100, "sub", "con"}});
  cms.Resources().SetCardHolder("card1", {"Ann", 1, "Dept", "555"});
  cms.Resources().SetLinkedResources("<Res/>");
  // 20 is the file type that the device-status request asks for; the GPS status would ask for 21.
  cms.Resources().SetStateFile(20, "dev-state");

  // Creates, fills and posts a message, then waits for the response with its sequence number. It
  // returns a value, so it can only use EXPECT: a failing ASSERT returns without one and would not
  // compile here.
  const auto result = [this](int32_t cmd, const std::function<void(QOVRACBMessage&)>& fill) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
    msg->GetBody()->m_seq = ++world.seq;
    if (fill) fill(*msg->GetBody());
    EXPECT_EQ(0, QOVRAMessage::Post(msg.Get(), module, world.callback.Get(), false));
    return world.callback->WaitFor(cmd, Qovra::kMsgKindResponse, msg->GetBody()->m_seq);
  };
  orb::DRef<QOVRAMessage> info = result(Qovra::kCmdAskForAreaInfo, nullptr);
  ASSERT_TRUE(info);
  EXPECT_STREQ("<AreaList/>", info->GetBodyAs<Qovra::AskForAreaInfoMsg>()->m_data.Text());
  orb::DRef<QOVRAMessage> points =
      result(Qovra::kCmdAskForAreaPoints, [](QOVRACBMessage& b) { dynamic_cast<Qovra::AskForAreaPointsMsg&>(b).m_areaId = 3; });
  ASSERT_TRUE(points);
  EXPECT_STREQ("<Points n=\"3\"/>", points->GetBodyAs<Qovra::AskForAreaPointsMsg>()->m_data.Text());
  // Two areas are added in a row to show that each gets a new id from the server, starting at 100.
  orb::DRef<QOVRAMessage> first = result(Qovra::kCmdAddArea, nullptr);
  orb::DRef<QOVRAMessage> second = result(Qovra::kCmdAddArea, nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(100, first->GetBodyAs<Qovra::AddAreaMsg>()->m_areaId);
  EXPECT_EQ(101, second->GetBodyAs<Qovra::AddAreaMsg>()->m_areaId);
  orb::DRef<QOVRAMessage> rights = result(Qovra::kCmdGetMenuRight, nullptr);
  ASSERT_TRUE(rights);
  EXPECT_EQ((std::vector<int32_t>{1, 2}), rights->GetBodyAs<Qovra::GetMenuRightMsg>()->m_rights);
  orb::DRef<QOVRAMessage> tags = result(Qovra::kCmdQueryTagInfo, nullptr);
  ASSERT_TRUE(tags);
  ASSERT_EQ(1u, tags->GetBodyAs<Qovra::QueryTagInfoMsg>()->m_tags.size());
  EXPECT_EQ(1, tags->GetBodyAs<Qovra::QueryTagInfoMsg>()->m_tags[0].m_source);
  orb::DRef<QOVRAMessage> card = result(Qovra::kCmdQueryCardInfo, [](QOVRACBMessage& b) {
    orb::DFieldCopy(dynamic_cast<Qovra::QueryCardInfoMsg&>(b).m_cameraId, "card1");
  });
  ASSERT_TRUE(card);
  EXPECT_STREQ("Ann", card->GetBodyAs<Qovra::QueryCardInfoMsg>()->m_name);
  // No card id is given, so the server finds no holder. Its 404 reaches the host as 1000404, which
  // is 1000000 plus the status.
  orb::DRef<QOVRAMessage> unknown = result(Qovra::kCmdQueryCardInfo, nullptr);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(1000404, unknown->GetBody()->m_result);
  orb::DRef<QOVRAMessage> linked = result(Qovra::kCmdGetLinkResource, nullptr);
  ASSERT_TRUE(linked);
  EXPECT_STREQ("<Res/>", linked->GetBodyAs<Qovra::GetLinkResourceMsg>()->m_data.Text());
  orb::DRef<QOVRAMessage> state = result(Qovra::kCmdAskForLastDevStatus, nullptr);
  ASSERT_TRUE(state);
  EXPECT_STREQ("dev-state", state->GetBodyAs<Qovra::AskForLastDevStatusMsg>()->m_data.Text());
  // Deletes the first of the two areas added above, so the id is one that the server knows.
  orb::DRef<QOVRAMessage> deleted =
      result(Qovra::kCmdDelArea, [](QOVRACBMessage& b) { dynamic_cast<Qovra::DelAreaMsg&>(b).m_areaId = 100; });
  ASSERT_TRUE(deleted);
  EXPECT_EQ(0, deleted->GetBody()->m_result);
}

}  // namespace
