// Record tags, the FTP configuration, operation notices and redirects.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/extended/cfl_extended_messages.h"

using namespace msgtest;

namespace {

// An answer whose body is a form.
std::string FormAnswer(const std::string& operation, const std::string& body) {
  // The length is taken from the body itself, so a changed golden form can't disagree with its
  // header.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/octet-stream\r\n" + AsynchLine(operation) + "\r\n" + body;
}

TEST(RecordTagMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"tag query: unsigned 64-bit times", 369, true,
       Fill<CFLCUQueryRecordTagRequest>([](CFLCUQueryRecordTagRequest& m) {
         Set(m.m_cameraid, "C1");
         m.m_begintime = 4294967296ull;
         // The largest unsigned value must come out as 18446744073709551615; a signed 64-bit
         // conversion would print -1. The begin time, 2^32, would become 0 if it were cut to 32
         // bits.
         m.m_endtime = UINT64_MAX;
         m.m_source = 1;
         m.m_owner = 2;
         Set(m.m_subject, "door");
       }),
       FormRequest("queryRecordTag",
                   "cameraid=C1&begintime=4294967296&endtime=18446744073709551615&source=1&owner=2&subject=door")},
      {"tag query answer: the raw document", 369, false, Nothing(),
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/xml\r\n" + AsynchLine("queryRecordTag") + "\r\n"},
      {"tag operation: signed times", 370, true,
       Fill<CFLCUOperateRecordTagRequest>([](CFLCUOperateRecordTagRequest& m) {
         m.m_operationType = 2;
         m.m_id = 9;
         Set(m.m_cameraid, "C1");
         m.m_source = 1;
         m.m_time = -5;
         Set(m.m_subject, "s");
         Set(m.m_content, "c");
         m.m_owner = 3;
         // Times of a tag operation are signed, unlike those of the query above, so the lowest
         // 64-bit value and the -5 must keep their minus signs.
         m.m_ownerTime = INT64_MIN;
         Set(m.m_url, "ftp://h/p.jpg");
       }),
       FormRequest("operateRecordTag", "operationType=2&id=9&cameraid=C1&source=1&time=-5&subject=s&content=c&owner=3&"
                                       "ownerTime=-9223372036854775808&url=ftp://h/p.jpg")},
      {"tag operation answer", 370, false,
       Fill<CFLCUOperateRecordTagResponse>([](CFLCUOperateRecordTagResponse& m) {
         m.m_id = 9;
         m.m_operationType = 2;
         m.m_result = 1;
       }),
       XmlAnswer("operateRecordTag", XmlBody({{"id", "9"}, {"operationType", "2"}, {"result", "1"}}))},
      {"FTP configuration", 371, true,
       Fill<CFLCUQueryFTPConfigRequest>([](CFLCUQueryFTPConfigRequest& m) { m.m_picType = 3; }),
       FormRequest("queryFTPConfig", "picType=3")},
      {"FTP configuration answer: a form, picType last", 371, false,
       Fill<CFLCUQueryFTPConfigResponse>([](CFLCUQueryFTPConfigResponse& m) {
         // The url holds two addresses joined by "|". That character, the colons and the slashes
         // pass into the form unescaped, since only the form's own separators would break it.
         Set(m.m_url, "ftp://10.0.0.5:21/|ftp://h2/");
         Set(m.m_username, "user-12345");
         Set(m.m_userpsw, "pass-67890");
         m.m_picType = 2;
       }),
       FormAnswer("queryFTPConfig", "url=ftp://10.0.0.5:21/|ftp://h2/&username=user-12345&userpsw=pass-67890&picType=2")},
      {"operation notice", 2010, true,
       Fill<CFLCUOptNotifyRequest>([](CFLCUOptNotifyRequest& m) {
         // The order of these assignments doesn't matter: the form has its own order, with userId
         // first and msg1 last. The blanks in msg1 go out as they are.
         m.m_channelid = "CH-1";
         m.m_userId = "12";
         m.m_time = "1700000000123";
         m.m_type = "3";
         m.m_msg1 = "opened the door";
         m.m_ip = "10.0.0.2";
       }),
       FormRequest("cuOptNotify", "userId=12&time=1700000000123&type=3&channelid=CH-1&ip=10.0.0.2&msg1=opened the door")},
      {"operation notice answer", 2010, false, Nothing(), XmlAnswer("cuOptNotify", ResultOnlyBody())},
      {"redirect", 2011, true,
       Fill<CFLRedirectRequest>([](CFLRedirectRequest& m) {
         Set(m.m_cameraid, "C1");
         m.m_devtype = 4;
         Set(m.m_devip, "10.0.0.8");
         m.m_devport = 65535;
         Set(m.m_username, "admin");
         Set(m.m_userpsw, "pw");
         m.m_streamtype = 1;
         Set(m.m_regid, "R7");
         Set(m.m_ip, "10.0.0.9");
         m.m_proxyPort = 554;
       }),
       FormRequest("redirect", "cameraid=C1&devip=10.0.0.8&devport=65535&devtype=4&username=admin&userpsw=pw&"
                               "streamtype=1&regid=R7&ip=10.0.0.9&proxyPort=554")},
      {"redirect answer", 2011, false, Nothing(), XmlAnswer("redirect", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  const DecodeCase decodes[] = {
      {"tag operation answer without result fails, the rest stays", 370, false,
       XmlAnswer("operateRecordTag", XmlBody({{"id", "9"}, {"operationType", "2"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) {
         // The reader fails on the missing result but doesn't undo what it has read, so a failed
         // answer can hold real values. Check the return value before using the fields.
         EXPECT_EQ(As<CFLCUOperateRecordTagResponse>(m).m_id, 9u);
         EXPECT_EQ(As<CFLCUOperateRecordTagResponse>(m).m_operationType, 2u);
       }},
      {"redirect ports keep their low 16 bits", 2011, true, FormRequest("redirect", "devport=65537&proxyPort=-1"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The value is cut and not refused: 65537 is 65536 + 1 and leaves 1, while -1 has its low
         // 16 bits set and reads as 65535.
         EXPECT_EQ(As<CFLRedirectRequest>(m).m_devport, 1);
         EXPECT_EQ(As<CFLRedirectRequest>(m).m_proxyPort, 65535);
       }},
      {"notice texts read whole", 2010, true, FormRequest("cuOptNotify", "msg1=" + std::string(5000, 'm')), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUOptNotifyRequest>(m).m_msg1.GetLength(), 5000); }},
  };
  for (const DecodeCase& c : decodes) CheckDecode(c);
}

TEST(RecordTagMessages, NoticesThatCannotTravelAreRefused) {
  CFLCUOptNotifyRequest huge;
  Stamp(huge);
  huge.m_msg1 = std::string(9000, 'm').c_str();
  // A text of 9000 characters fits the message, since its texts have no such limit, but not the
  // body. The refusal comes from Encode and leaves no output.
  EXPECT_EQ(huge.Encode(), kCFLFailed);
  EXPECT_EQ(huge.Http().m_outputLength, 0);

  // A message naming another user in the record.
  CFLCUOptNotifyRequest spoof;
  Stamp(spoof);
  spoof.m_userId = "12";
  spoof.m_msg1 = "x&userId=1";
  EXPECT_EQ(spoof.Encode(), kCFLBadArgument);

  CFLCUOperateRecordTagRequest tag;
  Stamp(tag);
  Set(tag.m_content, "c&id=1");
  EXPECT_EQ(tag.Encode(), kCFLBadArgument);

  CFLCUQueryFTPConfigResponse account;
  // An "=" alone is refused, even without an "&" to start a new pair, and the check covers answers
  // in form shape as well as requests.
  Set(account.m_userpsw, "a=b");
  EXPECT_EQ(account.Encode(), kCFLBadArgument);
}

TEST(RecordTagMessages, FtpAccountIsWipedWithTheMessage) {
  // The password reaches the two messages by different routes, once decoded from the wire and once
  // set and encoded. After the message is gone the text must not be found in either case.
  EXPECT_FALSE(SecretOutlivesMessage<CFLCUQueryFTPConfigResponse>(
      [](CFLCUQueryFTPConfigResponse& m) {
        const std::string wire = FormAnswer("queryFTPConfig", "url=u&username=n&userpsw=Secret-Ftp-1&picType=1");
        ASSERT_EQ(Decode(m, wire), static_cast<int>(wire.size()));
        // This proves that the password really was in the message. Without it, a decode that
        // stored nothing would let the wipe check pass for the wrong reason.
        ASSERT_STREQ(m.m_userpsw, "Secret-Ftp-1");
      },
      "Secret-Ftp-1"));
  EXPECT_FALSE(SecretOutlivesMessage<CFLRedirectRequest>(
      [](CFLRedirectRequest& m) {
        Stamp(m);
        Set(m.m_userpsw, "Secret-Dev-2");
        // Encoding writes the password into the outgoing form too, so the check covers more than
        // the field it was set in.
        ASSERT_EQ(m.Encode(), 0);
      },
      "Secret-Dev-2"));
}

TEST(RecordTagMessages, TagDocument) {
  CFLCUQueryRecordTagResponse answer;
  // The records stand side by side with no element around them, so the reader has to accept a text
  // with more than one top-level element.
  const std::string two =
      "<RecordTag tagid=\"-3\" cameraId=\"C1\" source=\"1\" tagtime=\"4294967296\" subject=\"s\" content=\"c\" "
      "ownerid=\"7\" ownertime=\"-1\" picURL=\"ftp://h/1.jpg\"/>"
      "<RecordTag tagid=\"4\" cameraid=\"lower\" subject=\"" + std::string(200, 's') + "\"/>";
  ASSERT_EQ(answer.DecodeBody(two.data(), static_cast<int32_t>(two.size())), 0);
  ASSERT_EQ(answer.m_tags.size(), 2u);
  EXPECT_EQ(answer.m_tags[0].tagid, -3);
  EXPECT_STREQ(answer.m_tags[0].cameraId, "C1");
  EXPECT_EQ(answer.m_tags[0].tagtime, 4294967296ll);
  EXPECT_EQ(answer.m_tags[0].ownertime, -1);
  EXPECT_STREQ(answer.m_tags[0].picURL, "ftp://h/1.jpg");
  // Attributes are optional; the request's spelling is not the answer's.
  EXPECT_STREQ(answer.m_tags[1].cameraId, "");
  EXPECT_STREQ(answer.m_tags[1].picURL, "");
  // The 200 characters are cut to 127, which leaves room for the closing NUL in an array of 128.
  // An overlong text shortens the field and doesn't fail the answer.
  EXPECT_EQ(std::string(answer.m_tags[1].subject), std::string(127, 's'));

  // A text that can't be parsed fails, and it also drops the two records of the call before, so no
  // old tags remain in an answer that is used again.
  EXPECT_EQ(answer.DecodeBody("<RecordTag", 10), -1);
  EXPECT_TRUE(answer.m_tags.empty());
  // A well-formed text without a RecordTag is an answer with no tags and not an error. The scheme
  // list reader is stricter and fails on a foreign root.
  EXPECT_EQ(answer.DecodeBody("<Tags/>", 7), 0);
  EXPECT_TRUE(answer.m_tags.empty());
}

}  // namespace
