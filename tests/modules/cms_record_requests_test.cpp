// The record list of a camera through the management-server client: the
// request's fields, the packed 240-byte wire records read field by field,
// and a channel the tree does not know.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cms_test_env.h"
#include "cms_test_peer.h"
#include "core/playback_msgs.h"
#include "devicegroup/dgp_imp.h"
#include "modules/cms/cms_record_requests.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_query_record.h"
#include "platform/clock.h"
#include "protocol/messages/client/cfl_cu_get_record_status.h"
#include "simplatform/sim_fixtures.h"

namespace {

using cmstest::Answer;
using cmstest::CmsFixture;
using Qovra::CmsRecordRequests;
using Qovra::QOVRAMessage;
using Qovra::QueryRecordMsg;

// Writes v with its lowest byte first, whatever the host's own byte order: 1000 (0x3e8) becomes e8
// 03 00 00. The string must already reach to at + 4, since nothing here grows it.
void PutU32(std::string& wire, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) wire[at + i] = static_cast<char>(v >> (8 * i));
}

// One wire record with distinct bytes in every slot, the skipped ones too.
std::string WireRecord(uint32_t n) {
  // The record starts as 240 zero bytes, and each replace below swaps in as many bytes as it takes
  // out. The size therefore stays exact, and the short texts end at the zeros behind them.
  std::string wire(CmsRecordRequests::kWireRecordSize, '\0');
  wire[0] = static_cast<char>(0x11);
  // Bytes 1 to 3 and the word at 8 are slots the decoder skips. Their own patterns (ee, dd) would
  // show up in a neighbouring field if an offset slipped.
  wire[1] = wire[2] = wire[3] = static_cast<char>(0xee);
  PutU32(wire, 4, 0x22222222);
  PutU32(wire, 8, 0xdddddddd);
  PutU32(wire, 12, 1000 + n);
  PutU32(wire, 16, 2000 + n);
  wire.replace(20, 64, std::string(64, 'f'));  // no NUL: 63 characters kept
  PutU32(wire, 84, 0x66666666);
  // The words at 88 and 92 are the low and high halves of one 64-bit value: 0x77777777 and 7 read
  // back as 0x777777777.
  PutU32(wire, 88, 0x77777777);
  PutU32(wire, 92, 0x00000007);
  PutU32(wire, 96, 0x88888888);
  wire.replace(100, 5, "disk1");
  PutU32(wire, 164, 0xaaaaaaaa);
  wire.replace(168, 4, "text");
  PutU32(wire, 232, 0xcccccccc);
  PutU32(wire, 236, 0xbbbbbbbb);
  return wire;
}

TEST(CmsRecordDecode, ReadsWholeRecordsFieldByField) {
  const std::string one = WireRecord(0);
  const std::vector<Qovra::RecordFileInfo> got = CmsRecordRequests::DecodeRecords(one.data(), one.size());
  ASSERT_EQ(1u, got.size());
  const Qovra::RecordFileInfo& r = got[0];
  EXPECT_EQ(0x11, r.m_source);
  EXPECT_EQ(0x22222222, r.m_secondValue);
  EXPECT_EQ(1000u, r.m_beginTime);
  EXPECT_EQ(2000u, r.m_endTime);
  EXPECT_EQ(std::string(63, 'f'), r.m_fileName);
  EXPECT_EQ(0x66666666u, r.m_thirdValue);
  EXPECT_EQ(0x0000000777777777LL, r.m_fourthValue);
  EXPECT_EQ(0x88888888u, r.m_storageServerId);
  EXPECT_STREQ("disk1", r.m_diskId);
  EXPECT_EQ(0xaaaaaaaau, r.m_fileHandle);
  EXPECT_STREQ("text", r.m_text);
  // The pattern has its top bit set, so the cast gives the negative number that the signed field
  // holds.
  EXPECT_EQ(static_cast<int32_t>(0xcccccccc), r.m_spare);

  std::string many;
  for (uint32_t i = 0; i < 40; ++i) many += WireRecord(i);
  // The record count is the length divided by 240, rounded down: 500 bytes give two records and
  // the last 20 bytes are ignored, 200 give none, and 9600 give all 40.
  const struct {
    size_t length;
    size_t records;
  } cases[] = {{0, 0}, {200, 0}, {240, 1}, {480, 2}, {500, 2}, {9600, 40}};
  for (const auto& c : cases) {
    const auto list = CmsRecordRequests::DecodeRecords(many.data(), c.length);
    ASSERT_EQ(c.records, list.size()) << c.length;
    if (!list.empty()) {
      // Record i ends at 2000 + i, so the last end time shows which record came last: two records
      // must finish with 2001.
      EXPECT_EQ(2000u + c.records - 1, list.back().m_endTime) << c.length;
    }
  }
}

