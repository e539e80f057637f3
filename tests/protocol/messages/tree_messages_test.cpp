// Organisation and device tree messages, and where the electronic map is.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/extended/cfl_device_tree_document.h"
#include "protocol/messages/extended/cfl_extended_messages.h"

using namespace msgtest;

namespace {

// The number and the flag after a case's name pick the message: 2003 with true is the organisation
// tree request, 2003 with false its answer. The fill step sets fields before the message is
// compared with the literal text, and Nothing() leaves them at their defaults, which still go out
// as id=0 or an empty devid.
TEST(TreeMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"organisation tree of the root department", 2003, true,
       Fill<CFLCUGetOrgTreeRequest>([](CFLCUGetOrgTreeRequest& m) {
         // The body below is 65 bytes long, the number its Content-Length line states, so a change
         // to a value here must also change that header.
         m.m_id = 5;
         m.m_type = 13;
         // The sub-type is signed and must be written as -1, not as a large unsigned number.
         m.m_subType = -1;
         Set(m.m_code, "001");
       }),
       "POST http://10.0.0.1:9000/cuGetOrgTree HTTP/1.1\r\n"
       "Content-Length: 65\r\n"
       "Content-Type: application/octet-stream\r\n"
       "CFL_Asynch:operation=cuGetOrgTree&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
       "\r\n"
       "id=5&type=13&compresstype=0&subType=-1&code=001&time=0&reserved=0"},
      {"organisation tree with a 64-bit time", 2003, true,
       Fill<CFLCUGetOrgTreeRequest>([](CFLCUGetOrgTreeRequest& m) {
         // The largest 64-bit value shows that the time is printed unsigned and at full width; a
         // signed or 32-bit print would not give 18446744073709551615.
         m.m_time = UINT64_MAX;
         m.m_compresstype = 1;
         m.m_reserved = 2;
       }),
       FormRequest("cuGetOrgTree", "id=0&type=0&compresstype=1&subType=0&code=&time=18446744073709551615&reserved=2")},
      {"organisation tree answer: the raw document", 2003, false, Nothing(), FramingAnswer("cuGetOrgTree")},
      {"device tree without devices", 2002, true, Nothing(),
       FormRequest("cuGetDevTree", "id=0&compresstype=0&count=0&devid=")},
      {"device tree of three devices", 2002, true,
       Fill<CFLCUGetDeviceTreeRequest>([](CFLCUGetDeviceTreeRequest& m) {
         m.m_id = 7;
         // The count decides how many entries of m_devid are written, so it has to match the three
         // ids set below, which are joined with $ as A$B$C.
         m.m_count = 3;
         Set(m.m_devid[0], "A");
         Set(m.m_devid[1], "B");
         Set(m.m_devid[2], "C");
       }),
       FormRequest("cuGetDevTree", "id=7&compresstype=0&count=3&devid=A$B$C")},
      {"device tree answer", 2002, false, Nothing(), FramingAnswer("cuGetDevTree")},
      {"device tree by document answer", 2022, false, Nothing(), FramingAnswer("cuGetDevTreeEx")},
      {"electronic-map server: no fields", 355, true, Nothing(), FormRequest("getEmapInfo", "")},
      {"electronic-map server answer: ip before port, no useless", 355, false,
       Fill<CFLCUGetEmapInfoResponse>([](CFLCUGetEmapInfoResponse& m) {
         Set(m.m_ip, "192.168.100.200");
         m.m_port = 80;
       }),
       XmlAnswer("getEmapInfo", XmlBody({{"ip", "192.168.100.200"}, {"port", "80"}}))},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// A missing ip or port element makes the decode fail, while an element that is present but empty
// is accepted and leaves its field as it was. Fields read before the failure keep their values, so
// a caller has to check the result before using them. Since the elements are looked up by name,
// port may come before ip.
TEST(TreeMessages, ElectronicMapAnswersAsServersSendThem) {
  const std::string longIp(70, '9');
  // The value after the wire text is the result expected from the decode, and the last entry
  // checks the fields afterwards; nullptr means there is nothing to check. In the short-body case
  // the header states 40 bytes but only the 6 of "<body>" have arrived.
  const DecodeCase cases[] = {
      {"a long ip keeps 63 characters", 355, false,
       XmlAnswer("getEmapInfo", XmlBody({{"ip", longIp}, {"port", "8080"}})), 0,
       [&](orb::DRef<CFLMessage>& m) {
         auto& answer = As<CFLCUGetEmapInfoResponse>(m);
         // 70 characters are sent and 63 are kept: a long address is cut, and the decode still
         // succeeds.
         EXPECT_EQ(std::string(answer.m_ip), longIp.substr(0, 63));
         EXPECT_EQ(answer.m_port, 8080u);
       }},
      {"port before ip", 355, false, XmlAnswer("getEmapInfo", XmlBody({{"port", "81"}, {"ip", "h"}})),
       0,
       [](orb::DRef<CFLMessage>& m) {
         EXPECT_STREQ(As<CFLCUGetEmapInfoResponse>(m).m_ip, "h");
         EXPECT_EQ(As<CFLCUGetEmapInfoResponse>(m).m_port, 81u);
       }},
      {"without port fails, the ip read stays", 355, false,
       XmlAnswer("getEmapInfo", XmlBody({{"ip", "10.0.0.7"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(As<CFLCUGetEmapInfoResponse>(m).m_ip, "10.0.0.7"); }},
      {"without ip fails", 355, false, XmlAnswer("getEmapInfo", XmlBody({{"port", "80"}})),
       kCFLFailed, [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUGetEmapInfoResponse>(m).m_port, 0u); }},
      {"an empty element leaves its field", 355, false,
       XmlAnswer("getEmapInfo", "<body><ip/><port>82</port></body>"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(As<CFLCUGetEmapInfoResponse>(m).m_ip, ""); }},
      {"not XML", 355, false, XmlAnswer("getEmapInfo", "<body><ip>"), kCFLFailed, nullptr},
      {"the body still short", 355, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n" + AsynchLine("getEmapInfo") + "\r\n<body>",
       kCFLFailed, nullptr},
      {"request body placed by the sender is read raw", 355, true, FormRequest("getEmapInfo", "a=1"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The body is compared through its pointer and length, so the check does not depend on a
         // terminating null.
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->Http().m_body),
                               static_cast<size_t>(m->Http().m_bodyLength)),
                   "a=1");
       }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// The list is read with the count known at that moment, so count has to come before devid in the
// body. With devid first the count is still 0 and no id is stored, although the count itself is
// read as 3 afterwards.
TEST(TreeMessages, DeviceListIsBoundedByTheCount) {
  std::string fiveHundredAndOne;
  // Builds d0$d1$ and so on up to d500, which is one id more than the 500 entries that are read.
  for (int i = 0; i < 501; ++i) fiveHundredAndOne += (i > 0 ? "$d" : "d") + std::to_string(i);
  struct Case {
    const char* name;
    std::string body;
    // The count is a signed 32-bit field, so 4294967295 on the wire reads as -1 and, like any
    // negative count, yields no ids.
    int32_t count;
    std::vector<std::string> ids;  // the entries read, in order
  } cases[] = {
      {"count 0", "count=0&devid=", 0, {}},
      {"three ids", "count=3&devid=A$B$C", 3, {"A", "B", "C"}},
      {"more ids than the count, the last cut at its $", "count=2&devid=A$B$C", 2, {"A", "B"}},
      {"fewer ids than the count", "count=4&devid=A$B", 4, {"A", "B"}},
      {"devid before count", "devid=A$B$C&count=3", 3, {}},
      {"negative count", "count=-1&devid=A$B", -1, {}},
      {"count 4294967295", "count=4294967295&devid=A", -1, {}},
      {"count 600 reads at most 500", "count=600&devid=" + fiveHundredAndOne, 600, {}},
      {"a long id keeps 63 characters", "count=1&devid=" + std::string(80, 'x'), 1, {std::string(63, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFLCUGetDeviceTreeRequest request;
    const std::string wire = FormRequest("cuGetDevTree", c.body);
    // A successful decode returns the number of bytes it used, here the whole message.
    ASSERT_EQ(Decode(request, wire), static_cast<int>(wire.size()));
    EXPECT_EQ(request.m_count, c.count);
    // This case leaves its id list empty, so the general checks below would wrongly expect entry 0
    // to be blank. It looks at the last entry instead: index 499 holds d499, and d500 has been
    // dropped.
    if (c.count == 600) {
      EXPECT_STREQ(request.m_devid[499], "d499");
      continue;
    }
    for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(std::string(request.m_devid[i]), c.ids[i]);
    // The entry after the last expected one must be blank. With count=2 and A$B$C, entry 2 stays
    // empty, which shows that C was not stored.
    EXPECT_STREQ(request.m_devid[c.ids.size()], "");
  }
}

TEST(TreeMessages, DeviceListWritesAtMost500AndRefusesWhatDoesNotFit) {
  CFLCUGetDeviceTreeRequest many;
  Stamp(many);
  // The count goes out as stated, 600, although just 500 ids follow it. The encoder limits the
  // list, not the number.
  many.m_count = 600;
  for (int i = 0; i < CFLCUGetDeviceTreeRequest::kMaxDevices; ++i) Set(many.m_devid[i], std::to_string(i));
  ASSERT_EQ(many.Encode(), 0);
  const std::string out = Output(many);
  EXPECT_NE(out.find("&count=600&devid=0$1$2$"), std::string::npos);
  // The last 8 characters are the final two ids, so nothing is written after entry 499.
  EXPECT_EQ(out.substr(out.size() - 8), "$498$499");

  // 500 ids of 63 characters are about 32 KB: refused, nothing written.
  CFLCUGetDeviceTreeRequest full;
  Stamp(full);
  full.m_count = 500;
  // 500 ids of 63 characters and 499 separators make 31999 bytes, before the other fields are
  // added.
  for (auto& id : full.m_devid) Set(id, std::string(63, 'x'));
  EXPECT_EQ(full.Encode(), kCFLFailed);
  // Both lengths must stay 0, so that a refused message cannot be sent in part.
  EXPECT_EQ(full.Http().m_outputLength, 0);
  EXPECT_EQ(full.Http().m_bodyLength, 0);

  // The form body has no escaping for these characters: $ would split one id into two, and & would
  // start a new field, so that a&count=1 would state the count a second time. Such an id is
  // refused with kCFLBadArgument, a different result from the one for a list that is too long.
  for (const char* bad : {"a$b", "a&count=1", "a\nb"}) {
    CFLCUGetDeviceTreeRequest request;
    Stamp(request);
    request.m_count = 1;
    Set(request.m_devid[0], bad);
    EXPECT_EQ(request.Encode(), kCFLBadArgument) << bad;
  }
}

TEST(TreeMessages, OrgTreeDecodesSignedSubTypeAndLongCode) {
  CFLCUGetOrgTreeRequest request;
  // The code has 300 characters, of which 255 are kept; the fields after it must still be read
  // correctly.
  const std::string wire = FormRequest("cuGetOrgTree", "subType=-1&code=" + std::string(300, '0') + "&time=18446744073709551615");
  ASSERT_EQ(Decode(request, wire), static_cast<int>(wire.size()));
  EXPECT_EQ(request.m_subType, -1);
  EXPECT_EQ(std::string(request.m_code), std::string(255, '0'));
  EXPECT_EQ(request.m_time, UINT64_MAX);
}

TEST(TreeMessages, DeviceTreeDocumentCarriesTheSenderBody) {
  const std::string document = CFLDeviceTreeDocument::Build(7, 0, {"1001", "1002"});
  EXPECT_EQ(document,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<DeviceTree userId=\"7\" compressType=\"0\">\n"
            "\t<Device id=\"1001\" />\n"
            "\t<Device id=\"1002\" />\n"
            "</DeviceTree>\n");
  // The exact text is compared above; parsing it as well shows that it is well-formed XML.
  pugi::xml_document parsed;
  ASSERT_TRUE(parsed.load_string(document.c_str()));

  CFLCUGetDeviceTreeExRequest request;
  Stamp(request);
  ASSERT_EQ(request.Http().SetBody(document.data(), static_cast<int32_t>(document.size())), 0);
  // The content length is stated here separately from the body, and both have to give the
  // document's size for the header and the body to agree.
  request.Http().m_contentLength = static_cast<int32_t>(document.size());
  ASSERT_EQ(request.Encode(), 0);
  EXPECT_EQ(Output(request), FormRequest("cuGetDevTreeEx", document));
  CFLCUGetDeviceTreeExRequest back;
  ASSERT_EQ(Decode(back, Output(request)), static_cast<int>(Output(request).size()));
  // The document must come back byte for byte, including its line breaks and tabs.
  EXPECT_EQ(std::string(back.Http().BodyView()), document);
}

}  // namespace
