/*
 * Holds the command table against a second copy written out by hand: the body class an id builds,
 * its initial kind and the category of its answers. The first two tests work as a pair, one
 * walking the expected rows and the other the table's own entries, so a command added or dropped
 * on one side alone fails. The others build messages by id and look at what a row cannot show,
 * such as constructor defaults, field groups shared between classes, typed reads and the PDU
 * body's own copy of its bytes. The tests share only constants, so their order does not matter.
 */
#include "core/qovra_cmd_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <typeindex>
#include <typeinfo>

#include "core/alarm_msgs.h"
#include "core/bay_msgs.h"
#include "core/extra_msgs.h"
#include "core/gbt_msgs.h"
#include "core/general_msgs.h"
#include "core/intelligent_msgs.h"
#include "core/internal_msgs.h"
#include "core/pec_msgs.h"
#include "core/playback_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_message.h"
#include "core/real_video_msgs.h"
#include "core/server_conn_msgs.h"
#include "core/server_info_msgs.h"
#include "core/stream_event_msgs.h"
#include "core/talk_msgs.h"
#include "core/tv_wall_msgs.h"

namespace Qovra {
namespace {

// The kind in a row is only what a newly built body starts with. Login, id 2, starts as a response
// although nothing has been answered yet, so the initial kind does not tell whether an answer has
// arrived.
constexpr int32_t R = kMsgKindRequest;
constexpr int32_t A = kMsgKindResponse;
constexpr int32_t N = kMsgKindNotify;
constexpr int32_t kNone = kCategoryNone;
// Not a category that answers go to, but a mark that the category must be read from the body's
// media type. Ids 82 and 83 carry it.
constexpr int32_t kMedia = kCategoryByMediaType;

// The type is held by reference, which is sound because type_info objects live until the program
// ends. The reference member also means that a row can be built but not assigned to.
struct Row {
  int32_t id;
  const std::type_info& type;
  int32_t kind;
  int32_t category;
};

// Written out from the catalogue's description: class and initial kind per
// id, and the category its answers go to by the callback module's id ranges.
const Row kExpected[] = {
    {2, typeid(LoginMsg), A, 0},
    {3, typeid(LogoutMsg), A, 0},
    {4, typeid(GetGroupMsg), A, 0},
    {5, typeid(OrgChangeMsg), A, 0},
    {6, typeid(CmsCloseMsg), A, 0},
    {7, typeid(GetOwnerFileMsg), A, 0},
    {8, typeid(SaveOwnerFileMsg), A, 0},
    {9, typeid(GetConfigInfoMsg), A, 0},
    {10, typeid(SetSyncTimeMsg), A, 0},
    {11, typeid(SaveOptLogMsg), A, 0},
    {12, typeid(GetMenuRightMsg), A, 0},
    {82, typeid(VideoReceiveFirstDataMsg), N, kMedia},
    {83, typeid(VideoRtspDisconnectMsg), N, kMedia},
    {102, typeid(OpenVideoExMsg), R, 1},
    {103, typeid(CloseVideoExMsg), R, 1},
    {104, typeid(PauseVideoMsg), A, 1},
    {105, typeid(ResumeVideoMsg), A, 1},
    {106, typeid(VideoExpctionMsg), N, 1},
    {150, typeid(OpenVideoExMsgEx), R, 1},
    {151, typeid(GetStreamUrlMsg), R, 1},
    {152, typeid(CloseStreamUrlMsg), R, 1},
    {203, typeid(PtzDirectionMsg), R, 3},
    {204, typeid(PtzPointQueryMsg), R, 3},
    {205, typeid(PtzCruiseQueryMsg), R, 3},
    {206, typeid(PtzSaveCruiseMsg), R, 3},
    {207, typeid(PtzCameraOperationMsg), R, 3},
    {208, typeid(PtzSitMsg), R, 3},
    {209, typeid(PtzLockCameraMsg), R, 3},
    {210, typeid(PtzOpenOperMsg), R, 3},
    {211, typeid(PtzPrePointOperMsg), R, 3},
    {212, typeid(PtzCtrlOutMsg), R, 3},
    {213, typeid(QueryAlarmInMsg), R, 3},
    {214, typeid(AlarmInEnableMsg), R, 3},
    {215, typeid(AlarmInReportMsg), N, 3},
    {217, typeid(DisConnectToDmsMsg), N, 3},
    {218, typeid(ConnectToDmsMsg), R, 3},
    {219, typeid(PtzNotifyMsg), N, 3},
    {220, typeid(DevStatusNotifyMsg), N, 3},
    {302, typeid(QueryRecordMsg), A, 4},
    {303, typeid(QueryDateHasRecordMsg), A, 4},
    {304, typeid(StartPbByFileExMsg), R, 4},
    {305, typeid(StartPbByTimeExMsg), R, 4},
    {306, typeid(StopPlaybackExMsg), R, 4},
    {307, typeid(SeekPlaybackMsg), A, 4},
    {308, typeid(PausePlaybackMsg), A, 4},
    {309, typeid(ResumePlaybackMsg), A, 4},
    {310, typeid(SetSpeedPlaybackMsg), A, 4},
    {311, typeid(DataOverMsg), A, 4},
    {312, typeid(QueryAlarmRecordMsg), A, 4},
    {313, typeid(QueryTagInfoMsg), A, 4},
    {314, typeid(OperatorTagInfoMsg), A, 4},
    {315, typeid(OperatorTagImageMsg), A, 4},
    {316, typeid(SSExpctionMsg), N, 4},
    {350, typeid(StartPbByFileExMsgEx), R, 4},
    {351, typeid(StartPbByTimeExMsgEx), R, 4},
    {402, typeid(StartTalkExMsg), R, 2},
    {403, typeid(StopTalkExMsg), R, 2},
    {404, typeid(PauseTalkMsg), R, 2},
    {405, typeid(ResumeTalkMsg), R, 2},
    {406, typeid(TalkExpctionMsg), N, 2},
    {452, typeid(GetSchemeListMsg), A, 5},
    {453, typeid(GetSchemeFileMsg), A, 5},
    {454, typeid(SaveSchemeFileMsg), A, 5},
    {455, typeid(DelSchemeFileMsg), A, 5},
    {456, typeid(TimeTemplateMsg), A, 5},
    {457, typeid(ADSLoginMsg), R, 5},
    {458, typeid(ADSCommStatusMsg), A, 5},
    {459, typeid(ADSReportAlarmMsg), A, 5},
    {460, typeid(SetAlarmEnableMsg), A, 5},
    {461, typeid(QueryAlarmCountMsg), A, 5},
    {462, typeid(QueryAlarmMsg), A, 5},
    {463, typeid(NotifySchemeInvalidateMsg), A, 5},
    {464, typeid(ConfirmAlarmMsg), A, 5},
    {465, typeid(CMSAlarmNotifyMsg), A, 5},
    {466, typeid(QueryIvsbAlarmPicMsg), A, 5},
    {502, typeid(GetIvsRuleMsg), R, 6},
    {503, typeid(QueryPersonCountMsg), R, 6},
    {504, typeid(QueryPersonCountByPageMsg), R, 6},
    {505, typeid(StopQueryPersonCountMsg), R, 6},
    {506, typeid(IntelligentManualTrackMsg), R, 6},
    {553, typeid(SetDoorCmdMsg), R, 13},
    {554, typeid(SetAHostMsg), R, 13},
    {555, typeid(QueryAHostAbilityMsg), R, 13},
    {556, typeid(QueryDefInfoMsg), R, 13},
    {557, typeid(QueryDoorInfoMsg), R, 13},
    {559, typeid(SaveDoorInfoMsg), R, 13},
    {560, typeid(QueryCardInfoMsg), R, 13},
    {561, typeid(PecDevStatusNotifyMsg), N, 13},
    {562, typeid(AHostReportMsg), N, 13},
    {563, typeid(DCtrlReportMsg), N, 13},
    {564, typeid(SavePicUrlMsg), R, 13},
    {565, typeid(GetLinkResourceMsg), R, 13},
    {566, typeid(LinkResNotifyMsg), N, 13},
    {567, typeid(GetLinkChangeResourceMsg), R, 13},
    {602, typeid(GetTvWallListMsg), A, 7},
    {603, typeid(GetTvWallInfoMsg), A, 7},
    {604, typeid(MapToTvWallMsg), R, 7},
    {605, typeid(DecoderConfigMsg), R, 7},
    {606, typeid(TvWallSchemeConfigMsg), A, 7},
    {607, typeid(TvWallGetRunTaskMsg), A, 7},
    {608, typeid(TvWallPowerControlMsg), A, 7},
    {609, typeid(TvWallSignalAdjustMsg), A, 7},
    {610, typeid(TvWallSignalAdjustMsg), A, 7},
    {611, typeid(TvWallNotifyMsg), A, 7},
    {612, typeid(GetTvWallSchemeListMsg), A, 7},
    {613, typeid(GetTvWallSchemeInfoMsg), A, 7},
    {614, typeid(DelTvWallTaskMsg), A, 7},
    {615, typeid(ModifySchemeBaseInfoMsg), A, 7},
    {701, typeid(PcsLoginMsg), A, 8},
    {702, typeid(PcsLoginOutMsg), R, 8},
    {703, typeid(PcsCloseMsg), N, 8},
    {704, typeid(StartPicMonitorExMsg), R, 8},
    {705, typeid(StopPicMonitorExMsg), R, 8},
    {706, typeid(PicRtpCloseMsg), N, 8},
    {707, typeid(PicDpAlarmMsg), A, 8},
    {708, typeid(PicWantedAlarmMsg), A, 8},
    {1002, typeid(AskForAreaInfoMsg), A, 12},
    {1003, typeid(AskForDevAreaRelationMsg), A, 12},
    {1004, typeid(AskForAreaPointsMsg), A, 12},
    {1005, typeid(AskForAreaRightsMsg), A, 12},
    {1006, typeid(AskForLastGpsStatusMsg), A, 12},
    {1007, typeid(AskForLastDevStatusMsg), A, 12},
    {1008, typeid(AddAreaMsg), A, 12},
    {1009, typeid(DelAreaMsg), A, 12},
    {1010, typeid(ModAreaMsg), A, 12},
    {1011, typeid(UploadRelationMsg), A, 12},
    {1012, typeid(AddAreaInDevMsg), R, 12},
    {1013, typeid(DelAreaInDevMsg), R, 12},
    {1014, typeid(NotifyAreaChangeMsg), A, 12},
    {1015, typeid(NotifyRelationChangeMsg), A, 12},
    {1016, typeid(SetDeviceOsdInfoMsg), R, 12},
    {1102, typeid(AdjustTimeMsg), A, 14},
    {1103, typeid(GetDeviceStatusInfoExMsg), A, 14},
    {1104, typeid(GetDeviceInfoExMsg), A, 14},
    {1105, typeid(StartManualRecordMsg), A, 14},
    {1106, typeid(StopManualRecordMsg), A, 14},
    {1107, typeid(DeviceRecoveryMsg), A, 14},
    {1108, typeid(StopRecoveryMsg), A, 14},
    {1109, typeid(DeviceAlarmResetMsg), A, 14},
    {1110, typeid(DeviceRebootMsg), A, 14},
    {1111, typeid(GbtDeviceAlarmNotifyMsg), A, 14},
    {1202, typeid(QueryServerListMsg), R, 15},
    {1203, typeid(QueryCMSInfoMsg), R, 15},
    {1204, typeid(QueryDMSInfoMsg), R, 15},
    {1205, typeid(QueryADSInfoMsg), R, 15},
    {1206, typeid(QueryMTSInfoMsg), R, 15},
    {1207, typeid(QuerySSInfoMsg), R, 15},
    {1208, typeid(QueryVMSInfoMsg), R, 15},
    {1209, typeid(QueryPTSInfoMsg), R, 15},
    {1210, typeid(QueryPCSInfoMsg), R, 15},
    {1211, typeid(RestartServerMsg), R, 15},
    {1212, typeid(ServerStatusNotifyMsg), N, 15},
    {5101, typeid(NetPduMsg), N, kNone},
    {5102, typeid(RtstMsg), R, kNone},
    {5103, typeid(CheckNetMsg), N, kNone},
    {5104, typeid(CheckHBMsg), N, kNone},
    {5105, typeid(ReconServerMsg), N, kNone},
    {5106, typeid(NetSessionOnPduMsg), N, kNone},
    {5107, typeid(GetServerListMsg), R, kNone},
    {5108, typeid(QueryDevServerMsg), R, kNone},
    {5109, typeid(SeverChangeNotifyMsg), N, kNone},
    {5110, typeid(ServerDisConnectMsg), N, kNone},
    {5111, typeid(FtpServerInfoMsg), N, kNone},
    {5113, typeid(ServerLoginMsg), R, kNone},
};

// Goes from the expected rows to the table, so it finds a missing id or a changed row but not an
// id the table has in excess. The trace names the id that failed; a failed ASSERT ends the whole
// test, leaving the later rows unchecked.
TEST(CommandCatalogue, EveryIdBuildsItsClassWithItsKindAndCategory) {
  for (const Row& row : kExpected) {
    SCOPED_TRACE(row.id);
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(row.id);
    ASSERT_TRUE(msg);
    QOVRACBMessage* body = msg->GetBody();
    // Must stay ahead of the type check: typeid on a dereferenced null pointer to a polymorphic
    // class throws std::bad_typeid.
    ASSERT_NE(body, nullptr);
    // Compares the exact class of the object. A cast would also accept a class derived from the
    // expected one, and so would miss a row that builds an extended body by mistake.
    EXPECT_EQ(std::type_index(typeid(*body)), std::type_index(row.type));
    EXPECT_EQ(body->m_cmdId, row.id);
    EXPECT_EQ(body->m_kind, row.kind);
    EXPECT_EQ(body->m_seq, 0);
    EXPECT_EQ(body->m_result, 0);
    const QOVRACmdEntry* entry = FindCmdEntry(row.id);
    ASSERT_NE(entry, nullptr);
    // This is the category as stored, so ids 82 and 83 are expected to give kCategoryByMediaType
    // here. CallbackCategoryOf is what turns that into a real category once a body is at hand.
    EXPECT_EQ(entry->category, row.category);
    EXPECT_STREQ(QOVRACmdName(row.id), entry->className);
  }
}

// Goes from the table to the expected rows. Equal counts and known ids are not enough alone: if
// one entry stood twice in place of another, both checks here would still pass, and only the row
// test above would notice the lost id.
TEST(CommandCatalogue, HasNoIdBeyondTheListedOnes) {
  std::set<int32_t> expected;
  for (const Row& row : kExpected) expected.insert(row.id);
  int32_t count = 0;
  const QOVRACmdEntry* entries = GetCmdEntries(&count);
  ASSERT_EQ(static_cast<size_t>(count), expected.size());
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(expected.count(entries[i].id), 1u) << entries[i].id;
}

// An unknown id still gives a message, only without a body, so a caller has to test GetBody() and
// not the message. The name is then an empty string rather than null and can be printed as it is.
TEST(CommandCatalogue, IdsOutsideTheTableBuildNoBody) {
  // The ids sit where a range check would slip: 13 just past 12, 81 and 84 on either side of 82
  // and 83, and 216, 558 and 5112 in gaps within a run of used ids.
  for (int32_t id : {-1, 0, 1, 13, 81, 84, 101, 216, 558, 1001, 5112, 5114, 99999}) {
    SCOPED_TRACE(id);
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(id);
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->GetBody(), nullptr);
    EXPECT_EQ(FindCmdEntry(id), nullptr);
    EXPECT_STREQ(QOVRACmdName(id), "");
  }
}

// Since the class is the same for both, only m_cmdId tells the two commands apart. Create
// therefore has to write the id it was asked for, not one fixed by the class.
TEST(CommandCatalogue, SignalAdjustIdsShareOneClassAndKeepTheirOwnId) {
  orb::DRef<QOVRAMessage> a = QOVRAMessage::Create(kCmdTvWallSignalAdjust);
  orb::DRef<QOVRAMessage> b = QOVRAMessage::Create(kCmdTvWallSignalAdjustEx);
  ASSERT_NE(a->GetBodyAs<TvWallSignalAdjustMsg>(), nullptr);
  ASSERT_NE(b->GetBodyAs<TvWallSignalAdjustMsg>(), nullptr);
  EXPECT_EQ(a->GetBody()->m_cmdId, 609);
  EXPECT_EQ(b->GetBody()->m_cmdId, 610);
  EXPECT_EQ(CallbackCategoryOf(*a->GetBody()), kCategoryTvWall);
  EXPECT_EQ(CallbackCategoryOf(*b->GetBody()), kCategoryTvWall);
}

// The stored category of these two ids is only a mark, so the answer depends on a field set after
// the body was built. With media type 2, id 82 goes to category 4, where the playback commands
// from 302 on go as well.
TEST(CommandCatalogue, StreamEventsTakeTheCategoryOfTheirMediaType) {
  struct Case {
    int32_t mediaType;
    int32_t category;
  };
  // Media types and categories are numbered differently: 2 gives 4 and 3 gives 2, so neither can
  // be used for the other. The values 0 and 5, outside the known types, give no category.
  const Case cases[] = {{1, 1}, {2, 4}, {3, 2}, {4, 8}, {5, kNone}, {0, kNone}};
  for (int32_t id : {82, 83}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << id << " media " << c.mediaType);
      orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(id);
      // Ids 82 and 83 build different classes; both can be read as this one, which holds the media
      // type, so the loop needs no case for each id.
      auto* event = msg->GetBodyAs<SessionNotfiyMsg>();
      ASSERT_NE(event, nullptr);
      event->m_mediaType = c.mediaType;
      EXPECT_EQ(CallbackCategoryOf(*event), c.category);
    }
  }
}

