// Server login, keep-alive, subscription and registration messages, and
// the camera, client and recorder management messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

using namespace msgtest;

namespace {

// Takes the length from m_size instead of stopping at a NUL, so "a\0b\0" with a size of 4 comes
// back as four bytes. The caller must know that m_size lies within the 1024 bytes of m_data: a
// decoded size can be larger than the data that came with it, as the row with size=900 and two
// bytes shows.
std::string NotifyData(const CFLMessageNotifyRequest& m) {
  return std::string(reinterpret_cast<const char*>(m.m_data), m.m_size);
}

// Each row gives a message number, a direction (true for the request, false for the answer), a
// filler and the exact text Encode must produce. A row with Nothing() names no type, so number and
// direction alone choose the message, and the type given to Fill has to agree with them. The order
// of the pairs is part of the expected text.
TEST(InterserverServerMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"server login", 1, true, Fill<CFLLoginFunServerRequest>([](CFLLoginFunServerRequest& m) { Set(m.m_useless, "u"); }),
       FormRequest("loginSvr", "useless=u")},
      {"server login answer", 1, false,
       Fill<CFLLoginFunServerResponse>([](CFLLoginFunServerResponse& m) {
         // The useless text is left unset here and still goes out as an empty element, so an unset
         // field is written rather than dropped.
         m.m_sessionkey = 77;
         m.m_heartbeat = 30;
       }),
       XmlAnswer("loginSvr", XmlBody({{"sessionkey", "77"}, {"heartbeat", "30"}, {"useless", ""}}))},
      {"heartbeat", 3, true,
       Fill<CFLHeartBeatRequest>([](CFLHeartBeatRequest& m) {
         m.m_expires = 60;
         m.m_capability = 1;
         m.m_session = 7;
         m.m_count = 3;
       }),
       FormRequest("heartbeat", "expires=60&capability=1&session=7&count=3")},
      {"subscribe: ends with an empty useless", 29, true,
       Fill<CFLMessageSubscribeRequest>([](CFLMessageSubscribeRequest& m) {
         m.m_type = 2;
         m.m_port = 80;
         Set(m.m_ip, "10.0.0.5");
       }),
       FormRequest("msgSubscribe", "type=2&port=80&ip=10.0.0.5&useless=")},
      {"subscribe answer", 29, false, Nothing(), XmlAnswer("msgSubscribe", ResultOnlyBody())},
      {"notify: three data bytes", 30, true,
       Fill<CFLMessageNotifyRequest>([](CFLMessageNotifyRequest& m) {
         m.m_msgtype = 5;
         // This size, not a terminator, decides how many bytes of m_data are sent; the copy below
         // adds no NUL.
         m.m_size = 3;
         std::memcpy(m.m_data, "abc", 3);
       }),
       FormRequest("msgNotify", "msgtype=5&size=3&data=abc")},
      {"notify answer", 30, false, Nothing(), XmlAnswer("msgNotify", ResultOnlyBody())},
      {"register", 38, true,
       Fill<CFLRegisterToBlsRequest>([](CFLRegisterToBlsRequest& m) {
         m.m_type = 6;
         m.m_id = 2;
         m.m_capability = 1;
         m.m_session = 9;
         // Both addresses travel as one value. The "|" and ":" are written as they are, without
         // percent escapes.
         Set(m.m_tcpAddr, "10.0.0.7:7000|10.0.0.8:7000");
         Set(m.m_marryip, "10.0.0.9");
         // A value above 65535 proves that the port is not cut to 16 bits on the way out: a cut
         // would send 70000 - 65536 = 4464.
         m.m_proxyPort = 70000;
       }),
       FormRequest("register",
                   "type=6&id=2&capability=1&session=9&proxyPort=70000&marryip=10.0.0.9&tcpAddr=10.0.0.7:7000|10.0.0.8:7000")},
      {"register answer: expires first, no useless", 38, false,
       Fill<CFLRegisterToBlsResponse>([](CFLRegisterToBlsResponse& m) {
         // The fields are set in the opposite order to the expected text, which shows that the
         // encoder fixes the order of the elements and the assignments do not.
         m.m_time = 1700000000;
         m.m_expires = 90;
       }),
       XmlAnswer("register", XmlBody({{"expires", "90"}, {"time", "1700000000"}}))},
      {"unregister: no body", 39, true, Nothing(),
       "POST http://10.0.0.1:9000/unregister HTTP/1.1\r\nContent-Length: 0\r\n"
       "Content-Type: application/octet-stream\r\n" +
           AsynchLine("unregister") + "\r\n"},
      {"unregister answer", 39, false,
       Fill<CFLUnregisterFromBlsResponse>([](CFLUnregisterFromBlsResponse& m) { m.m_time = 5; }),
       XmlAnswer("unregister", XmlBody({{"time", "5"}}))},

