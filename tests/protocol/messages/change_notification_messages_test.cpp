// Organisation and device change notifications: golden messages, the
// department record's odd key, the item list of a department query, and
// the pushed bodies read whole.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/cfl_stream_parser.h"
#include "protocol/i_cmd_listener.h"
#include "protocol/messages/extended/cfl_extended_messages.h"

using namespace msgtest;

namespace {

// Besides the exact texts sent, this checks how some of the same messages are read back, because
// for the department change the two directions do not use the same keys.
TEST(ChangeNotificationMessages, GoldenRequestsAndAnswers) {
  const std::string resultOnly = ResultOnlyBody();
  const GoldenCase cases[] = {
      {"operation report", 1026, true,
       Fill<CFLCUOperationReportRequest>([](CFLCUOperationReportRequest& m) {
         m.m_userId = 12;
         Set(m.m_username, "op");
         Set(m.m_ip, "10.0.0.2");
         m.m_logintime = 1;
         m.m_optime = 2;
         m.m_optype = 3;
         m.m_opvalue = 4;
         // The blank is sent as it is, not as "+" or "%20".
         Set(m.m_message, "moved camera");
       }),
       FormRequest("cuOperationReport",
                   "userId=12&username=op&ip=10.0.0.2&logintime=1&optime=2&optype=3&opvalue=4&message=moved camera")},
      {"operation report answer", 1026, false, Nothing(), XmlAnswer("cuOperationReport", resultOnly)},
      {"device change: the sender's body", 1027, true, Nothing(), FramingRequest("cuDeviceModifyMessage")},
      {"device change answer", 1027, false, Nothing(), XmlAnswer("cuDeviceModifyMessage", resultOnly)},
      {"department change", 1028, true,
       Fill<CFLCUOrgMessageRequest>([](CFLCUOrgMessageRequest& m) {
         m.m_regionOpt = 1;
         m.m_op = 2;
         m.m_parentId = 3;
         m.m_id = 4;
         Set(m.m_name, "East");
         Set(m.m_type, "t");
         Set(m.m_encode, "e");
         Set(m.m_mem, "m");
         Set(m.m_lastencode, "l");
         // m_coding is left unset, and its key still goes out at the end of the form with an empty
         // value.
         Set(m.m_parentencode, "p");
       }),
       FormRequest("cuOrgMessage",
                   "regionOpt=1&op=2&parentId=3&id=4&name=East&type=t&encode=e&mem=m&lastencode=l&parentencode=p&coding=")},
      {"department change answer", 1028, false, Nothing(), XmlAnswer("cuOrgMessage", resultOnly)},
      {"device of a channel: the sender's form", 1029, true, Nothing(), FormRequest("cuGetDeviceByChannelID", "")},
      {"device of a channel answer", 1029, false, Nothing(), FramingAnswer("cuGetDeviceByChannelID")},
      {"department by coding", 1030, true,
       Fill<CFLCUGetOrgByIDRequest>([](CFLCUGetOrgByIDRequest& m) {
         Set(m.m_encode, "001002");
         Set(m.m_root_encode, "001");
         // An item's third member is written first: {1, 2, 3, 4, 5} becomes "3|1|2|4|5|,". A "|"
         // follows each value and a comma each item, the last ones included.
         m.m_vrpi = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
       }),
       FormRequest("cuGetOrgByID", "encode=001002&root_encode=001&vrpi=3|1|2|4|5|,8|6|7|9|10|,")},
      {"department by coding answer", 1030, false, Nothing(), FramingAnswer("cuGetOrgByID")},
      {"maker of a device: its pair ends in &", 1031, true,
       Fill<CFLCUGetManuFacByIDRequest>([](CFLCUGetManuFacByIDRequest& m) { Set(m.m_id, "D1"); }),
       FormRequest("cuGetManuFacByID", "id=D1&")},
      {"maker of a device answer: model first", 1031, false,
       Fill<CFLCUGetManuFacByIDResponse>([](CFLCUGetManuFacByIDResponse& m) {
         // Assigned before the model, yet the expected body has model first: the order of the
         // elements belongs to the message, not to the caller.
         Set(m.m_devid, "D1");
         Set(m.m_model, "X-200");
       }),
       XmlAnswer("cuGetManuFacByID", XmlBody({{"model", "X-200"}, {"devid", "D1"}}))},
      {"analysis alarm with pictures", 352, true, Nothing(), FramingRequest("cuIVSAlarmWithPic")},
      {"analysis alarm with pictures answer", 352, false, Nothing(), FramingAnswer("cuIVSAlarmWithPic")},
      {"pushed tree part", 2012, true, Nothing(), FramingRequest("notify")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  // Longer than the type field, to show where it is cut.
  const std::string longType(40, 't');
  // A maker answer with an empty body element succeeds, while one without that element fails.
  const DecodeCase decodes[] = {
      {"department change: the coding is read from codeing", 1028, true,
       FormRequest("cuOrgMessage", "coding=999&codeing=001&type=" + longType + "&mem=" + std::string(500, 'm')), 0,
       [&](orb::DRef<CFLMessage>& m) {
         auto& org = As<CFLCUOrgMessageRequest>(m);
         // The form is written with "coding" but read from "codeing", so the 999 is ignored. A
         // request encoded by this class and decoded again would not bring its coding back.
         EXPECT_STREQ(org.m_coding, "001");
         // 31 of the 40 characters are kept, and below 399 of 500. Neither cut makes the decoding
         // fail.
         EXPECT_EQ(std::string(org.m_type), longType.substr(0, 31));
         EXPECT_EQ(std::string(org.m_mem), std::string(399, 'm'));
       }},
      {"maker answer without elements keeps its fields", 1031, false,
       XmlAnswer("cuGetManuFacByID", std::string(kXmlDeclaration) + "<body />\n"), 0, nullptr},
      {"maker answer without body fails", 1031, false, XmlAnswer("cuGetManuFacByID", "<model>x</model>"),
       kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : decodes) CheckDecode(c);
}

// Some classes set the unit to 7 on creation, before a caller touches them; the operation report
// is the contrast and starts at 0.
TEST(ChangeNotificationMessages, ClientUnitClassesStampTheirUnit) {
  for (uint32_t code : {1027u, 1028u, 1030u, 1031u}) {
    // The qualified name reads the member of the base class, even if a derived class were to
    // declare an m_unit of its own.
    EXPECT_EQ(Create(code, true)->CFLMessage::m_unit, 7u) << code;
  }
  EXPECT_EQ(Create(1030, false)->CFLMessage::m_unit, 7u);
  EXPECT_EQ(Create(1026, true)->CFLMessage::m_unit, 0u);
}

TEST(ChangeNotificationMessages, ItemListOfADepartmentQuery) {
  using Item = CFLCUGetOrgByIDRequest::Item;
  // The expected items are in member order, which differs from the order in the text. In the row
  // of extreme values, "-1" stands first and lands in the third member. 2147483648 stops at the
  // 32-bit maximum, -2147483649 at the minimum, and x reads 0. In the last row 250 commas leave
  // room for "3|1|2" within 255 characters: three values, so no item.
  struct Case {
    const char* name;
    std::string text;
    std::vector<Item> items;
  } cases[] = {
      {"two items", "3|1|2|4|5|,8|6|7|9|10|,", {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}},
      {"three values only", "3|1|2|,", {}},
      {"negative and saturating values", "-1|2147483648|-2147483649|0|x|,", {{2147483647, -2147483647 - 1, -1, 0, 0}}},
      {"a last item without its comma", "3|1|2|4|5|", {{1, 2, 3, 4, 5}}},
      {"an item cut by the 255-character end",
       std::string(250, ',') + "3|1|2|4|5|,", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An item with fewer than five values is dropped without an error; a missing final comma does
    // no harm.
    EXPECT_EQ(CFLCUGetOrgByIDRequest::ParseList(c.text), c.items);
  }

  // Six-digit values: each item is 36 characters; seven fit in 255 and are
  // sent whole, the eighth is not sent rather than cut into the next.
  std::vector<Item> eight(8, Item{100000, 100000, 100000, 100000, 100000});
  const std::string text = CFLCUGetOrgByIDRequest::ListText(eight);
  EXPECT_EQ(text.size(), 7u * 36u);
  // Reading the text back returns the first seven items unchanged, so no half item was left at the
  // end.
  EXPECT_EQ(CFLCUGetOrgByIDRequest::ParseList(text), std::vector<Item>(eight.begin(), eight.begin() + 7));
}

TEST(ChangeNotificationMessages, PushedBodiesAreReadWhole) {
  // The tree part of a notice: its framing decodes, the gathered body is
  // the tree code's; a body of 8192 bytes or more gives the head and what
  // arrived so far.
  const std::string document = "<Root>" + std::string(9000, 'x') + "</Root>";
  // The two blanks after POST enclose an empty address.
  const std::string wire = "POST  HTTP/1.1\r\nContent-Length: " + std::to_string(document.size()) + "\r\n" +
                           AsynchLine("notify") + "\r\n" + document;
  CFLNotifyRequest notice;
  const int used = Decode(notice, wire);
  // A loose check, since for a body this large the number of bytes used depends on how much of it
  // was taken in. The small body below is checked exactly.
  EXPECT_GT(used, 0);
  EXPECT_EQ(notice.Http().m_contentLength, static_cast<int32_t>(document.size()));

  const std::string small = "<Root/>";
  CFLNotifyRequest shortNotice;
  // Overwrites 17 characters with a length line of the same width, so the size of the head stays
  // as it was. Offset 16 is where a line "POST  HTTP/1.1" with its line end stops; a different
  // first line would need another offset.
  EXPECT_EQ(Decode(shortNotice, FramingRequest("notify").replace(16, 17, "Content-Length: 7") + small),
            static_cast<int>(FramingRequest("notify").size() + small.size()));
  EXPECT_EQ(shortNotice.Http().BodyView(), small);

  // The body shown has 8 bytes and the head promises 9.
  const std::string linked = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n" + AsynchLine("linkedResource") + "\r\n<a>b</a>";
  CFLGetLinkedResourceResponse resources;
  EXPECT_EQ(Decode(resources, linked), kCFLShortBody);  // one byte short: wait for it
  // The same message object is decoded again from the start with the longer text, so a short
  // result must not spoil it for the next attempt.
  EXPECT_EQ(Decode(resources, linked + ">"), static_cast<int>(linked.size() + 1));
  // The body comes back as raw text. With its second ">" it is not well-formed XML, and it is
  // accepted all the same.
  EXPECT_EQ(resources.Http().BodyView(), "<a>b</a>>");
}

// What a server connection's parser hands on.
class Received final : public ICmdListener {
 public:
  // Both callbacks append to the same list, so it shows the order of arrival across small and
  // large messages.
  void OnPdu(int32_t, int32_t, CFLMessage* message) override {
    operations.push_back(message->m_operation);
    // The cast gives null for a message of another class, so coding keeps its value when the other
    // operations arrive.
    if (auto* org = CFLMessageCast<CFLCUOrgMessageRequest>(message)) coding = org->m_coding;
  }
  // The body comes as a pointer and a length beside the message, and is copied out here so that
  // the test can compare it after parsing.
  void OnLargePdu(int32_t, int32_t, CFLMessage* message, const char* body, int32_t length) override {
    operations.push_back(message->m_operation);
    if (CFLMessageCast<CFLNotifyRequest>(message) != nullptr ||
        CFLMessageCast<CFLGetLinkedResourceResponse>(message) != nullptr) {
      // Replaces the earlier text instead of adding to it: a body handed over in parts would leave
      // just its last part here and fail the comparison.
      largeBody.assign(body, static_cast<size_t>(length));
    }
  }
  // Errors are not recorded; one would be noticed through an operation or a body that is missing
  // afterwards.
  void onError(int32_t, int32_t, int32_t) override {}

  std::vector<uint32_t> operations;
  std::string coding;
  std::string largeBody;
};

// A large notice is followed directly by two small requests, so the parser has to find the exact
// end of the large body to recognise what comes next.
TEST(ChangeNotificationMessages, PushedMessagesThroughTheStreamParser) {
  const std::string document = "<Root>" + std::string(9000, 'x') + "</Root>";
  const std::string notice = "POST  HTTP/1.1\r\nContent-Length: " + std::to_string(document.size()) + "\r\n" +
                             AsynchLine("notify") + "\r\n" + document;
  const std::string stream = notice + FormRequest("cuOrgMessage", "id=4&codeing=001002") +
                             FormRequest("cuOptNotify", "userId=12&msg1=m");
  Received received;
  CFLStreamParser parser(1, 2, &received);
  // In three pieces, the first ending inside the large body.
  const size_t cuts[] = {5000, 9200, stream.size()};
  size_t at = 0;
  for (size_t cut : cuts) {
    parser.InputData(stream.data() + at, static_cast<int32_t>(cut - at));
    at = cut;
  }
  // One entry per message: the large notice is reported a single time although its body arrives
  // over more than one call.
  EXPECT_EQ(received.operations, (std::vector<uint32_t>{2012, 1028, 2010}));
  EXPECT_EQ(received.largeBody, document);
  EXPECT_EQ(received.coding, "001002");
}

TEST(ChangeNotificationMessages, LargeLinkedResourceAnswerArrivesWhole) {
  const std::string document = "<Resources>" + std::string(20000, 'r') + "</Resources>";
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(document.size()) + "\r\n" +
                             AsynchLine("linkedResource") + "\r\n" + document;
  Received received;
  CFLStreamParser parser(1, 2, &received);
  // 9000 bytes exceed the 8192 limit but fall short of the 20023 bytes of the document, so the
  // first call ends within the body.
  parser.InputData(answer.data(), 9000);
  parser.InputData(answer.data() + 9000, static_cast<int32_t>(answer.size() - 9000));
  // The answer is handed on once, not once for each piece received.
  EXPECT_EQ(received.operations, (std::vector<uint32_t>{2013}));
  EXPECT_EQ(received.largeBody, document);
}

}  // namespace