// Reads fields straight after Create, before anything is set. Many of the expected values are not
// zero, so a constructor that merely cleared its fields would fail here.
TEST(CommandCatalogue, ConstructorDefaultsOfTheBodies) {
  orb::DRef<QOVRAMessage> open = QOVRAMessage::Create(kCmdOpenVideoEx);
  // The table builds this class for id 150 only; id 102 builds OpenVideoExMsg, whose name differs
  // just by the last two letters.
  auto* video = open->GetBodyAs<OpenVideoExMsgEx>();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->m_transport, 1);
  EXPECT_FALSE(video->m_forward);
  EXPECT_EQ(video->m_url.GetLength(), 0);
  EXPECT_EQ(video->m_cameraId[0], '\0');

  orb::DRef<QOVRAMessage> rtsp = QOVRAMessage::Create(kCmdRtst);
  auto* rtst = rtsp->GetBodyAs<RtstMsg>();
  ASSERT_NE(rtst, nullptr);
  EXPECT_EQ(rtst->m_mediaType, 1);
  EXPECT_EQ(rtst->m_speedMode, 1);
  EXPECT_FLOAT_EQ(rtst->m_speed, 1.0f);

  orb::DRef<QOVRAMessage> status = QOVRAMessage::Create(kCmdDevStatusNotify);
  EXPECT_EQ(status->GetBodyAs<DevStatusNotifyMsg>()->m_status, kDeviceOffline);
  orb::DRef<QOVRAMessage> dev = QOVRAMessage::Create(kCmdQueryDevServer);
  EXPECT_EQ(dev->GetBodyAs<QueryDevServerMsg>()->m_requestKind, 2);
  orb::DRef<QOVRAMessage> tag = QOVRAMessage::Create(kCmdOperatorTagInfo);
  EXPECT_EQ(tag->GetBodyAs<OperatorTagInfoMsg>()->m_tag.m_source, 0);
  orb::DRef<QOVRAMessage> pic = QOVRAMessage::Create(kCmdSavePicUrl);
  EXPECT_EQ(pic->GetBodyAs<SavePicUrlMsg>()->m_operation, kFtpUpload);
  orb::DRef<QOVRAMessage> item = QOVRAMessage::Create(kCmdQueryAlarm);
  AlarmInfoItem fresh;
  EXPECT_EQ(fresh.m_value4, 1);
  EXPECT_EQ(fresh.m_value4448, 1);
  EXPECT_EQ(fresh.m_value4452, 16);
}

