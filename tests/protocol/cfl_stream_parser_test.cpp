/*
 * Drives CFLStreamParser with byte streams and checks what its listener is told: messages, large
 * messages, errors and refusals. The Recorder copies the facts of every callback into an Event, so
 * tests can look at them after the message itself has gone. Small builders make the wire bytes,
 * partly with the library's own encoders and partly by hand where a malformed message is needed. A
 * Fixture then feeds those bytes whole or in pieces, one InputData call for each piece. The common
 * rule under test is that where the stream is cut must not change which messages come out, their
 * order or their bodies.
 */
#include "protocol/cfl_stream_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "protocol/cfl_operation_table.h"
#include "protocol/messages/client/cfl_client_messages.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

namespace {

// A snapshot of one callback. Fields that do not apply to a kind keep their defaults, so an error
// event has operation 0 and sequence 0, and a message event has code 0.
struct Event {
  enum Kind { kPdu, kLarge, kError };
  explicit Event(Kind k) : kind(k) {}
  Kind kind;
  int32_t code = 0;  // onError
  uint32_t operation = 0;
  uint32_t sequence = 0;
  std::string body;  // the large body, or the message's own body
  // Set for large messages alone; other kinds leave it false, so false there says nothing about
  // the byte behind their body.
  bool nulAfterBody = false;
  const CFLMessage* message = nullptr;  // valid during the call only
  bool unknownPacket = false;
  bool heartbeatAnswer = false;
  uint32_t expires = 0;
};

// Keeps messages and errors in one list in the order of the calls, and refusals in a list of their
// own, so a refused message does not count as a delivered one.
class Recorder : public ICmdListener {
 public:
  // 11 and 22 are the two numbers Fixture gives the parser's constructor; the parser must hand
  // them back unchanged and in that order.
  void OnPdu(int32_t first, int32_t second, CFLMessage* message) override {
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 22);
    events.push_back(Describe(Event::kPdu, message, std::string(message->Http().BodyView())));
  }
  // A large body comes as a pointer and length beside the message, so it is copied from there and
  // not from the message's own body.
  void OnLargePdu(int32_t, int32_t, CFLMessage* message, const char* body, int32_t length) override {
    Event e = Describe(Event::kLarge, message, std::string(body, static_cast<size_t>(length)));
    // This reads one byte past the body, so it relies on the parser keeping a readable byte there.
    // For a body of 8192 bytes that is body[8192].
    e.nulAfterBody = body[length] == '\0';
    events.push_back(e);
  }
  void onError(int32_t, int32_t, int32_t code) override {
    Event e(Event::kError);
    e.code = code;
    events.push_back(e);
  }
  void OnRefusedPdu(int32_t first, int32_t second, CFLMessage* framing) override {
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 22);
    // Event has no kind for refusals; kPdu is a filler here, and the list the event goes into is
    // what marks it as refused.
    refused.push_back(Describe(Event::kPdu, framing, std::string(framing->Http().BodyView())));
  }

  // Filters the errors out and returns copies. How many progress errors occur depends on how the
  // stream was cut, so most tests compare this list and look at the errors apart.
  std::vector<Event> Messages() const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.kind != Event::kError) out.push_back(e);
    }
    return out;
  }
  std::vector<int32_t> Errors() const {
    std::vector<int32_t> out;
    for (const Event& e : events) {
      if (e.kind == Event::kError) out.push_back(e.code);
    }
    return out;
  }

  std::vector<Event> events;
  // Messages their classes refused, as framing-only copies.
  std::vector<Event> refused;

 private:
  // The body is handed in by the caller because its place differs between the callbacks. The
  // dynamic_casts record which class the parser chose, which the operation number alone would not
  // show.
  static Event Describe(Event::Kind kind, CFLMessage* message, std::string body) {
    Event e(kind);
    e.operation = message->m_operation;
    e.sequence = message->m_sequence;
    e.body = std::move(body);
    e.unknownPacket = dynamic_cast<CFLUnknownPacketRequest*>(message) != nullptr ||
                      dynamic_cast<CFLUnknownPacketResponse*>(message) != nullptr;
    // The expiry is a field of the heartbeat answer class, so a right value here proves that the
    // XML body was really parsed into that class.
    if (auto* heartbeat = dynamic_cast<CFLCUHeartBeatResponse*>(message)) {
      e.heartbeatAnswer = true;
      e.expires = heartbeat->m_expires;
    }
    return e;
  }
};

