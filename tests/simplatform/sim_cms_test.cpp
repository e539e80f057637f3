// The simulated management server seen from a raw loopback client: the
// requests are written out by hand from the wire format, and the answers
// are compared with the bytes the format prescribes.
#include "simplatform/sim_cms.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "protocol/messages/client/cfl_cu_get_server_list.h"
#include "simplatform/sim_fixtures.h"
#include "simplatform/sim_test_client.h"

namespace simplatform {
namespace {

// The upper limit handed to the waits, in milliseconds. It is generous so that a slow machine does
// not fail a test.
constexpr int32_t kWaitMs = 10000;

// Writes a complete request by hand, so the server is tested against the wire format and not
// against the library's own encoder. The operation appears twice, in the path and in the
// CFL_Asynch line, and Content-Length is taken from the body. Session and id default to 0, the
// values of a client that has not logged in yet.
std::string Request(int32_t port, const std::string& operation, uint32_t sequence, const std::string& body,
                    uint32_t session = 0, uint32_t id = 0) {
  return "POST http://127.0.0.1:" + std::to_string(port) + "/" + operation +
         " HTTP/1.1\r\n"
         "Content-Length: " +
         std::to_string(body.size()) +
         "\r\n"
         "Content-Type: application/octet-stream\r\n"
         "CFL_Asynch:operation=" +
         operation + "&session=" + std::to_string(session) + "&sequence=" + std::to_string(sequence) +
         "&unit=OP_CLIENT&id=" + std::to_string(id) + "\r\n\r\n" + body;
}

// The defaults are the account that the tests expect the server to accept; the refusal cases pass
// other values.
std::string LoginRequest(int32_t port, uint32_t sequence, const std::string& user = "demo",
                         const std::string& password = "demo") {
  return Request(port, "cuLogin", sequence, "id=0&username=" + user + "&password=" + password);
}

// Without a line end the whole text is returned, so an empty message compares unequal to an
// expected status line instead of throwing.
std::string StatusLine(const std::string& message) { return message.substr(0, message.find("\r\n")); }

// Skips the four characters of the blank line that ends the head. An empty result means either no
// blank line or no content, so tests that expect an empty body check the status line as well.
std::string Body(const std::string& message) {
  const size_t blank = message.find("\r\n\r\n");
  return blank == std::string::npos ? std::string() : message.substr(blank + 4);
}

// The value of one correlation key of a message.
std::string Asynch(const std::string& message, const std::string& key) {
  // The search is narrowed to the CFL_Asynch line, so text in the body such as "id=27" cannot be
  // taken for a correlation key.
  const size_t line = message.find("CFL_Asynch:");
  if (line == std::string::npos) return std::string();
  const std::string text = message.substr(line, message.find("\r\n", line) - line);
  const size_t at = text.find(key + "=");
  if (at == std::string::npos) return std::string();
  const size_t start = at + key.size() + 1;
  // The value ends at the next "&". For the last key find returns npos, and npos - start is still
  // large enough for substr to run to the end of the line. In
  // "session=1&sequence=12&unit=OP_CLIENT&id=27", "sequence" yields "12" and "id" yields "27".
  return text.substr(start, text.find('&', start) - start);
}

// Gives each test its own server, loaded with the fixture tree, and one connected client that has
// not logged in. A failed ASSERT in SetUp keeps the test body from running. The client is declared
// after the server and is therefore destroyed first.
class SimCmsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cms.LoadTreeFile(FixturePath(kTreeFixture).c_str()), 0);
    ASSERT_EQ(cms.Start(), 0);
    ASSERT_GT(cms.Port(), 0);
    ASSERT_TRUE(client.Connect(cms.Port()));
  }

  // Logs the raw client in and reads the answer.
  void LogIn() {
    // Uses sequence 1, so later requests in the tests mostly count from 2. Reading the answer here
    // also takes it out of the way of the next ReadMessage. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_TRUE(client.Send(LoginRequest(cms.Port(), 1)));
    ASSERT_EQ(StatusLine(client.ReadMessage()), "HTTP/1.1 200 OK");
  }

  SimCms cms;
  SimTestClient client;
};

