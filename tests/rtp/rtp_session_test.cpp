/*
 * Runs RTP sessions over loopback sockets and, for the TCP framing and the interleaved sessions,
 * over bytes handed in directly. A communication unit creates a session and passes its payloads to
 * a listener; a server base holds sessions in slots and serves them one round per Poll; a
 * CRTPThread runs those rounds on its own thread. Payloads reach a listener on whichever thread
 * runs the round, so tests either poll on their own thread or wait for results recorded under a
 * lock or in atomics.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "axapi/ax_mutex.h"
#include "rtp/hex_bytes.h"
#include "rtp/packet_pool.h"
#include "rtp/rtcp_packet.h"
#include "rtp/rtp_comm_unit.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_server_base.h"
#include "rtp/rtp_sess_std_tcp.h"
#include "rtp/rtp_session.h"
#include "tpsocket/tp_test_util.h"

namespace {

using tp_test::DriveUntil;
using tp_test::Numeric;
using tp_test::RawSocket;

// Records the payloads a communication unit hands over, from any thread.
class MediaRecorder : public Qovra::IRTPCommListener {
 public:
  // Runs on the thread that serves the session while the test may read on another, hence the lock;
  // the bytes are copied, so the record does not depend on the packet's life.
  int32_t OnMediaData(int32_t, const uint8_t* data, int32_t len, CRTPPacket*) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_payloads.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
    return 0;
  }
  int32_t OnMediaClose(int32_t) override {
    ++m_closes;
    return 0;
  }
  std::vector<std::string> Payloads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_payloads;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_payloads.size();
  }
  std::atomic<int> m_closes{0};

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_payloads;
};

// For work done by another thread: the step between two checks is empty, and false means that done
// did not hold in time.
bool WaitFor(const std::function<bool()>& done) { return DriveUntil([] {}, done); }

// Reads one datagram from a raw socket within the bound.
std::vector<uint8_t> ReadDatagram(platform::SocketHandle s) {
  std::vector<uint8_t> out(2048);
  int r = -1;
  // A negative result means that nothing has been read yet; if the wait runs out, the returned
  // vector is empty, which the callers' checks turn into a failure.
  WaitFor([&] {
    r = platform::SocketRecvFrom(s, out.data(), static_cast<int32_t>(out.size()), nullptr);
    return r >= 0;
  });
  out.resize(r > 0 ? static_cast<size_t>(r) : 0);
  return out;
}

// Port 0 lets the system choose a free port; callers ask SocketLocalPort for it afterwards.
RawSocket BoundUdp(const char* host) {
  RawSocket s(tp_test::FamilyOf(host), platform::kSocketDatagram);
  EXPECT_EQ(0, platform::SocketBind(s.get(), Numeric(host, 0)));
  return s;
}

// Listens on a free even port pair of loopback.
int ListenOnFreePair(CRTPSession* session) {
  // A pair can be taken by another process or test, so a failed Listen moves on to the next pair;
  // -1 comes back after 50 failures.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int port = static_cast<int>(RtpLocalPortAlloc());
    if (session->Listen("127.0.0.1", port) >= 0) return port;
  }
  return -1;
}

// Sets up one UDP session listening on a free pair and two raw sockets that play the media server.
// A test calls StartRecv first and Serve second, so the session is complete before the thread
// starts to poll it.
class UdpReceive : public ::testing::Test {
 protected:
  void SetUp() override {
    m_unit.CreateRtpSession(0);
    m_port = ListenOnFreePair(m_unit.GetRtpSession());
    ASSERT_GT(m_port, 0);
    m_serverRtp = tp_test::SocketLocalPort(m_mediaServerRtp.get());
    m_serverRtcp = tp_test::SocketLocalPort(m_mediaServerRtcp.get());
  }
  void TearDown() override {
    // The thread is stopped before the slot is emptied and before the members go, so no round can
    // touch a session on its way out.
    m_thread.Stop();
    if (m_slot >= 0) m_server.RemoveSession(m_slot);
  }
  void Serve() {
    m_slot = m_server.AddSession(m_unit.GetRtpSession());
    ASSERT_GE(m_slot, 0);
    ASSERT_TRUE(m_thread.Start());
  }
  void SendRtp(RawSocket& from, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(static_cast<int>(bytes.size()),
              platform::SocketSendTo(from.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                     Numeric("127.0.0.1", m_port)));
  }

  // Declaration order matters: members are destroyed from the last to the first, so the thread
  // goes before the server, the server before the unit, and the unit before the listener it
  // reports to.
  MediaRecorder m_media;
  Qovra::CRTPCommUnit m_unit{7, &m_media};
  CRTPServerBase m_server{nullptr, false};
  Qovra::CRTPThread m_thread{&m_server};
  RawSocket m_mediaServerRtp = BoundUdp("127.0.0.1");
  RawSocket m_mediaServerRtcp = BoundUdp("127.0.0.1");
  int m_port = 0;
  int m_serverRtp = 0;
  int m_serverRtcp = 0;
  int m_slot = -1;
};

TEST_F(UdpReceive, StartSendsTheTunnelPacketAndPayloadsReachTheListener) {
  ASSERT_GE(m_unit.StartRecv("127.0.0.1", m_serverRtp, m_serverRtcp), 0);
  EXPECT_TRUE(m_unit.IsStarted());
  ASSERT_NE(m_unit.GetRtpSession()->GetRtpClient(), nullptr);
  ASSERT_NE(m_unit.GetRtpSession()->GetRtcpClient(), nullptr);
  // StartRecv only queues the tunnel packet; it goes out once the thread serves the session.
  EXPECT_EQ(m_unit.GetRtpSession()->GetQueuedCount(), 1);
  Serve();
  // A bare 12-byte header with the marker set, followed by the ASCII letters of tunnel: 18 bytes.
  EXPECT_EQ(ReadDatagram(m_mediaServerRtp.get()), HexBytes("80 80 00 00 00 00 00 00 00 00 00 00 74 75 6e 6e 65 6c"));

  // CSRC, extension and padding are all taken off; only the payload arrives.
  SendRtp(m_mediaServerRtp, HexBytes("80 21 00 05 00 00 00 01 00 00 00 09  41 42 43"));
  // One CSRC and one extension word put the payload at 12 + 4 + 8 = 24, leaving DE.
  SendRtp(m_mediaServerRtp,
          HexBytes("91 21 00 07 00 00 00 01 00 00 00 09  00 00 00 0a  be de 00 01 01 02 03 04  44 45"));
  SendRtp(m_mediaServerRtp, HexBytes("a0 21 00 06 00 00 00 01 00 00 00 09  46 47 00 02"));
  SendRtp(m_mediaServerRtp, HexBytes("90 21 00 08 00 00 00 01 00 00 00 09  be de"));  // cut: dropped
  ASSERT_TRUE(WaitFor([&] { return m_media.Count() >= 3; }));
  // Payloads come in order of arrival, although sequence 7 was sent before 6; the highest sequence
  // stays 7 after the later 6.
  EXPECT_EQ(m_media.Payloads(), (std::vector<std::string>{"ABC", "DE", "FG"}));
  EXPECT_TRUE(WaitFor([&] { return m_unit.GetRtpSession()->GetHighestSequence() == 7; }));
}

TEST_F(UdpReceive, DatagramsFromAnotherHostAreRefused) {
  ASSERT_GE(m_unit.StartRecv("127.0.0.1", m_serverRtp, m_serverRtcp), 0);
  Serve();
  RawSocket stranger = BoundUdp("127.0.0.2");
  // Sent first to the same receiving socket: once Y has arrived, an X that was let in would
  // already be recorded.
  SendRtp(stranger, HexBytes("80 21 00 01 00 00 00 01 00 00 00 09  58"));
  SendRtp(m_mediaServerRtp, HexBytes("80 21 00 02 00 00 00 01 00 00 00 09  59"));
  ASSERT_TRUE(WaitFor([&] { return m_media.Count() >= 1; }));
  EXPECT_EQ(m_media.Payloads(), std::vector<std::string>{"Y"});
}

TEST_F(UdpReceive, PacketsOfAnotherVersionAreCountedAndNeverDelivered) {
  ASSERT_GE(m_unit.StartRecv("127.0.0.1", m_serverRtp, m_serverRtcp), 0);
  Serve();
  // The top two bits give versions 0, 1 and 3. Sequence 9 lets the last check show that these
  // packets do not move the highest sequence either.
  for (const char* first : {"00", "40", "c0"}) {
    SendRtp(m_mediaServerRtp, HexBytes(std::string(first) + " 21 00 09 00 00 00 01 00 00 00 09  58"));
  }
  SendRtp(m_mediaServerRtp, HexBytes("80 21 00 02 00 00 00 01 00 00 00 09  59"));
  ASSERT_TRUE(WaitFor([&] { return m_media.Count() >= 1 && m_unit.GetRtpSession()->GetBadVersionCount() >= 3; }));
  EXPECT_EQ(m_media.Payloads(), std::vector<std::string>{"Y"});
  EXPECT_EQ(m_unit.GetRtpSession()->GetBadVersionCount(), 3u);
  EXPECT_TRUE(WaitFor([&] { return m_unit.GetRtpSession()->GetHighestSequence() == 2; }));
}

TEST_F(UdpReceive, ReceiverReportCarriesTheHighestSequence) {
  ASSERT_GE(m_unit.StartRecv("127.0.0.1", m_serverRtp, m_serverRtcp), 0);
  Serve();
  SendRtp(m_mediaServerRtp, HexBytes("80 21 12 34 00 00 00 01 00 00 00 09  41"));
  ASSERT_TRUE(WaitFor([&] { return m_media.Count() >= 1; }));
  // The server has no lock, so the thread must be at rest before the test drives the session
  // itself.
  m_thread.Stop();
  ASSERT_EQ(m_unit.GetRtpSession()->SendReceiverReport(0), 0);
  // The report names 0x1234 as the highest sequence and the description carries the unit's id 7 as
  // SSRC; both travel in one datagram of 52 bytes.
  EXPECT_EQ(ReadDatagram(m_mediaServerRtcp.get()),
            HexBytes("81 c9 00 07 00 00 00 00  00 00 00 00 00 00 00 00  00 00 12 34 00 00 00 00"
                     "00 00 00 00 00 00 00 00  81 ca 00 04 00 00 00 07  03 0a 71 6f 6d 74 75 72 00 00 00 00"));
  // Not due again before the interval; other transports never report.
  EXPECT_EQ(m_unit.GetRtpSession()->CheckReceiverReport(CRTPSession::kRtcpIntervalMs - 1), 1);
  CRTPSession tcp(1, 1);
  EXPECT_EQ(tcp.SendReceiverReport(0), -1);
}

TEST(CommUnit, BracketedIpv6HostIsUsedWithoutBrackets) {
  MediaRecorder media;
  Qovra::CRTPCommUnit unit(3, &media);
  unit.CreateRtpSession(0);
  RawSocket server = BoundUdp("::1");
  const int port = tp_test::SocketLocalPort(server.get());
  ASSERT_GE(unit.StartRecv("[::1]", port, 0), 0);
  CRTPServerBase base(nullptr, false);
  ASSERT_GE(base.AddSession(unit.GetRtpSession()), 0);
  std::vector<uint8_t> got;
  // Polled on this thread, as no CRTPThread runs; each check looks for one datagram and keeps it
  // for the size test.
  DriveUntil([&] { base.Poll(); },
             [&] {
               std::vector<uint8_t> buf(64);
               const int r = platform::SocketRecvFrom(server.get(), buf.data(), 64, nullptr);
               if (r > 0) got.assign(buf.begin(), buf.begin() + r);
               return r > 0;
             });
  EXPECT_EQ(got.size(), 18u);
}

TEST(CommUnit, NoPortOrAFailedStartClosesTheClients) {
  MediaRecorder media;
  Qovra::CRTPCommUnit unit(3, &media);
  unit.CreateRtpSession(0);
  EXPECT_EQ(unit.StartRecv("127.0.0.1", 0, 0), -1);
  EXPECT_FALSE(unit.IsStarted());
  // Names under .invalid are reserved never to resolve, so with a usable port the start still
  // fails, and no client may be left behind.
  EXPECT_EQ(unit.StartRecv("no.such.host.invalid", 6000, 6001), -1);
  EXPECT_EQ(unit.GetRtpSession()->GetRtpClient(), nullptr);
  EXPECT_EQ(unit.GetRtpSession()->GetRtcpClient(), nullptr);
  unit.CreateRtpSession(1);
  EXPECT_EQ(unit.StartRecv("127.0.0.1", 0, 0), -1);
}

TEST(RtpSession, SendQueueLimitsByTransport) {
  // The same packet is queued again and again, so its reference count tells how many queue entries
  // exist.
  CRTPPacket* packet = CRTPPacket::CreateUnpooled();
  packet->AddRef();
  CRTPSession none(1, 0);
  EXPECT_EQ(none.QueueRtpPacket(packet), -1);

  CRTPSession udp(1, 0);
  ASSERT_GE(udp.SetRtpRemote("127.0.0.1", 9), 0);
  for (int i = 0; i < 51; ++i) ASSERT_EQ(udp.QueueRtpPacket(packet), 0);
  EXPECT_EQ(udp.GetQueuedCount(), 51);
  EXPECT_EQ(udp.QueueRtpPacket(packet), 0);  // over the limit: all dropped, then this one queued
  EXPECT_EQ(udp.GetQueuedCount(), 1);

  tp_test::RawListener listener("127.0.0.1");
  CRTPSession tcp(1, 1);
  tcp.SetPollTimeout(5);
  ASSERT_GE(tcp.Connect("127.0.0.1", listener.Port()), 0);
  EXPECT_EQ(tcp.Connect("127.0.0.1", listener.Port()), -1);
  // Over TCP the full queue refuses the new packet at 50 and keeps the old ones, unlike UDP, which
  // drops its 51 waiting packets.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(tcp.QueueRtpPacket(packet), 0);
  EXPECT_EQ(tcp.QueueRtpPacket(packet), -2);
  // One reference of the test, one in the UDP queue and 50 in the TCP queue; the 51 dropped ones
  // were given back.
  EXPECT_EQ(packet->GetRefCount(), 52);
  packet->Release();
}

// A packet of the private TCP framing with a one-byte-pattern payload.
std::vector<uint8_t> Framed(uint16_t seq, int payload, uint8_t fill) {
  // 12 bytes of header, 4 of extension header and the 4-byte word holding the length come before
  // the payload.
  const int length = 20 + payload;
  std::vector<uint8_t> p = {0x90, 0x60, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0, 0, 0,
                            0, 0, 0, 0x00, 0x01, 0x00, 0x01, static_cast<uint8_t>(length & 0xff),
                            static_cast<uint8_t>(length >> 8), 0, 0};
  p.insert(p.end(), static_cast<size_t>(payload), fill);
  return p;
}

// Records payloads and object ids without a lock, because the tests call the session on their own
// thread.
class CountingRtp : public IRTPListener {
 public:
  int OnRTPPacket(int, int objectId, CRTPPacket* packet) override {
    int32_t len = 0;
    const uint8_t* p = packet->GetPayload(&len);
    m_payloads.emplace_back(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
    m_objects.insert(objectId);
    return 0;
  }
  int OnPeerAddress(int, int, const char*, int) override { return 0; }
  int OnRTPClose(int, int) override { return 0; }
  std::vector<std::string> m_payloads;
  std::set<int> m_objects;
};

TEST(RtpTcpStream, ThreeHundredThousandBytesAtOnceAreAllFramed) {
  CountingRtp rtp;
  CRTPSession session(1, 1);
  session.SetListeners(&rtp, nullptr);
  std::vector<uint8_t> stream;
  for (int i = 0; i < 300; ++i) {
    // 20 + 980 bytes make 1000 per packet; the fill byte wraps at 256, so packet 299 holds 43.
    const std::vector<uint8_t> p = Framed(static_cast<uint16_t>(i), 980, static_cast<uint8_t>(i));
    stream.insert(stream.end(), p.begin(), p.end());
  }
  ASSERT_EQ(stream.size(), 300000u);
  // This is more in one call than the 262143 bytes a CFIFOBuffer takes at most, so it cannot pass
  // through one as a single add.
  session.onData(CRTPSession::kRtpClientId, 5, reinterpret_cast<const char*>(stream.data()),
                 static_cast<int>(stream.size()));
  ASSERT_EQ(rtp.m_payloads.size(), 300u);
  EXPECT_EQ(rtp.m_payloads[299], std::string(980, static_cast<char>(299 & 0xff)));
  EXPECT_EQ(rtp.m_objects, std::set<int>{CRTPSession::kRtpClientId});
}

TEST(RtpTcpStream, OversizeIsSkippedAndBrokenFramingStopsForGood) {
  CountingRtp rtp;
  CRTPSession session(1, 1);
  session.SetListeners(&rtp, nullptr);
  // Declares 5220 bytes, more than the packet area, so it is skipped by its length and the packet
  // behind it is still found.
  std::vector<uint8_t> stream = Framed(1, 5200, 1);
  const std::vector<uint8_t> ok = Framed(2, 3, 'k');
  stream.insert(stream.end(), ok.begin(), ok.end());
  std::vector<uint8_t> zero = Framed(3, 3, 'z');
  zero[16] = 0;  // a length of 0 must not hang
  stream.insert(stream.end(), zero.begin(), zero.end());
  // Sent after the broken length; kkk appearing once and not twice shows that framing is not
  // resumed.
  stream.insert(stream.end(), ok.begin(), ok.end());
  // Fed a byte at a time, as slow arrivals would.
  for (uint8_t b : stream) session.onData(CRTPSession::kRtpClientId, 5, reinterpret_cast<const char*>(&b), 1);
  EXPECT_EQ(rtp.m_payloads, std::vector<std::string>{"kkk"});
}

// Captures what an interleaved session sends.
class CapturingSender : public IRtpInterleavedSender {
 public:
  // The frame is copied at once, so later sends from the same memory cannot change the record.
  int SendData(int, const char* bytes, int len, AX_IAddRefAble*) override {
    m_frames.emplace_back(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + len);
    return static_cast<int>(m_frames.size());
  }
  std::vector<std::vector<uint8_t>> m_frames;
};

TEST(InterleavedSession, TalkDataIsCutIntoPacketsOfOneTimestamp) {
  CRTPSessStdTcp session(1);
  std::vector<uint8_t> talk(3000, 0x55);
  EXPECT_EQ(session.SendRtp(talk.data(), 3000), 0);  // nothing bound: nothing sent
  CapturingSender sender;
  session.SetSender(&sender);
  EXPECT_EQ(session.SendRtp(talk.data(), 0), -1);
  ASSERT_EQ(session.SendRtp(talk.data(), 3000), 0);
  ASSERT_EQ(sender.m_frames.size(), 3u);
  // A packet carries at most 1460 bytes, so 3000 are cut as 1460 + 1460 + 80.
  const size_t sizes[] = {1460, 1460, 80};
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t>& f = sender.m_frames[i];
    ASSERT_EQ(f.size(), 4 + 12 + sizes[i]);
    // The prefix is 24 00 and the length of header and payload, 1472 as 05 c0 and 92 as 00 5c. The
    // sequence counts up from 1 while the timestamp stays 1 for the three, which marks them as one
    // block of talk data.
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 16),
              Concat(HexBytes("24 00"), Concat({static_cast<uint8_t>((12 + sizes[i]) >> 8),
                                                static_cast<uint8_t>((12 + sizes[i]) & 0xff)},
                                               HexBytes("80 61 00 0" + std::to_string(i + 1) +
                                                        " 00 00 00 01 00 00 00 00"))))
        << i;
  }
}

TEST(InterleavedSession, SequenceSends65535ThenZero) {
  CRTPSessStdTcp session(1);
  CapturingSender sender;
  session.SetSender(&sender);
  const uint8_t byte = 1;
  // Numbering starts at 1, so frame i carries i + 1 and the last of 65536 wraps to 0.
  for (int i = 0; i < 65536; ++i) session.SendRtp(&byte, 1);
  ASSERT_EQ(sender.m_frames.size(), 65536u);
  // The sequence lies at bytes 2 and 3 of the header, behind the 4-byte prefix.
  auto seq = [&](size_t i) { return (sender.m_frames[i][6] << 8) | sender.m_frames[i][7]; };
  EXPECT_EQ(seq(0), 1);
  EXPECT_EQ(seq(65533), 65534);
  EXPECT_EQ(seq(65534), 65535);
  EXPECT_EQ(seq(65535), 0);
}

TEST(InterleavedSession, ReceivedFramesMustBeWholePacketsOfTheArea) {
  CountingRtp rtp;
  CRTPSessStdTcp session(1);
  session.SetListeners(&rtp, nullptr);
  const std::vector<uint8_t> ok = HexBytes("80 21 00 05 00 00 00 01 00 00 00 09  41 42");
  EXPECT_EQ(session.OnInterleavedRtp(ok.data(), static_cast<int32_t>(ok.size())), 0);
  const std::vector<uint8_t> cut = HexBytes("83 21 00 05 00 00 00 01 00 00 00 09  41 42");
  session.OnInterleavedRtp(cut.data(), static_cast<int32_t>(cut.size()));
  // One byte more than a packet's 5120, refused with -1; neither this frame nor the cut one counts
  // as a wrong version.
  std::vector<uint8_t> big(5121, 0);
  big[0] = 0x80;
  EXPECT_EQ(session.OnInterleavedRtp(big.data(), 5121), -1);
  EXPECT_EQ(rtp.m_payloads, std::vector<std::string>{"AB"});
  EXPECT_EQ(rtp.m_objects, std::set<int>{CRTPSession::kRtpClientId});
  EXPECT_EQ(session.GetBadVersionCount(), 0u);
}

TEST(InterleavedSession, FramesOfAnotherVersionAreCountedAndNeverDelivered) {
  CountingRtp rtp;
  CRTPSessStdTcp session(1);
  session.SetListeners(&rtp, nullptr);
  // The same packet in versions 0, 1, 3 and 2: one delivery, three counted.
  for (const char* first : {"00", "40", "c0", "80"}) {
    const std::vector<uint8_t> frame = HexBytes(std::string(first) + " 21 00 05 00 00 00 01 00 00 00 09  41 42");
    session.OnInterleavedRtp(frame.data(), static_cast<int32_t>(frame.size()));
  }
  EXPECT_EQ(rtp.m_payloads, std::vector<std::string>{"AB"});
  EXPECT_EQ(session.GetBadVersionCount(), 3u);
}

TEST(RtpServerBase, SlotsAreReusedAndLimitedTo1024) {
  CRTPServerBase server(nullptr, false);
  std::vector<std::unique_ptr<CRTPSession>> sessions;
  // Slots are given out from 0 upwards, so session i lands in slot i.
  for (int i = 0; i < CRTPServerBase::kMaxSessions; ++i) {
    sessions.emplace_back(new CRTPSession(i, 0));
    ASSERT_EQ(server.AddSession(sessions.back().get()), i);
  }
  CRTPSession extra(5000, 0);
  EXPECT_EQ(server.AddSession(&extra), -1);
  // Emptying slot 3 works once; the second try finds it empty, and 1024 is one past the last slot.
  // The next session takes the freed slot.
  EXPECT_EQ(server.RemoveSession(3), 0);
  EXPECT_EQ(server.RemoveSession(3), -1);
  EXPECT_EQ(server.RemoveSession(1024), -1);
  EXPECT_EQ(server.AddSession(&extra), 3);
  // No socket at all: idle.
  EXPECT_EQ(server.Poll(), 1);
}

TEST(RtpServerBase, TcpVariantSkipsUdpSessionsAndIdlesWhenTheOnlySocketClosed) {
  // The true selects the TCP variant: the UDP session still gets a slot, but its sockets are not
  // watched, so a round reports idle.
  CRTPServerBase server(nullptr, true);
  CRTPSession udp(1, 0);
  ASSERT_GT(ListenOnFreePair(&udp), 0);
  ASSERT_GE(server.AddSession(&udp), 0);
  EXPECT_EQ(server.Poll(), 1);

  MediaRecorder media;
  Qovra::CRTPCommUnit unit(9, &media);
  unit.CreateRtpSession(1);
  tp_test::RawListener listener("127.0.0.1");
  ASSERT_GE(unit.StartRecv("127.0.0.1", listener.Port(), 0), 0);
  RawSocket peer = listener.Accept();
  const int slot = server.AddSession(unit.GetRtpSession());
  ASSERT_GE(slot, 0);
  std::vector<uint8_t> stream = Framed(1, 4, 'a');
  const std::vector<uint8_t> second = Framed(2, 2, 'b');
  stream.insert(stream.end(), second.begin(), second.end());
  ASSERT_EQ(platform::SocketSend(peer.get(), stream.data(), static_cast<int32_t>(stream.size())),
            static_cast<int32_t>(stream.size()));
  ASSERT_TRUE(DriveUntil([&] { server.Poll(); }, [&] { return media.Count() == 2; }));
  EXPECT_EQ(media.Payloads(), (std::vector<std::string>{"aaaa", "bb"}));
  peer.Close();
  ASSERT_TRUE(DriveUntil([&] { server.Poll(); }, [&] { return media.m_closes.load() > 0; }));
  for (int i = 0; i < 5; ++i) server.Poll();
  EXPECT_EQ(media.m_closes.load(), 1);
  EXPECT_FALSE(unit.IsStarted());
  EXPECT_EQ(server.Poll(), 1);
}

TEST(RtpServerBase, SocketsAbove1023AreServed) {
  std::vector<std::unique_ptr<RawSocket>> filler;
  // Descriptors are handed out from the lowest free number, so open ones are held until the
  // session's sockets land above 1023, the limit of select's usual descriptor set.
  while (filler.empty() || filler.back()->get() < 1100) {
    filler.emplace_back(new RawSocket(platform::kFamilyInet, platform::kSocketDatagram));
    ASSERT_GE(filler.back()->get(), 0);
  }
  MediaRecorder media;
  Qovra::CRTPCommUnit unit(4, &media);
  unit.CreateRtpSession(0);
  const int port = ListenOnFreePair(unit.GetRtpSession());
  ASSERT_GT(port, 0);
  ASSERT_GT(unit.GetRtpSession()->GetRtpServer()->GetSocket(), 1023);
  CRTPServerBase server(nullptr, false);
  ASSERT_GE(server.AddSession(unit.GetRtpSession()), 0);
  RawSocket sender = BoundUdp("127.0.0.1");
  const std::vector<uint8_t> rtp = HexBytes("80 21 00 05 00 00 00 01 00 00 00 09  41");
  ASSERT_EQ(platform::SocketSendTo(sender.get(), rtp.data(), 13, Numeric("127.0.0.1", port)), 13);
  EXPECT_TRUE(DriveUntil([&] { server.Poll(); }, [&] { return media.Count() == 1; }));
}

// A session whose delivery removes itself: the round leaves it alone after.
class SelfRemover : public Qovra::IRTPCommListener {
 public:
  int32_t OnMediaData(int32_t, const uint8_t*, int32_t, CRTPPacket*) override {
    // Called from within the round that is serving this session, so waiting for the round to end
    // would never finish; the removal takes effect at once.
    m_result = m_server->TryRemoveSession(m_slot);
    ++m_calls;
    return 0;
  }
  int32_t OnMediaClose(int32_t) override { return 0; }
  CRTPServerBase* m_server = nullptr;
  int m_slot = -1;
  int m_result = -5;
  int m_calls = 0;
};

TEST(RtpServerBase, RemovalFromInsideADeliveryIsImmediateAndElsewhereNeverWaits) {
  SelfRemover remover;
  Qovra::CRTPCommUnit unit(4, &remover);
  unit.CreateRtpSession(0);
  const int port = ListenOnFreePair(unit.GetRtpSession());
  CRTPServerBase server(nullptr, false);
  remover.m_server = &server;
  remover.m_slot = server.AddSession(unit.GetRtpSession());
  RawSocket sender = BoundUdp("127.0.0.1");
  const std::vector<uint8_t> rtp = HexBytes("80 21 00 05 00 00 00 01 00 00 00 09  41");
  for (int i = 0; i < 3; ++i) platform::SocketSendTo(sender.get(), rtp.data(), 13, Numeric("127.0.0.1", port));
  ASSERT_TRUE(DriveUntil([&] { server.Poll(); }, [&] { return remover.m_calls > 0; }));
  EXPECT_EQ(remover.m_result, 0);
  EXPECT_EQ(server.GetSessionCount(), 0);

  // Another thread's attempt during a round reports busy at once.
  std::atomic<bool> inRound{false};
  std::atomic<bool> release{false};
  class Blocker : public Qovra::IRTPCommListener {
   public:
    Blocker(std::atomic<bool>& in, std::atomic<bool>& out) : m_in(in), m_out(out) {}
    int32_t OnMediaData(int32_t, const uint8_t*, int32_t, CRTPPacket*) override {
      // Keeps the round open until the test lets go, which makes the busy state certain and not a
      // matter of timing.
      m_in = true;
      while (!m_out) platform::SleepMs(1);
      return 0;
    }
    int32_t OnMediaClose(int32_t) override { return 0; }
    std::atomic<bool>& m_in;
    std::atomic<bool>& m_out;
  } blocker(inRound, release);
  Qovra::CRTPCommUnit blocked(5, &blocker);
  blocked.CreateRtpSession(0);
  const int port2 = ListenOnFreePair(blocked.GetRtpSession());
  const int slot = server.AddSession(blocked.GetRtpSession());
  Qovra::CRTPThread thread(&server);
  ASSERT_TRUE(thread.Start());
  platform::SocketSendTo(sender.get(), rtp.data(), 13, Numeric("127.0.0.1", port2));
  ASSERT_TRUE(WaitFor([&] { return inRound.load(); }));
  EXPECT_EQ(server.TryRemoveSession(slot), CRTPServerBase::kBusy);
  // Let go before the removal and before Stop, which could not finish while the delivery is held.
  release = true;
  // Busy may still be returned until the round has ended, so the removal is tried again.
  EXPECT_TRUE(WaitFor([&] { return server.TryRemoveSession(slot) == 0; }));
  thread.Stop();
}

// A delivery that waits for another thread to add a session (a host opening
// a stream from inside its data callback): the addition must not wait for
// the round that waits for it.
class AddingListener : public Qovra::IRTPCommListener {
 public:
  int32_t OnMediaData(int32_t, const uint8_t*, int32_t, CRTPPacket*) override {
    // The first delivery starts the helper thread; later ones leave it alone.
    if (m_adder.joinable()) return 0;
    m_adder = std::thread([this] { m_slot = m_server->AddSession(m_added); });
    // Waiting inside the delivery keeps the round open; if AddSession waited for the round, this
    // would run out and store false.
    m_returnedInRound = WaitFor([this] { return m_slot.load() != kNotYet; });
    return 0;
  }
  int32_t OnMediaClose(int32_t) override { return 0; }
  // AddSession returns a slot from 0 up or -1, so -2 stands apart as not returned yet.
  static constexpr int kNotYet = -2;
  CRTPServerBase* m_server = nullptr;
  CRTPSession* m_added = nullptr;
  std::thread m_adder;
  std::atomic<int> m_slot{kNotYet};
  std::atomic<bool> m_returnedInRound{false};
};

TEST(RtpServerBase, AdditionThatARoundWaitsForIsServedFromTheNextRound) {
  CRTPServerBase server(nullptr, false);
  AddingListener opener;
  Qovra::CRTPCommUnit first(4, &opener);
  first.CreateRtpSession(0);
  const int firstPort = ListenOnFreePair(first.GetRtpSession());
  MediaRecorder media;
  Qovra::CRTPCommUnit added(5, &media);
  added.CreateRtpSession(0);
  const int addedPort = ListenOnFreePair(added.GetRtpSession());
  ASSERT_GT(firstPort, 0);
  ASSERT_GT(addedPort, 0);
  opener.m_server = &server;
  opener.m_added = added.GetRtpSession();
  ASSERT_EQ(server.AddSession(first.GetRtpSession()), 0);
  RawSocket sender = BoundUdp("127.0.0.1");
  const std::vector<uint8_t> rtp = HexBytes("80 21 00 05 00 00 00 01 00 00 00 09  41");
  // Sent before the thread starts; it waits in the socket and makes the first delivery happen in a
  // round of the thread.
  platform::SocketSendTo(sender.get(), rtp.data(), 13, Numeric("127.0.0.1", firstPort));
  Qovra::CRTPThread thread(&server);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(WaitFor([&] { return opener.m_slot.load() != AddingListener::kNotYet; }));
  // After Stop the test may run rounds itself, and joining the helper makes its slot final.
  thread.Stop();
  opener.m_adder.join();
  EXPECT_TRUE(opener.m_returnedInRound.load()) << "the addition waited for the round";
  EXPECT_EQ(opener.m_slot.load(), 1);
  // Served from the next round on, in the slot it was given.
  platform::SocketSendTo(sender.get(), rtp.data(), 13, Numeric("127.0.0.1", addedPort));
  EXPECT_TRUE(DriveUntil([&] { server.Poll(); }, [&] { return media.Count() == 1; }));
  EXPECT_EQ(server.GetSessionCount(), 2);
  EXPECT_EQ(server.RemoveSession(1), 0);
  EXPECT_EQ(server.AddSession(added.GetRtpSession()), 1) << "a removed slot is free again";
}

// The receive thread blocks on its sockets: what used to be caught by a
// fixed tick must now wake it. A missed wake-up hangs these tests.
TEST(RtpThread, PacketQueuedWhileTheThreadSleepsGoesOutAndStopEndsTheWait) {
  MediaRecorder media;
  Qovra::CRTPCommUnit unit(7, &media);
  unit.CreateRtpSession(0);
  ASSERT_GT(ListenOnFreePair(unit.GetRtpSession()), 0);
  RawSocket mediaServerRtp = BoundUdp("127.0.0.1");
  RawSocket mediaServerRtcp = BoundUdp("127.0.0.1");
  ASSERT_GE(unit.StartRecv("127.0.0.1", tp_test::SocketLocalPort(mediaServerRtp.get()),
                           tp_test::SocketLocalPort(mediaServerRtcp.get())),
            0);
  // Another thread touches a served session only under the server's lock.
  CThreadMutex* lock = new CThreadMutex;
  // This server gets a lock, since the test queues a packet on a session the running thread
  // serves.
  CRTPServerBase server(lock, false);
  Qovra::CRTPThread thread(&server);
  CRTPSession* session = unit.GetRtpSession();
  const int slot = server.AddSession(session);
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(thread.Start());
  ASSERT_FALSE(ReadDatagram(mediaServerRtp.get()).empty());  // the tunnel packet
  // The tunnel packet must have left the queue, or the thread could still be awake on its account.
  ASSERT_TRUE(WaitFor([&] {
    AX_Guard<CNewMutex> guard(*lock);
    return session->GetQueuedCount() == 0;
  }));
  // Nothing queued, no datagram: only the receiver-report deadline is left,
  // seconds away, so the next send needs the queue's wake-up.
  {
    const orb::DRef<CRTPPacket> packet = CPacketPool::GetRTPPacket();
    packet->SetPayload(reinterpret_cast<const uint8_t*>("Z"), 1);
    // Held only for this block: the thread needs the same lock to send, so keeping it during the
    // read would stall both.
    AX_Guard<CNewMutex> guard(*lock);
    ASSERT_EQ(session->QueueRtpPacket(packet.Get()), 0);
  }
  const std::vector<uint8_t> sent = ReadDatagram(mediaServerRtp.get());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), 'Z');
  EXPECT_TRUE(thread.Stop());
  EXPECT_EQ(server.RemoveSession(slot), 0);
}

TEST(RtpThread, StopEndsThreadsBlockedWithAndWithoutSessions) {
  CRTPServerBase server(nullptr, false);
  // A new thread on the same server each time, so a stop request that comes early or late must
  // neither be lost nor end the next thread.
  for (int i = 0; i < 50; ++i) {
    Qovra::CRTPThread thread(&server);
    ASSERT_TRUE(thread.Start());
    if (i % 2 == 1) platform::SleepMs(1);  // sometimes already blocked, sometimes not yet
    EXPECT_TRUE(thread.Stop());
  }
  CRTPSession session(1, 0);
  ASSERT_GT(ListenOnFreePair(&session), 0);
  ASSERT_EQ(server.AddSession(&session), 0);
  Qovra::CRTPThread thread(&server);
  ASSERT_TRUE(thread.Start());
  platform::SleepMs(5);
  EXPECT_TRUE(thread.Stop());
  EXPECT_EQ(server.RemoveSession(0), 0);
}

// A thread with no session sleeps on the wake-up alone: a session added then
// is watched at once, and once removed it is not read any more.
TEST(RtpThread, SessionAddedToASleepingThreadIsServed) {
  CRTPServerBase server(nullptr, false);
  Qovra::CRTPThread thread(&server);
  ASSERT_TRUE(thread.Start());
  platform::SleepMs(5);  // the thread blocks on the wake-up alone
  MediaRecorder media;
  Qovra::CRTPCommUnit unit(4, &media);
  unit.CreateRtpSession(0);
  const int port = ListenOnFreePair(unit.GetRtpSession());
  ASSERT_GT(port, 0);
  const int slot = server.AddSession(unit.GetRtpSession());
  ASSERT_GE(slot, 0);
  RawSocket sender = BoundUdp("127.0.0.1");
  const std::vector<uint8_t> rtp = HexBytes("80 21 00 05 00 00 00 01 00 00 00 09  41");
  ASSERT_EQ(platform::SocketSendTo(sender.get(), rtp.data(), 13, Numeric("127.0.0.1", port)), 13);
  EXPECT_TRUE(WaitFor([&] { return media.Count() == 1; }));
  // Removed while the thread still runs, so the watched sockets must change under it.
  EXPECT_EQ(server.RemoveSession(slot), 0);
  // Removed: a datagram now stays unread.
  ASSERT_EQ(platform::SocketSendTo(sender.get(), rtp.data(), 13, Numeric("127.0.0.1", port)), 13);
  platform::SleepMs(20);
  EXPECT_EQ(media.Count(), 1u);
  EXPECT_TRUE(thread.Stop());
}

// Other processes start their allocators at the same port: a run of pairs
// they hold must not fail the open, however long it is.
TEST(RtpLocalPort, ListenGoesOnPastPairsOtherSocketsHold) {
  // The next pairs: base+2..base+9. Even ports held for three of them, the
  // odd (RTCP) port for the fourth, more than the old four attempts. Tests
  // running beside this one hold ports too: a run they touch is skipped.
  uint32_t base = 0;
  std::vector<std::unique_ptr<RawSocket>> holders;
  for (int tries = 0; tries < 100 && holders.size() < 4; ++tries) {
    holders.clear();
    // Bases above 60000 are passed over, so that base + 10 stays below the top at 65532 and the
    // run does not wrap.
    base = RtpLocalPortAlloc();
    while (base > 60000) base = RtpLocalPortAlloc();
    // Base + 9 is the odd half of the pair at base + 8: its even port can be bound, and the pair
    // fails at the RTCP port.
    for (uint32_t port : {base + 2, base + 4, base + 6, base + 9}) {
      holders.emplace_back(new RawSocket(platform::kFamilyInet, platform::kSocketDatagram));
      // A port someone else holds spoils the run; clearing the list makes the outer loop start
      // over from a new base.
      if (platform::SocketBind(holders.back()->get(), Numeric("0.0.0.0", static_cast<int>(port))) != 0) {
        holders.clear();
        break;
      }
    }
  }
  ASSERT_EQ(holders.size(), 4u) << "no free run of ports on this machine";
  CRTPSession session(1, 0);
  std::vector<int32_t> failed;
  const int32_t port = ListenOnNextFreeRtpPair(&session, "0.0.0.0",
                                               [&](uint32_t, int32_t p, int32_t) { failed.push_back(p); });
  ASSERT_GE(port, static_cast<int32_t>(base + 10));
  EXPECT_EQ(port % 2, 0);
  const std::vector<int32_t> held = {static_cast<int32_t>(base + 2), static_cast<int32_t>(base + 4),
                                     static_cast<int32_t>(base + 6), static_cast<int32_t>(base + 8)};
  // More pairs may fail after these four if other sockets hold them, so only the first four are
  // compared.
  ASSERT_GE(failed.size(), held.size());
  EXPECT_EQ(std::vector<int32_t>(failed.begin(), failed.begin() + 4), held) << "the allocator's order is kept";
  EXPECT_EQ(tp_test::SocketLocalPort(session.GetRtpServer()->GetSocket()), port);
  EXPECT_EQ(tp_test::SocketLocalPort(session.GetRtcpServer()->GetSocket()), port + 1);
}

TEST(RtpLocalPort, WrapsAfter65532AndNeverRepeatsAcrossThreads) {
  std::vector<uint32_t> a;
  std::vector<uint32_t> b;
  // Each thread fills its own vector, so only the allocator is shared between them.
  std::thread t1([&] {
    for (int i = 0; i < 40000; ++i) a.push_back(RtpLocalPortAlloc());
  });
  std::thread t2([&] {
    for (int i = 0; i < 40000; ++i) b.push_back(RtpLocalPortAlloc());
  });
  t1.join();
  t2.join();
  for (const std::vector<uint32_t>* ports : {&a, &b}) {
    for (size_t i = 1; i < ports->size(); ++i) ASSERT_NE((*ports)[i], (*ports)[i - 1]);
    // Even ports from 4588 to 65532 make (65532 - 4588) / 2 + 1 = 30473 values, so 80000 draws go
    // round more than twice.
    for (uint32_t p : *ports) ASSERT_TRUE(p >= 4588 && p <= 65532 && p % 2 == 0) << p;
  }
  // 80000 draws pass the top: 65532 is followed by 4588 somewhere.
  std::set<uint32_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_TRUE(all.count(65532) == 1 && all.count(4588) == 1);
  // Draws on until the top comes up, at most one round, since the other two threads are done.
  uint32_t last = RtpLocalPortAlloc();
  while (last != 65532) last = RtpLocalPortAlloc();
  EXPECT_EQ(RtpLocalPortAlloc(), 4588u);
}

}  // namespace