// The listener is declared before the parser, so it is built first and destroyed last; the
// parser's pointer to it stays valid for the parser's whole life.
struct Fixture {
  Recorder listener;
  std::unique_ptr<CFLStreamParser> parser = std::make_unique<CFLStreamParser>(11, 22, &listener);
  // One call is one InputData call, so the size of the string is exactly the size of the chunk the
  // parser sees.
  void Feed(const std::string& bytes) { parser->InputData(bytes.data(), static_cast<int32_t>(bytes.size())); }
  // substr shortens the last piece: 10 bytes in chunks of 7 arrive as 7 and 3. The chunk must be
  // above 0, or the loop would not advance.
  void FeedInChunks(const std::string& bytes, size_t chunk) {
    for (size_t at = 0; at < bytes.size(); at += chunk) Feed(bytes.substr(at, chunk));
  }
};

// Encode fills the message's output area, hence the non-const reference. The explicit length keeps
// zero bytes in the copy.
std::string Encoded(CFLMessage& message) {
  EXPECT_EQ(message.Encode(), 0);
  return std::string(message.Http().m_output, message.Http().m_outputLength);
}

// A complete heartbeat answer, operation 43 on the receiving side. Without "expires" the class
// refuses the message, which other tests use on purpose.
std::string HeartbeatAnswer(uint32_t sequence, uint32_t expires = 60) {
  CFLCUHeartBeatResponse answer;
  answer.m_sequence = sequence;
  answer.m_unit = 1;
  answer.m_time = 2;
  answer.m_expires = expires;
  return Encoded(answer);
}

// The id becomes the body "id=9", which the tests look for; the receiving side reports this
// message as operation 42.
std::string LogoutRequest(uint32_t sequence) {
  CFLCULogoutRequest request;
  std::snprintf(request.m_host, sizeof(request.m_host), "10.0.0.1");
  request.m_port = 80;
  request.m_sequence = sequence;
  request.m_id = 9;
  return Encoded(request);
}

// A request of a framing-only class with a body of length bytes (8192 or
// more: the encoder writes the head only, the body goes apart).
std::string LargeRequest(uint32_t sequence, int32_t length, char fill = 'L') {
  CFLCUDeviceStatusVolumeRequest request;
  request.m_sequence = sequence;
  request.Http().m_contentLength = length;
  EXPECT_EQ(request.Encode(), 0);
  // The encoder counts the body in m_outputLength although it has not written it, so the head is
  // the difference: with a head of 200 bytes and a length of 9000, that is 9200 - 9000.
  const std::string head(request.Http().m_output, static_cast<size_t>(request.Http().m_outputLength - length));
  std::string body(static_cast<size_t>(length), fill);
  // Puts a varying letter at every 997th byte ('a' at 0, 'j' at 997, 's' at 1994), so a body whose
  // parts were shifted, swapped or repeated does not compare equal.
  for (size_t i = 0; i < body.size(); i += 997) body[i] = static_cast<char>('a' + i % 26);
  return head + body;
}

// The 4 takes in the blank line that ends the head. The message must contain one: otherwise npos +
// 4 wraps round to 3 and the result is its first three bytes.
std::string HeadOf(const std::string& message) { return message.substr(0, message.find("\r\n\r\n") + 4); }

TEST(CFLStreamParser, OneStreamCutAtEveryByte) {
  const std::string stream = HeartbeatAnswer(1) + LogoutRequest(2);
  // Both ends are included, so the first or the second chunk is empty once, and one cut falls
  // exactly between the two messages. A new fixture for each cut keeps the runs independent.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    Fixture f;
    f.Feed(stream.substr(0, cut));
    f.Feed(stream.substr(cut));
    const std::vector<Event> got = f.listener.Messages();
    ASSERT_EQ(got.size(), 2u) << "cut at " << cut;
    EXPECT_TRUE(got[0].heartbeatAnswer) << cut;
    EXPECT_EQ(got[0].sequence, 1u) << cut;
    EXPECT_EQ(got[0].expires, 60u) << cut;
    EXPECT_EQ(got[1].operation, 42u) << cut;
    EXPECT_EQ(got[1].sequence, 2u) << cut;
    EXPECT_EQ(got[1].body, "id=9") << cut;
    EXPECT_EQ(f.parser->BufferedLength(), 0) << cut;
    // These two codes report progress: a cut inside the first message leaves none complete, and a
    // cut inside the second leaves bytes after a complete one. Other codes would mean that bytes
    // were lost.
    for (int32_t code : f.listener.Errors()) {
      EXPECT_TRUE(code == ICmdListener::kErrorMoreAfterMessage || code == ICmdListener::kErrorNoMessage) << cut;
    }
  }
}

