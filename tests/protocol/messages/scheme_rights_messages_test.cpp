// Alarm schemes, channel rights and batch device status: the golden
// messages and the body readers of the scheme list, the scheme information
// and the count-data body.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/extended/cfl_extended_messages.h"

using namespace msgtest;

namespace {

// A request written like a result-only answer: no URI, an XML body.
std::string ResultOnlyRequest(const std::string& operation) {
  const std::string body = ResultOnlyBody();
  // The two blanks after POST are meant: the URI between them is empty. Joining them would change
  // the request line that the golden case compares.
  return "POST  HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent-Type: text/xml\r\n" +
         AsynchLine(operation) + "\r\n" + body;
}

TEST(SchemeMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"scheme list: a result-only body without URI", 1032, true, Nothing(), ResultOnlyRequest("cuGetSchemeList")},
      {"scheme list answer: the raw document", 1032, false, Nothing(),
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/xml\r\n" + AsynchLine("cuGetSchemeList") + "\r\n"},
      {"scheme information", 1033, true,
       Fill<CFLCUGetSchemeInfoRequest>([](CFLCUGetSchemeInfoRequest& m) { m.m_id = 4294967295u; }),
       FormRequest("cuGetSchemeInfo", "id=4294967295")},
      {"scheme information answer: the raw form", 1033, false, Nothing(), FramingAnswer("cuGetSchemeInfo")},
      {"save scheme: the framing, the body goes after it", 1034, true, Nothing(), FramingRequest("saveSchemeFile")},
      {"save scheme answer", 1034, false,
       Fill<CFLCUSaveSchemeFileResponse>([](CFLCUSaveSchemeFileResponse& m) { m.m_id = 31; }),
       XmlAnswer("saveSchemeFile", XmlBody({{"id", "31"}}))},
      {"delete scheme", 1035, true,
       Fill<CFLCUDeleteSchemeInfoRequest>([](CFLCUDeleteSchemeInfoRequest& m) { m.m_id = 8; }),
       FormRequest("deleteSchemeInfo", "id=8")},
      {"delete scheme answer", 1035, false, Nothing(), XmlAnswer("deleteSchemeInfo", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  const DecodeCase decodes[] = {
      {"save answer without id fails", 1034, false, XmlAnswer("saveSchemeFile", ResultOnlyBody()), kCFLFailed,
       nullptr},
      {"delete answer without useless fails", 1035, false,
       XmlAnswer("deleteSchemeInfo", std::string(kXmlDeclaration) + "<body />\n"), kCFLFailed, nullptr},
      {"scheme list request without useless fails", 1032, true,
       "POST  HTTP/1.1\r\nContent-Length: 7\r\n" + AsynchLine("cuGetSchemeList") + "\r\n<body/>", kCFLFailed,
       nullptr},
  };
  // In these three cases the element the reader needs is absent: id for the save answer, useless
  // for the other two. The last text announces 7 bytes, exactly the length of its body, so the
  // failure comes from the content and not from a short body.
  for (const DecodeCase& c : decodes) CheckDecode(c);
}

// The reader demands a Scheme root and every attribute of an entry. Present but empty is enough,
// as desc shows in the second entry of the long-name case; a missing status fails the call.
TEST(SchemeMessages, ListDocument) {
  const std::string longName(300, 'n');
  struct Case {
    const char* name;
    std::string text;
    int result;
    size_t count;  // records after the call
  } cases[] = {
      {"empty Scheme", "<Scheme/>", 0, 0},
      {"two schemes in order",
       "<Scheme><SchemeList dbid=\"7\" schemename=\"Night\" templateid=\"2\" desc=\"Outside hours\" status=\"1\"/>"
       "<SchemeList dbid=\"9\" schemename=\"" + longName + "\" templateid=\"3\" desc=\"\" status=\"-1\"/></Scheme>",
       0, 2},
      {"an entry without status fails, the one before stays",
       "<Scheme><SchemeList dbid=\"7\" schemename=\"a\" templateid=\"2\" desc=\"d\" status=\"1\"/>"
       "<SchemeList dbid=\"8\" schemename=\"b\" templateid=\"2\" desc=\"d\"/></Scheme>",
       -1, 1},
      {"another root", "<Schemes><SchemeList/></Schemes>", -1, 0},
      {"not XML", "dbid=7", -1, 0},
      {"empty", "", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFLCuGetSchemeListResponse answer;
    // Entries are stored one by one, so a failure at the second leaves the first in the list:
    // result -1 with one record. Callers can't take a filled list as a sign of success.
    EXPECT_EQ(answer.DecodeBody(c.text.data(), static_cast<int32_t>(c.text.size())), c.result);
    ASSERT_EQ(answer.m_schemes.size(), c.count);
    // Two records occur in a single case of the table, so the count is enough to select it for the
    // field checks.
    if (c.count == 2) {
      EXPECT_EQ(answer.m_schemes[0].dbid, 7u);
      EXPECT_STREQ(answer.m_schemes[0].desc, "Outside hours");
      EXPECT_EQ(answer.m_schemes[0].status, 1);
      // The name of 300 characters is cut to 255 and the entry is still accepted.
      EXPECT_EQ(std::string(answer.m_schemes[1].schemename), longName.substr(0, 255));
      EXPECT_EQ(answer.m_schemes[1].templateid, 3u);
      EXPECT_EQ(answer.m_schemes[1].status, -1);
    }
  }
}

TEST(SchemeMessages, InfoBodyKeepsTheDocumentWithinTheBytesReceived) {
  CFLCUGetSchemeInfoResponse answer;
  // The blanks around id and its value test that keys are trimmed and that the number is still
  // read. The picture of a document follows in xml, and the pairs after its end must not disturb
  // the fields already read.
  const std::string body = " id = 4 &templateid=2&status=1&size=9999&schemename=" + std::string(300, 's') +
                           "&desc=d&xml=<a>x</a>&lt;&more=1";
  ASSERT_EQ(answer.DecodeBody(body.data(), static_cast<int32_t>(body.size())), 0);
  EXPECT_EQ(answer.m_id, 4u);
  EXPECT_EQ(answer.m_templateid, 2u);
  EXPECT_EQ(answer.m_status, 1u);
  // The size is stored as it was received, 9999, though the document below has 8 characters. It
  // says nothing about how many bytes may be read, so take the length from Xml() instead.
  EXPECT_EQ(answer.m_size, 9999u);
  EXPECT_EQ(std::string(answer.m_schemename), std::string(255, 's'));
  // The server writes the document unescaped: it ends at its first "&".
  EXPECT_EQ(answer.Xml(), "<a>x</a>");

  CFLCUGetSchemeInfoResponse empty;
  // No bytes is a valid body and leaves an empty document; a null pointer with a length of 4 is
  // refused. The scheme list reader, by contrast, fails on an empty text.
  EXPECT_EQ(empty.DecodeBody("", 0), 0);
  EXPECT_EQ(empty.Xml(), "");
  EXPECT_EQ(empty.DecodeBody(nullptr, 4), -1);
}

TEST(SchemeMessages, SaveBodyCarriesTheDocumentWhole) {
  CFLCUSaveSchemeFileRequest request;
  request.m_id = 3;
  request.m_templateid = 2;
  Set(request.m_schemename, "Night");
  Set(request.m_desc, "d");
  request.m_status = 1;
  // The document may contain "&" because data is the last pair and count gives its length: 3 + 5 +
  // 4 = 12 characters here, counted as they stand, with the entity left unresolved.
  request.SetData("<a>&amp;</a>", 12);
  ASSERT_EQ(request.EncodeBody(), 0);
  EXPECT_EQ(request.Body(), "id=3&templateid=2&schemename=Night&desc=d&status=1&count=12&data=<a>&amp;</a>");

  CFLCUSaveSchemeFileRequest none;
  // The length argument decides and not the text behind the pointer: with 0 the "x" is ignored,
  // and both count and data are still written.
  none.SetData("x", 0);
  ASSERT_EQ(none.EncodeBody(), 0);
  EXPECT_EQ(none.Body(), "id=0&templateid=0&schemename=&desc=&status=0&count=0&data=");

  // The longest name and description with a document: exactly their bytes.
  CFLCUSaveSchemeFileRequest full;
  Set(full.m_schemename, std::string(255, 'n'));
  Set(full.m_desc, std::string(511, 'd'));
  // Ten-digit numbers and full texts give the longest fields these values allow. With the document
  // the body has 5854 bytes: 5000 of document, 766 of name and description, 34 digits and 54 of
  // keys and separators.
  full.m_id = full.m_templateid = full.m_status = 4294967295u;
  const std::string document(5000, 'x');
  full.SetData(document.data(), static_cast<int32_t>(document.size()));
  ASSERT_EQ(full.EncodeBody(), 0);
  EXPECT_EQ(full.Body(), "id=4294967295&templateid=4294967295&schemename=" + std::string(255, 'n') + "&desc=" +
                             std::string(511, 'd') + "&status=4294967295&count=5000&data=" + document);

  CFLCUSaveSchemeFileRequest bad;
  // The description stands before count in the form, so this text would put a false count ahead of
  // the real one. The document needs no such check, since nothing follows it.
  Set(bad.m_desc, "a&count=0");
  EXPECT_EQ(bad.EncodeBody(), kCFLBadArgument);
}

TEST(ChannelRightMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"channel right: type, unit, channel, device, user", 2008, true,
       Fill<CFLGetChnRightRequest>([](CFLGetChnRightRequest& m) {
         // The order of the form is type, unit, channel, device, user, whatever the order of these
         // assignments.
         Set(m.m_id, "D1");
         m.m_type = 1;
         m.m_unitId = 2;
         m.m_channelno = 3;
         m.m_userId = 4;
       }),
       FormRequest("getChnRight", "type=1&unitId=2&channelno=3&id=D1&userId=4")},
      {"channel right answer: every bit of the mask", 2008, false,
       Fill<CFLGetChnRightResponse>([](CFLGetChnRightResponse& m) {
         // With all 64 bits set the mask must print as 18446744073709551615; a signed or 32-bit
         // conversion would change it.
         m.m_statusRight = UINT64_MAX;
         m.m_time = 5;
         m.m_level = 6;
       }),
       XmlAnswer("getChnRight", XmlBody({{"time", "5"},
                                         {"level", "6"},
                                         {"statusRight", "18446744073709551615"},
                                         {"useless", ""}}))},
      {"batch status: the framing the sender's body follows", 2009, true, Nothing(),
       FormRequest("batchGetStatus", "")},
      {"batch status answer", 2009, false, Nothing(), FramingAnswer("batchGetStatus")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  const DecodeCase decodes[] = {
      {"without statusRight fails", 2008, false, XmlAnswer("getChnRight", XmlBody({{"time", "5"}, {"level", "6"}})),
       kCFLFailed, nullptr},
      {"statusRight alone: time and level stay", 2008, false,
       XmlAnswer("getChnRight", XmlBody({{"statusRight", "6"}})), 0,
       [](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(As<CFLGetChnRightResponse>(m).m_statusRight, 6u);
         EXPECT_EQ(As<CFLGetChnRightResponse>(m).m_time, 0u);
       }},
  };
  // The mask is the one field the reader insists on. Without time and level the answer is accepted
  // and they stay 0, so a 0 there can also mean that they weren't sent.
  for (const DecodeCase& c : decodes) CheckDecode(c);
}

// The body is split at its first "&" only. "count=4&data=a&b=c" becomes "count=4" and
// "data=a&b=c", so data may hold separators when it comes second. When it comes first it ends at
// that "&", as "xyz" shows.
TEST(CountDataBody, ReadsTwoPairsTheSecondWhole) {
  struct Case {
    const char* name;
    // A std::string with an explicit length lets one case carry a NUL: 18 bytes, of which the two
    // after the NUL must not reach the data. A plain literal would end there.
    std::string body;
    int result;
    uint32_t count;
    std::string data;
  } cases[] = {
      {"count first, data holds & and =", "count=4&data=a&b=c", 0, 4, "a&b=c"},
      {"data first ends at its &", "data=xyz&count=3", 0, 3, "xyz"},
      {"no &", "count=4", -1, 0, ""},
      {"a leading &", "&count=4&data=x", -1, 0, ""},
      {"a second pair without =", "count=4&datax", 0, 4, ""},
      {"keys trimmed, values not", " count =2& data = a b ", 0, 2, " a b "},
      {"a count above the data: the data is what came", "count=999&data=abc", 0, 999, "abc"},
      {"data ends at a NUL", std::string("count=3&data=ab\0cd", 18), 0, 3, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFLCUBatchGetStatusResponse answer;
    EXPECT_EQ(answer.DecodeBody(c.body.data(), static_cast<int32_t>(c.body.size())), c.result);
    // A body that can't be split leaves the count at 0, even where "count=4" could have been read.
    EXPECT_EQ(answer.m_count, c.count);
    // The count isn't checked against the data: 999 is kept beside three characters. Code that
    // walks the data must go by the length of Data() and not by m_count.
    EXPECT_EQ(answer.Data(), c.data);
  }
  CFLCUBatchGetStatusResponse answer;
  EXPECT_EQ(answer.DecodeBody(nullptr, 3), -1);
}

TEST(CountDataBody, WritesCountThenData) {
  CFLCUBatchGetStatusRequest request;
  const std::string document = "<DevStatus a=\"1&2\"/>";
  request.SetData(document.data(), static_cast<int32_t>(document.size()));
  ASSERT_EQ(request.EncodeBody(), 0);
  EXPECT_EQ(request.Body(), "count=20&data=" + document);

  CFLCUBatchGetStatusResponse back;
  // The "&" inside the document survives the round trip because EncodeBody writes data as the
  // second pair, which the reader takes whole.
  ASSERT_EQ(back.DecodeBody(request.Body().data(), static_cast<int32_t>(request.Body().size())), 0);
  EXPECT_EQ(back.m_count, 20u);
  EXPECT_EQ(back.Data(), document);

  CFLCUBatchGetStatusRequest empty;
  ASSERT_EQ(empty.EncodeBody(), 0);
  EXPECT_EQ(empty.Body(), "count=0&data=");
  CFLCUBatchGetStatusRequest countWithoutData;
  // A count of 3 with no data would announce bytes that don't follow, so EncodeBody refuses it.
  // With both left unset, as above, the body is valid and empty.
  countWithoutData.m_count = 3;
  EXPECT_EQ(countWithoutData.EncodeBody(), kCFLFailed);

  // Sent as the sender's body after the framing.
  Stamp(request);
  // EncodeBody only prepares the text in Body(); it has to be handed to SetBody before Encode, or
  // the request goes out with an empty body as in the golden case.
  ASSERT_EQ(request.Http().SetBody(request.Body().data(), static_cast<int32_t>(request.Body().size())), 0);
  ASSERT_EQ(request.Encode(), 0);
  EXPECT_EQ(Output(request), FormRequest("batchGetStatus", "count=20&data=" + document));
}

}  // namespace
