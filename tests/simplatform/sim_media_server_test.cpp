// The simulated media server's own behaviour where a media road's test
// relies on it: the answers to each Transport form, the RTP it sends on
// each path (header bytes written out by hand), the end of a recording,
// the refusals, and the uplink it records.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "platform/socket_address.h"
#include "simplatform/sim_media_server.h"
#include "simplatform/sim_test_client.h"

namespace simplatform {
namespace {

// Builds a request without a body, so Content-Length is 0. Each line in headers must bring its own
// CRLF, because the CRLF added at the end is the blank line that closes the head. An empty headers
// puts that blank line straight after CSeq.
std::string Request(const std::string& method, const std::string& uri, int cseq, const std::string& headers) {
  return method + " " + uri + " RTSP/1.0\r\nContent-Length: 0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers +
         "\r\n";
}

std::string HeaderOf(const std::string& message, const std::string& name) {
  // Borrows the header lookup of the server's own record type by handing it the message as its
  // head. It serves answers, the server's requests and the tests' own requests alike.
  SimRtspRecord r;
  r.head = message;
  return r.Header(name);
}

// Without a CRLF, find gives npos and substr returns the whole message, so an empty read yields ""
// and fails the comparison with a status line. For a request sent by the server this is the
// request line.
std::string StatusLine(const std::string& message) { return message.substr(0, message.find("\r\n")); }

// The RTP packets of the '$' frames of channel 0 in bytes (whole frames only).
std::vector<std::string> Frames(const std::string& bytes) {
  std::vector<std::string> out;
  size_t at = 0;
  // Each frame is '$', a channel byte, a two-byte length and the packet. The walk ends at the
  // first byte that is not '$', so RTSP text behind the frames is left alone.
  while (at + 4 <= bytes.size() && bytes[at] == '$') {
    // The length is big-endian: 0x05 0x30 gives 5 * 256 + 48 = 1328. The casts keep bytes from
    // 0x80 up from turning negative where char is signed.
    const size_t len = (static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]);
    // A frame still arriving is not reported. Callers append to the same buffer and scan it again
    // from the start, so it is counted once its last byte is there.
    if (at + 4 + len > bytes.size()) break;
    out.push_back(bytes.substr(at + 4, len));
    at += 4 + len;
  }
  return out;
}

// SETUP of interleaved RTP on uri and PLAY with playHeaders, by hand on
// client's connection; true when the PLAY was answered 200.
bool PlayInterleaved(SimTestClient& client, const std::string& uri, const std::string& playHeaders) {
  // A free function, since its callers must configure their server before Start() and so cannot
  // use the fixture. SETUP goes first because PLAY has to name the session from its answer.
  if (!client.Send(Request("SETUP", uri, 1, "Transport: RTP/AVP/TCP; interleaved=0-1\r\n"))) return false;
  const std::string session = HeaderOf(client.ReadMessage(), "Session");
  if (!client.Send(Request("PLAY", uri, 2, "Session: " + session + "\r\n" + playHeaders))) return false;
  return StatusLine(client.ReadMessage()) == "RTSP/1.0 200 OK";
}

// googletest builds a new fixture for each test, so sequence numbers, fault lists and request
// counts begin afresh every time.
class SimMediaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port is asked for only after a successful start. A failed assertion here makes
    // googletest skip the test body.
    ASSERT_EQ(m_server.Start(), 0);
    ASSERT_TRUE(m_client.Connect(m_server.Port()));
  }
  // SETUP and PLAY of a stream on the client's connection; the session.
  std::string SetupAndPlay(const std::string& uri, const std::string& transport, const std::string& playHeaders = "") {
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and do
    // not compile in a function that returns a string.
    EXPECT_TRUE(m_client.Send(Request("SETUP", uri, 1, "Transport: " + transport + "\r\n")));
    const std::string setup = m_client.ReadMessage();
    EXPECT_EQ(StatusLine(setup), "RTSP/1.0 200 OK") << setup;
    // Kept in a member since the return value is already taken by the session.
    m_transport = HeaderOf(setup, "Transport");
    const std::string session = HeaderOf(setup, "Session");
    EXPECT_TRUE(m_client.Send(Request("PLAY", uri, 2, "Session: " + session + "\r\n" + playHeaders)));
    EXPECT_EQ(StatusLine(m_client.ReadMessage()), "RTSP/1.0 200 OK");
    return session;
  }

  SimMediaServer m_server;
  SimTestClient m_client;
  std::string m_transport;
};