// The media-URL group is reachable the same way in every body that has it,
// so the management-server module can fill it for any media request.
TEST(CommandCatalogue, MediaUrlGroupIsSharedByTheStreamRequests) {
  // The ids span video, playback, talk and picture monitoring, whose bodies are different classes.
  // GetBodyAs accepts a group of fields as well as a full body class, which spares the caller a
  // switch over the command ids.
  for (int32_t id : {102, 150, 304, 305, 350, 351, 402, 704}) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(id);
    EXPECT_NE(msg->GetBodyAs<MediaUrlFields>(), nullptr) << id;
  }
  // These three also stand in the list above, so one body can carry both groups and be read as
  // either.
  for (int32_t id : {150, 350, 351}) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(id);
    EXPECT_NE(msg->GetBodyAs<StreamForwardFields>(), nullptr) << id;
  }
  // The three commands belong to different categories, 4, 5 and 13, yet a transfer can be filled
  // in through the same group.
  for (int32_t id : {315, 466, 564}) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(id);
    EXPECT_NE(msg->GetBodyAs<FtpTransferFields>(), nullptr) << id;
  }
  // The counter-case: a body without the group must give null. If GetBodyAs cast without checking,
  // the loops above would pass all the same.
  orb::DRef<QOVRAMessage> plain = QOVRAMessage::Create(kCmdPauseVideo);
  EXPECT_EQ(plain->GetBodyAs<MediaUrlFields>(), nullptr);
}