class CmsRecordRequestsTest : public CmsFixture {
 protected:
  // The responder has to be in place before SendLogin, because the login itself is answered
  // through it. The tree is loaded first so that camera ids can be looked up in the tests.
  void SetUp() override {
    CmsFixture::SetUp();
    ASSERT_EQ(0, LoadFixtureTree());
    peer.SetResponder([this](CFLMessage& request) -> std::string {
      if (request.m_operation == CFLCULoginRequest::kOperation) {
        return cmstest::LoginAnswer(request);
      }
      if (request.m_operation == CFLCUGetRecordStatusRequest::kOperation) {
        return Answer<CFLCUGetRecordStatusResponse>(
            request, [](CFLCUGetRecordStatusResponse& m) { orb::DFieldCopy(m.m_day, "1,2,15"); });
      }
      if (request.m_operation == CFLCUQueryRecordRequest::kOperation) {
        return cmstest::BodyAnswer(request, Records());
      }
      return std::string();
    });
    ASSERT_EQ(0, ResultOf(Qovra::kCmdLogin, SendLogin(peer.Port())));
  }
  // Sends one query and returns its sequence number, by which the caller finds the answer. The
  // source and begin time are wider than the wire carries them: 0x102 must arrive as 2 and
  // 0x100000005 as 5.
  int32_t Query(const char* camera) {
    return Send<QueryRecordMsg>(Qovra::kCmdQueryRecord, [&](QueryRecordMsg& b) {
      orb::DFieldCopy(b.m_cameraId, camera);
      b.m_source = 0x102;
      b.m_recordType = 3;
      b.m_beginTime = 0x100000005LL;
      b.m_endTime = 9;
    });
  }

  // The packed records the peer answers: set by the test, read on the
  // peer's thread.
  void SetRecords(std::string packed) {
    // The responder calls Records on the peer's thread while a test may be setting a new answer,
    // so both sides take the same lock, and Records returns a copy rather than a reference.
    std::lock_guard<std::mutex> hold(recordsLock);
    records = std::move(packed);
  }
  std::string Records() {
    std::lock_guard<std::mutex> hold(recordsLock);
    return records;
  }
  std::mutex recordsLock;
  std::string records;
  // Last, so that its thread ends before the records go.
  cmstest::CmsTestPeer peer;
};

TEST_F(CmsRecordRequestsTest, QueryCarriesTheDeviceChannelAndReadsALargeList) {
  std::string packed;
  for (uint32_t i = 0; i < 40; ++i) packed += WireRecord(i);
  SetRecords(packed);
  const int32_t seq = Query("1001$1$0$1");
  // ResultOf comes first, so a refused or failed query stops the test before its body is read.
  ASSERT_EQ(0, ResultOf(Qovra::kCmdQueryRecord, seq));
  orb::DRef<QOVRAMessage> answer = world.callback->WaitFor(Qovra::kCmdQueryRecord, 1, seq);
  EXPECT_EQ(40u, answer->GetBodyAs<QueryRecordMsg>()->m_records.size());
  const std::string wire = peer.Received();
  // The blank line in the pattern ties the match to the start of the body. The pattern also fixes
  // the order of the keys and the narrowed values.
  EXPECT_NE(std::string::npos,
            wire.find("\r\n\r\nid=27&begintime=5&endtime=9&cameraid=1001$1&source=2&type=3&cardinfo="))
      << wire;
}