// Compares the whole answer byte for byte, so header order, line ends and the indentation of the
// XML are all part of the check.
TEST_F(SimCmsTest, AnswersALoginWithTheAccountInTheWireFormat) {
  ASSERT_TRUE(client.Send(LoginRequest(cms.Port(), 12)));
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<body>\n"
      "\t<sessionkey>sim</sessionkey>\n"
      "\t<time>0</time>\n"
      "\t<id>27</id>\n"
      "\t<expires>30</expires>\n"
      "\t<addr>127.0.0.1</addr>\n"
      "\t<alias>demo</alias>\n"
      "\t<version>1.0.0.0</version>\n"
      "\t<level>0</level>\n"
      "</body>\n";
  // The sequence 12 comes back as sent, while session and id were sent as 0 and return as 1 and
  // 27, the values that later requests of this client carry.
  const std::string expected = "HTTP/1.1 200 OK\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) +
                               "\r\n"
                               "Content-Type: text/xml\r\n"
                               "CFL_Asynch:operation=cuLogin&session=1&sequence=12&unit=OP_CLIENT&id=27\r\n"
                               "\r\n" +
                               body;
  EXPECT_EQ(client.ReadMessage(), expected);

  const std::vector<SimLoginRecord> logins = cms.Logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].user, "demo");
  EXPECT_EQ(logins[0].password, "demo");
  EXPECT_EQ(logins[0].sequence, 12u);
  EXPECT_TRUE(logins[0].accepted);
  EXPECT_EQ(cms.LoggedInConnections(), 1);
}

// Runs the refusals over one connection, which shows that a refused login does not close it: the
// next case and the final login use the same client. In the third case the credentials are right
// and the refusal comes from SetLoginRefused alone. There the status number changes to 403 while
// the reason text stays the same.
TEST_F(SimCmsTest, RefusesWrongCredentialsAndRefusedLoginsWithTheirStatus) {
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    int32_t refuse;
    const char* status_line;
  } cases[] = {
      {"wrong password", "demo", "guess", 0, "HTTP/1.1 401 Unauthorized"},
      {"unknown user", "root", "demo", 0, "HTTP/1.1 401 Unauthorized"},
      {"server refusing", "demo", "demo", 403, "HTTP/1.1 403 Unauthorized"},
  };
  uint32_t sequence = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cms.SetLoginRefused(c.refuse);
    ASSERT_TRUE(client.Send(LoginRequest(cms.Port(), sequence, c.user, c.password)));
    const std::string answer = client.ReadMessage();
    EXPECT_EQ(StatusLine(answer), c.status_line);
    EXPECT_EQ(Asynch(answer, "sequence"), std::to_string(sequence));
    // Fatal on purpose, since back() on an empty vector is undefined. A refused login is still
    // recorded, with accepted set to false.
    ASSERT_FALSE(cms.Logins().empty());
    EXPECT_FALSE(cms.Logins().back().accepted);
    EXPECT_EQ(cms.LoggedInConnections(), 0);
    ++sequence;
  }
  // A value of 0 lifts the refusal, so the same account is accepted again on the same connection.
  cms.SetLoginRefused(0);
  LogIn();
  EXPECT_EQ(cms.LoggedInConnections(), 1);
}

// The client sends expires=125 and the answer says 30: the record keeps what the client sent,
// while the answer carries the server's own value. That difference shows that neither is copied
// from the other.
TEST_F(SimCmsTest, RecordsHeartbeatsWithTheirFieldsAndAnswersThem) {
  LogIn();
  ASSERT_TRUE(client.Send(Request(cms.Port(), "cuHeartbeat", 5, "id=27&expires=125", 1, 27)));
  const std::string answer = client.ReadMessage();
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(Asynch(answer, "operation"), "cuHeartbeat");
  EXPECT_NE(Body(answer).find("<expires>30</expires>"), std::string::npos);

  const std::vector<SimHeartbeatRecord> beats = cms.Heartbeats();
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_EQ(beats[0].id, 27u);
  EXPECT_EQ(beats[0].expires, 125u);
  EXPECT_EQ(beats[0].sequence, 5u);
  EXPECT_EQ(beats[0].session, 1u);
  EXPECT_EQ(beats[0].header_id, 27u);
  // Requests are counted per operation, so the login made by LogIn does not add to the heartbeat
  // count.
  EXPECT_EQ(cms.RequestCount(SimCms::kOpHeartbeat), 1);
  EXPECT_EQ(cms.RequestCount(SimCms::kOpLogin), 1);
}