      {"add camera: dummy account, empty password and regid", 4, true,
       Fill<CFLAddCameraRequest>([](CFLAddCameraRequest& m) {
         // No password or regid is set in this filler. The form must still hold "userpsw=" and
         // "regid=" in their places, because the whole text is compared.
         Set(m.m_cameraid, "C1");
         Set(m.m_devip, "10.0.0.2");
         m.m_devport = 80;
         m.m_devtype = 1;
         Set(m.m_username, "admin");
         m.m_streamtype = 0;
         m.m_prot = 1;
         m.m_keyframe = 0;
         // The address goes into the form unescaped. That works because it has no "&", the
         // character that separates the pairs.
         Set(m.m_url, "rtsp://10.0.0.2/s0");
         m.m_token = 5;
       }),
       FormRequest("addCamera", "cameraid=C1&devip=10.0.0.2&devport=80&devtype=1&username=admin&userpsw=&streamtype=0"
                                "&prot=1&keyframe=0&url=rtsp://10.0.0.2/s0&token=5&regid=")},
      {"add camera answer", 4, false,
       Fill<CFLAddCameraResponse>([](CFLAddCameraResponse& m) {
         Set(m.m_url, "rtsp://m/1");
         m.m_cameraSessionId = 12;
       }),
       XmlAnswer("addCamera", XmlBody({{"url", "rtsp://m/1"}, {"cameraSessionId", "12"}, {"useless", ""}}))},
      {"delete camera", 5, true, Fill<CFLDeleteCameraRequest>([](CFLDeleteCameraRequest& m) { m.m_cameraSessionId = 12; }),
       FormRequest("deleteCamera", "cameraSessionId=12&useless=")},
      {"delete camera answer", 5, false, Nothing(), XmlAnswer("deleteCamera", ResultOnlyBody())},
      {"add client: a 64-bit client id", 8, true,
       Fill<CFLAddClientRequest>([](CFLAddClientRequest& m) {
         m.m_clientport = 5000;
         m.m_clienttype = 1;
         m.m_prot = 2;
         m.m_token = 3;
         m.m_cameraSessionId = 12;
         Set(m.m_clientname, "cl");
         Set(m.m_clientip, "10.0.0.4");
         // This is above 4294967295, so a client id squeezed through 32 bits would come out as
         // 5000000000 - 4294967296 = 705032704.
         m.m_clientid = 5000000000ull;
       }),
       FormRequest("addClient", "clientport=5000&clienttype=1&prot=2&token=3&cameraSessionId=12&clientname=cl"
                                "&clientip=10.0.0.4&clientid=5000000000&useless=")},
      {"add client answer", 8, false,
       Fill<CFLAddClientResponse>([](CFLAddClientResponse& m) {
         m.m_clientSessionId = 3;
         m.m_token = 4;
       }),
       XmlAnswer("addClient", XmlBody({{"clientSessionId", "3"}, {"token", "4"}}))},
      {"delete client", 9, true, Fill<CFLDeleteClientRequest>([](CFLDeleteClientRequest& m) { m.m_clientSessionId = 3; }),
       FormRequest("deleteClient", "clientSessionId=3&useless=")},
      {"delete client answer", 9, false, Nothing(), XmlAnswer("deleteClient", ResultOnlyBody())},
      {"add recorder", 54, true,
       Fill<CFLAddDvrRequest>([](CFLAddDvrRequest& m) {
         // The filler's order is not the order on the wire: there port opens the form and id is
         // the eighth pair. A new field belongs in the expected text where the encoder writes it,
         // not where it is set here.
         Set(m.m_id, "R1");
         Set(m.m_provider, "pv");
         Set(m.m_model, "M-2");
         Set(m.m_ip, "10.0.0.6");
         m.m_port = 37777;
         Set(m.m_username, "user-r");
         Set(m.m_userpsw, "pw-r");
         m.m_streamtype = 1;
         m.m_devtype = 2;
         m.m_proxyPort = 3;
         Set(m.m_regid, "g");
         Set(m.m_deviceThrid, "t");
         m.m_streammode = 4;
       }),
       FormRequest("addDvr", "port=37777&streamtype=1&model=M-2&ip=10.0.0.6&username=user-r&userpsw=pw-r&provider=pv"
                             "&id=R1&devtype=2&proxyPort=3&regid=g&deviceThrid=t&streammode=4&useless=")},
      {"add recorder answer: session only", 54, false,
       Fill<CFLAddDvrResponse>([](CFLAddDvrResponse& m) { m.m_session = 8; }),
       XmlAnswer("addDvr", XmlBody({{"session", "8"}}))},
      {"delete recorder", 55, true, Fill<CFLDeleteDvrRequest>([](CFLDeleteDvrRequest& m) { m.m_id = 12; }),
       FormRequest("deleteDvr", "id=12")},
      {"decoder print: time first", 150, true,
       Fill<CFLDecoderPrintRequest>([](CFLDecoderPrintRequest& m) {
         Set(m.m_id, "DEC1");
         m.m_time = 10;
       }),
       FormRequest("funDecoderPrint", "time=10&id=DEC1")},
      {"decoder print answer", 150, false, Nothing(), XmlAnswer("funDecoderPrint", ResultOnlyBody())},
      {"recorder time: low 32 bits", 163, true,
       Fill<CFLTimingDvrRequest>([](CFLTimingDvrRequest& m) {
         Set(m.m_id, "R1");
         // This is 2^32 + 7, which needs 33 bits. The form carries the remainder 7, so the field
         // in memory is wider than what is sent.
         m.m_time = 4294967296ll + 7;
       }),
       FormRequest("timingDvr", "id=R1&time=7&useless=")},
      {"recorder time answer", 163, false, Fill<CFLTimingDvrResponse>([](CFLTimingDvrResponse& m) { m.m_session = 2; }),
       XmlAnswer("timingDvr", XmlBody({{"session", "2"}}))},
      {"recorder volume answer", 1008, false,
       Fill<CFLAddDvrVolumeResponse>([](CFLAddDvrVolumeResponse& m) { m.m_session = 6; }),
       XmlAnswer("addDvrVolume", XmlBody({{"session", "6"}}))},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Each row gives a whole received text, the expected result (0 or kCFLFailed) and a check of the
// fields, or nullptr where the result says enough. How strict the reading is depends on the
// message: a login answer may lack useless but not heartbeat, while an unregister request may even
// carry a body it has no use for.
TEST(InterserverServerMessages, ReadsReceivedAnswersAndBodies) {
  // Twenty different letters, so the comparison shows where the text was cut and not just that it
  // became shorter.
  const std::string longModel = "ABCDEFGHIJKLMNOPQRST";
  // 1023 characters fill the tcpAddr and url fields up to their closing NUL, so a reader that
  // stops one character early fails the comparison.
  const std::string longAddr(1023, 'a');
  const DecodeCase cases[] = {
      {"login answer without useless is accepted", 1, false,
       XmlAnswer("loginSvr", XmlBody({{"sessionkey", "1"}, {"heartbeat", "2"}})), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLLoginFunServerResponse>(m).m_heartbeat, 2u); }},
      {"login answer without heartbeat fails", 1, false, XmlAnswer("loginSvr", XmlBody({{"sessionkey", "1"}})),
       kCFLFailed, nullptr},
      {"register answer: time before expires", 38, false,
       XmlAnswer("register", XmlBody({{"time", "4"}, {"expires", "3"}})), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The encoder writes expires first, yet here time leads and both values still land in
         // their own fields: elements are found by name, not by position. The values differ so
         // that a swap would show.
         EXPECT_EQ(As<CFLRegisterToBlsResponse>(m).m_time, 4u);
         EXPECT_EQ(As<CFLRegisterToBlsResponse>(m).m_expires, 3u);
       }},
      {"register: an address of full width is read whole", 38, true,
       FormRequest("register", "tcpAddr=" + longAddr + "&proxyPort=4294967295"), 0,
       [&](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(std::string(As<CFLRegisterToBlsRequest>(m).m_tcpAddr), longAddr);
         // The largest unsigned 32-bit number. Its pair also follows an address of full width, so
         // the long value must not disturb the reading of the next one.
         EXPECT_EQ(As<CFLRegisterToBlsRequest>(m).m_proxyPort, 4294967295u);
       }},
      {"unregister with a body reads once it is whole", 39, true, FormRequest("unregister", "anything"), 0, nullptr},
      {"unregister with a body still short fails", 39, true,
       FormRequest("unregister", "anything").substr(0, FormRequest("unregister", "anything").size() - 1), kCFLFailed,
       nullptr},
      {"unsubscribe answers: lenient", 29, false, XmlAnswer("msgSubscribe", "<body/>"), 0, nullptr},
      {"notify without data part loses size", 30, true, FormRequest("msgNotify", "msgtype=5&size=3"), 0,
       [](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(As<CFLMessageNotifyRequest>(m).m_msgtype, 5u);
         // The text said size=3, but without a data pair the size falls back to 0. A caller that
         // trusts m_size is then not sent after three bytes that never came.
         EXPECT_EQ(As<CFLMessageNotifyRequest>(m).m_size, 0u);
       }},
      {"notify: data says more than the body holds", 30, true, FormRequest("msgNotify", "msgtype=1&size=900&data=xy"),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& notify = As<CFLMessageNotifyRequest>(m);
         // The announced size is kept although two bytes came, so m_size does not tell how much
         // was received.
         EXPECT_EQ(notify.m_size, 900u);
         // The third byte must be zero, so the array is blank behind the received data. The
         // explicit length 3 keeps that NUL in the expected string; without it the literal would
         // end after "xy".
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(notify.m_data), 3), std::string("xy\0", 3));
       }},
      {"notify: size above 1024 copies 1024", 30, true,
       FormRequest("msgNotify", "msgtype=1&size=5000&data=" + std::string(2000, 'q')), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& notify = As<CFLMessageNotifyRequest>(m);
         // Index 1023 is the last byte of the array. Both the announced 5000 and the 2000 bytes in
         // the body exceed it, so the copy has to be bounded by the array itself.
         EXPECT_EQ(notify.m_data[1023], 'q');
       }},
      {"add camera answer without useless is accepted", 4, false,
       XmlAnswer("addCamera", XmlBody({{"url", "u"}, {"cameraSessionId", "1"}})), 0, nullptr},
      {"add camera answer without cameraSessionId fails", 4, false, XmlAnswer("addCamera", XmlBody({{"url", "u"}})),
       kCFLFailed, nullptr},
      {"add camera: a url of full width is read whole", 4, true, FormRequest("addCamera", "url=" + longAddr + "&token=2"),
       0,
       [&](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(std::string(As<CFLAddCameraRequest>(m).m_url), longAddr);
         EXPECT_EQ(As<CFLAddCameraRequest>(m).m_token, 2u);
       }},
      {"add client answer without token is accepted", 8, false, XmlAnswer("addClient", XmlBody({{"clientSessionId", "1"}})),
       0, nullptr},
      {"add recorder: model cut to 15", 54, true, FormRequest("addDvr", "model=" + longModel), 0,
       [&](orb::DRef<CFLMessage>& m) { EXPECT_EQ(std::string(As<CFLAddDvrRequest>(m).m_model), longModel.substr(0, 15)); }},
      {"add recorder answer without session fails", 54, false, XmlAnswer("addDvr", ResultOnlyBody()), kCFLFailed,
       nullptr},
      {"recorder time: read into the low 32 bits", 163, true, FormRequest("timingDvr", "time=4294967295"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLTimingDvrRequest>(m).m_time, 4294967295ll); }},
      {"delete answers are lenient", 9, false, XmlAnswer("deleteClient", "<body/>"), 0, nullptr},
      {"DDNS answer is strict", 93, false, XmlAnswer("dnsNotify", "<body/>"), kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

TEST(InterserverServerMessages, NotifyDataOfAnyBytes) {
  // NUL bytes travel and read back; the Content-Length counts them.
  CFLMessageNotifyRequest sent;
  // Stamp comes before Encode on each message built by hand in these tests; those that only
  // receive go without it.
  Stamp(sent);
  sent.m_msgtype = 2;
  sent.m_size = 4;
  std::memcpy(sent.m_data, "a\0b\0", 4);
  ASSERT_EQ(sent.Encode(), 0);
  // The literal needs its length spelled out, or it would end at the first NUL: 22 characters up
  // to and including "data=" plus four data bytes make 26.
  EXPECT_EQ(Output(sent), FormRequest("msgNotify", std::string("msgtype=2&size=4&data=a\0b\0", 26)));
  CFLMessageNotifyRequest back;
  // Decode reports success with a positive number, whereas Encode reports it with 0, so the two
  // calls need different assertions.
  ASSERT_GT(Decode(back, Output(sent)), 0);
  EXPECT_EQ(NotifyData(back), std::string("a\0b\0", 4));

  // An "&" in the data splits it: the pairs before it are read, the data
  // is not taken.
  CFLMessageNotifyRequest split;
  // Known bytes are put in first, so that data left alone can be told from data that was cleared
  // or overwritten.
  std::memcpy(split.m_data, "old", 3);
  ASSERT_GT(Decode(split, FormRequest("msgNotify", "msgtype=5&size=3&data=a&b")), 0);
  EXPECT_EQ(split.m_msgtype, 5u);
  EXPECT_EQ(split.m_size, 3u);
  EXPECT_EQ(NotifyData(split), "old");

  // A size above the data's 1024 bytes travels as 1024 in the pair and in
  // the Content-Length alike.
  CFLMessageNotifyRequest big;
  Stamp(big);
  big.m_size = 5000;
  std::memset(big.m_data, 'z', sizeof(big.m_data));
  ASSERT_EQ(big.Encode(), 0);
  // The pair holds the smaller of 5000 and 1024. The message type was never set and goes out as
  // its starting value 0.
  EXPECT_EQ(Output(big), FormRequest("msgNotify", "msgtype=0&size=1024&data=" + std::string(1024, 'z')));
}

TEST(InterserverServerMessages, DdnsRecordsAreOpaqueBytes) {
  CFLDdnsConfigNotifyRequest sent;
  Stamp(sent);
  // The size is four records of 68 bytes, 4 * 68 = 272, which is the whole body: no names or "="
  // stand around the records.
  std::string records(272, '\0');
  // Steps of 7 run through all 256 byte values before repeating, so NUL, "&" and "=" are all among
  // them. A reader that treated this body as text or as a form would damage it.
  for (size_t i = 0; i < records.size(); ++i) records[i] = static_cast<char>(i * 7);
  std::memcpy(sent.m_config, records.data(), records.size());
  ASSERT_EQ(sent.Encode(), 0);
  EXPECT_EQ(Output(sent), FormRequest("dnsNotify", records));
  CFLDdnsConfigNotifyRequest back;
  ASSERT_GT(Decode(back, Output(sent)), 0);
  EXPECT_EQ(std::memcmp(back.m_config, records.data(), records.size()), 0);

  // A short body fills the first records; the rest is zero, also over
  // what an earlier message held.
  ASSERT_GT(Decode(back, FormRequest("dnsNotify", "abc")), 0);
  EXPECT_EQ(std::memcmp(back.m_config[0], "abc", 3), 0);
  for (size_t i = 3; i < 68; ++i) EXPECT_EQ(back.m_config[0][i], 0) << i;
  // The last record held other bytes from the message before: its first was byte 204, and 204 * 7
  // = 1428 leaves 148 in eight bits. Finding zero here proves that the old records were cleared.
  for (size_t i = 0; i < 68; ++i) EXPECT_EQ(back.m_config[3][i], 0) << i;
}

// The two messages get their password in different ways, one set by hand and then encoded, the
// other read from a received form. An ASSERT inside these lambdas leaves only the lambda, not the
// test.
TEST(InterserverServerMessages, DevicePasswordsAreWipedWithTheMessage) {
  EXPECT_FALSE(SecretOutlivesMessage<CFLAddCameraRequest>(
      [](CFLAddCameraRequest& m) {
        Stamp(m);
        Set(m.m_userpsw, "pw-secret-2");
        // Encoding also writes the password into the outgoing form, so wiping the field alone
        // would not be enough to pass.
        ASSERT_EQ(m.Encode(), 0);
      },
      "pw-secret-2"));
  EXPECT_FALSE(SecretOutlivesMessage<CFLAddDvrRequest>(
      [](CFLAddDvrRequest& m) {
        ASSERT_GT(Decode(m, FormRequest("addDvr", "userpsw=pw-secret-3")), 0);
        // Confirms that the password really arrived; otherwise the check could pass on a message
        // that never held it.
        EXPECT_STREQ(m.m_userpsw, "pw-secret-3");
      },
      "pw-secret-3"));
}

}  // namespace
