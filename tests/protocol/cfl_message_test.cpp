/*
 * Pins the text form of CFL messages and the rules for reading it back: the CFL_Asynch correlation
 * line, the HTTP head and body around it, the choice of an answer class, reference counts and the
 * splitting of listen addresses. Golden tests fill a message, encode it, compare the output with
 * literal bytes and decode those bytes into a fresh object. ParseMessage is held against a direct
 * Decode of the same bytes, so both paths must agree. Correlation fields live in the CFLMessage
 * base, and some message classes declare a field of the same name, hence the base references and
 * qualified names.
 */
#include "protocol/cfl_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message_factory.h"
#include "protocol/cfl_operation_table.h"
#include "protocol/cfl_unit_name_table.h"
#include "protocol/http_text_writer.h"
#include "protocol/messages/client/cfl_client_messages.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"
#include "protocol/split_listen_address.h"

namespace {

// Takes the text by its stored length, not up to a NUL, so a stray NUL or extra byte in the output
// shows up in a comparison. Meaningful once Encode has succeeded.
std::string Output(CFLMessage& message) {
  return std::string(message.Http().m_output, message.Http().m_outputLength);
}

template <class T>
int DecodeText(T& message, const std::string& text) {
  // The heap block has exactly the size of the text and no terminator, so a decoder that reads one
  // byte too far leaves the allocation, where ASan can report it. A std::string would hide that
  // behind its trailing NUL.
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  return message.Decode(exact.get(), static_cast<int32_t>(text.size()));
}

// The parameter is the base type on purpose: the assignments then reach the correlation fields
// even when the message class hides them with its own m_unit or m_id.
void SetCorrelation(CFLMessage& message, uint32_t unit, uint32_t session, uint32_t sequence, uint32_t id) {
  message.m_unit = unit;
  message.m_session = session;
  message.m_sequence = sequence;
  message.m_id = id;
}

std::string AsynchLine(CFLMessage& message) {
  char line[256];
  protocol::HTTPTextWriter out(line, sizeof(line));
  // A failed encode is recorded but does not stop the helper; the caller's comparison then runs on
  // whatever the writer holds.
  EXPECT_EQ(message.EncodeAsynchHeader(out), 0);
  return std::string(out.Data(), out.Length());
}

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

TEST(CFLAsynch, WritesTheFivePairsInOrder) {
  CFLCULoginRequest login;
  login.m_sequence = 12;
  // Qualified names select the correlation fields of the base. The unit code is written as its
  // name, here OP_CLIENT, while session, sequence and id are written as decimal numbers.
  login.CFLMessage::m_unit = kCFLUnitClient;
  login.CFLMessage::m_id = 5;
  EXPECT_EQ(AsynchLine(login), "CFL_Asynch:operation=cuLogin&session=0&sequence=12&unit=OP_CLIENT&id=5\r\n");

  CFLUnknownPacketRequest unknown;
  // Codes without a name, such as 23 and 150, are written as UnKnown and not as a number, so the
  // original code cannot be recovered from the line.
  unknown.m_unit = 23;
  EXPECT_EQ(AsynchLine(unknown), "CFL_Asynch:operation=invalidOperation&session=0&sequence=0&unit=UnKnown&id=0\r\n");
  unknown.m_unit = 150;
  EXPECT_EQ(AsynchLine(unknown), "CFL_Asynch:operation=invalidOperation&session=0&sequence=0&unit=UnKnown&id=0\r\n");
}

TEST(CFLAsynch, ReadsPairsInAnyOrderWithBlanks) {
  constexpr uint32_t k = 99;  // a value the line does not touch
  // An expected k means the line left that field alone; an expected 0 means it was overwritten. So
  // "culogin" and "op_client", which miss the case-sensitive names, store 0, while the absent
  // session keeps 99. Pairs without a known key are skipped, a repeated key takes its last value,
  // -1 wraps to 4294967295 and 12abc stops at 12. A line of another name, or one without the
  // colon, returns -1 and changes nothing.
  struct Case {
    const char* line;
    int result;
    uint32_t unit, operation, session, sequence, id;
  } cases[] = {
      {"CFL_Asynch:operation=cuLogin&session=0&sequence=12&unit=OP_CLIENT&id=5", 0, 7, 41, 0, 12, 5},
      {"CFL_Asynch: id = 5 & unit= OP_CLIENT&sequence =4294967295 & operation = cuLogin&session=9", 0, 7, 41, 9,
       4294967295u, 5},
      {"CFL_Asynch:operation=culogin&unit=op_client&junk&color=red", 0, 0, 0, k, k, k},
      {"CFL_Asynch:unit=UnKnown&operation=invalidOperation&sequence=1&sequence=2", 0, 0, 0, k, 2, k},
      {"CFL_Asynch:sequence=-1&id=12abc", 0, k, k, k, 4294967295u, 12},
      {"X-Other:operation=cuLogin", -1, k, k, k, k, k},
      {"CFL_Asynch", -1, k, k, k, k, k},
  };
  for (const Case& c : cases) {
    CFLCULoginResponse response;
    CFLMessage& base = response;
    // All five fields start at the same marker value, so a field that was written can be told from
    // one that was not.
    base.m_unit = base.m_operation = base.m_session = base.m_sequence = base.m_id = k;
    EXPECT_EQ(base.ParseAsynchHeader(c.line), c.result) << c.line;
    EXPECT_EQ(base.m_unit, c.unit) << c.line;
    EXPECT_EQ(base.m_operation, c.operation) << c.line;
    EXPECT_EQ(base.m_session, c.session) << c.line;
    EXPECT_EQ(base.m_sequence, c.sequence) << c.line;
    EXPECT_EQ(base.m_id, c.id) << c.line;
  }
}

TEST(CFLAsynch, LinesCloseToTheWrittenFormReadByTheSameRules) {
  // Rows built on this prefix vary only the end of the line; the remaining rows spell the line out
  // to vary an inner value.
  const std::string head = "CFL_Asynch:operation=cuLogin&session=1&sequence=2&unit=DMS&id=";
  // Numbers and names fail differently. A number is read as far as its digits go: "7=8" gives 7,
  // an empty value 0, and 99999999999 is held at 4294967295, the same result that -1 reaches by
  // wrapping. A name has to match as a whole after trimming: "DMSX", an empty value and
  // "cuLogin=x" give 0, whereas " cuLogin " still gives 41. A repeated key overrides the earlier
  // one even after a complete line, so a second operation=cuLogout gives 42.
  struct Case {
    std::string line;
    uint32_t unit, operation, session, sequence, id;
  } cases[] = {
      {head + "3", 4, 41, 1, 2, 3},
      {head + "3&id=6", 4, 41, 1, 2, 6},
      {head + "3&operation=cuLogout", 4, 42, 1, 2, 3},
      {head + "3 ", 4, 41, 1, 2, 3},
      {head, 4, 41, 1, 2, 0},
      {head + "-1", 4, 41, 1, 2, 4294967295u},
      {head + "4294967295", 4, 41, 1, 2, 4294967295u},
      {head + "99999999999", 4, 41, 1, 2, 4294967295u},
      {head + "0012", 4, 41, 1, 2, 12},
      {head + "12abc", 4, 41, 1, 2, 12},
      {"CFL_Asynch:operation= cuLogin &session=1&sequence=2&unit= DMS&id=3", 4, 41, 1, 2, 3},
      {"CFL_Asynch:operation=cuLogin&session=7=8&sequence=2&unit=DMS&id=3", 4, 41, 7, 2, 3},
      {"CFL_Asynch:operation=cuLogin&session=1&sequence=2&unit=&id=3", 0, 41, 1, 2, 3},
      {"CFL_Asynch:operation=cuLogin&session=1&sequence=2&unit=DMSX&id=3", 0, 41, 1, 2, 3},
      {"CFL_Asynch:operation=&session=1&sequence=2&unit=DMS&id=3", 4, 0, 1, 2, 3},
      {"CFL_Asynch:operation=cuLogin=x&session=1&sequence=2&unit=DMS&id=3", 4, 0, 1, 2, 3},
  };
  for (const Case& c : cases) {
    CFLCULoginResponse response;
    CFLMessage& base = response;
    // No row expects 99, so a field the parser fails to write is caught in each of them.
    base.m_unit = base.m_operation = base.m_session = base.m_sequence = base.m_id = 99;
    EXPECT_EQ(base.ParseAsynchHeader(c.line.c_str()), 0) << c.line;
    EXPECT_EQ(base.m_unit, c.unit) << c.line;
    EXPECT_EQ(base.m_operation, c.operation) << c.line;
    EXPECT_EQ(base.m_session, c.session) << c.line;
    EXPECT_EQ(base.m_sequence, c.sequence) << c.line;
    EXPECT_EQ(base.m_id, c.id) << c.line;
  }
}

TEST(CFLNames, OperationAndUnitLookups) {
  CFLUnknownPacketRequest m;
  // The longest name looked up here, cuSaveDeviceAreaRelation, has 24 characters and needs 25
  // bytes with its terminator.
  char name[32];
  m.m_operation = 0;
  m.GetOperationName(name, sizeof(name));
  EXPECT_STREQ(name, "invalidOperation");
  m.m_operation = 1014;
  m.GetOperationName(name, sizeof(name));
  EXPECT_STREQ(name, "cuSaveDeviceAreaRelation");
  // No row has code 3000, so the name falls back to that of code 0 while the message keeps its
  // code.
  m.m_operation = 3000;
  EXPECT_STREQ(m.OperationName(), "invalidOperation");

  m.SetOperationByName("cuLogin");
  EXPECT_EQ(m.m_operation, 41u);
  // A miss stores 0 instead of keeping the 41 from the lookup before. Matching is exact: other
  // case, one letter too many and the empty string miss, and "invalidOperation" yields 0 as well.
  for (const char* other : {"culogin", "CULOGIN", "invalidOperation", "cuSaveDeviceAreaRelationX", ""}) {
    m.SetOperationByName(other);
    EXPECT_EQ(m.m_operation, 0u) << other;
  }

  // readBack is what remains after writing the name and reading it again. It equals the code where
  // the unit has a name, as 22 does with MDS; 23, 99 and 150 become "UnKnown" and come back as 0.
  struct Unit {
    uint32_t code;
    const char* name;
    uint32_t readBack;
  } units[] = {{0, "UnKnown", 0}, {7, "OP_CLIENT", 7}, {22, "MDS", 22}, {23, "UnKnown", 0},
               {99, "UnKnown", 0}, {100, "APP_MATRIX", 100}, {102, "APP_RD", 102}, {150, "UnKnown", 0}};
  for (const Unit& u : units) {
    m.m_unit = u.code;
    char unit[16];
    m.GetUnitName(unit, sizeof(unit));
    EXPECT_STREQ(unit, u.name) << u.code;
    m.SetUnitByName(unit);
    EXPECT_EQ(m.m_unit, u.readBack) << u.code;
  }
  // Unit names are matched with their case, like operation names.
  m.SetUnitByName("op_client");
  EXPECT_EQ(m.m_unit, 0u);
}

TEST(CFLGolden, LoginRequestWithCorrelationHeaderAndForm) {
  CFLCULoginRequest login;
  // Host, port and operation name together form the absolute URI of the request line, so both have
  // to be set before Encode for this text to come out.
  std::snprintf(login.m_host, sizeof(login.m_host), "10.0.0.1");
  login.m_port = 9000;
  login.m_sequence = 12;
  login.CFLMessage::m_unit = kCFLUnitClient;
  std::snprintf(login.m_username, sizeof(login.m_username), "admin");
  std::snprintf(login.m_password, sizeof(login.m_password), "pw");
  ASSERT_EQ(login.Encode(), 0);
  // Content-Length counts the form alone: "id=0&" is 5, "username=admin&" 15 and "password=pw" 11,
  // together 31. The form has no trailing line break.
  const std::string golden =
      "POST http://10.0.0.1:9000/cuLogin HTTP/1.1\r\n"
      "Content-Length: 31\r\n"
      "Content-Type: application/octet-stream\r\n"
      "CFL_Asynch:operation=cuLogin&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
      "\r\n"
      "id=0&username=admin&password=pw";
  EXPECT_EQ(Output(login), golden);
  // Encoding again gives the same bytes.
  ASSERT_EQ(login.Encode(), 0);
  EXPECT_EQ(Output(login), golden);

  CFLCULoginRequest back;
  // Decode returns the number of bytes it used, so equality with the size means that head and body
  // were both consumed.
  EXPECT_EQ(DecodeText(back, golden), static_cast<int>(golden.size()));
  EXPECT_STREQ(back.m_username, "admin");
  EXPECT_STREQ(back.m_password, "pw");
  EXPECT_EQ(back.m_sequence, 12u);
  EXPECT_EQ(back.CFLMessage::m_unit, kCFLUnitClient);
  EXPECT_EQ(back.m_operation, 41u);
  EXPECT_STREQ(back.Http().m_uri, "http://10.0.0.1:9000/cuLogin");
}

TEST(CFLGolden, HeartbeatAnswerWithXmlBody) {
  CFLCUHeartBeatResponse answer;
  answer.m_unit = 4;  // the answer's own "unit" element
  answer.m_time = 1700000000;
  answer.m_expires = 60;
  // Runs after m_unit = 4 without disturbing it, because it writes the base field. The answer thus
  // carries two units: 4 in the XML body and OP_CLIENT in the correlation line.
  SetCorrelation(answer, kCFLUnitClient, 3, 13, 5);
  ASSERT_EQ(answer.Encode(), 0);
  // The declaration and each line break belong to the body and are counted by Content-Length, the
  // final one included.
  const std::string body = std::string(kXmlDeclaration) +
                           "<body>\n"
                           "  <unit>4</unit>\n"
                           "  <time>1700000000</time>\n"
                           "  <expires>60</expires>\n"
                           "</body>\n";
  const std::string golden = "HTTP/1.1 200 OK\r\n"
                             "Content-Length: " + std::to_string(body.size()) + "\r\n"
                             "Content-Type: text/xml\r\n"
                             "CFL_Asynch:operation=cuHeartbeat&session=3&sequence=13&unit=OP_CLIENT&id=5\r\n"
                             "\r\n" + body;
  EXPECT_EQ(Output(answer), golden);

  CFLCUHeartBeatResponse back;
  EXPECT_EQ(DecodeText(back, golden), static_cast<int>(golden.size()));
  // The unqualified name is the answer's own element, and the qualified one further down is the
  // correlation unit. Mixing them up would read 4 where OP_CLIENT is meant.
  EXPECT_EQ(back.m_unit, 4u);
  EXPECT_EQ(back.m_time, 1700000000u);
  EXPECT_EQ(back.m_expires, 60u);
  EXPECT_EQ(back.CFLMessage::m_unit, kCFLUnitClient);
  EXPECT_EQ(back.m_session, 3u);
  EXPECT_EQ(back.m_sequence, 13u);
  EXPECT_EQ(back.CFLMessage::m_id, 5u);
}

TEST(CFLGolden, ResultOnlyAnswer) {
  CFLCULogoutResponse answer;
  // The operation in the correlation line is derived from this code: 42 is written as cuLogout.
  answer.m_operation = 42;
  ASSERT_EQ(answer.Encode(), 0);
  // An answer with nothing to report still gets an XML body, holding one empty placeholder
  // element, so its Content-Length is not zero.
  const std::string body = std::string(kXmlDeclaration) + "<body>\n  <useless></useless>\n</body>\n";
  EXPECT_EQ(Output(answer), "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nContent-Type: text/xml\r\n"
                                "CFL_Asynch:operation=cuLogout&session=0&sequence=0&unit=UnKnown&id=0\r\n\r\n" +
                                body);
}

// ParseMessage frames the head first and hands its line list and the
// correlation line it read to the class decoder. Whatever the head's shape,
// the message must read as the class's own decoder reads the same bytes.
TEST(CFLParseMessage, FramedHeadReadsAsTheClassDecoderAlone) {
  const std::string body = "<body><unit>1</unit><time>2</time><expires>3</expires></body>";
  const std::string written = "CFL_Asynch:operation=cuHeartbeat&session=1&sequence=2&unit=DMS&id=3\r\n";
  std::string manyLines;
  // Thirty additional lines, put before or after the correlation line, must change neither the
  // fields read nor the byte count.
  for (int i = 0; i < 30; ++i) manyLines += "X-Pad: " + std::to_string(i) + "\r\n";
  constexpr uint32_t kHeartbeat = 43;
  constexpr uint32_t kDms = 4;
  // Leading blanks do not disqualify a correlation line: sequence=9 ahead of the written line is
  // replaced by 2, and behind it wins. The same text inside an X-Note value is ignored. In the NUL
  // row the line ends at "unit=D", which names no unit, so unit and id are 0. In the row with 200
  // x's, operation takes 221 characters, session, sequence and unit bring it to 251, and "&id="
  // ends at 255; the 3 is cut off and id reads as 0.
  struct Case {
    std::string extra;        // header lines before the correlation line
    std::string correlation;  // with its CR LF
    std::string after;        // header lines after it
    uint32_t operation, session, sequence, unit, id;
  } cases[] = {
      {"", written, "", kHeartbeat, 1, 2, kDms, 3},
      {"Via: a\rb\r\nX-Note: c\nd\r\n", written, "", kHeartbeat, 1, 2, kDms, 3},
      {manyLines, written, "", kHeartbeat, 1, 2, kDms, 3},
      {"", written, manyLines, kHeartbeat, 1, 2, kDms, 3},
      // Other correlation lines count where they stand.
      {"  CFL_Asynch:sequence=9\r\n", written, "", kHeartbeat, 1, 2, kDms, 3},
      {"", written, "  CFL_Asynch:sequence=9\r\n", kHeartbeat, 1, 9, kDms, 3},
      {"", written, "X-Note: CFL_Asynch:id=7\r\n", kHeartbeat, 1, 2, kDms, 3},
      // The decoder reads a correlation line up to a NUL, trimmed, cut to
      // 255 characters.
      {"", std::string("CFL_Asynch:operation=cuHeartbeat&session=1&sequence=2&unit=D") + '\0' + "MS&id=3\r\n", "",
       kHeartbeat, 1, 2, 0, 0},
      {"", written.substr(0, written.size() - 2) + "  \r\n", "", kHeartbeat, 1, 2, kDms, 3},
      {"", "CFL_Asynch:operation=" + std::string(200, 'x') + "&session=1&sequence=2&unit=DMS&id=3\r\n", "", 0, 1,
       2, kDms, 0},
      {"", "CFL_Asynch:operation=cuHeartbeat&session=1&sequence=2&unit=DMS&id=3&id=4\r\n", "", kHeartbeat, 1, 2,
       kDms, 4},
      // Later Content-Type lines, in any spelling, replace the first; the
      // decoder cuts a value to 127 characters.
      {"content-type: text/html\r\n", written, "Content-Type:  application/sdp  \r\n", kHeartbeat, 1, 2, kDms, 3},
      {"", written, "Content-Type: text/xml" + std::string(125, ' ') + "z\r\n", kHeartbeat, 1, 2, kDms, 3},
  };
  for (const Case& c : cases) {
    const std::string text = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nContent-Type: text/xml\r\n" + c.extra + c.correlation + c.after + "\r\n" + body;
    const std::string label = c.extra + c.correlation + c.after;
    // Again an exact block without a terminator, shared by both decoders so that they see
    // identical bytes.
    std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    const int32_t size = static_cast<int32_t>(text.size());

    int32_t used = 0;
    // ParseMessage picks the class itself from the correlation line and hands back an object that
    // the DRef holds; used receives the number of bytes taken.
    orb::DRef<CFLMessage> framed(CFLMessage::ParseMessage(exact.get(), size, &used));
    ASSERT_TRUE(framed) << label;
    EXPECT_EQ(used, size) << label;
    // The operation tables do not find code 0 by lookup, so the answer class for an unknown
    // operation comes straight from row zero.
    orb::DRef<CFLMessageResponse> alone(c.operation != 0 ? CFLMessageFactory::CreateResponse(c.operation)
                                                      : CFLOperationTable[0].createResponse());
    ASSERT_TRUE(alone) << label;
    EXPECT_EQ(alone->Decode(exact.get(), size), size) << label;

    EXPECT_EQ(framed->m_operation, c.operation) << label;
    EXPECT_EQ(framed->m_session, c.session) << label;
    EXPECT_EQ(framed->m_sequence, c.sequence) << label;
    EXPECT_EQ(framed->m_unit, c.unit) << label;
    EXPECT_EQ(framed->m_id, c.id) << label;
    // Reads the correlation fields through the base, the same view that framed offers.
    const CFLMessage& reference = *alone;
    // The two codes are compared only where the line named a known operation; for code 0 the check
    // on framed above stands alone.
    if (c.operation != 0) {
      EXPECT_EQ(reference.m_operation, framed->m_operation) << label;
    }
    EXPECT_EQ(reference.m_session, framed->m_session) << label;
    EXPECT_EQ(reference.m_sequence, framed->m_sequence) << label;
    EXPECT_EQ(reference.m_unit, framed->m_unit) << label;
    EXPECT_EQ(reference.m_id, framed->m_id) << label;
    EXPECT_STREQ(reference.Http().m_via, framed->Http().m_via) << label;
    EXPECT_STREQ(reference.Http().m_contentTypeText, framed->Http().m_contentTypeText) << label;
    EXPECT_EQ(reference.Http().m_contentType, framed->Http().m_contentType) << label;
    EXPECT_EQ(reference.Http().m_contentLength, framed->Http().m_contentLength) << label;
    // Checked against the literal body, since agreement between two decoders would not reveal a
    // body that both framed wrongly.
    EXPECT_EQ(framed->Http().BodyView(), body) << label;
  }

  // The decoder reads a header value cut to 127 characters, so this length
  // reads as blanks alone there, which it refuses.
  const std::string padded = "HTTP/1.1 200 OK\r\nContent-Length:" + std::string(130, ' ') +
                             std::to_string(body.size()) + "\r\n" + written + "\r\n" + body;
  std::unique_ptr<char[]> exact(new char[padded.size()]);
  std::memcpy(exact.get(), padded.data(), padded.size());
  // Starts at 0, so the negative value expected below must have been stored by ParseMessage. A
  // refusal shows twice: no message is returned and used is below zero.
  int32_t used = 0;
  orb::DRef<CFLMessage> refused(CFLMessage::ParseMessage(exact.get(), static_cast<int32_t>(padded.size()), &used));
  EXPECT_FALSE(refused);
  EXPECT_LT(used, 0);
}

// A request as the encoder writes it takes every shortcut of the framed
// decode: start line, Content-Length, Content-Type and correlation line.
TEST(CFLParseMessage, EncodedRequestReadsBackThroughTheFrame) {
  CFLCUHeartBeatRequest heartbeat;
  std::snprintf(heartbeat.m_host, sizeof(heartbeat.m_host), "10.0.0.1");
  heartbeat.m_port = 9000;
  // The request's own id, carried in the body. The correlation id is set to 5 further down, and
  // the different values prove that neither overwrites the other on the way back.
  heartbeat.m_id = 77;
  heartbeat.m_expires = 125;
  SetCorrelation(heartbeat, kCFLUnitClient, 12345678, 123456789, 5);
  ASSERT_EQ(heartbeat.Encode(), 0);
  const std::string text = Output(heartbeat);
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());

