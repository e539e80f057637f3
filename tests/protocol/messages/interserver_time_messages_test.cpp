// Clock and device-state messages between servers: the calendar time
// notice, the stepwise clock exchange and the device-status push.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

using namespace msgtest;

namespace {

// Checks three message pairs, codes 28, 137 and 69, against hand-written wire texts. The golden
// table goes through CheckGolden, which encodes a filled message, compares the bytes, then decodes
// them into a fresh message and encodes again. The other tests decode texts a peer might send,
// with pairs missing, reordered, too long or unreadable, and look at the stored fields or the
// failure code. Code and operation name of a case must belong together, because the code picks the
// class and the name appears in the framing.
TEST(InterserverTimeMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"calendar time", 28, true,
       Fill<CFLTimeSyncRequest>([](CFLTimeSyncRequest& m) {
         // A leap day just before midnight; the six numbers all differ, so two swapped fields
         // would show in the text.
         m.m_year = 2024;
         m.m_month = 2;
         m.m_day = 29;
         m.m_hour = 23;
         m.m_minute = 59;
         m.m_second = 58;
         Set(m.m_ntsserver, "nts.local");
       }),
       FormRequest("timeSync", "year=2024&month=2&day=29&hour=23&minute=59&second=58&ntsserver=nts.local&useless=")},
      {"calendar time with empty texts", 28, true, Nothing(),
       FormRequest("timeSync", "year=0&month=0&day=0&hour=0&minute=0&second=0&ntsserver=&useless=")},
      {"calendar time answer", 28, false, Nothing(), XmlAnswer("timeSync", ResultOnlyBody())},
      {"clock exchange step 1", 137, true,
       Fill<CFLSyncTimeRequest>([](CFLSyncTimeRequest& m) {
         Set(m.m_ip, "10.0.0.1");
         // Zero is still written, as level=0, and not left out.
         m.m_level = 0;
         m.m_step = 1;
         m.m_time = 999;
       }),
       FormRequest("syncTime", "ip=10.0.0.1&level=0&step=1&time=999")},
      {"clock exchange answer: step only, no useless", 137, false,
       Fill<CFLSyncTimeResponse>([](CFLSyncTimeResponse& m) { m.m_step = 2; }),
       XmlAnswer("syncTime", XmlBody({{"step", "2"}}))},
      {"device status: status before id", 69, true,
       Fill<CFLDeviceStatusRequest>([](CFLDeviceStatusRequest& m) {
         Set(m.m_id, "D1");
         // 255 is the largest value that fits the 8 bits a reader keeps.
         m.m_status = 255;
       }),
       FormRequest("internalDeviceStatus", "status=255&id=D1")},
      {"device status answer", 69, false, Nothing(), XmlAnswer("internalDeviceStatus", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

TEST(InterserverTimeMessages, ReadsReceivedBodies) {
  // Longer than the 127 characters that are kept. The check below captures it by reference, so it
  // must outlive the loop over the cases.
  const std::string longServer(200, 'n');
  const DecodeCase cases[] = {
      {"device status: status keeps its low 8 bits", 69, true,
       FormRequest("internalDeviceStatus", "status=300&id=D1"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& status = As<CFLDeviceStatusRequest>(m);
         // 300 - 256 = 44: the value wraps, it is neither clamped to 255 nor refused.
         EXPECT_EQ(status.m_status, 44);
         EXPECT_STREQ(status.m_id, "D1");
       }},
      {"device status: no status pair leaves 0", 69, true, FormRequest("internalDeviceStatus", "id=D1"), 0,
       [](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(As<CFLDeviceStatusRequest>(m).m_status, 0);
         EXPECT_STREQ(As<CFLDeviceStatusRequest>(m).m_id, "D1");
       }},
      {"calendar time: any order, unknown keys between", 28, true,
       FormRequest("timeSync", "second=5&x=1&ntsserver=s&minute=4&hour=3&junk&day=2&month=1&year=2000"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& t = As<CFLTimeSyncRequest>(m);
         // The values are all different, so a value stored under the wrong key cannot pass
         // unnoticed.
         EXPECT_EQ(t.m_year, 2000u);
         EXPECT_EQ(t.m_month, 1u);
         EXPECT_EQ(t.m_day, 2u);
         EXPECT_EQ(t.m_hour, 3u);
         EXPECT_EQ(t.m_minute, 4u);
         EXPECT_EQ(t.m_second, 5u);
         EXPECT_STREQ(t.m_ntsserver, "s");
       }},
      {"calendar time: server name cut to 127", 28, true, FormRequest("timeSync", "ntsserver=" + longServer), 0,
       [&](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(std::string(As<CFLTimeSyncRequest>(m).m_ntsserver), longServer.substr(0, 127));
       }},
      {"calendar time answer without useless is accepted", 28, false,
       XmlAnswer("timeSync", std::string(kXmlDeclaration) + "<body />\n"), 0, nullptr},
      {"clock exchange answer without step fails", 137, false, XmlAnswer("syncTime", XmlBody({{"other", "1"}})),
       kCFLFailed, nullptr},
      {"clock exchange answer not XML fails", 137, false, XmlAnswer("syncTime", "<body><step>"), kCFLFailed,
       nullptr},
      {"device status answer without useless fails", 69, false,
       XmlAnswer("internalDeviceStatus", std::string(kXmlDeclaration) + "<body />\n"), kCFLFailed, nullptr},
  };
  // A row with nullptr as its check only has its result compared. An expected 0 stands for the
  // full length of the wire text, while kCFLFailed is compared as it is.
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// A clock value that does not parse must not read as the epoch.
TEST(InterserverTimeMessages, TimesThatDoNotParseFailTheReading) {
  // The bodies cover letters, an empty value, a sign, a trailing letter and overflow: 4294967296
  // is one more than 32 unsigned bits hold.
  struct Case {
    uint32_t code;
    const char* operation;
    const char* body;
  } cases[] = {
      {137, "syncTime", "ip=a&level=0&step=1&time=abc"},
      {137, "syncTime", "step=1&time="},
      {137, "syncTime", "time=-1"},
      {137, "syncTime", "time=4294967296"},
      {137, "syncTime", "time=12x"},
      {28, "timeSync", "year=2024&month=Feb&day=1"},
      {28, "timeSync", "year=&month=2"},
      {28, "timeSync", "second=99999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    orb::DRef<CFLMessage> message = Create(c.code, true);
    EXPECT_EQ(Decode(*message, FormRequest(c.operation, c.body)), kCFLFailed);
  }
  // Nothing is stored from a refused body.
  CFLSyncTimeRequest sync;
  // The ip and step pairs are valid and come before the bad time, so a decoder that stored values
  // while reading would leave them behind.
  EXPECT_EQ(Decode(sync, FormRequest("syncTime", "ip=10.0.0.9&step=3&time=x")), kCFLFailed);
  EXPECT_STREQ(sync.m_ip, "");
  EXPECT_EQ(sync.m_step, 0u);
  // Blanks around a number are trimmed like any value; the largest value reads.
  const std::string good = FormRequest("syncTime", "step=3&time= 4294967295 ");
  // The same object is used again, so a refused body must not stop a later good one from being
  // read. The result is the length of the whole text, blanks included.
  EXPECT_EQ(Decode(sync, good), static_cast<int>(good.size()));
  EXPECT_EQ(sync.m_time, 4294967295u);
  EXPECT_EQ(sync.m_step, 3u);
}

// An empty step element counts as present: decoding succeeds and the 3 set beforehand stays. This
// differs from an answer without the element, which fails, and from an empty number in a form
// request, which fails too.
TEST(InterserverTimeMessages, EmptyStepKeepsTheValue) {
  CFLSyncTimeResponse answer;
  answer.m_step = 3;
  const std::string wire = XmlAnswer("syncTime", XmlBody({{"step", ""}}));
  EXPECT_EQ(Decode(answer, wire), static_cast<int>(wire.size()));
  EXPECT_EQ(answer.m_step, 3u);
}

TEST(InterserverTimeMessages, DeviceStatusEncodedTwiceGivesOneBody) {
  CFLDeviceStatusRequest status;
  Stamp(status);
  Set(status.m_id, "D9");
  status.m_status = 1;
  ASSERT_EQ(status.Encode(), 0);
  const std::string first = Output(status);
  // The second Encode must start its output afresh; appending to the first would double the text.
  ASSERT_EQ(status.Encode(), 0);
  EXPECT_EQ(Output(status), first);
  EXPECT_EQ(first, FormRequest("internalDeviceStatus", "status=1&id=D9"));
}

}  // namespace