TEST_F(SimMediaServerTest, InterleavedLiveSendsThePayloadSetInOrderAndLoops) {
  const std::string uri = m_server.Url("live/1$1$0$1?token=5");
  const std::string session = SetupAndPlay(uri, "RTP/AVP/TCP; interleaved=0-1");
  EXPECT_EQ(m_transport, "RTP/AVP/TCP;unicast;interleaved=0-1");
  // Four more than the set holds, so the first four payloads must come round again and the loop is
  // really exercised.
  const size_t want = SimMediaPayloadSet::kCount + 4;
  std::string bytes;
  ASSERT_TRUE(m_server.WaitFor([&] { return m_server.PacketsSent() >= static_cast<int64_t>(want); }, 10000));
  while (Frames(bytes).size() < want && !m_client.Closed()) bytes += m_client.ReadAvailable(100);
  const std::vector<std::string> frames = Frames(bytes);
  ASSERT_GE(frames.size(), want);
  // Version 2, marker and type 33, sequence from 1, 3600 ticks a payload,
  // the server's SSRC.
  EXPECT_EQ(frames[1].substr(0, 12), std::string("\x80\xa1\x00\x02\x00\x00\x0e\x10\x51\xa0\xc0\xde", 12));
  for (size_t i = 0; i < want; ++i) {
    // The index wraps at the end of the set: payload kCount must equal payload 0 again.
    const std::string& expected = SimMediaPayloads()[i % SimMediaPayloads().size()];
    EXPECT_EQ(frames[i].substr(12), expected) << "payload " << i;
    EXPECT_EQ(SimPayloadIndex(frames[i].substr(12)), static_cast<int32_t>(i % SimMediaPayloads().size()));
  }
  EXPECT_EQ(SimPayloadIndex("no payload of the set"), -1);
  ASSERT_TRUE(m_client.Send(Request("TEARDOWN", uri, 3, "Session: " + session + "\r\n")));
  // The answer to TEARDOWN is not read here; the stream count falling to 0 shows that the server
  // has handled it.
  ASSERT_TRUE(m_server.WaitFor([&] { return m_server.Streams() == 0; }, 10000));
  EXPECT_EQ(m_server.RtspCount("TEARDOWN"), 1);
  EXPECT_EQ(m_server.RtspRequests("SETUP")[0].uri, uri);
}

TEST_F(SimMediaServerTest, PrivateTcpFramingGoesOnTheConnectionToTheAnsweredPort) {
  const std::string uri = m_server.Url("live/1?token=5");
  // Written out instead of using SetupAndPlay, because the media connection has to be opened
  // between SETUP and PLAY.
  ASSERT_TRUE(m_client.Send(Request("SETUP", uri, 1, "Transport: RTP/AVP/KXTP;unicast\r\n")));
  const std::string setup = m_client.ReadMessage();
  const std::string transport = HeaderOf(setup, "Transport");
  const size_t at = transport.find("server_port=");
  ASSERT_NE(at, std::string::npos) << setup;
  SimTestClient media;
  // 12 is the length of "server_port=". atoi stops at the first character that is not a digit, so
  // anything after the port number is ignored.
  ASSERT_TRUE(media.Connect(std::atoi(transport.c_str() + at + 12)));
  ASSERT_TRUE(m_client.Send(Request("PLAY", uri, 2, "Session: " + HeaderOf(setup, "Session") + "\r\n")));
  const std::string& first = SimMediaPayloads()[0];
  std::string bytes;
  while (bytes.size() < 20 + first.size() && !media.Closed()) bytes += media.ReadAvailable(100);
  ASSERT_GE(bytes.size(), 20 + first.size());
  // The X bit; profile 1 with one word; the whole length, little-endian.
  const uint32_t total = static_cast<uint32_t>(20 + first.size());
  // Against a plain RTP header the first byte gains the extension bit: 0x80 | 0x10 = 0x90. The
  // length 16 is needed for the embedded zero bytes.
  std::string head("\x90\xa1\x00\x01\x00\x00\x00\x00\x51\xa0\xc0\xde\x00\x01\x00\x01", 16);
  head += static_cast<char>(total & 0xff);
  head += static_cast<char>(total >> 8);
  // The length fills only half of the one extension word; two zero bytes complete its four.
  head += std::string(2, '\0');
  EXPECT_EQ(bytes.substr(0, 20), head);
  EXPECT_EQ(bytes.substr(20, first.size()), first);
}