TEST(CFLStreamParser, SeveralMessagesInOneChunkInOrder) {
  Fixture f;
  std::string stream;
  // Odd sequences are heartbeat answers and even ones logout requests, so the parser has to change
  // class at each message boundary.
  for (uint32_t seq = 1; seq <= 5; ++seq) stream += seq % 2 ? HeartbeatAnswer(seq) : LogoutRequest(seq);
  f.Feed(stream);
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(got[i].sequence, i + 1);
  // The chunk ends exactly where the last message ends, so there is nothing incomplete to report.
  EXPECT_TRUE(f.listener.Errors().empty());
  EXPECT_EQ(f.parser->BufferedLength(), 0);
}

TEST(CFLStreamParser, PartialHeadsAreKeptAndReported) {
  Fixture f;
  const std::string first = HeartbeatAnswer(1);
  const std::string second = HeartbeatAnswer(2);
  f.Feed(first.substr(0, 10));
  // Ten bytes do not even complete the start line; they are kept, and the listener hears that no
  // message came out of this chunk.
  EXPECT_EQ(f.listener.Errors(), std::vector<int32_t>{ICmdListener::kErrorNoMessage});
  // Completes the first message and brings 30 bytes of the second. The code now differs from the
  // one above because a message was delivered, and exactly those 30 bytes stay buffered.
  f.Feed(first.substr(10) + second.substr(0, 30));
  EXPECT_EQ(f.listener.Messages().size(), 1u);
  EXPECT_EQ(f.listener.Errors().back(), ICmdListener::kErrorMoreAfterMessage);
  EXPECT_EQ(f.parser->BufferedLength(), 30);
  f.Feed(second.substr(30));
  EXPECT_EQ(f.listener.Messages().size(), 2u);
}

// 8192 is the smallest length that takes the large path. The parser must not wait for a further
// byte once the last body byte is in.
TEST(CFLStreamParser, BodyOfExactly8192AtAChunkEndIsDeliveredAtOnce) {
  const std::string message = LargeRequest(7, 8192);
  {
    Fixture f;
    f.Feed(message);
    const std::vector<Event> got = f.listener.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, Event::kLarge);
    EXPECT_EQ(got[0].body, message.substr(message.size() - 8192));
    EXPECT_TRUE(got[0].nulAfterBody);
  }
  {
    Fixture f;
    const std::string head = HeadOf(message);
    // The head arrives with 100 body bytes and the other 8092 follow, so the body must be joined
    // from two chunks with no byte lost at the seam.
    f.Feed(head + message.substr(head.size(), 100));
    EXPECT_TRUE(f.listener.Messages().empty());
    f.Feed(message.substr(head.size() + 100));
    ASSERT_EQ(f.listener.Messages().size(), 1u);
    EXPECT_EQ(f.listener.Messages()[0].body, message.substr(head.size()));
  }
}

TEST(CFLStreamParser, LargeBodyGatheredAcrossChunksThenTheNextMessage) {
  Fixture f;
  const std::string large = LargeRequest(3, 65536);
  const std::string next = HeartbeatAnswer(4);
  const std::string stream = large + next;
  size_t at = 0;
  // The strict comparison stops before the chunk that would complete the large body, so no message
  // may be out after any pass of the loop.
  while (at + 4096 < large.size()) {
    f.Feed(stream.substr(at, 4096));
    at += 4096;
    ASSERT_TRUE(f.listener.Messages().empty()) << at;
  }
  // One chunk holds the rest of the large body and the whole next message; the parser has to end
  // the body at its length and go back to reading heads.
  f.Feed(stream.substr(at));
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, Event::kLarge);
  EXPECT_EQ(got[0].sequence, 3u);
  EXPECT_EQ(got[0].body, large.substr(HeadOf(large).size()));
  EXPECT_TRUE(got[0].nulAfterBody);
  EXPECT_EQ(got[1].kind, Event::kPdu);
  EXPECT_EQ(got[1].sequence, 4u);
}