  int32_t used = 0;
  orb::DRef<CFLMessage> back(CFLMessage::ParseMessage(exact.get(), static_cast<int32_t>(text.size()), &used));
  ASSERT_TRUE(back);
  EXPECT_EQ(used, static_cast<int32_t>(text.size()));
  // These two are assertions because the static_cast below is valid only for a request whose
  // operation is the heartbeat.
  ASSERT_EQ(back->GetMsgType(), CFLMessage::kMsgTypeRequest);
  ASSERT_EQ(back->m_operation, 43u);
  const auto& request = static_cast<const CFLCUHeartBeatRequest&>(*back);
  EXPECT_EQ(request.m_id, 77u);
  EXPECT_EQ(request.m_expires, 125u);
  EXPECT_EQ(back->m_unit, kCFLUnitClient);
  EXPECT_EQ(back->m_session, 12345678u);
  EXPECT_EQ(back->m_sequence, 123456789u);
  EXPECT_EQ(back->CFLMessage::m_id, 5u);
  EXPECT_EQ(back->Http().m_method, kHTTPMethodPost);
  EXPECT_STREQ(back->Http().m_uri, "http://10.0.0.1:9000/cuHeartbeat");
  EXPECT_EQ(back->Http().m_contentType, kHTTPContentOctetStream);
  EXPECT_STREQ(back->Http().m_contentTypeText, "application/octet-stream");
  EXPECT_EQ(back->Http().m_contentLength, heartbeat.Http().m_contentLength);
}