// Asks first for the organisation below a code, then for devices by id. The first answer holds
// departments and device references only; names, channels and rights come with the second.
TEST_F(SimCmsTest, ServesTheOrganisationAndTheDevicesOfTheFixture) {
  LogIn();
  ASSERT_TRUE(client.Send(Request(cms.Port(), "cuGetOrgTree", 2,
                                  "id=27&type=13&compresstype=0&subType=-1&code=001001&time=0&reserved=0")));
  const std::string org = client.ReadMessage();
  ASSERT_EQ(StatusLine(org), "HTTP/1.1 200 OK");
  pugi::xml_document doc;
  const std::string orgBody = Body(org);
  ASSERT_TRUE(doc.load_buffer(orgBody.data(), orgBody.size()));
  pugi::xml_node north = doc.child("Organization").child("Department");
  EXPECT_STREQ(north.attribute("coding").value(), "001001");
  EXPECT_STREQ(north.child("Device").attribute("id").value(), "1001");
  EXPECT_STREQ(north.child("Department").attribute("name").value(), "Gate House");
  EXPECT_FALSE(doc.child("Organization").child("Devices"));

  // Two ids are sent, joined by "$". The unknown 9999 is left out of the answer and does not make
  // the request fail.
  ASSERT_TRUE(client.Send(Request(cms.Port(), "cuGetDevTree", 3, "id=27&compresstype=0&count=2&devid=1001$9999")));
  const std::string devices = client.ReadMessage();
  ASSERT_EQ(StatusLine(devices), "HTTP/1.1 200 OK");
  const std::string devBody = Body(devices);
  // Loading again discards the first tree, so north and other nodes taken from it must not be used
  // after this line.
  ASSERT_TRUE(doc.load_buffer(devBody.data(), devBody.size()));
  pugi::xml_node list = doc.child("Organization").child("Devices");
  ASSERT_STREQ(list.child("Device").attribute("id").value(), "1001");
  EXPECT_FALSE(list.child("Device").next_sibling("Device"));  // 9999 is not in the tree
  EXPECT_STREQ(list.child("Device").child("UnitNodes").child("Channel").attribute("name").value(), "Lobby east");
  EXPECT_STREQ(doc.child("Organization").child("ChannelRight").first_child().attribute("right").value(), "1111");
}