TEST(CFLStreamParser, BodiesBeyondTheInitialCapacityAndRepeated) {
  Fixture f;
  // The fills 'B' and 'S' differ, so bytes left over from the first body would show up in the
  // second.
  const std::string big = LargeRequest(1, 3 * 1024 * 1024, 'B');
  const std::string smaller = LargeRequest(2, 9000, 'S');
  // The chunks do not line up with the messages: the 53rd holds the end of the first body, the
  // whole 9000-byte message and the start of the third.
  f.FeedInChunks(big + smaller + big, 60000);
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].body, big.substr(HeadOf(big).size()));
  EXPECT_EQ(got[1].body, smaller.substr(HeadOf(smaller).size()));
  EXPECT_EQ(got[2].body, got[0].body);
}

TEST(CFLStreamParser, GarbageBetweenMessagesIsSkipped) {
  Fixture f;
  // The junk has blank lines and the word HTTP in the middle of a line, so neither may be taken
  // for a message. Text that starts no message is dropped at the end too, which leaves the buffer
  // empty.
  f.Feed(HeartbeatAnswer(1) + "\r\n" + "garbage line\r\n\x01\x02 junk HTTP\r\n\r\n\r\n" + LogoutRequest(2) +
         "\r\nnot a message");
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].sequence, 1u);
  EXPECT_EQ(got[1].sequence, 2u);
  const std::vector<int32_t> errors = f.listener.Errors();
  EXPECT_FALSE(errors.empty());
  EXPECT_TRUE(std::all_of(errors.begin(), errors.end(), [](int32_t c) { return c == ICmdListener::kErrorNoMessage; }));
  EXPECT_EQ(f.parser->BufferedLength(), 0);
}

TEST(CFLStreamParser, StartLineAfterBlanksStillBeginsAMessage) {
  // The decoder trims the start line, so blanks before it do not make the
  // message garbage.
  Fixture f;
  // With chunks of 7 bytes, the blanks and the start line behind them can arrive in different
  // calls, so the parser must hold its decision until it has seen enough.
  f.FeedInChunks(" " + HeartbeatAnswer(1) + "\t \f" + LogoutRequest(2) + "  " + HeartbeatAnswer(3), 7);
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].heartbeatAnswer);
  EXPECT_EQ(got[0].expires, 60u);
  EXPECT_EQ(got[1].operation, 42u);
  EXPECT_EQ(got[1].sequence, 2u);
  EXPECT_EQ(got[2].sequence, 3u);
  EXPECT_EQ(f.parser->BufferedLength(), 0);

  // The same rule holds when ParseMessage is called directly, and the length used includes the two
  // leading blanks. A caller stepping by that length lands right behind the message.
  const std::string answer = " \t" + HeartbeatAnswer(4);
  int32_t used = 0;
  orb::DRef<CFLMessage> message(CFLMessage::ParseMessage(answer.data(), static_cast<int32_t>(answer.size()), &used));
  ASSERT_TRUE(message);
  EXPECT_EQ(used, static_cast<int32_t>(answer.size()));
  EXPECT_NE(dynamic_cast<CFLCUHeartBeatResponse*>(message.Get()), nullptr);
}

TEST(CFLStreamParser, RefusedCompleteMessagesDoNotStallTheStream) {
  Fixture f;
  // A heartbeat answer without its required "expires".
  const std::string body = "<body><unit>1</unit><time>2</time></body>";
  const std::string refused = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nCFL_Asynch:operation=cuHeartbeat&session=0&sequence=5&unit=DMS&id=0\r\n\r\n" + body;
  // An XML answer class cannot take a body of 8192 bytes or more.
  const std::string largeHead =
      "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n"
      "CFL_Asynch:operation=cuHeartbeat&session=0&sequence=6&unit=DMS&id=0\r\n\r\n";
  const std::string stream = refused + largeHead + std::string(9000, 'x') + HeartbeatAnswer(7);
  // The 9000-byte body is spread over many chunks, so the parser has to step over a refused body
  // that it has not yet received in full.
  f.FeedInChunks(stream, 1000);
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sequence, 7u);
  const std::vector<int32_t> errors = f.listener.Errors();
  // A lower bound, because chunks that complete no message report the same code as the refusals
  // do.
  EXPECT_GE(std::count(errors.begin(), errors.end(), ICmdListener::kErrorNoMessage), 2);
  EXPECT_EQ(f.parser->BufferedLength(), 0);
  // Both refusals are still told, with what names the request they answer.
  const std::vector<Event>& told = f.listener.refused;
  ASSERT_EQ(told.size(), 2u);
  // A refusal keeps operation, sequence and, here, the small body, so whoever waits for answer 5
  // can be told that it came but could not be read.
  EXPECT_EQ(told[0].operation, 43u);
  EXPECT_EQ(told[0].sequence, 5u);
  EXPECT_EQ(told[0].body, body);
  EXPECT_EQ(told[1].operation, 43u);
  EXPECT_EQ(told[1].sequence, 6u);
}