TEST(CFLCreateResponse, CopiesCorrelationAndPicksTheRowClass) {
  CFLPointRequest prePoint;
  prePoint.m_unit = 4;
  prePoint.m_session = 8;
  prePoint.m_sequence = 77;
  prePoint.m_id = 3;
  // Builds the answer from the request's operation code and copies unit, session, sequence and id,
  // which let the sender match the answer to its request.
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(prePoint));
  ASSERT_TRUE(answer);
  EXPECT_NE(dynamic_cast<CFLCUPointResponse*>(answer.Get()), nullptr);
  // The answer class is shared with code 78, and its creator sets 78. The 79 here therefore comes
  // from the request, written over the creator's value.
  EXPECT_EQ(answer->m_operation, 79u);
  EXPECT_STREQ(answer->OperationName(), "prePoint");
  EXPECT_EQ(answer->m_unit, 4u);
  EXPECT_EQ(answer->m_session, 8u);
  EXPECT_EQ(answer->m_sequence, 77u);
  EXPECT_EQ(answer->m_id, 3u);
  EXPECT_STREQ(answer->m_version, "1.0.0.0");
  EXPECT_EQ(answer->Http().m_status, 200);
  EXPECT_STREQ(answer->Http().m_reason, "OK");

  // An operation without a response class: the fallback keeps the code.
  // Rows of the table whose classes are not part of the library yet are
  // such operations too, as long as there are any.
  std::vector<uint32_t> classless = {3000u};
  // One row without a response creator is enough, hence the break. If there is none, the loop
  // below runs for 3000 alone.
  for (size_t row = 1; row < kCFLOperationRowCount; ++row) {
    if (CFLOperationTable[row].createResponse == nullptr) {
      classless.push_back(CFLOperationTable[row].code);
      break;
    }
  }
  for (uint32_t code : classless) {
    CFLUnknownPacketRequest request;
    request.m_operation = code;
    request.m_sequence = 5;
    orb::DRef<CFLMessageResponse> fallback(CFLMessage::CreateResponse(request));
    ASSERT_TRUE(fallback);
    EXPECT_NE(dynamic_cast<CFLUnknownPacketResponse*>(fallback.Get()), nullptr) << code;
    EXPECT_EQ(fallback->m_operation, code);
    EXPECT_EQ(fallback->m_sequence, 5u);
    EXPECT_EQ(fallback->Http().m_status, 200);
  }

  // The class of the request plays no part in the choice: an unknown-packet object carrying code
  // 95 still gets the class of row 95.
  CFLUnknownPacketRequest close;
  close.m_operation = 95;  // "cuCloseMatrix" is answered by the stop class
  orb::DRef<CFLMessageResponse> stop(CFLMessage::CreateResponse(close));
  EXPECT_NE(dynamic_cast<CFLCUMatrixStopResponse*>(stop.Get()), nullptr);
}

