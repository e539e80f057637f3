// Device-server access and grant messages.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// Pins the messages that find a device's server, log in to it, and request, check and cancel a
// grant, first as exact text and then as decoded fields. Most attention goes to the channel flags:
// an array with one byte per channel in memory, a string of digits on the wire. The string ends at
// the last set flag, so flags 0 and 3 give 1001, flag 1 alone gives 01, and an array with none set
// gives 0. Decoding lays such a string over the array already in the message.
const char kGrantBody[] =
    "id=dev-1&reserved=9&diskspace=1&diskfailed=0&clientid=5&level=2&ptzRight=1&ptzChannel=1001"
    "&configRight=0&configChannel=0&alarmRight=1&alarmChannel=0&statusRight=1&videoRight=1&videoChannel=01";

TEST(ClientDmsMessages, GoldenRequestsAndAnswers) {
  // The first row spells out the whole request instead of using FormRequest, so the framing is
  // visible once in full. Its Content-Length of 27 counts id=7&devid=dev-1&reserved=0.
  const GoldenCase cases[] = {
      {"device's server", 174, true,
       Fill<CFLCUGetDevDmsRequest>([](CFLCUGetDevDmsRequest& m) {
         // This id goes into the body. The id=0 in the CFL_Asynch header line is a separate value
         // and does not follow it.
         m.m_id = 7;
         Set(m.m_devid, "dev-1");
       }),
       "POST http://10.0.0.1:9000/cuGetDevDms HTTP/1.1\r\n"
       "Content-Length: 27\r\n"
       "Content-Type: application/octet-stream\r\n"
       "CFL_Asynch:operation=cuGetDevDms&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
       "\r\n"
       "id=7&devid=dev-1&reserved=0"},
      {"device's server answer", 174, false,
       Fill<CFLCUGetDevDmsResponse>([](CFLCUGetDevDmsResponse& m) {
         Set(m.m_dmsId, "dms-3");
         Set(m.m_dmsAddr, "10.0.0.3:9100");
       }),
       XmlAnswer("cuGetDevDms", XmlBody({{"dmsId", "dms-3"}, {"dmsAddr", "10.0.0.3:9100"}}))},
      {"device-server login as the client sends it", 66, true,
       Fill<CFLCUConnectToDMSRequest>([](CFLCUConnectToDMSRequest& m) {
         m.m_clientid = 7;
         m.m_extend = 1;
         // The token is not set and still goes out as token=0.
         Set(m.m_clientname, "ops");
       }),
       FormRequest("cuConnectToDMS", "clientid=7&extend=1&clientname=ops&token=0")},
      {"device-server login answer: session only", 66, false,
       Fill<CFLCUConnectToDMSResponse>([](CFLCUConnectToDMSResponse& m) { m.m_session = 42; }),
       XmlAnswer("cuConnectToDMS", XmlBody({{"session", "42"}}))},
      {"grant", 67, true,
       Fill<CFLCUDeviceGrantRequest>([](CFLCUDeviceGrantRequest& m) {
         m.m_clientid = 5;
         Set(m.m_id, "dev-1");
         m.m_level = 2;
         m.m_ptzRight = 1;
         // The index is the position in the string: 0 and 3 set, 1 and 2 clear, which gives 1001.
         m.m_ptzChannel[0] = 1;
         m.m_ptzChannel[3] = 1;
         // The right is set without a single alarm flag, and the text has alarmRight=1 next to
         // alarmChannel=0. The encoder does not derive one from the other.
         m.m_alarmRight = 1;
         m.m_statusRight = 1;
         m.m_videoRight = 1;
         // Flag 1 alone gives 01. The leading zero has to stay, because dropping it would move the
         // flag to channel 0.
         m.m_videoChannel[1] = 1;
         m.m_diskspace = 1;
         // Assigned last but written second, right after id.
         m.m_reserved = 9;
       }),
       FormRequest("cuDeviceGrant", kGrantBody)},
      {"grant answer", 67, false,
       Fill<CFLCUDeviceGrantResponse>([](CFLCUDeviceGrantResponse& m) {
         m.m_session = 1;
         Set(m.m_ip, "10.0.0.5");
         // The largest port that fits in 16 bits; the decode table shows what becomes of 70000.
         m.m_port = 65535;
         m.m_token = 3;
         Set(m.m_devip, "10.0.0.6");
         m.m_devport = 8000;
         // The numbered address pairs are 1, 3 and 4, and the expected XML has no second pair.
         // They come after devport, and a reader accepts an answer without them.
         Set(m.m_ip1, "a");
         m.m_port1 = 1;
         Set(m.m_ip3, "c");
         m.m_port3 = 3;
         Set(m.m_ip4, "d");
         m.m_port4 = 4;
       }),
       XmlAnswer("cuDeviceGrant", XmlBody({{"session", "1"},
                                           {"port", "65535"},
                                           {"token", "3"},
                                           {"ip", "10.0.0.5"},
                                           {"devip", "10.0.0.6"},
                                           {"devport", "8000"},
                                           {"ip1", "a"},
                                           {"port1", "1"},
                                           {"ip3", "c"},
                                           {"port3", "3"},
                                           {"ip4", "d"},
                                           {"port4", "4"}}))},
      {"cancel grant", 88, true, Fill<CFLCUCancelGrantRequest>([](CFLCUCancelGrantRequest& m) { m.m_session = 9; }),
       FormRequest("cuCancelGrant", "session=9")},
      {"cancel grant answer", 88, false, Nothing(), XmlAnswer("cuCancelGrant", ResultOnlyBody())},
      {"grant check", 175, true,
       Fill<CFLCheckGrantRequest>([](CFLCheckGrantRequest& m) {
         m.m_id = 1;
         m.m_session = 2;
       }),
       FormRequest("checkGrant", "id=1&session=2")},
      {"grant check answer", 175, false, Fill<CFLCheckGrantResponse>([](CFLCheckGrantResponse& m) { m.m_right = 6; }),
       XmlAnswer("checkGrant", XmlBody({{"right", "6"}}))},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// An empty flag array still needs a digit, so each kind is written as 0 and not as an empty value.
// The second half goes to the other extreme and sends full arrays through Encode and Decode.
TEST(ClientDmsMessages, GrantWithoutChannelsWritesZeroForEachKind) {
  CFLCUDeviceGrantRequest grant;
  Stamp(grant);
  ASSERT_EQ(grant.Encode(), 0);
  EXPECT_EQ(Output(grant),
            FormRequest("cuDeviceGrant",
                        "id=&reserved=0&diskspace=0&diskfailed=0&clientid=0&level=0&ptzRight=0&ptzChannel=0"
                        "&configRight=0&configChannel=0&alarmRight=0&alarmChannel=0&statusRight=0&videoRight=0"
                        "&videoChannel=0"));

  // Every channel granted still fits in the body.
  CFLCUDeviceGrantRequest all;
  Stamp(all);
  // Each flag is one byte, so filling the bytes with 1 grants each channel of the array.
  std::memset(all.m_ptzChannel, 1, sizeof(all.m_ptzChannel));
  std::memset(all.m_configChannel, 1, sizeof(all.m_configChannel));
  std::memset(all.m_alarmChannel, 1, sizeof(all.m_alarmChannel));
  std::memset(all.m_videoChannel, 1, sizeof(all.m_videoChannel));
  ASSERT_EQ(all.Encode(), 0);
  CFLCUDeviceGrantRequest back;
  // Decode returns a positive count on success; the next test shows that it is the length of the
  // text.
  ASSERT_GT(Decode(back, Output(all)), 0);
  EXPECT_EQ(std::memcmp(back.m_videoChannel, all.m_videoChannel, sizeof(all.m_videoChannel)), 0);
  // 255 is the last index, so a string cut even one digit short would show here.
  EXPECT_EQ(back.m_alarmChannel[255], 1);
}

TEST(ClientDmsMessages, GrantReadsFlagStringsOverWhatTheyCover) {
  // Flags are set before decoding to show that a string replaces just the positions it covers and
  // does not clear the rest.
  CFLCUDeviceGrantRequest grant;
  grant.m_videoChannel[0] = 1;
  grant.m_videoChannel[5] = 1;
  // The keys come in an order the encoder does not use, and two values are longer than their
  // fields: 300 alarm digits and an id of 70 characters.
  const std::string wire =
      FormRequest("cuDeviceGrant", "videoChannel=0120&ptzChannel=1x01&level=300&alarmChannel=" + std::string(300, '1') +
                                       "&id=" + std::string(70, 'i'));
  ASSERT_EQ(Decode(grant, wire), static_cast<int>(wire.size()));
  // The string 0120 covers positions 0 to 3: the old flag 0 is cleared, 1 is set, the digit 2 also
  // becomes 1, and 3 is clear. Flag 5 lies beyond the string and keeps its earlier 1.
  const uint8_t video[] = {0, 1, 1, 0, 0, 1};
  EXPECT_EQ(std::memcmp(grant.m_videoChannel, video, sizeof(video)), 0);
  // 1x01 gives 1, 1, 0, 1: a character other than 0 counts as set, even a letter.
  const uint8_t ptz[] = {1, 1, 0, 1, 0};
  EXPECT_EQ(std::memcmp(grant.m_ptzChannel, ptz, sizeof(ptz)), 0);
  // 300 - 256 = 44; the level keeps its low 8 bits.
  EXPECT_EQ(grant.m_level, 44);
  // 256 of the 300 digits fill the array and the other 44 are dropped.
  EXPECT_EQ(grant.m_alarmChannel[255], 1);
  EXPECT_EQ(grant.m_alarmRight, 0);  // the byte after the alarm flags
  EXPECT_EQ(std::string(grant.m_id), std::string(63, 'i'));
}

TEST(ClientDmsMessages, ReadsServerAnswers) {
  // A failing row may still check a field: without devport the grant answer is refused, yet devip,
  // read before it, already has its value.
  const DecodeCase cases[] = {
      {"grant answer without the optional addresses", 67, false,
       XmlAnswer("cuDeviceGrant", XmlBody({{"session", "1"}, {"port", "70000"}, {"token", "3"}, {"ip", "i"},
                                           {"devip", "d"}, {"devport", "8"}})),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& grant = As<CFLCUDeviceGrantResponse>(m);
         // 70000 - 65536 = 4464. A port beyond 16 bits wraps and does not fail the answer.
         EXPECT_EQ(grant.m_port, 70000 & 0xFFFF);
         EXPECT_EQ(grant.m_devport, 8u);
         EXPECT_STREQ(grant.m_ip1, "");
       }},
      {"grant answer without devport", 67, false,
       XmlAnswer("cuDeviceGrant", XmlBody({{"session", "1"}, {"port", "2"}, {"token", "3"}, {"ip", "i"},
                                           {"devip", "d"}, {"ip1", "x"}})),
       kCFLFailed, [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(As<CFLCUDeviceGrantResponse>(m).m_devip, "d"); }},
      {"device's server answer keeps 15 characters of the id", 174, false,
       XmlAnswer("cuGetDevDms", XmlBody({{"dmsId", std::string(20, 'd')}, {"dmsAddr", std::string(600, 'a')}})), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& dms = As<CFLCUGetDevDmsResponse>(m);
         // 15 of 20 characters are kept, and an overlong id does not count as an error.
         EXPECT_EQ(std::string(dms.m_dmsId), std::string(15, 'd'));
         // The address has its own limit, 511 of the 600 characters sent.
         EXPECT_EQ(std::string(dms.m_dmsAddr), std::string(511, 'a'));
       }},
      {"device's server answer without its address", 174, false, XmlAnswer("cuGetDevDms", XmlBody({{"dmsId", "x"}})),
       kCFLFailed, nullptr},
      {"device-server login answer without session", 66, false, XmlAnswer("cuConnectToDMS", ResultOnlyBody()), kCFLFailed,
       nullptr},
      {"device-server login answer that is not XML", 66, false, XmlAnswer("cuConnectToDMS", "<body><session>"), kCFLFailed,
       nullptr},
      {"grant check answer without right", 175, false, XmlAnswer("checkGrant", ResultOnlyBody()), kCFLFailed, nullptr},
      {"cancel grant answer without useless (strict)", 88, false,
       XmlAnswer("cuCancelGrant", std::string(kXmlDeclaration) + "<body />\n"), kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

TEST(ClientDmsMessages, RefusesAGrantIdTheFormCannotCarry) {
  CFLCUDeviceGrantRequest grant;
  Stamp(grant);
  // Written as it stands, the & would end the id and start a second clientid parameter in the
  // form.
  Set(grant.m_id, "dev&clientid=1");
  // Encode refuses such an id; it neither escapes nor shortens it. Callers have to check the
  // result before sending.
  EXPECT_EQ(grant.Encode(), kCFLBadArgument);
  // A refused request leaves no output, not even a first part of the text.
  EXPECT_EQ(grant.Http().m_outputLength, 0);
}

}  // namespace