// The body keeps a copy only when the pointer is not null and the length is above zero; other
// input leaves it with null data and length 0. A kept copy is followed by a NUL that the length
// does not count.
TEST(NetPduMsg, KeepsOnlyTheLastCopyAndNothingForAnEmptyOne) {
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdNetPdu);
  auto* pdu = msg->GetBodyAs<NetPduMsg>();
  ASSERT_NE(pdu, nullptr);

  // A valid pointer with length 0 counts as empty, so GetData() gives null and not a pointer to an
  // empty string.
  pdu->SetData("abc", 0);
  EXPECT_EQ(pdu->GetData(), nullptr);
  EXPECT_EQ(pdu->GetLength(), 0);

  char first[] = "first";
  pdu->SetData(first, 5);
  first[0] = 'X';  // the body holds its own copy
  ASSERT_NE(pdu->GetData(), nullptr);
  EXPECT_STREQ(pdu->GetData(), "first");

  // With a NUL at index 2, a copy made by string functions would stop after two bytes. The length
  // of 4 and the comparison show that the data is handled as bytes, and index 4 is the added
  // terminator.
  const char second[] = {'s', 'e', '\0', 'c'};
  pdu->SetData(second, 4);
  EXPECT_EQ(pdu->GetLength(), 4);
  EXPECT_EQ(std::memcmp(pdu->GetData(), second, 4), 0);
  EXPECT_EQ(pdu->GetData()[4], '\0');

  // An empty copy frees the earlier one.
  pdu->SetData(nullptr, 3);
  EXPECT_EQ(pdu->GetData(), nullptr);
  EXPECT_EQ(pdu->GetLength(), 0);
  // A negative length has to be caught before it becomes an unsigned size, where -1 would turn
  // into the largest value there is.
  pdu->SetData("x", -1);
  EXPECT_EQ(pdu->GetData(), nullptr);

  // From its own copy (a module keeping the tail of what it received): the
  // bytes are copied before the old copy goes.
  pdu->SetData("head:tail", 9);
  // Offset 5 skips the five characters of "head:", so the source is the last 4 bytes of the very
  // buffer being replaced. If that buffer were freed first, the copy would read released memory.
  pdu->SetData(pdu->GetData() + 5, 4);
  EXPECT_EQ(pdu->GetLength(), 4);
  EXPECT_STREQ(pdu->GetData(), "tail");
}