TEST(CFLReferenceCount, LastReleaseDestroys) {
  // A creator returns a raw object with a count of zero, so the first AddRef gives 1. Release
  // returns the count that is left, and at 0 the object is gone and the pointer must not be used
  // again.
  CFLMessageRequest* request = CFLOperationTable[17].createRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->AddRef(), 1);
  EXPECT_EQ(request->AddRef(), 2);
  EXPECT_EQ(request->Release(), 1);
  EXPECT_EQ(request->Release(), 0);  // destroyed; ASan reports a leak otherwise
}

TEST(CFLReferenceCount, MadeMessageIsHeldByItsOnlyReference) {
  // Unlike a raw creator's result, this handle already holds one reference, so no AddRef is
  // needed.
  orb::DRef<CFLCUHeartBeatRequest> request = orb::DMakeRef<CFLCUHeartBeatRequest>();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->GetRefCount(), 1);
  // A handle of the base type shares the same count, and giving it up leaves the object alive for
  // the first handle.
  orb::DRef<CFLMessage> base(request);
  EXPECT_EQ(request->GetRefCount(), 2);
  base.Release();
  EXPECT_EQ(request->GetRefCount(), 1);
  request.Release();  // destroyed; ASan reports a leak otherwise
}

TEST(CFLReferenceCount, MessagesMadeAfterOthersWereDroppedStartFresh) {
  // Blocks of dropped messages serve later ones, also when a message is
  // dropped on another thread than the one that made it.
  for (int round = 0; round < 50; ++round) {
    auto* login = static_cast<CFLCULoginResponse*>(CFLMessageFactory::CreateResponse(41));
    auto* heartbeat = static_cast<CFLCUHeartBeatResponse*>(CFLMessageFactory::CreateResponse(43));
    ASSERT_NE(login, nullptr);
    ASSERT_NE(heartbeat, nullptr);
    // These are the fields the previous round filled or Encode changed, such as id 1234, session
    // key "k3y" and sequence 77. A reused block that was not reset would show them from the second
    // round on.
    EXPECT_EQ(login->m_id, 0u);
    EXPECT_STREQ(login->m_sessionkey, "");
    EXPECT_EQ(login->CFLMessage::m_sequence, 0u);
    EXPECT_EQ(login->Http().m_contentLength, 0);
    EXPECT_EQ(login->Http().m_bodyLength, 0);
    EXPECT_STREQ(login->Http().m_session, "");
    EXPECT_EQ(heartbeat->m_expires, 0u);
    login->m_id = 1234;
    std::snprintf(login->m_sessionkey, sizeof(login->m_sessionkey), "k3y");
    login->CFLMessage::m_sequence = 77;
    std::snprintf(login->Http().m_session, sizeof(login->Http().m_session), "s");
    ASSERT_EQ(login->Encode(), 0);
    heartbeat->m_expires = 60;
    // The creators leave the count at zero, so one AddRef is needed for the single Release below
    // to destroy each message.
    login->AddRef();
    heartbeat->AddRef();
    // Alternating rounds change which message is dropped first, and thereby the order in which
    // blocks are given back. Each join finishes the release before the next round creates
    // messages.
    if (round % 2 == 0) {
      std::thread([login] { login->Release(); }).join();
      heartbeat->Release();
    } else {
      heartbeat->Release();
      std::thread([login] { login->Release(); }).join();
    }
  }
}