TEST_F(SimMediaServerTest, UdpPlaybackSendsTheSetOnceThenEndsTheData) {
  platform::SocketHandle rx = platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram);
  platform::SocketAddress local;
  // Port 0 lets the system choose a free one. The address is read back after the bind to learn
  // which, and this must happen before SETUP can name it in client_port.
  platform::ParseNumericAddress("127.0.0.1", 0, &local);
  ASSERT_EQ(platform::SocketBind(rx, local), 0);
  platform::SocketGetLocalAddress(rx, &local);
  const int port = platform::AddressPort(local);
  m_server.SetEmptyPacketAtEnd(true);
  const std::string uri = m_server.Url("record/1?token=9");
  // Only the first port of the pair has a socket behind it; port + 1 is announced to complete the
  // RTP/RTCP pair.
  const std::string session = SetupAndPlay(uri, "RTP/AVP/UDP;unicast;client_port=" + std::to_string(port) + "-" +
                                                    std::to_string(port + 1),
                                           "Range: clock=20231114T221320Z-20231114T222320Z\r\nSpeed: 1.000\r\n");
  EXPECT_NE(m_transport.find(";server_port="), std::string::npos) << m_transport;
  // The end of data arrives as a request from the server on the RTSP connection. Waiting for it
  // first means the datagrams have been sent before the socket is drained below.
  const std::string end = m_client.ReadMessage(10000);
  EXPECT_EQ(StatusLine(end), "SET_PARAMETER " + uri + " RTSP/1.0");
  EXPECT_EQ(HeaderOf(end, "Session"), session);
  std::vector<std::string> datagrams;
  char buf[2048];
  // Any result of zero or more counts as a datagram; the first negative one ends the drain.
  for (int32_t n; (n = platform::SocketRecvFrom(rx, buf, sizeof buf, nullptr)) >= 0;) datagrams.emplace_back(buf, n);
  ASSERT_EQ(datagrams.size(), static_cast<size_t>(SimMediaPayloadSet::kCount + 1));
  for (int i = 0; i < SimMediaPayloadSet::kCount; ++i) EXPECT_EQ(datagrams[i].substr(12), SimMediaPayloads()[i]);
  // 12 bytes are a bare RTP header without payload.
  EXPECT_EQ(datagrams.back().size(), 12u) << "the empty packet before the end";
  EXPECT_EQ(m_server.EndsOfData(), 1);
  // A seek starts the recording again.
  ASSERT_TRUE(m_client.Send(Request("PLAY", uri, 3, "Session: " + session + "\r\nRange: clock=20231114T221500Z-20231114T221600Z\r\n")));
  EXPECT_EQ(StatusLine(m_client.ReadMessage()), "RTSP/1.0 200 OK");
  EXPECT_EQ(StatusLine(m_client.ReadMessage(10000)), "SET_PARAMETER " + uri + " RTSP/1.0");
  EXPECT_EQ(m_server.EndsOfData(), 2);
  platform::SocketClose(rx);
}

TEST_F(SimMediaServerTest, RefusalsAndFaults) {
  // The first case uses this refusal up: the second case is a SETUP as well and must get 401 for
  // its missing token, not 503 again.
  m_server.AddFault({SimMediaFault::kRefuse, "SETUP", 1, 503});
  const std::string interleaved = "Transport: RTP/AVP/TCP; interleaved=0-1\r\n";
  struct Case {
    std::string request;
    std::string status;
  } cases[] = {
      {Request("SETUP", m_server.Url("live/1?token=1"), 1, interleaved), "RTSP/1.0 503 Error"},
      {Request("SETUP", m_server.Url("live/1"), 2, interleaved), "RTSP/1.0 401 Unauthorized"},
      {Request("SETUP", m_server.Url("live/1?token=1"), 3, "Transport: RTP/AVP/SCTP\r\n"),
       "RTSP/1.0 461 Unsupported Transport"},
      {Request("DESCRIBE", m_server.Url("live/1?token=1"), 4, ""), "RTSP/1.0 501 Not Implemented"},
      {Request("PLAY", m_server.Url("live/1?token=1"), 5, "Session: 1\r\n"), "RTSP/1.0 454 Session Not Found"},
  };
  // All cases run in order on one connection, so each refusal must also leave that connection
  // usable for the next request.
  for (const Case& c : cases) {
    ASSERT_TRUE(m_client.Send(c.request));
    const std::string answer = m_client.ReadMessage();
    EXPECT_EQ(StatusLine(answer), c.status) << c.request;
    // Every refusal has to repeat the CSeq of its request, or a client could not match the two.
    EXPECT_EQ(HeaderOf(answer, "CSeq"), HeaderOf(c.request, "CSeq"));
  }
  EXPECT_EQ(m_server.Streams(), 0);
  // This fault is added only now because it ends the connection, after which no further case could
  // be sent on it.
  m_server.AddFault({SimMediaFault::kCloseBeforeAnswer, "SETUP", 1});
  ASSERT_TRUE(m_client.Send(Request("SETUP", m_server.Url("live/1?token=1"), 6, interleaved)));
  EXPECT_TRUE(m_client.WaitClosed(10000));
}