// Checks the list twice, as exact bytes and through the library's decoder, so that the
// hand-written expectation and the client's reading of it cannot drift apart.
TEST_F(SimCmsTest, ServesServerListsThatTheLibraryDecodes) {
  // One server can listen on several addresses, separated by "|". The brackets set the colons of
  // an IPv6 address apart from the one before the port: "[::1]:9002" is decoded to "::1" and 9002.
  cms.SetServerList(4, {{"dms-1", "127.0.0.1:9001|[::1]:9002"}, {"dms-2", "127.0.0.1:9003"}});
  LogIn();
  ASSERT_TRUE(client.Send(Request(cms.Port(), "cuGetServerList", 2, "type=4")));
  const std::string answer = client.ReadMessage();
  ASSERT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
  const std::string body = Body(answer);
  EXPECT_EQ(body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<DMSList>\n"
            "\t<DMS Id=\"dms-1\" TcpListenInfo=\"127.0.0.1:9001|[::1]:9002\" />\n"
            "\t<DMS Id=\"dms-2\" TcpListenInfo=\"127.0.0.1:9003\" />\n"
            "</DMSList>\n");
  CFLCUGetServerListResponse decoded;
  ASSERT_EQ(CFLCUGetServerListResponse::DecodeBody(body.data(), &decoded, static_cast<int>(body.size()), 4), 0);
  // Fatal, because operator[] would otherwise insert an empty list for a missing server, and index
  // 1 below would run past its end.
  ASSERT_EQ(decoded.m_serverMap.size(), 2u);
  ASSERT_EQ(decoded.m_serverMap["dms-1"].size(), 2u);
  EXPECT_STREQ(decoded.m_serverMap["dms-1"][1].m_addr, "::1");
  EXPECT_EQ(decoded.m_serverMap["dms-1"][1].m_port, 9002);

  // A type without servers: an empty list.
  ASSERT_TRUE(client.Send(Request(cms.Port(), "cuGetServerList", 3, "type=12")));
  EXPECT_EQ(Body(client.ReadMessage()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PCSList>\n</PCSList>\n");
}

// Follows two kinds of data from missing to served: a file is found by its exact name, and the map
// server is 404 until it is set. A 404 leaves the connection usable, as the requests after it
// show.
TEST_F(SimCmsTest, ServesOwnerFilesAndTheMapServer) {
  cms.SetOwnerFile("layout.xml", "<view id=\"1\"/>");
  LogIn();
  ASSERT_TRUE(client.Send(Request(cms.Port(), "cuLoadData", 2, "clientid=27&filename=layout.xml")));
  std::string answer = client.ReadMessage();
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(Asynch(answer, "sequence"), "2");
  // size is the length of the stored document in bytes: the 14 characters of the view element.
  EXPECT_EQ(Body(answer), "size=14&xml=<view id=\"1\"/>");
  ASSERT_TRUE(client.Send(Request(cms.Port(), "cuLoadData", 3, "clientid=27&filename=other.xml")));
  answer = client.ReadMessage();
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(Body(answer), "");

  // No map server until one is set.
  ASSERT_TRUE(client.Send(Request(cms.Port(), "getEmapInfo", 4, "")));
  EXPECT_EQ(StatusLine(client.ReadMessage()), "HTTP/1.1 404 Not Found");
  cms.SetEmapServer("10.20.30.40", 8088);
  ASSERT_TRUE(client.Send(Request(cms.Port(), "getEmapInfo", 5, "")));
  answer = client.ReadMessage();
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(Body(answer),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<body>\n"
            "  <ip>10.20.30.40</ip>\n"
            "  <port>8088</port>\n"
            "</body>\n");
  // A request answered 404 counts as well: one served and one missing make two for each operation.
  EXPECT_EQ(cms.RequestCount(SimCms::kOpLoadData), 2);
  EXPECT_EQ(cms.RequestCount(SimCms::kOpGetEmapInfo), 2);
}

// Sends and receives a body of more than 8192 bytes in each direction, so neither side can rely on
// a whole message arriving in one small read.
TEST_F(SimCmsTest, CarriesLargeTreeRequestsAndAnswersWhole) {
  std::string tree = "<Organization><Department coding=\"001\" name=\"root\">";
  std::string devices = "<Devices>";
  std::string ask = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceTree userId=\"27\" compressType=\"0\">\n";
  constexpr int kDevices = 400;
  for (int i = 0; i < kDevices; ++i) {
    // Starting at 10000 keeps the ids equally long. Each request line then has 27 bytes, and 400
    // of them give 10800, well past the 8192 asserted below. Lowering kDevices to 300 would give
    // only 8100 for these lines.
    const std::string id = "dev-" + std::to_string(10000 + i);
    tree += "<Device id=\"" + id + "\"/>";
    devices += "<Device id=\"" + id + "\" name=\"camera " + std::to_string(i) +
               "\"><UnitNodes index=\"0\" type=\"1\"><Channel id=\"" + id +
               "$1$0$0\" channelType=\"1\"/></UnitNodes></Device>";
    ask += "\t<Device id=\"" + id + "\" />\n";
  }
  ask += "</DeviceTree>\n";
  ASSERT_EQ(cms.LoadTree(tree + "</Department>" + devices + "</Devices></Organization>"), 0);
  ASSERT_GE(ask.size(), 8192u);  // the request body travels after the head

  LogIn();
  ASSERT_TRUE(client.Send(Request(cms.Port(), "cuGetDevTreeEx", 4, ask)));
  const std::string answer = client.ReadMessage();
  ASSERT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
  const std::string body = Body(answer);
  EXPECT_GE(body.size(), 8192u);
  // The announced length must match what was received, which together with the parse below shows
  // that the answer was not cut.
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(body.data(), body.size()));
  int count = 0;
  for (pugi::xml_node d : doc.child("Organization").child("Devices").children("Device")) {
    (void)d;
    ++count;
  }
  EXPECT_EQ(count, kDevices);
  const std::vector<SimRequestRecord> requests = cms.Requests();
  // Index 0 is the login, index 1 the tree request. Its recorded body has to equal the sent text,
  // which shows that the server put the request together whole.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].operation, SimCms::kOpGetDevTreeEx);
  EXPECT_EQ(requests[1].body, ask);
}

// Covers messages that the server starts itself. The return value of a push is the number of
// clients it went to: 0 before the login, although the connection is already open, and 1 after it.
TEST_F(SimCmsTest, PushesFunctionMessagesAndTreeFragmentsToLoggedInClients) {
  EXPECT_EQ(cms.PushFunMessage(SimCms::kFunReloadTree, 0, 0, "001"), 0);  // nobody logged in yet
  LogIn();
  ASSERT_EQ(cms.PushFunMessage(SimCms::kFunDeviceAdded, 7, 8, "1001$001002", "x"), 1);
  // The fourth argument travels as msg1 and the fifth as msg2, and the body lists msg2 first.
  const std::string body = "code=5&fromtype=0&totype=0&param1=7&param2=8&msg2=x&msg1=1001$001002";
  // The server numbers its own messages separately from the client's requests: this one is 1
  // although the login already used 1, and the tree fragment below is 2. Session and id are those
  // given to the client at login.
  EXPECT_EQ(client.ReadMessage(), "POST http://127.0.0.1:" + std::to_string(cms.Port()) +
                                      "/cuFunMessage HTTP/1.1\r\n"
                                      "Content-Length: " +
                                      std::to_string(body.size()) +
                                      "\r\n"
                                      "Content-Type: application/octet-stream\r\n"
                                      "CFL_Asynch:operation=cuFunMessage&session=1&sequence=1&unit=UnKnown&id=27\r\n"
                                      "\r\n" +
                                      body);

  // The client's answer is recorded as an answer, not counted as a request.
  const std::string result = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>\n  <useless></useless>\n</body>\n";
  ASSERT_TRUE(client.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(result.size()) +
                          "\r\nContent-Type: text/xml\r\n"
                          "CFL_Asynch:operation=cuFunMessage&session=1&sequence=1&unit=OP_CLIENT&id=27\r\n\r\n" +
                          result));
  // Nothing comes back for an answer, so the test has to wait until the server has taken it in.
  // The login and this answer make two records, and the index below is used only once both are
  // there.
  ASSERT_TRUE(cms.WaitFor([&] { return cms.Requests().size() == 2; }, kWaitMs));
  EXPECT_TRUE(cms.Requests()[1].answer);
  EXPECT_EQ(cms.Requests()[1].operation, SimCms::kOpFunMessage);
  EXPECT_EQ(cms.RequestCount(SimCms::kOpFunMessage), 0);
  // The recorded answer is left out of the total, so only the login remains.
  EXPECT_EQ(cms.RequestCount(SimFaultRule::kAnyOperation), 1);  // the login

  const std::string fragment = "<Organization><Devices><Device id=\"1001\" status=\"0\"/></Devices></Organization>";
  ASSERT_EQ(cms.PushTreeFragment(fragment), 1);
  const std::string notify = client.ReadMessage();
  EXPECT_EQ(notify.substr(0, notify.find("\r\n")),
            "POST http://127.0.0.1:" + std::to_string(cms.Port()) + "/notify HTTP/1.1");
  EXPECT_EQ(Asynch(notify, "sequence"), "2");
  EXPECT_EQ(Body(notify), fragment);
}