TEST_F(CmsRecordRequestsTest, ChannelOutsideTheTreeIsRefusedUnsent) {
  EXPECT_EQ(10, ResultOf(Qovra::kCmdQueryRecord, Query("1009$1$0$0")));
  // An alarm-input channel is not an encoder channel.
  EXPECT_EQ(10, ResultOf(Qovra::kCmdQueryRecord, Query("1001$3$0$0")));
  // A count of zero shows that both refusals came from the client itself, before anything reached
  // the peer.
  EXPECT_EQ(0u, peer.Count(CFLCUQueryRecordRequest::kOperation));
  // A short answer holds no record.
  SetRecords(std::string(200, 'x'));
  const int32_t seq = Query("1001$1$0$0");
  ASSERT_EQ(0, ResultOf(Qovra::kCmdQueryRecord, seq));
  // 200 bytes are less than one record, so the query succeeds with an empty list instead of
  // failing.
  EXPECT_TRUE(world.callback->WaitFor(Qovra::kCmdQueryRecord, 1, seq)->GetBodyAs<QueryRecordMsg>()->m_records.empty());
}

// Local time one hour ahead of UTC.
class ZoneClock : public platform::ClockSource {
 public:
  uint32_t TickCountMs() override { return 1000; }
  int64_t MonotonicNs() override { return 1000000000; }
  int64_t UnixTimeMs() override { return 0; }
  // The offset is the same for every instant, so the month results don't depend on the zone of the
  // machine that runs the test.
  int32_t UtcOffsetSeconds(int64_t) override { return 3600; }
};

TEST(CmsRecordMonth, MonthOfTheLocalCalendar) {
  ZoneClock zone;
  // The clock source is global and points to a local object. It has to be reset before the test
  // returns, or later code would call through a dangling pointer.
  platform::SetClockSource(&zone);
  // 15 Mar 2014 12:00 UTC.
  EXPECT_EQ("201403", CmsRecordRequests::MonthText(1394884800));
  // 31 Dec 2013 23:30 UTC is January already one hour east.
  EXPECT_EQ("201401", CmsRecordRequests::MonthText(1388532600));
  platform::SetClockSource(nullptr);
}

TEST_F(CmsRecordRequestsTest, DaysWithRecordsAskTheDeviceChannelAndMonth) {
  // Source 2 goes out as type 2 and source 1 as type 1. Source 7 stands for a value outside the
  // two and falls back to 1.
  const struct {
    int32_t source;
    const char* type;
  } cases[] = {{2, "2"}, {1, "1"}, {7, "1"}};
  // The key order on the wire.
  const std::string golden = "\r\n\r\nid=1001&channelno=1&type=2&data=201403";
  size_t n = 0;
  for (const auto& c : cases) {
    const int32_t seq = Send<Qovra::QueryDateHasRecordMsg>(
        Qovra::kCmdQueryDateHasRecord, [&](Qovra::QueryDateHasRecordMsg& b) {
          orb::DFieldCopy(b.m_cameraId, "1001$1$0$1");
          b.m_source = c.source;
          b.m_beginTime = 1394884800;  // 15 Mar 2014 12:00 UTC, March in every zone
        });
    ASSERT_EQ(0, ResultOf(Qovra::kCmdQueryDateHasRecord, seq));
    orb::DRef<QOVRAMessage> answer = world.callback->WaitFor(Qovra::kCmdQueryDateHasRecord, 1, seq);
    EXPECT_STREQ("1,2,15", answer->GetBodyAs<Qovra::QueryDateHasRecordMsg>()->m_status);
    ++n;
    // The peer's requests add up over the loop, so the n-th pass waits for n of them and reads the
    // one at index n - 1.
    ASSERT_TRUE(peer.WaitForRequests(CFLCUGetRecordStatusRequest::kOperation, n));
    // The golden text holds type=2, which only the first case sends.
    if (n == 1) {
      EXPECT_NE(std::string::npos, peer.Received().find(golden));
    }
    auto* sent = CFLMessageCast<CFLCUGetRecordStatusRequest>(
        peer.Request(CFLCUGetRecordStatusRequest::kOperation, n - 1).Get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(std::to_string(sent->m_type), c.type) << c.source;
    EXPECT_STREQ("1001", sent->m_id);
    EXPECT_EQ(1u, sent->m_channelno);
    EXPECT_STREQ("201403", sent->m_data);
  }
}

}  // namespace