TEST(CFLStreamParser, ClassComesFromTheCorrelationHeader) {
  Fixture f;
  const std::string body = "<body><unit>1</unit><time>2</time><expires>3</expires></body>";
  // The extra lines go in front of the real correlation header, so a search that stops at the
  // first "operation=" would pick the wrong class.
  auto answer = [&](const std::string& extra, const char* operation, uint32_t sequence) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "CFL_Asynch:operation=" + operation + "&sequence=" + std::to_string(sequence) + "\r\n\r\n" + body;
  };
  // A row whose classes are not part of the library yet, while there is
  // one; else another name that no row has.
  const char* classless = "anotherOperation";
  // Starts at row 1, since operation 0 is what unknown messages carry in the checks below.
  for (size_t row = 1; row < kCFLOperationRowCount; ++row) {
    if (CFLOperationTable[row].createResponse == nullptr) {
      classless = CFLOperationTable[row].name;
      break;
    }
  }
  // In the first answer, other headers mention cuLogin and must not count. In the second, two
  // correlation headers disagree and the later one wins: operation 43 and sequence 2, not cuLogin
  // and 9.
  f.Feed(answer("Via: operation=cuLogin&x\r\nX-Note: operation=cuLogin&y\r\n", "cuHeartbeat", 1) +
         answer("CFL_Asynch:operation=cuLogin&sequence=9\r\n", "cuHeartbeat", 2) +
         answer("", classless, 3) +
         answer("", "noSuchOperation", 4));
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[0].heartbeatAnswer);
  EXPECT_EQ(got[0].operation, 43u);
  EXPECT_EQ(got[0].expires, 3u);
  EXPECT_TRUE(got[1].heartbeatAnswer);
  EXPECT_EQ(got[1].operation, 43u);
  EXPECT_EQ(got[1].sequence, 2u);
  // A missing class is no refusal: the message is delivered as an unknown packet with operation 0
  // and keeps its sequence, so got[2] has 3 and got[3] has 4.
  for (size_t i : {2u, 3u}) {
    EXPECT_TRUE(got[i].unknownPacket) << i;
    EXPECT_EQ(got[i].operation, 0u) << i;
    EXPECT_EQ(got[i].sequence, i + 1) << i;
  }
}

TEST(CFLStreamParser, ConflictingLengthsAreRefused) {
  Fixture f;
  // The later Content-Length is what a decoder reads; a message whose
  // decoder and framing disagree is dropped, its framed bytes skipped.
  for (const char* operation : {"cuLogout", "noSuchOperation"}) {
    // The body is 7 bytes long, as the first length says, while a decoder going by the second
    // would take just "id". The different letter case does not make it another header.
    f.Feed(std::string("POST / HTTP/1.1\r\nContent-Length: 7\r\ncontent-length: 2\r\nCFL_Asynch:operation=") +
           operation + "&sequence=1\r\n\r\nid=5&id");
  }
  f.Feed(LogoutRequest(2));
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sequence, 2u);
  // Exactly one error for each of the two dropped messages and none for the logout request, so the
  // stream was in step again at once.
  EXPECT_EQ(f.listener.Errors(), std::vector<int32_t>(2, ICmdListener::kErrorNoMessage));
  // Their heads cannot be trusted to name a request either.
  EXPECT_TRUE(f.listener.refused.empty());
}