TEST(SplitListenAddress, EntriesOfAList) {
  char list[] = "10.0.0.1:554|10.0.0.2:555";
  char host[64] = "unchanged";
  uint32_t port = 1;
  // Returns 0 while further entries remain and moves the rest to the front of the list, so the
  // array must be writable. The last entry returns 1 and leaves the list as it was, so a caller
  // has to stop on 1 or it would read that entry again.
  EXPECT_EQ(SplitListenAddress(list, host, sizeof(host), &port), 0);
  EXPECT_STREQ(host, "10.0.0.1");
  EXPECT_EQ(port, 554u);
  EXPECT_STREQ(list, "10.0.0.2:555");
  EXPECT_EQ(SplitListenAddress(list, host, sizeof(host), &port), 1);
  EXPECT_STREQ(host, "10.0.0.2");
  EXPECT_EQ(port, 555u);
  EXPECT_STREQ(list, "10.0.0.2:555");

  // A bare "fe80::1" has several colons and is taken as a host without a port; brackets are needed
  // to add one. Text from the last slash on is dropped from the host, so "a/b/c" gives "a/b", and
  // "[::1]/64:8000" keeps its brackets. A missing, non-numeric or too large port such as 70000
  // reads as 0.
  struct Case {
    const char* entry;
    const char* host;
    uint32_t port;
  } cases[] = {
      {"[fe80::1]:555", "fe80::1", 555},  {"fe80::1", "fe80::1", 0},      {"10.0.0.3", "10.0.0.3", 0},
      {"host/ctx:80", "host", 80},        {"a/b/c", "a/b", 0},            {"10.0.0.4:70000", "10.0.0.4", 0},
      {"10.0.0.5:x", "10.0.0.5", 0},      {"[::1]/64:8000", "[::1]", 8000},
  };
  for (const Case& c : cases) {
    char one[64];
    std::snprintf(one, sizeof(one), "%s", c.entry);
    char h[64] = {};
    // No case expects 99, so a port of 0 is shown to be written and not merely left over.
    uint32_t p = 99;
    EXPECT_EQ(SplitListenAddress(one, h, sizeof(h), &p), 1) << c.entry;
    EXPECT_STREQ(h, c.host) << c.entry;
    EXPECT_EQ(p, c.port) << c.entry;
  }

  // An empty entry writes nothing; a long host is cut to the buffer.
  char empty[] = "|10.0.0.6:1";
  char h[8] = "keep";
  port = 42;
  // The result is still 0, because another entry follows the empty one.
  EXPECT_EQ(SplitListenAddress(empty, h, sizeof(h), &port), 0);
  EXPECT_STREQ(h, "keep");
  EXPECT_EQ(port, 42u);
  char longHost[] = "averyveryverylonghostname:1";
  // Eight bytes hold seven characters and the terminator, so the host ends at "averyve".
  // Truncation is not reported: the result is the usual 1 for a last entry.
  EXPECT_EQ(SplitListenAddress(longHost, h, sizeof(h), &port), 1);
  EXPECT_STREQ(h, "averyve");
}

}  // namespace