TEST_F(SimMediaServerTest, TalkSendsAudioAndRecordsTheUplinkOfChannelZero) {
  const std::string uri = m_server.Url("talk/1$1$0$8?token=3");
  SetupAndPlay(uri, "RTP/AVP/TCP; interleaved=0-1");
  std::string bytes;
  while (Frames(bytes).empty() && !m_client.Closed()) bytes += m_client.ReadAvailable(100);
  ASSERT_FALSE(Frames(bytes).empty());
  // The mask removes the marker bit, which shares this byte with the payload type.
  EXPECT_EQ(static_cast<uint8_t>(Frames(bytes)[0][1]) & 0x7f, kSimAudioPayloadType);
  EXPECT_EQ(Frames(bytes)[0].substr(12), SimAudioPayloads()[0]);
  // Type 0x61 = 97, sequence 0x1234, timestamp 7, SSRC 0, then six payload bytes: 18 in all, the
  // 0x12 in the frame length below. The last \x00 escape ends at 'u' because that is not a hex
  // digit.
  const std::string rtp("\x80\x61\x12\x34\x00\x00\x00\x07\x00\x00\x00\x00uplink", 18);
  std::string frames = "$";
  // Channel 0 is appended as a character, since a zero byte inside a plain literal would end the
  // string.
  frames += '\0';
  frames += std::string("\x00\x12", 2) + rtp;
  frames += std::string("$\x01\x00\x02zz", 6);  // RTCP channel: not uplink
  ASSERT_TRUE(m_client.Send(frames));
  ASSERT_TRUE(m_server.WaitFor([&] { return !m_server.Uplink().empty(); }, 10000));
  const SimUplinkPacket up = m_server.Uplink()[0];
  EXPECT_EQ(up.payloadType, 97);
  EXPECT_EQ(up.sequence, 0x1234);
  EXPECT_EQ(up.timestamp, 7u);
  EXPECT_EQ(up.payload, "uplink");
  EXPECT_EQ(m_server.Uplink().size(), 1u);
}

// count transport-stream packets, each holding its own number after the header.
std::string TsPackets(int count) {
  // The filler is 0xff, byte 0 is the sync byte 0x47, and byte 4, the first after the four-byte
  // header, holds the number. The number lets a test tell packets apart and check their order.
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string packet(kSimTsPacket, '\xff');
    packet[0] = '\x47';
    packet[4] = static_cast<char>(i);
    bytes += packet;
  }
  return bytes;
}

TEST(SimCutTransportStream, CutsWholePacketsIntoPayloadsOfSeven) {
  std::vector<std::string> payloads;
  // 16 packets split as 7 + 7 + 2, so the last payload is shorter and begins with packet 14.
  ASSERT_TRUE(SimCutTransportStream(TsPackets(16), &payloads));
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_EQ(payloads[0], TsPackets(16).substr(0, 7 * kSimTsPacket));
  EXPECT_EQ(payloads[1].size(), 7u * kSimTsPacket);
  EXPECT_EQ(payloads[2].size(), 2u * kSimTsPacket);  // the rest
  EXPECT_EQ(payloads[2][4], '\x0e');  // packet 14 starts it
}

TEST(SimCutTransportStream, RefusesWhatIsNotWholeTransportStreamPackets) {
  std::string lostSync = TsPackets(3);
  // Breaks the sync byte of the third packet only, so a check of just the first packet would not
  // notice it.
  lostSync[2 * kSimTsPacket] = 'x';
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a packet cut short", TsPackets(2).substr(0, 2 * kSimTsPacket - 1)},
      {"a packet without the sync byte", lostSync},
      {"text", std::string(kSimTsPacket, 'x')},
  };
  for (const auto& c : cases) {
    // The vector starts with a marker entry to show that a refused input leaves the output
    // untouched, neither cleared nor partly filled.
    std::vector<std::string> payloads = {"kept"};
    EXPECT_FALSE(SimCutTransportStream(c.bytes, &payloads)) << c.name;
    EXPECT_EQ(payloads, std::vector<std::string>{"kept"}) << c.name;
  }
}