// Several commands share kDeliveryWake, while others have a delivery of their own. The id 99999,
// which has no row, gives kDeliveryNone just as a known command that is not handed on does, so
// that value does not tell whether an id exists.
TEST(CommandCatalogue, HostDeliveryOfTheTranslatedCommands) {
  const struct {
    int32_t id;
    int32_t delivery;
  } cases[] = {
      {kCmdLogin, kDeliveryLogin},
      {kCmdLogout, kDeliveryLogout},
      {kCmdGetGroup, kDeliveryWake},
      {kCmdOrgChange, kDeliveryDeviceChange},
      {kCmdCmsClose, kDeliveryWake},
      {kCmdPtzPointQuery, kDeliveryPresets},
      {kCmdPtzDirection, kDeliveryWake},
      {kCmdQueryRecord, kDeliveryRecordPage},
      {kCmdStopPlayback, kDeliveryWake},
      {kCmdADSReportAlarm, kDeliveryReportAlarm},
      {kCmdQueryAlarmCount, kDeliveryAlarmCount},
      {kCmdQueryAlarm, kDeliveryAlarmList},
      {kCmdNotifySchemeInvalidate, kDeliveryWake},
      // Answers the C interface does not hand on.
      {kCmdGetOwnerFile, kDeliveryNone},
      {kCmdPtzCruiseQuery, kDeliveryNone},
      {kCmdNetPdu, kDeliveryNone},
      {99999, kDeliveryNone},
  };
  for (const auto& c : cases) EXPECT_EQ(c.delivery, HostDeliveryOf(c.id)) << c.id;
}

