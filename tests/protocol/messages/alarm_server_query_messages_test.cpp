// Alarm-server scheme, query, resource and server-information messages:
// reached through the operation table only.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// The root has no attributes, and nothing is put between inner and the closing tag, so inner
// brings its own two-space indent and its final line end. Passing "  <ServerType>0</ServerType>\n"
// gives the whole body of an answer without units.
std::string ServerInfoBody(const std::string& inner) {
  return std::string(kXmlDeclaration) + "<body>\n" + inner + "</body>\n";
}

// A row holds a name, the operation code, true for the request or false for the answer, a function
// that fills the new message, and the exact wire text expected. The first row spells its head out
// in full, so the form length can be counted by hand: "Time=-1&SchemeID=4&Type=2" is 25
// characters. Later rows leave the head to the helpers.
TEST(AlarmServerQueryMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"scheme: a signed time", 309, true,
       Fill<CFLGetAlarmSchemeRequest>([](CFLGetAlarmSchemeRequest& m) {
         // Must be printed signed: an unsigned field would put a large positive number on the wire
         // in place of -1.
         m.m_Time = -1;
         m.m_SchemeID = 4;
         m.m_Type = 2;
       }),
       "POST http://10.0.0.1:9000/GetAlarmScheme HTTP/1.1\r\n"
       "Content-Length: 25\r\n"
       "Content-Type: application/octet-stream\r\n"
       "CFL_Asynch:operation=GetAlarmScheme&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
       "\r\n"
       "Time=-1&SchemeID=4&Type=2"},
      {"scheme answer", 309, false, Nothing(), FramingAnswer("GetAlarmScheme")},
      {"scheme notice: id unsigned, type a text", 310, true,
       Fill<CFLNotifyAlarmSchemeInfoRequest>([](CFLNotifyAlarmSchemeInfoRequest& m) {
         // The largest 32-bit unsigned value, which would come out as -1 if the id were formatted
         // as signed.
         m.m_SchemeID = 4294967295u;
         // In this notice NotifyType is a word, while the scheme change notice, operation 311,
         // sends a number under the same key.
         Set(m.m_NotifyType, "modify");
         m.m_State = 1;
       }),
       FormRequest("NotifyAlarmSchemeInfo", "SchemeID=4294967295&NotifyType=modify&State=1")},
      {"scheme notice answer", 310, false, Nothing(),
       XmlAnswer("NotifyAlarmSchemeInfo", ResultOnlyBody())},
      {"alarm query with its defaults", 314, true, Nothing(),
       FormRequest("QueryAlarm",
                   "Action=0&DeviceID=&Channel=0&Type=0&StartTime=0&EndTime=0&MaxCount=100")},
      {"alarm query: times of -1", 314, true,
       Fill<CFLQueryAlarmRequest>([](CFLQueryAlarmRequest& m) {
         m.m_Action = 1;
         Set(m.m_DeviceID, "dev-1");
         m.m_Channel = 2;
         m.m_Type = 3;
         m.m_StartTime = -1;
         m.m_EndTime = -1;
         // Replaces the 100 that the row before shows as the default. The other fields of that row
         // start at 0 or empty.
         m.m_MaxCount = 5;
       }),
       FormRequest("QueryAlarm",
                   "Action=1&DeviceID=dev-1&Channel=2&Type=3&StartTime=-1&EndTime=-1&MaxCount=5")},
      {"alarm query answer", 314, false, Nothing(), FramingAnswer("QueryAlarm")},
      {"report close: an empty form", 315, true, Nothing(),
       FormRequest("NotifyReportAlarmClose", "")},
      {"report close answer", 315, false, Nothing(),
       XmlAnswer("NotifyReportAlarmClose", ResultOnlyBody())},
      {"resource", 316, true, Fill<CFLGetResourceRequest>([](CFLGetResourceRequest& m) {
         // The colon and slashes go into the form as they are; the expected text has no percent
         // escapes.
         Set(m.m_ResURL, "http://10.0.0.9/a/1.jpg");
       }),
       FormRequest("GetResource", "ResURL=http://10.0.0.9/a/1.jpg")},
      {"resource answer", 316, false, Nothing(), FramingAnswer("GetResource")},
      {"resource sent: the sender's body", 317, true, Nothing(), FormRequest("SendResource", "")},
      {"resource sent answer", 317, false, Nothing(), FramingAnswer("SendResource")},
      {"server change notice", 319, true,
       Fill<CFLNotifyServerInfoChangeRequest>(
           [](CFLNotifyServerInfoChangeRequest& m) { m.m_Type = 16; }),
       FormRequest("NotifyServerInfoChange", "Type=16")},
      {"server change notice answer", 319, false, Nothing(),
       XmlAnswer("NotifyServerInfoChange", ResultOnlyBody())},
      {"server information", 320, true,
       Fill<CFLGetServerInfoRequest>([](CFLGetServerInfoRequest& m) { m.m_Type = 16; }),
       FormRequest("GetServerInfo", "Type=16")},
      {"server information answer: units ascending, addresses byte-wise", 320, false,
       Fill<CFLGetServerInfoResponse>([](CFLGetServerInfoResponse& m) {
         m.m_ServerType = 16;
         m.m_unitAddresses[7]["10.0.0.2"] = 90;
         m.m_unitAddresses[3]["9.0.0.1"] = 80;
         m.m_unitAddresses[3]["10.0.0.1"] = 81;
       }),
       XmlAnswer("GetServerInfo", ServerInfoBody("  <ServerType>16</ServerType>\n"
                                                 "  <ServerInfo unitID=\"3\">\n"
                                                 "    <Address>10.0.0.1:81</Address>\n"
                                                 "    <Address>9.0.0.1:80</Address>\n"
                                                 "  </ServerInfo>\n"
                                                 "  <ServerInfo unitID=\"7\">\n"
                                                 "    <Address>10.0.0.2:90</Address>\n"
                                                 "  </ServerInfo>\n"))},
      {"server information answer without units", 320, false, Nothing(),
       XmlAnswer("GetServerInfo", ServerInfoBody("  <ServerType>0</ServerType>\n"))},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Flattens the nested map into one line, so a single comparison covers unit ids, addresses, ports