TEST(CFLStreamParser, UntrustworthyLengthBreaksTheStream) {
  // One byte over the limit of 67108864, a number too large for 32 bits, and one with trailing
  // letters. None tells where the message ends, so the parser cannot find the next one.
  for (const char* length : {"67108865", "99999999999", "12abc"}) {
    Fixture f;
    f.Feed(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length + "\r\n\r\n" + HeartbeatAnswer(1));
    EXPECT_TRUE(f.parser->IsBroken()) << length;
    EXPECT_EQ(f.listener.Errors(), std::vector<int32_t>{ICmdListener::kErrorStreamBroken}) << length;
    // Input after the break is ignored, even a whole valid message; Reset is what makes the parser
    // take bytes again.
    f.Feed(HeartbeatAnswer(2));
    EXPECT_TRUE(f.listener.Messages().empty()) << length;
    f.parser->Reset();
    f.Feed(HeartbeatAnswer(3));
    ASSERT_EQ(f.listener.Messages().size(), 1u) << length;
    EXPECT_EQ(f.listener.Messages()[0].sequence, 3u);
  }
  // The limit itself is accepted.
  Fixture f;
  // Feeding the head alone is enough: the length is judged as soon as the head is complete, before
  // a body byte arrives.
  f.Feed("POST / HTTP/1.1\r\nContent-Length: 67108864\r\n\r\n");
  EXPECT_FALSE(f.parser->IsBroken());
}

TEST(CFLStreamParser, OverflowDropsTheBufferedBytes) {
  Fixture f;
  // The text before the fill is 25 bytes long, hence the 25 in the sum; the head has no blank line
  // and so can never be complete.
  const std::string endless = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(131072 - 72 - 25, 'x');
  ASSERT_EQ(endless.size(), 131072u - 72);
  f.Feed(endless);
  EXPECT_EQ(f.parser->BufferedLength(), 131072 - 72);
  const std::string message = HeartbeatAnswer(1);
  // 131000 bytes are held, so 100 more would make 131100, over 131072. The old bytes go and the
  // new chunk stays, which is why 100 are buffered afterwards.
  f.Feed(message.substr(0, 100));
  EXPECT_EQ(f.listener.Errors().back(), ICmdListener::kErrorNoMessage);
  const std::vector<int32_t> errors = f.listener.Errors();
  EXPECT_NE(std::find(errors.begin(), errors.end(), ICmdListener::kErrorOverflow), errors.end());
  EXPECT_EQ(f.parser->BufferedLength(), 100);
  // The rest completes the message, which proves that the chunk that caused the overflow was kept
  // from its first byte.
  f.Feed(message.substr(100));
  ASSERT_EQ(f.listener.Messages().size(), 1u);
  EXPECT_EQ(f.listener.Messages()[0].sequence, 1u);
}

TEST(CFLStreamParser, OverflowForgetsTheHeadItDropped) {
  // The chunk that overflows the buffer is as long as the head it drops,
  // and holds a whole message: what was searched of the dropped head must
  // not hide the new one's blank line.
  Fixture f;
  const std::string endless = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(65536 - 25, 'x');
  ASSERT_EQ(endless.size(), 65536u);
  f.Feed(endless);
  std::string next = HeartbeatAnswer(1);
  // Pads the chunk to 65536 bytes. Together with the head already held that is exactly 131072,
  // which already counts as an overflow; the line feeds behind the message are skipped as junk.
  next += std::string(65536 - next.size(), '\n');
  f.Feed(next);
  const std::vector<int32_t> errors = f.listener.Errors();
  EXPECT_NE(std::find(errors.begin(), errors.end(), ICmdListener::kErrorOverflow), errors.end());
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sequence, 1u);
  EXPECT_EQ(f.parser->BufferedLength(), 0);
}

TEST(CFLStreamParser, ChunkLargerThanTheStreamBuffer) {
  Fixture f;
  std::string stream;
  uint32_t count = 0;
  while (stream.size() < 3 * static_cast<size_t>(CFLStreamParser::kStreamSize)) stream += HeartbeatAnswer(++count);
  // A single call with at least three times the stream buffer. That alone is no overflow, because
  // the messages in it are complete and can leave as the parser works through them.
  f.Feed(stream);
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), count);
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(got[i].sequence, i + 1);
  for (int32_t code : f.listener.Errors()) EXPECT_NE(code, ICmdListener::kErrorOverflow);
}

