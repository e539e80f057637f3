// Session and login messages: login, logout, heartbeat, password change,
// function message, user groups, group query, server list, the domain
// alarm-server queries and the user's own data files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"
#include "protocol/messages/client/cfl_keep_alive.h"

using namespace msgtest;

namespace {

TEST(ClientSessionMessages, GoldenRequestsAndAnswers) {
  // The first row spells out its headers, and its length of 24 counts "id=0&username=&password=".
  // Empty credentials are encoded with their keys and are not refused. Most later rows leave the
  // framing to helpers and state just the body.
  const GoldenCase cases[] = {
      {"login with empty credentials", 41, true, Nothing(),
       "POST http://10.0.0.1:9000/cuLogin HTTP/1.1\r\n"
       "Content-Length: 24\r\n"
       "Content-Type: application/octet-stream\r\n"
       "CFL_Asynch:operation=cuLogin&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
       "\r\n"
       "id=0&username=&password="},
      {"login answer", 41, false,
       Fill<CFLCULoginResponse>([](CFLCULoginResponse& m) {
         // The eight elements are written in the order set here. The time is signed and prints as
         // -5. The expected text is given literally because its layout, with tabs and its own
         // declaration, differs from that of XmlBody.
         Set(m.m_sessionkey, "k1");
         m.m_time = -5;
         m.m_id = 77;
         m.m_expires = 60;
         Set(m.m_addr, "10.0.0.9");
         Set(m.m_alias, "Admin");
         Set(m.m_version, "2.1");
         m.m_level = 3;
       }),
       // The server's own layout: one TAB per level, its declaration
       // without a blank before "?>".
       XmlAnswer("cuLogin",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<body>\n"
                 "\t<sessionkey>k1</sessionkey>\n"
                 "\t<time>-5</time>\n"
                 "\t<id>77</id>\n"
                 "\t<expires>60</expires>\n"
                 "\t<addr>10.0.0.9</addr>\n"
                 "\t<alias>Admin</alias>\n"
                 "\t<version>2.1</version>\n"
                 "\t<level>3</level>\n"
                 "</body>\n")},
      {"login answer as constructed: empty texts between their tags", 41, false, Nothing(),
       XmlAnswer("cuLogin",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<body>\n"
                 "\t<sessionkey></sessionkey>\n"
                 "\t<time>0</time>\n"
                 "\t<id>0</id>\n"
                 "\t<expires>0</expires>\n"
                 "\t<addr></addr>\n"
                 "\t<alias></alias>\n"
                 "\t<version></version>\n"
                 "\t<level>0</level>\n"
                 "</body>\n")},
      {"login answer: the largest id, signed fields below 0, texts escaped", 41, false,
       Fill<CFLCULoginResponse>([](CFLCULoginResponse& m) {
         // These are the limits of the number fields. The id is unsigned and prints as 4294967295,
         // while time and level are signed and keep their minus sign. The "&" and "<" of the key
         // must be escaped, or the body would not parse.
         Set(m.m_sessionkey, "a&b<c");
         m.m_time = INT32_MIN;
         m.m_id = UINT32_MAX;
         m.m_expires = 30;
         Set(m.m_addr, "h");
         Set(m.m_alias, "x");
         Set(m.m_version, "v");
         m.m_level = -1;
       }),
       XmlAnswer("cuLogin",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<body>\n"
                 "\t<sessionkey>a&amp;b&lt;c</sessionkey>\n"
                 "\t<time>-2147483648</time>\n"
                 "\t<id>4294967295</id>\n"
                 "\t<expires>30</expires>\n"
                 "\t<addr>h</addr>\n"
                 "\t<alias>x</alias>\n"
                 "\t<version>v</version>\n"
                 "\t<level>-1</level>\n"
                 "</body>\n")},
      {"logout", 42, true, Fill<CFLCULogoutRequest>([](CFLCULogoutRequest& m) { m.m_id = 7; }),
       FormRequest("cuLogout", "id=7")},
      {"logout answer", 42, false, Nothing(), XmlAnswer("cuLogout", ResultOnlyBody())},
      {"heartbeat 125 s after login", 43, true,
       Fill<CFLCUHeartBeatRequest>([](CFLCUHeartBeatRequest& m) {
         // The heartbeat request has an expires of its own, here the 125 s since login. The answer
         // carries a field of the same name, but it is a separate value with 90 in the next row.
         m.m_id = 5;
         m.m_expires = 125;
       }),
       FormRequest("cuHeartbeat", "id=5&expires=125")},
      {"heartbeat answer", 43, false,
       Fill<CFLCUHeartBeatResponse>([](CFLCUHeartBeatResponse& m) {
         m.m_unit = 4;
         m.m_time = 1700000000;
         m.m_expires = 90;
       }),
       XmlAnswer("cuHeartbeat", XmlBody({{"unit", "4"}, {"time", "1700000000"}, {"expires", "90"}}))},
      {"password change: new before old", 46, true,
       Fill<CFLCUChangePasswordRequest>([](CFLCUChangePasswordRequest& m) {
         // The old password is set first but travels second. The values differ, so an encoder that
         // exchanged the two would be noticed.
         m.m_unitId = 3;
         Set(m.m_oldpassword, "old-1");
         Set(m.m_newpassword, "new-2");
       }),
       FormRequest("cuChangePassword", "unitId=3&newpassword=new-2&oldpassword=old-1")},
      {"password change answer", 46, false, Nothing(), XmlAnswer("cuChangePassword", ResultOnlyBody())},
      {"function message: code -1, msg2 first", 47, true,
       Fill<CFLCUMessageRequest>([](CFLCUMessageRequest& m) {
         // The code is signed but travels as an unsigned 32-bit number, so -1 becomes 4294967295.
         // The group query below prints its -1 with the sign, so the two messages must not share
         // one way of printing. msg2 goes before msg1.
         m.m_code = -1;
         m.m_fromtype = 2;
         m.m_totype = 255;
         m.m_param1 = UINT64_MAX;
         m.m_param2 = 7;
         Set(m.m_msg1, "one");
         Set(m.m_msg2, "two");
       }),
       FormRequest("cuFunMessage",
                   "code=4294967295&fromtype=2&totype=255&param1=18446744073709551615&param2=7&msg2=two&msg1=one")},
      {"function message answer", 47, false, Nothing(), XmlAnswer("cuFunMessage", ResultOnlyBody())},
      {"user groups", 48, true, Fill<CFLCUGetUsergroupRequest>([](CFLCUGetUsergroupRequest& m) { m.m_id = 9; }),
       FormRequest("cuGetUserGroups", "id=9")},
      {"user groups answer", 48, false,
       Fill<CFLCUGetUsergroupResponse>([](CFLCUGetUsergroupResponse& m) {
         // m_count tells how many ids of the array are written, one groupid element each. The
         // second id is the largest 32-bit value and must not turn into -1. With a count of 0 the
         // groups element stays, but is empty.
         m.m_count = 2;
         m.m_groupid[0] = 11;
         m.m_groupid[1] = 4294967295u;
       }),
       XmlAnswer("cuGetUserGroups", std::string(kXmlDeclaration) +
                                        "<body>\n"
                                        "  <groups>\n"
                                        "    <groupid>11</groupid>\n"
                                        "    <groupid>4294967295</groupid>\n"
                                        "  </groups>\n"
                                        "</body>\n")},
      {"user groups answer without groups", 48, false, Nothing(),
       XmlAnswer("cuGetUserGroups", std::string(kXmlDeclaration) + "<body>\n  <groups />\n</body>\n")},
      {"group query: signed subType", 173, true,
       Fill<CFLCUGetGroupRequest>([](CFLCUGetGroupRequest& m) {
         // The subtype keeps its sign in the form. The reserved key is not set here and is sent as
         // 0, after the code.
         m.m_id = 1;
         m.m_type = 2;
         m.m_subType = -1;
         Set(m.m_code, "001");
       }),
       FormRequest("cuGetGroup", "id=1&type=2&subType=-1&code=001&reserved=0")},
      {"group query answer: framing only", 173, false, Nothing(), FramingAnswer("cuGetGroup")},
      {"server list", 156, true, Fill<CFLCUGetServerListRequest>([](CFLCUGetServerListRequest& m) { m.m_type = 4; }),
       FormRequest("cuGetServerList", "type=4")},
      {"server list answer: framing only", 156, false, Nothing(), FramingAnswer("cuGetServerList")},
      {"domain alarm servers: the sender's body", 323, true, Nothing(), FormRequest("cuGetDomainADSInfos", "")},
      {"domain alarm servers answer", 323, false, Nothing(), FramingAnswer("cuGetDomainADSInfos")},
      {"domain alarm-server address: id before type", 324, true,
       Fill<CFLCUGetDomainADSByIdRequest>([](CFLCUGetDomainADSByIdRequest& m) {
         // The type is set first but the id leads the form, so the order comes from the encoder.
         m.m_type = 16;
         m.m_id = 3;
       }),
       FormRequest("cuGetDomainADSAddress", "id=3&type=16")},
      {"domain alarm-server address answer", 324, false, Nothing(), FramingAnswer("cuGetDomainADSAddress")},
      {"user data file", 87, true,
       Fill<CFLCULoadDataRequest>([](CFLCULoadDataRequest& m) {
         m.m_clientid = 27;
         Set(m.m_filename, "layout-2.xml");
       }),
       FormRequest("cuLoadData", "clientid=27&filename=layout-2.xml")},
      {"user data file answer: the raw form", 87, false, Nothing(), FramingAnswer("cuLoadData")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Answers as the servers send them, and limits of the fields.
TEST(ClientSessionMessages, ReadsServerAnswers) {
  // Twenty characters exceed the 15 that the session key keeps, while the code on the next line
  // has exactly the 255 its field can hold. The group query row adds an "x" to that code, which
  // must be the one character lost.
  const std::string longKey(20, 'k');
  const std::string longCode(255, 'c');
  std::string groups;
  // Each id equals its position counted from 1, so slot 31 must hold 32. Forty ids are more than
  // the answer has room for.
  for (int i = 1; i <= 40; ++i) groups += "<groupid>" + std::to_string(i) + "</groupid>";
  // The rows show how strict each answer is. A heartbeat without expires fails, though its time is
  // already stored as 5. A logout answer with an empty body is accepted. For user groups,
  // unparsable text or another root element fails, but a missing groups element just means a count
  // of 0.
  const DecodeCase cases[] = {
      {"login answer that is not XML fails", 41, false, XmlAnswer("cuLogin", "garbage"), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCULoginResponse>(m).m_expires, 0u); }},
      {"login sessionkey cut to 15", 41, false,
       XmlAnswer("cuLogin", XmlBody({{"sessionkey", longKey}, {"id", "3"}, {"expires", "30"}})), 0,
       [&](orb::DRef<CFLMessage>& m) {
         // The body holds three of the eight login elements and still decodes; level keeps its
         // constructed 0. The key is cut from 20 to 15 characters without failing the login, so
         // what is stored may be shorter than what the server sent.
         auto& login = As<CFLCULoginResponse>(m);
         EXPECT_EQ(std::string(login.m_sessionkey), longKey.substr(0, 15));
         EXPECT_EQ(login.m_id, 3u);
         EXPECT_EQ(login.m_expires, 30u);
         EXPECT_EQ(login.m_level, 0);
       }},
      {"heartbeat answer without expires fails", 43, false,
       XmlAnswer("cuHeartbeat", XmlBody({{"unit", "4"}, {"time", "5"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUHeartBeatResponse>(m).m_time, 5u); }},
      {"logout answer without useless is accepted", 42, false,
       XmlAnswer("cuLogout", std::string(kXmlDeclaration) + "<body />\n"), 0, nullptr},
      {"user groups: 40 ids give the first 32", 48, false,
       XmlAnswer("cuGetUserGroups", "<body><groups>" + groups + "</groups></body>"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The count is limited to 32 along with the stored ids, so it can serve as the bound of a
         // loop over the array. The eight ids too many are dropped and the answer still succeeds.
         auto& answer = As<CFLCUGetUsergroupResponse>(m);
         ASSERT_EQ(answer.m_count, 32u);
         EXPECT_EQ(answer.m_groupid[0], 1u);
         EXPECT_EQ(answer.m_groupid[31], 32u);
       }},
      {"user groups: no groups element", 48, false, XmlAnswer("cuGetUserGroups", "<body><other/></body>"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUGetUsergroupResponse>(m).m_count, 0u); }},
      {"user groups: empty groupid reads 0", 48, false,
       XmlAnswer("cuGetUserGroups", "<body><groups><groupid/><groupid>6</groupid></groups></body>"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // An empty element counts as an id of 0 and takes a slot. If it were skipped, the 6 would
         // move to index 0 and the count would be 1.
         auto& answer = As<CFLCUGetUsergroupResponse>(m);
         ASSERT_EQ(answer.m_count, 2u);
         EXPECT_EQ(answer.m_groupid[0], 0u);
         EXPECT_EQ(answer.m_groupid[1], 6u);
       }},
      {"user groups: not XML", 48, false, XmlAnswer("cuGetUserGroups", "<body>"), kCFLFailed, nullptr},
      {"user groups: root is not body", 48, false, XmlAnswer("cuGetUserGroups", "<groups/>"), kCFLFailed, nullptr},
      {"user groups: body still short", 48, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n" + AsynchLine("cuGetUserGroups") + "\r\n<body>", kCFLShortBody,
       nullptr},
      {"function message: pairs in another order, blanks, unknown key", 47, true,
       FormRequest("cuFunMessage", " msg1 = hello &x=1&code=65535&param2=99999999999&fromtype=300&junk"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // Blanks around the key and around the value are removed, and "x=1" and the bare "junk"
         // are passed over. The numbers are narrowed to their fields: 65535 reads as -1 in 16
         // signed bits, and 300 keeps its low byte, 44. The second parameter needs 37 bits and
         // arrives whole.
         auto& fun = As<CFLCUMessageRequest>(m);
         EXPECT_STREQ(fun.m_msg1, "hello");
         EXPECT_EQ(fun.m_code, -1);
         EXPECT_EQ(fun.m_param2, 99999999999ull);
         EXPECT_EQ(fun.m_fromtype, 44);
       }},
      {"group query: 255-character code travels whole", 173, true,
       FormRequest("cuGetGroup", "code=" + longCode + "x&subType=4294967295"), 0,
       [&](orb::DRef<CFLMessage>& m) {
         // 4294967295 has the same 32 bits as -1, so a peer that prints the subtype unsigned is
         // understood as well as one that sends "-1".
         auto& group = As<CFLCUGetGroupRequest>(m);
         EXPECT_EQ(std::string(group.m_code), longCode);
         EXPECT_EQ(group.m_subType, -1);
       }},
      {"form request missing its last body byte", 46, true,
       FormRequest("cuChangePassword", "unitId=3").substr(0, FormRequest("cuChangePassword", "unitId=3").size() - 1),
       kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// The two texts sit side by side in one form, each at the longest length its field can hold. A
// body buffer sized for less would cut or refuse the message, and the cut would show in the second
// text on the wire or in both.
TEST(ClientSessionMessages, FunctionMessageTextsOfTheirFullWidthSurvive) {
  CFLCUMessageRequest sent;
  Stamp(sent);
  const std::string one(3071, 'a');
  const std::string two(3071, 'b');
  Set(sent.m_msg1, one);
  Set(sent.m_msg2, two);
  ASSERT_EQ(sent.Encode(), 0);
  // Decoding goes into a new message, so the texts compared below can have come only from the
  // encoded output and not from fields that were already filled.
  CFLCUMessageRequest received;
  ASSERT_GT(Decode(received, Output(sent)), 0);
  EXPECT_EQ(std::string(received.m_msg1), one);
  EXPECT_EQ(std::string(received.m_msg2), two);

  // A longer text from a peer is cut at the field's width.
  CFLCUMessageRequest cut;
  // 5000 characters are cut to 3071, the same length that survived whole above. Together the two
  // checks fix the limit exactly: nothing is lost at 3071, and nothing beyond it is stored.
  ASSERT_GT(Decode(cut, FormRequest("cuFunMessage", "msg1=" + std::string(5000, 'z'))), 0);
  EXPECT_EQ(std::string(cut.m_msg1), std::string(3071, 'z'));
}

TEST(ClientSessionMessages, RefusesCredentialsTheFormCannotCarry) {
  // Form values are not escaped, so these characters would change the structure. "a&username=root"
  // would be read as two pairs, the second one with a key of its own. A line break, with or
  // without its carriage return, does not belong in a single value either.
  for (const char* bad : {"a&username=root", "a=b", "a\r\nb", "a\nb"}) {
    SCOPED_TRACE(bad);
    CFLCUChangePasswordRequest change;
    Stamp(change);
    Set(change.m_newpassword, bad);
    EXPECT_EQ(change.Encode(), kCFLBadArgument);
    // A refused encode leaves no output, so a caller that overlooks the result has nothing to
    // send.
    EXPECT_EQ(change.Http().m_outputLength, 0);

    // The old password is tried in a message of its own with the new one left empty. The refusal
    // must then come from this field and cannot be owed to the check on the other.
    CFLCUChangePasswordRequest old;
    Stamp(old);
    Set(old.m_oldpassword, bad);
    EXPECT_EQ(old.Encode(), kCFLBadArgument);
  }
  CFLCULoginRequest login;
  Stamp(login);
  // Login applies the same rule to the user name. If this text were accepted, the form would hold
  // two password pairs, and the peer would have to choose between them.
  Set(login.m_username, "u&password=x");
  EXPECT_EQ(login.Encode(), kCFLBadArgument);
}

TEST(ClientSessionMessages, HeartbeatPeriodIsBoundedAndNeverZero) {
  // expires is in seconds and the period in milliseconds. The period is two thirds of the expiry,
  // so 60 s give 40000 ms and 90 s give 60000, and a heartbeat falls due before the session ends.
  // Very short and very long expiries are held at the two limits. As an example of the size
  // involved, 2147484 * 2000 is 4294968000, just over 2 to the power 32.
  struct Case {
    uint32_t expires;
    uint32_t period;
  } cases[] = {
      {0, 0},  // no keep-alive: the login failed
      {1, CFLKeepAlive::kMinPeriodMs},
      {60, 40000},
      {90, 60000},
      {2147484, CFLKeepAlive::kMaxPeriodMs},  // would wrap in 32 bits
      {UINT32_MAX, CFLKeepAlive::kMaxPeriodMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expires);
    EXPECT_EQ(CFLKeepAlive::HeartbeatPeriodMs(c.expires), c.period);
  }
}

// The server list: one list element per server type, entries by "Id".
class ServerListBody : public ::testing::Test {
 protected:
  // The default type 4 goes with DMSList. Tests for other lists pass their own number: 16 for
  // ADSList and 12 for PCSList. Results land in m_answer, which starts empty in each test because
  // the framework builds a new fixture for each one.
  int Read(const std::string& body, int type = 4) {
    // An exact-size copy: the reader must not need a NUL after the text.
    std::unique_ptr<char[]> exact(new char[body.size() + 1]);
    std::memcpy(exact.get(), body.data(), body.size());
    // The byte after the text is an "X" and not a NUL. A reader that looked for a terminator
    // instead of using the length would take it as part of the document.
    exact[body.size()] = 'X';
    return CFLCUGetServerListResponse::DecodeBody(exact.get(), &m_answer, static_cast<int>(body.size()), type);
  }
  std::string Addresses(const std::string& id) {
    std::string out;
    // Looking up an unknown id with [] adds an empty entry to the map. Tests that check the size
    // or the presence of an id should do so first, or ask with count(). Each address is followed
    // by a blank, so the expected strings end in one.
    for (const ServerAddr& addr : m_answer.m_serverMap[id]) out += std::string(addr.m_addr) + "/" + std::to_string(addr.m_port) + " ";
    return out;
  }
  CFLCUGetServerListResponse m_answer;
};

TEST_F(ServerListBody, SplitsListenAddressesAndSkipsThoseWithoutPort) {
  // The text is split at "|". For the bracketed IPv6 address the port follows the closing bracket,
  // the colons inside belong to the host, and the brackets are removed. The third address has no
  // port and is left out, without turning the result into a failure.
  EXPECT_EQ(Read("<DMSList><DMS Id=\"d1\" TcpListenInfo=\"10.0.0.1:554|[fe80::1]:555|10.0.0.2\"/></DMSList>"), 0);
  EXPECT_EQ(Addresses("d1"), "10.0.0.1/554 fe80::1/555 ");
}

TEST_F(ServerListBody, MergesEntriesOfOneIdInOrder) {
  // The two entries for "a" end up under one id, in document order. Of the second entry's four
  // addresses just the first is kept: the next has no host, then comes port 0, then 70000, which
  // is out of range. That port is dropped here, not reduced to 16 bits as in the add client
  // answer.
  EXPECT_EQ(Read("<ADSList>\n"
                 "  <ADS Id=\"a\" TcpListenInfo=\"10.0.0.1:1\"/>\n"
                 "  <ADS Id=\"b\" TcpListenInfo=\"10.0.0.3:3\"/>\n"
                 "  <ADS Id=\"a\" TcpListenInfo=\"10.0.0.2:2|:9|10.0.0.4:0|10.0.0.5:70000\"/>\n"
                 "</ADSList>",
                 16),
            0);
  // The size is checked before Addresses is called, because that helper can add ids to the map
  // itself.
  EXPECT_EQ(m_answer.m_serverMap.size(), 2u);
  EXPECT_EQ(Addresses("a"), "10.0.0.1/1 10.0.0.2/2 ");
  EXPECT_EQ(Addresses("b"), "10.0.0.3/3 ");
}

TEST_F(ServerListBody, CutsLongHosts) {
  // The host is cut from 80 to 63 characters, but port 80 is still read correctly. The split must
  // therefore happen on the full text; cutting first would lose the colon and the port with it.
  const std::string host(80, 'h');
  EXPECT_EQ(Read("<PCSList><PCS Id=\"p\" TcpListenInfo=\"" + host + ":80\"/></PCSList>", 12), 0);
  EXPECT_EQ(Addresses("p"), host.substr(0, 63) + "/80 ");
}

TEST_F(ServerListBody, RefusesWhatIsNotAServerList) {
  // Two kinds of refusal are told apart. -1 means that the call itself cannot be served, as with a
  // type that has no tag. -2 means that the text does not hold the list asked for, whether it is
  // another list, has no matching entries or is not XML.
  struct Case {
    const char* name;
    std::string body;
    int type;
    int result;
  } cases[] = {
      {"type without a tag", "<DMSList><DMS Id=\"a\" TcpListenInfo=\"1.1.1.1:1\"/></DMSList>", 5, -1},
      {"another list", "<PESList><PES Id=\"a\" TcpListenInfo=\"1.1.1.1:1\"/></PESList>", 4, -2},
      {"no entries", "<DMSList><PES Id=\"a\" TcpListenInfo=\"1.1.1.1:1\"/></DMSList>", 4, -2},
      {"not XML", "DMSList", 4, -2},
      {"empty text", "", 4, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one answer, so the map is emptied first. Otherwise entries left by one row
    // could make the check for an empty map fail in the next.
    m_answer.m_serverMap.clear();
    EXPECT_EQ(Read(c.body, c.type), c.result);
    EXPECT_TRUE(m_answer.m_serverMap.empty());
  }
  // A null text is refused with -1 even at length 0, while the non-null empty text in the table
  // gives -2. A negative length is also refused with -1, although the text behind it is readable.
  EXPECT_EQ(CFLCUGetServerListResponse::DecodeBody(nullptr, &m_answer, 0, 4), -1);
  EXPECT_EQ(CFLCUGetServerListResponse::DecodeBody("<DMSList/>", &m_answer, -1, 4), -1);
}

TEST_F(ServerListBody, KeepsEntriesBeforeOneWithoutItsAttributes) {
  // Entry "b" lacks its address attribute, which ends the reading with -2. What was stored before
  // it stays, and "c" is not reached. A caller has to check the result, since a filled map may be
  // just the first part of a list.
  EXPECT_EQ(Read("<DMSList><DMS Id=\"a\" TcpListenInfo=\"10.0.0.1:1\"/><DMS Id=\"b\"/>"
                 "<DMS Id=\"c\" TcpListenInfo=\"10.0.0.3:3\"/></DMSList>"),
            -2);
  EXPECT_EQ(Addresses("a"), "10.0.0.1/1 ");
  EXPECT_EQ(m_answer.m_serverMap.count("c"), 0u);
}

// The user-data answer's form, read from an exact-size copy (a read past
// the text shows under the address sanitizer).
TEST(ClientSessionMessages, UserDataAnswerBody) {
  // Nine thousand characters exceed the 7167 that the cruise document field keeps. This answer
  // stores its data without such a limit, and the row expects the full length back.
  const std::string longData(9000, 'd');
  // size is reported as sent and not compared with the data: the first row says 5 for a text of 4
  // characters. Where a key comes twice the later value counts, as the row with "one" and "second"
  // shows. The row with a NUL passes its length of 14 explicitly, since a string built from the
  // literal alone would end at the NUL.
  struct Case {
    const char* name;
    std::string body;
    uint32_t size;
    std::string xml;
  } cases[] = {
      {"size then data", "size=5&xml=<a/>", 5, "<a/>"},
      {"data first, blanks trimmed, unknown keys skipped", " xml = <b>x</b> &junk&k=v&size= 8 ", 8,
       "<b>x</b>"},
      {"the data ends at the next &", "size=9&xml=<c>a&amp;b</c>", 9, "<c>a"},
      {"a repeated key keeps the later value", "xml=one&size=1&xml=second&size=6", 6, "second"},
      {"no data", "size=4", 4, ""},
      {"an empty body", "", 0, ""},
      {"a size that is no number reads 0", "size=many&xml=z", 0, "z"},
      {"data of any length", "size=9000&xml=" + longData, 9000, longData},
      {"bytes after a NUL are data too", std::string("size=3&xml=a\0b", 14), 3,
       std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFLCULoadDataResponse answer;
    // The extra byte is left without a value, so the reader cannot count on a terminator behind
    // the text. It also keeps the allocation from being empty for the row without a body.
    std::unique_ptr<char[]> exact(new char[c.body.size() + 1]);
    std::memcpy(exact.get(), c.body.data(), c.body.size());
    ASSERT_EQ(CFLCULoadDataResponse::DecodeBody(exact.get(), &answer,
                                                static_cast<int>(c.body.size())),
              0);
    EXPECT_EQ(answer.m_size, c.size);
    // Building a string from Xml() takes its length along, so characters after a NUL are compared
    // too. A comparison by terminator would stop at the "a" of that row.
    EXPECT_EQ(std::string(answer.Xml()), c.xml);
    // The data is the answer's own copy.
    exact[c.body.size()] = '\0';
    // The source is overwritten before the second comparison. If the answer merely pointed into
    // the caller's buffer, Xml() would now return a run of "X", or freed memory once the buffer is
    // gone.
    std::memset(exact.get(), 'X', c.body.size());
    EXPECT_EQ(std::string(answer.Xml()), c.xml);
    // An empty text may have no storage behind data(), so the terminator is looked at just for a
    // text with content. There the NUL follows the data without being counted in its size, which
    // lets the text be handed to code that expects a C string.
    if (!c.xml.empty()) {
      EXPECT_EQ(answer.Xml().data()[c.xml.size()], '\0');
    }
  }
  // One untouched answer serves the three refused calls, so the size of 0 at the end shows that
  // none of them stored anything.
  CFLCULoadDataResponse answer;
  EXPECT_EQ(CFLCULoadDataResponse::DecodeBody(nullptr, &answer, 0), -1);
  // The length 6 is right for "size=1", which leaves the null answer as the sole reason for the
  // refusal.
  EXPECT_EQ(CFLCULoadDataResponse::DecodeBody("size=1", nullptr, 6), -1);
  EXPECT_EQ(CFLCULoadDataResponse::DecodeBody("size=1", &answer, -1), -1);
  EXPECT_EQ(answer.m_size, 0u);
}

}  // namespace

namespace {

TEST(ClientSessionMessages, PasswordsDoNotOutliveTheirMessages) {
  const std::string secret = "hunter2-secret";
  EXPECT_FALSE(SecretOutlivesMessage<CFLCULoginRequest>(
      [&](CFLCULoginRequest& m) {
        Stamp(m);
        Set(m.m_username, "admin");
        Set(m.m_password, secret);
        // A failed ASSERT leaves just this lambda, not the test around it, and it needs a lambda
        // that returns nothing. The same holds for the other lambdas here that use ASSERT.
        ASSERT_EQ(m.Encode(), 0);
        // This proves that the password really was in the encoded output. Without it, the check
        // for a leftover would also pass if the message had never held the secret.
        ASSERT_NE(Output(m).find(secret), std::string::npos);
      },
      secret));
  EXPECT_FALSE(SecretOutlivesMessage<CFLCULoginRequest>(
      [&](CFLCULoginRequest& m) { ASSERT_GT(Decode(m, FormRequest("cuLogin", "password=" + secret)), 0); }, secret));
  // The result of Encode is handed back so that each caller can assert it. This lambda returns a
  // value, so it could not use ASSERT itself.
  const auto changePassword = [](CFLCUChangePasswordRequest& m, const std::string& oldPassword,
                                  const std::string& newPassword) {
    Stamp(m);
    Set(m.m_oldpassword, oldPassword);
    Set(m.m_newpassword, newPassword);
    return m.Encode();
  };
  EXPECT_FALSE(SecretOutlivesMessage<CFLCUChangePasswordRequest>(
      [&](CFLCUChangePasswordRequest& m) { ASSERT_EQ(changePassword(m, secret, secret + "2"), 0); }, secret));
  // Encoded again with shorter passwords: the first body and output are
  // longer than what the last encode wrote.
  EXPECT_FALSE(SecretOutlivesMessage<CFLCUChangePasswordRequest>(
      [&](CFLCUChangePasswordRequest& m) {
        // The new password is the secret with a "2" added, so a search for the secret finds traces
        // of either one. The second encode is much shorter, and bytes of the first one beyond its
        // end would remain unless they are cleared as well.
        ASSERT_EQ(changePassword(m, secret, secret + "2"), 0);
        ASSERT_EQ(changePassword(m, "o", "n"), 0);
      },
      secret));
  EXPECT_FALSE(SecretOutlivesMessage<CFLCUVideoResponse>(
      [&](CFLCUVideoResponse& m) {
        // The long address makes the first body several hundred characters longer than the second.
        // Encoding again must clear that difference too, since overwriting the start does not
        // reach the rest.
        Set(m.m_url, std::string(500, 'u'));
        Set(m.m_password, secret);
        ASSERT_EQ(m.Encode(), 0);
        Set(m.m_url, "u");
        Set(m.m_password, "p");
        ASSERT_EQ(m.Encode(), 0);
      },
      secret));
  std::string videoAnswer;
  {
    // The sender lives in a block of its own and is gone before the receiver is checked. What is
    // kept is a copy of its output, which the next step decodes.
    CFLCUVideoResponse sent;
    Set(sent.m_password, secret);
    ASSERT_EQ(sent.Encode(), 0);
    videoAnswer = Output(sent);
  }
  EXPECT_FALSE(SecretOutlivesMessage<CFLCUVideoResponse>(
      [&](CFLCUVideoResponse& m) {
        ASSERT_GT(Decode(m, videoAnswer), 0);
        // The field has to hold the whole password at this point. If decoding had cut or skipped
        // it, the search afterwards would find nothing and the test would prove nothing about
        // clearing.
        ASSERT_STREQ(m.m_password, secret.c_str());
      },
      secret));
  // The check itself sees a secret that stays.
  EXPECT_TRUE(SecretOutlivesMessage<CFLCUStartTalkRequest>(
      [&](CFLCUStartTalkRequest& m) { Set(m.m_cameraid, secret); }, secret));
}

}  // namespace