// A typed read needs two things to agree: the class in the row of the body's id, and the class
// asked for. The body's id is changed between the reads, which a plain cast would not notice.
TEST(CommandCatalogue, TypedBodyReadOnlyAsTheClassOfItsRow) {
  orb::DRef<QOVRAMessage> login = QOVRAMessage::Create(kCmdLogin);
  ASSERT_TRUE(login);
  // A reference to the body itself, so each later change of m_cmdId is seen through it without
  // fetching it again.
  const QOVRACBMessage& body = *login->GetBody();
  EXPECT_EQ(login->GetBody(), CmdBodyAs<LoginMsg>(body));
  EXPECT_EQ(nullptr, CmdBodyAs<LogoutMsg>(body));
  // A body whose id names another row is not read as either class.
  login->GetBody()->m_cmdId = kCmdLogout;
  // The object is still a LoginMsg, but its id now leads to the row of LogoutMsg, so the class
  // asked for does not match the row.
  EXPECT_EQ(nullptr, CmdBodyAs<LoginMsg>(body));
  // Here the class does match the row, but the object was built as a LoginMsg; reading it as the
  // other class would reach fields it does not have.
  EXPECT_EQ(nullptr, CmdBodyAs<LogoutMsg>(body));
  login->GetBody()->m_cmdId = 99999;
  EXPECT_EQ(nullptr, CmdBodyAs<LoginMsg>(body));
  // Two ids of one class read as it.
  for (int32_t id : {kCmdTvWallSignalAdjust, kCmdTvWallSignalAdjustEx}) {
    // The row's class is what counts, so a class need not belong to one id alone.
    orb::DRef<QOVRAMessage> adjust = QOVRAMessage::Create(id);
    ASSERT_TRUE(adjust);
    EXPECT_NE(nullptr, CmdBodyAs<TvWallSignalAdjustMsg>(*adjust->GetBody())) << id;
  }
}

}  // namespace
}  // namespace Qovra