// A heartbeat answer whose head is padded with header lines to at least
// headSize bytes.
std::string PaddedHeartbeatAnswer(uint32_t sequence, size_t headSize) {
  std::string message = HeartbeatAnswer(sequence);
  std::string padding;
  // Each line adds 71 bytes while its number has one digit (9 for the name, 60 for the fill, 2 for
  // the line end), so the head may end up a little over headSize.
  for (int line = 0; HeadOf(message).size() + padding.size() < headSize; ++line) {
    padding += "X-Pad-" + std::to_string(line) + ": " + std::string(60, 'p') + "\r\n";
  }
  // The padding goes right behind the start line, which must stay first. The body and its
  // Content-Length do not change.
  return message.insert(message.find("\r\n") + 2, padding);
}

// A logout request whose body is length bytes.
std::string LogoutRequestWithBody(uint32_t sequence, size_t length) {
  // "id=9&note=" is 10 bytes, so length must be at least 10; 8191 gives 8181 fill characters. A
  // smaller length would wrap round to a huge size.
  const std::string body = "id=9&note=" + std::string(length - 10, 'n');
  return "POST /cuLogout HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nCFL_Asynch:operation=cuLogout&session=0&sequence=" + std::to_string(sequence) +
         "&unit=DMS&id=0\r\n\r\n" + body;
}

// What a listener was told, in order, as text that compares whole: each
// message's kind, operation, sequence and (large or own) body, then each
// refusal's operation and sequence.
std::vector<std::string> Told(const Recorder& listener) {
  // Errors are left out because their number depends on the chunks. Refusals follow all messages,
  // so their place among the messages is not compared.
  std::vector<std::string> out;
  for (const Event& e : listener.Messages()) {
    out.push_back(std::string(e.kind == Event::kLarge ? "large " : "pdu ") + std::to_string(e.operation) + " #" +
                  std::to_string(e.sequence) + " " + e.body);
  }
  for (const Event& e : listener.refused) {
    out.push_back("refused " + std::to_string(e.operation) + " #" + std::to_string(e.sequence));
  }
  return out;
}

TEST(CFLStreamParser, SameMessagesHoweverTheStreamIsCut) {
  // A heartbeat answer without its required "expires", and one whose body
  // is too large for an XML answer class: both refused.
  const std::string refusedBody = "<body><unit>1</unit><time>2</time></body>";
  const std::string refused = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(refusedBody.size()) +
                              "\r\nCFL_Asynch:operation=cuHeartbeat&session=0&sequence=3&unit=DMS&id=0\r\n\r\n" +
                              refusedBody;
  const std::string refusedLarge =
      "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n"
      "CFL_Asynch:operation=cuHeartbeat&session=0&sequence=6&unit=DMS&id=0\r\n\r\n" +
      std::string(9000, 'x');
  // Mixes both message kinds, junk, blanks, both refusals, bodies on either side of 8192 bytes and
  // a long head, so that random cuts fall into every state the parser can be in between them.
  const std::string stream = HeartbeatAnswer(1) + "\r\n" + LogoutRequest(2) + "garbage line\r\n\x01\x02 junk\r\n" +
                             refused + LargeRequest(4, 9000) + " \t" + HeartbeatAnswer(5) + refusedLarge +
                             LogoutRequestWithBody(7, 8191) + "\r\n\r\n" + LargeRequest(8, 70000) +
                             PaddedHeartbeatAnswer(9, 4000) + LogoutRequest(10);

  Fixture whole;
  whole.Feed(stream);
  const std::vector<std::string> expected = Told(whole.listener);
  std::vector<uint32_t> sequences;
  for (const Event& e : whole.listener.Messages()) sequences.push_back(e.sequence);
  // Checks the uncut run against known numbers first; 3 and 6 are missing because they are
  // refused. Without this, all cuts could agree on the same wrong result.
  ASSERT_EQ(sequences, (std::vector<uint32_t>{1, 2, 4, 5, 7, 8, 9, 10}));
  ASSERT_EQ(whole.listener.refused.size(), 2u);
  EXPECT_EQ(whole.listener.refused[0].sequence, 3u);
  EXPECT_EQ(whole.listener.refused[1].sequence, 6u);

  // A way of cutting: next must return at least 1, or the feeding loop below would stand still.
  struct Cut {
    const char* name;
    std::function<size_t(std::mt19937&)> next;  // the size of the next chunk
  };
  const Cut cuts[] = {
      {"bytes", [](std::mt19937&) { return size_t{1}; }},
      {"pairs", [](std::mt19937&) { return size_t{2}; }},
      {"small", [](std::mt19937& random) { return size_t{1} + random() % 16; }},
      {"mixed", [](std::mt19937& random) { return size_t{1} + random() % 3000; }},
      {"segments", [](std::mt19937& random) { return size_t{1200} + random() % 400; }},
  };
  for (const Cut& cut : cuts) {
    // Fixed seeds make a failure repeatable. "bytes" and "pairs" do not use the generator, so
    // their three runs are alike.
    for (uint32_t seed : {1u, 2u, 3u}) {
      std::mt19937 random(seed);
      Fixture f;
      for (size_t at = 0; at < stream.size();) {
        const size_t n = cut.next(random);
        f.Feed(stream.substr(at, n));
        at += n;
      }
      EXPECT_EQ(Told(f.listener), expected) << cut.name << " seed " << seed;
      EXPECT_EQ(f.parser->BufferedLength(), 0) << cut.name;
      EXPECT_FALSE(f.parser->IsBroken()) << cut.name;
      for (int32_t code : f.listener.Errors()) {
        EXPECT_TRUE(code == ICmdListener::kErrorMoreAfterMessage || code == ICmdListener::kErrorNoMessage)
            << cut.name << " code " << code;
      }
    }
  }
}