// After the server closes, the client sees the end of the connection and both the open and the
// logged-in count return to 0. The number of accepted connections is a running total and stays at
// 1.
TEST_F(SimCmsTest, ClosesConnectionsOnDemand) {
  LogIn();
  // Makes sure that the server has registered the connection before it is told to close it.
  ASSERT_TRUE(cms.WaitFor([&] { return cms.OpenConnections() == 1; }, kWaitMs));
  cms.CloseConnections();
  EXPECT_TRUE(client.WaitClosed(kWaitMs));
  EXPECT_TRUE(cms.WaitFor([&] { return cms.OpenConnections() == 0 && cms.LoggedInConnections() == 0; }, kWaitMs));
  EXPECT_EQ(cms.AcceptedConnections(), 1);
}

// Each fault as the client sees it. The login goes first and clean; the
// fault is set for the heartbeat that follows.
class SimCmsFaultTest : public SimCmsTest {
 protected:
  // The base class has to run first, since the login needs the started server and the connected
  // client. It uses up sequence 1, so the heartbeats below start at 2 or higher.
  void SetUp() override {
    SimCmsTest::SetUp();
    LogIn();
  }
  std::string Beat(uint32_t sequence) {
    return Request(cms.Port(), "cuHeartbeat", sequence, "id=27&expires=1", 1, 27);
  }
  // Sets a rule for heartbeats only, so other operations are answered normally. The rule is used
  // up after count matches, one by default. delay_ms matters to the late answer and status to the
  // status fault; the other tests leave them at their defaults.
  void Fault(SimFault fault, int32_t count = 1, int32_t delay_ms = 0, int32_t status = 500) {
    SimFaultRule rule;
    rule.fault = fault;
    rule.operation = SimCms::kOpHeartbeat;
    rule.count = count;
    rule.delay_ms = delay_ms;
    rule.status = status;
    cms.AddFault(rule);
  }
};