TEST(SimMediaServerClip, VideoStreamsSendTheLoadedClipInOrderAndLoop) {
  const std::string path = ::testing::TempDir() + "sim_media_clip.ts";
  { std::ofstream(path, std::ios::binary) << TsPackets(9); }
  SimMediaServer server;
  // A failed load must return false and still allow the good load that follows.
  EXPECT_FALSE(server.LoadClipFile(path + ".missing"));
  ASSERT_TRUE(server.LoadClipFile(path));
  ASSERT_EQ(server.Start(), 0);
  SimTestClient client;
  ASSERT_TRUE(client.Connect(server.Port()));
  ASSERT_TRUE(PlayInterleaved(client, server.Url("live/1$1$0$1?token=5"), ""));
  std::string bytes;
  while (Frames(bytes).size() < 3 && !client.Closed()) bytes += client.ReadAvailable(100);
  const std::vector<std::string> frames = Frames(bytes);
  ASSERT_GE(frames.size(), 3u);
  // The clip's two payloads in order, then round again.
  EXPECT_EQ(frames[0].substr(12), TsPackets(9).substr(0, 7 * kSimTsPacket));
  // The clip's 9 packets make one payload of 7 and one of 2. The third frame equalling the first
  // therefore proves the loop.
  EXPECT_EQ(frames[1].substr(12), TsPackets(9).substr(7 * kSimTsPacket));
  EXPECT_EQ(frames[2].substr(12), frames[0].substr(12));
  std::remove(path.c_str());
}

// Large payloads go out a batch at a time; the frames must still be whole,
// in order, numbered on, and a recording's end must follow its last frame.
TEST(SimMediaServerLargePayloads, InterleavedPlaybackSendsWholeFramesInOrderThenTheEnd) {
  // A payload holds as many whole transport-stream packets as fit. With 188-byte packets, 8192
  // gives 43 (8084 bytes), since 44 would need 8272. A request above the limit is capped at
  // kSimMaxPayloadBytes, and one below a packet is raised to a single packet.
  const struct {
    int32_t asked;
    size_t made;
  } cases[] = {
      {1316, 7 * kSimTsPacket},
      {8192, 43 * kSimTsPacket},
      {1 << 20, static_cast<size_t>(kSimMaxPayloadBytes)},
      {10, kSimTsPacket},
  };
  for (const auto& c : cases) {
    SimMediaServer server;
    // Each case gets its own server with its settings made before Start(), so sequence numbers and
    // the end count start again.
    server.SetPayloadBytes(c.asked);
    server.SetEmptyPacketAtEnd(true);
    ASSERT_EQ(server.Start(), 0);
    SimTestClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    ASSERT_TRUE(PlayInterleaved(client, server.Url("playback/1?token=5"), "Speed: 1.0\r\n"));
    std::string bytes;
    // Frames and the end request share this connection, so the text showing up in the buffer marks
    // the end of the recording.
    while (bytes.find("SET_PARAMETER") == std::string::npos && !client.Closed()) {
      bytes += client.ReadAvailable(100);
    }
    const std::vector<std::string> frames = Frames(bytes);
    ASSERT_EQ(frames.size(), static_cast<size_t>(SimMediaPayloadSet::kCount) + 1) << c.asked;
    for (size_t i = 0; i < frames.size(); ++i) {
      const uint16_t sequence = static_cast<uint16_t>((static_cast<uint8_t>(frames[i][2]) << 8) |
                                                      static_cast<uint8_t>(frames[i][3]));
      EXPECT_EQ(sequence, i + 1) << c.asked << " frame " << i;
      // The last frame is the empty end packet. Its sequence number is checked like the others,
      // but it has no payload to compare.
      if (i + 1 == frames.size()) break;
      EXPECT_EQ(frames[i].size(), 12 + c.made) << c.asked << " frame " << i;
      EXPECT_EQ(SimPayloadIndex(frames[i].substr(12)), static_cast<int32_t>(i)) << c.asked;
    }
    // The empty end packet, then the end of data right behind it.
    EXPECT_EQ(frames.back().size(), 12u) << c.asked;
    // Each frame takes 4 bytes of framing plus its packet, so the sum is the offset just behind
    // the last frame. SET_PARAMETER (13 characters) must start exactly there, with no stray or
    // missing bytes between.
    size_t framed = 0;
    for (const std::string& f : frames) framed += 4 + f.size();
    EXPECT_EQ(bytes.compare(framed, 13, "SET_PARAMETER"), 0) << c.asked;
    EXPECT_TRUE(server.WaitFor([&] { return server.EndsOfData() == 1; }, 10000)) << c.asked;
  }
}

}  // namespace
}  // namespace simplatform