TEST(CFLStreamParser, MessageSentAByteAtATimeIsScannedOnce) {
  // Each byte that arrives is looked at a few times at most, not once per
  // byte that arrives after it.
  struct Case {
    const char* name;
    std::string message;
    uint32_t sequence;
  };
  // One case for each search that could start over with every byte: for the end of the head, for
  // the end of a body kept in the stream, for a start line behind blanks, and for a large body.
  const Case cases[] = {
      {"64 KiB head", PaddedHeartbeatAnswer(1, 64 * 1024), 1},
      {"body below the large size", LogoutRequestWithBody(2, 8191), 2},
      {"blanks before the start line", std::string(4096, ' ') + HeartbeatAnswer(3), 3},
      {"large body", LargeRequest(4, 70000), 4},
  };
  for (const Case& c : cases) {
    Fixture f;
    for (char byte : c.message) f.parser->InputData(&byte, 1);
    const std::vector<Event> got = f.listener.Messages();
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].sequence, c.sequence) << c.name;
    const int64_t head = static_cast<int64_t>(HeadOf(c.message).size());
    // The lower bound shows that the counter really counts: the head must be looked at once at
    // least.
    EXPECT_GE(f.parser->ScannedBytes(), head) << c.name;
    // Growth must be linear. Looking at 4096 blanks again after each byte would alone come to 4096
    // * 4097 / 2, about 8.4 million, far beyond four times the message.
    EXPECT_LE(f.parser->ScannedBytes(), 4 * static_cast<int64_t>(c.message.size())) << c.name;
  }
}

TEST(CFLStreamParser, ResetForgetsAMessageHalfReceived) {
  // What was learnt of the first message's head must not be taken for the
  // next one's: its blank line lies within what was searched before.
  const std::string first = PaddedHeartbeatAnswer(1, 2000);
  const std::string next = LogoutRequest(2);
  // 1000 bytes stop inside the head of 2000 or more; the other cut stops 10 bytes into the body,
  // when the head has already been read and a length is awaited.
  for (size_t cut : {size_t{1000}, HeadOf(first).size() + 10}) {
    Fixture f;
    f.FeedInChunks(first.substr(0, cut), 100);
    // Without this, the request fed next would be taken for more of the first message's head or
    // body.
    f.parser->Reset();
    f.Feed(next);
    const std::vector<Event> got = f.listener.Messages();
    ASSERT_EQ(got.size(), 1u) << cut;
    EXPECT_EQ(got[0].sequence, 2u) << cut;
    EXPECT_EQ(got[0].body, "id=9") << cut;
    EXPECT_EQ(f.parser->BufferedLength(), 0) << cut;
  }
}

TEST(CFLStreamParser, FramingOnlyLeavesBodiesUnparsed) {
  Fixture f;
  // The class still comes from the correlation header, but its body decoder is not run. With
  // parsing on, this body would be refused for want of "expires".
  f.parser->SetFramingOnly(true);
  const std::string body = "not xml at all";
  f.Feed("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nCFL_Asynch:operation=cuHeartbeat&sequence=8\r\n\r\n" + body);
  const std::vector<Event> got = f.listener.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].heartbeatAnswer);
  EXPECT_EQ(got[0].sequence, 8u);
  EXPECT_EQ(got[0].body, body);
}

}  // namespace