// The empty buffer tells this fault apart from one that sends part of an answer before closing.
// The heartbeat is still recorded, so a request can have reached the server even though the client
// never hears of it.
TEST_F(SimCmsFaultTest, CloseBeforeAnswerSendsNothing) {
  Fault(SimFault::kCloseBeforeAnswer);
  ASSERT_TRUE(client.Send(Beat(2)));
  EXPECT_TRUE(client.WaitClosed(kWaitMs));
  EXPECT_TRUE(client.Buffered().empty());
  EXPECT_EQ(cms.Heartbeats().size(), 1u);  // it arrived
}

// The answer is read in full before the wait for the close, which proves the order: a complete
// answer first, then the end of the connection.
TEST_F(SimCmsFaultTest, CloseAfterAnswerSendsTheWholeAnswerFirst) {
  Fault(SimFault::kCloseAfterAnswer);
  ASSERT_TRUE(client.Send(Beat(2)));
  const std::string answer = client.ReadMessage();
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(Asynch(answer, "sequence"), "2");
  EXPECT_TRUE(client.WaitClosed(kWaitMs));
}

TEST_F(SimCmsFaultTest, StallAnswersNothingAndKeepsTheConnection) {
  Fault(SimFault::kStall, 1);
  ASSERT_TRUE(client.Send(Beat(2)));
  // A second heartbeat on the same connection shows the stall without waiting for a timeout: were
  // the first one answered, its sequence 2 would arrive before 3.
  ASSERT_TRUE(client.Send(Beat(3)));
  // The rule fired once: the second heartbeat is the first answer.
  const std::string answer = client.ReadMessage();
  EXPECT_EQ(Asynch(answer, "sequence"), "3");
  EXPECT_FALSE(client.Closed());
  EXPECT_EQ(cms.Heartbeats().size(), 2u);
}

// The first heartbeat is held back for 300 ms while the second is sent at once, so the answers
// arrive as 3, then 2. The delay must outlast the round trip of the second one. A client therefore
// has to match answers by sequence and not by order.
TEST_F(SimCmsFaultTest, LateAnswerComesAfterLaterAnswers) {
  Fault(SimFault::kAnswerLate, 1, 300);
  ASSERT_TRUE(client.Send(Beat(2)));
  ASSERT_TRUE(client.Send(Beat(3)));
  EXPECT_EQ(Asynch(client.ReadMessage(), "sequence"), "3");
  EXPECT_EQ(Asynch(client.ReadMessage(), "sequence"), "2");
}

TEST_F(SimCmsFaultTest, GarbageIsNoMessage) {
  Fault(SimFault::kAnswerGarbage);
  ASSERT_TRUE(client.Send(Beat(2)));
  ASSERT_TRUE(client.Send(Beat(3)));
  const std::string bytes = client.ReadMessage();
  // rfind with position 0 tests only the start of the text, so this checks that the bytes begin
  // with "%%".
  EXPECT_EQ(bytes.rfind("%%", 0), 0u);
  EXPECT_EQ(bytes.find("HTTP/1.1"), std::string::npos);
  // The connection survives the garbage, and the answer to the second heartbeat can still be read
  // behind it.
  EXPECT_EQ(Asynch(client.ReadMessage(), "sequence"), "3");
}

TEST_F(SimCmsFaultTest, BadBodyKeepsTheFramingAndBreaksTheXml) {
  Fault(SimFault::kAnswerBadBody);
  ASSERT_TRUE(client.Send(Beat(2)));
  const std::string answer = client.ReadMessage();
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(Asynch(answer, "sequence"), "2");
  const std::string body = Body(answer);
  // An empty body would also fail to parse and would let the check below pass without any broken
  // XML, so it is ruled out first.
  ASSERT_FALSE(body.empty());
  pugi::xml_document doc;
  EXPECT_FALSE(doc.load_buffer(body.data(), body.size()));
}