// and their order. Unit 3 with address b and port 3 gives "3: b/3;", and a unit that is present
// without addresses would show as "3:;".
std::string Units(const CFLGetServerInfoResponse& answer) {
  std::string out;
  for (const auto& unit : answer.m_unitAddresses) {
    out += std::to_string(unit.first) + ":";
    for (const auto& address : unit.second)
      out += " " + address.first + "/" + std::to_string(address.second);
    out += ";";
  }
  return out;
}

// A row gives the wire text, the result the decoding must return and a check of the fields. Where
// the check is nullptr, the row states the result alone.
TEST(AlarmServerQueryMessages, ReadsServerInformation) {
  const DecodeCase cases[] = {
      {"a later unit of the same id replaces the earlier", 320, false,
       XmlAnswer(
           "GetServerInfo",
           "<body><ServerType>5</ServerType>"
           "<ServerInfo unitID=\"3\"><Address>a:1</Address></ServerInfo>"
           "<ServerInfo unitID=\"3\"><Address>b:2</Address><Address>b:3</Address></ServerInfo>"
           "</body>"),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& answer = As<CFLGetServerInfoResponse>(m);
         // Two rules meet here. The second unit 3 drops a:1 along with the first, and within it
         // the text b appears twice, so port 3 overwrites port 2.
         EXPECT_EQ(Units(answer), "3: b/3;");
         EXPECT_EQ(answer.m_ServerType, 5u);
       }},
      {"addresses without a colon or text are skipped", 320, false,
       XmlAnswer("GetServerInfo",
                 "<body><ServerInfo unitID=\"1\"><Address>a:1</Address></ServerInfo>"
                 "<ServerInfo unitID=\"1\"><Address>nocolon</Address><Address/></ServerInfo>"
                 "<ServerInfo unitID=\" -2\"><Address>c:x</Address></ServerInfo></body>"),
       0,
       [](orb::DRef<CFLMessage>& m) {
         // The second unit 1 brings no usable address, and the first one's a:1 survives:
         // replacement needs at least one address that can be read. The blank before -2 is passed
         // over, the port x has no digits and reads 0, and the signed key puts -2 ahead of 1.
         EXPECT_EQ(Units(As<CFLGetServerInfoResponse>(m)), "-2: c/0;1: a/1;");
       }},
      {"a unit without unitID stops the reading", 320, false,
       XmlAnswer("GetServerInfo",
                 "<body><ServerType>5</ServerType>"
                 "<ServerInfo unitID=\"4\"><Address>a:1</Address></ServerInfo>"
                 "<ServerInfo><Address>b:2</Address></ServerInfo></body>"),
       CFLGetServerInfoResponse::kMissingUnitId,
       [](orb::DRef<CFLMessage>& m) {
         auto& answer = As<CFLGetServerInfoResponse>(m);
         // Unit 4 was complete before the faulty one and stays in the map, so a caller that gets
         // kMissingUnitId can find a partly filled answer.
         EXPECT_EQ(Units(answer), "4: a/1;");
         // Still 0 although the 5 stands ahead of the units in the text, so the server type cannot
         // be relied on after this error.
         EXPECT_EQ(answer.m_ServerType, 0u);
       }},
      {"no ServerType", 320, false,
       XmlAnswer("GetServerInfo",
                 "<body><ServerInfo unitID=\"\"><Address>a:1</Address></ServerInfo></body>"),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& answer = As<CFLGetServerInfoResponse>(m);
         // A missing ServerType is no error and leaves 0.
         EXPECT_EQ(answer.m_ServerType, 0u);
         // An empty unitID is accepted and reads as unit 0, unlike an absent attribute, which ends
         // the decoding with kMissingUnitId.
         EXPECT_EQ(Units(answer), "0: a/1;");
       }},
      {"an empty ServerType", 320, false, XmlAnswer("GetServerInfo", "<body><ServerType/></body>"),
       0, nullptr},
      {"50 of 100 body bytes", 320, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n" + AsynchLine("GetServerInfo") + "\r\n" +
           std::string(50, ' '),
       kCFLShortBody, nullptr},
      {"not XML", 320, false, XmlAnswer("GetServerInfo", "<body"), kCFLFailed, nullptr},
      {"no body root", 320, false, XmlAnswer("GetServerInfo", "<ServerType>1</ServerType>"),
       kCFLFailed, nullptr},
      {"report close keeps nothing of any body", 315, true,
       FormRequest("NotifyReportAlarmClose", "useless=abc&x=1"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(m->m_useless, ""); }},
      {"a scheme notice type past its width is cut", 310, true,
       FormRequest("NotifyAlarmSchemeInfo", "NotifyType=" + std::string(5000, 't') + "&State=3"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& notice = As<CFLNotifyAlarmSchemeInfoRequest>(m);
         // One place of the width is kept for the closing NUL, hence the size less one.
         EXPECT_EQ(std::string(notice.m_NotifyType), std::string(kCFLAlarmServerTextSize - 1, 't'));
         // State follows the overlong value, so reading 3 shows that the cut drops the rest of
         // that value without losing the next pair.
         EXPECT_EQ(notice.m_State, 3u);
       }},
      {"a resource URL past 376 characters is cut", 316, true,
       FormRequest("GetResource", "ResURL=" + std::string(500, 'r')), 0,
       [](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(std::string(As<CFLGetResourceRequest>(m).m_ResURL), std::string(376, 'r'));
       }},
      {"alarm query times read back signed", 314, true,
       FormRequest("QueryAlarm", "StartTime=-1700000000000&EndTime=1700000000000"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& query = As<CFLQueryAlarmRequest>(m);
         // Both times lie outside the 32-bit range, so a narrower field or number reader would
         // change them.
         EXPECT_EQ(query.m_StartTime, -1700000000000);
         EXPECT_EQ(query.m_EndTime, 1700000000000);
         // MaxCount is absent from the form, and the default of 100 survives the decoding.
         EXPECT_EQ(query.m_MaxCount, 100u);
       }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// An address and its port are written as one text of at most 63 characters. The longest port,
// 65535, is used so that the length of the host part alone decides.
TEST(AlarmServerQueryMessages, RefusesAnAddressTextPastItsWidth) {
  CFLGetServerInfoResponse answer;
  Stamp(answer);
  answer.m_unitAddresses[1][std::string(57, 'h')] = 65535;  // 57 + ":" + 5 = 63 characters: fits
  ASSERT_EQ(answer.Encode(), 0);
  // Added beside the first address, which still fits. One overlong entry makes the whole Encode
  // fail; it is neither cut nor left out.
  answer.m_unitAddresses[1][std::string(58, 'h')] = 65535;  // 64
  EXPECT_EQ(answer.Encode(), kCFLFailed);
}

}  // namespace