// The answer to heartbeat 9 carries sequence 1, the number of the request received before it and
// not 9 - 1. Operation and sequence then contradict each other, which is what a client has to cope
// with.
TEST_F(SimCmsFaultTest, WrongSequenceNamesThePreviousRequest) {
  Fault(SimFault::kAnswerWrongSequence);
  ASSERT_TRUE(client.Send(Beat(9)));
  const std::string answer = client.ReadMessage();
  EXPECT_EQ(Asynch(answer, "operation"), "cuHeartbeat");
  EXPECT_EQ(Asynch(answer, "sequence"), "1");  // the login's
}

// Two rules work together: the server-list request 7 is stalled, so it stays open, and heartbeat 8
// is then answered under that number. The server list has to be sent first, because sequence_of
// refers to a request that has already arrived. A client matching by sequence alone would take
// this heartbeat answer for the server list.
TEST_F(SimCmsFaultTest, WrongSequenceCanNameARequestOfAnotherOperation) {
  SimFaultRule stall;
  stall.fault = SimFault::kStall;
  stall.operation = SimCms::kOpGetServerList;
  cms.AddFault(stall);
  SimFaultRule cross;
  cross.fault = SimFault::kAnswerWrongSequence;
  cross.operation = SimCms::kOpHeartbeat;
  cross.sequence_of = SimCms::kOpGetServerList;
  cms.AddFault(cross);
  ASSERT_TRUE(client.Send(Request(cms.Port(), "cuGetServerList", 7, "type=4")));
  ASSERT_TRUE(client.Send(Beat(8)));
  const std::string answer = client.ReadMessage();
  EXPECT_EQ(Asynch(answer, "operation"), "cuHeartbeat");
  EXPECT_EQ(Asynch(answer, "sequence"), "7");  // the stalled server-list request's
}

TEST_F(SimCmsFaultTest, StatusFaultAnswersWithTheStatusUntilCleared) {
  // With kAlways the rule is not used up: both heartbeats get 503, and only ClearFaults brings
  // back the normal answer on the same connection.
  Fault(SimFault::kAnswerStatus, SimFaultRule::kAlways, 0, 503);
  ASSERT_TRUE(client.Send(Beat(2)));
  EXPECT_EQ(StatusLine(client.ReadMessage()), "HTTP/1.1 503 Error");
  ASSERT_TRUE(client.Send(Beat(3)));
  EXPECT_EQ(StatusLine(client.ReadMessage()), "HTTP/1.1 503 Error");
  cms.ClearFaults();
  ASSERT_TRUE(client.Send(Beat(4)));
  EXPECT_EQ(StatusLine(client.ReadMessage()), "HTTP/1.1 200 OK");
}

// Works without the fixture class because it drives Start and Stop itself; no tree is loaded, and
// the login succeeds without one.
TEST(SimCmsLifecycle, StopsAndStartsAgainOnTheSamePort) {
  SimCms cms;
  ASSERT_EQ(cms.Start(), 0);
  // Kept before Stop so that the second Start can ask for the same port, as a client that
  // reconnects to a known address would need.
  const int32_t port = cms.Port();
  {
    SimTestClient client;
    ASSERT_TRUE(client.Connect(port));
    ASSERT_TRUE(client.Send(LoginRequest(port, 1)));
    // Waiting for the answer makes sure that the connection is in use when Stop is called, so the
    // close below is that of a served client.
    ASSERT_FALSE(client.ReadMessage().empty());
    cms.Stop();
    EXPECT_TRUE(client.WaitClosed(kWaitMs));
  }
  EXPECT_FALSE(cms.Running());
  // Start returns 0 only if the port could be taken again, which requires that Stop has released
  // it. The new client then logs in to show that the restarted server answers and does not merely
  // listen.
  ASSERT_EQ(cms.Start(port), 0);
  SimTestClient again;
  ASSERT_TRUE(again.Connect(port));
  ASSERT_TRUE(again.Send(LoginRequest(port, 2)));
  EXPECT_EQ(StatusLine(again.ReadMessage()), "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace simplatform
