/*
 * Runs the RTSP clients against a scripted loopback server, or hands them stream bytes and send
 * reports directly, and compares what reaches the recording listeners with what was sent. In the
 * socket tests a request waits in the client until Poll writes it, and answers, server requests
 * and RTP frames surface from later Poll calls, so the tests loop on Poll until a count is
 * reached. Request PDUs are reference counted: the test holds one reference and the client another
 * while the send is pending.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/http_common.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_sess_std_tcp.h"
#include "rtsp/rtsp_client.h"
#include "rtsp/rtsp_pdu.h"
#include "rtsp/rtsp_request_form.h"
#include "rtsp/rtsp_test_server.h"

namespace {

using rtsp_test::Frame;
using rtsp_test::ScriptedServer;

class RecordingRtsp : public IRTSPListener {
 public:
  int OnDisconnect(int, int) override {
    m_events.push_back("disconnect");
    return 0;
  }
  int OnServerRequest(int, int, CRTSPRequestPdu* pdu) override {
    m_events.push_back(std::string("set_parameter ") + pdu->GetRequest()->m_session);
    return 0;
  }
  int OnOptions(int, int, CRTSPRequestPdu*) override {
    m_events.push_back("options");
    return 0;
  }
  int OnResponse(int, int, CRTSPResponsePdu* pdu) override {
    // The CSeq is appended as text, so a 200 answer to request 7 is recorded as "response 200 7".
    m_events.push_back("response " + std::to_string(pdu->GetResponse()->m_status) + " " + pdu->GetResponse()->m_cseq);
    return 0;
  }
  std::vector<std::string> m_events;
};

class CountingRtp : public IRTPListener {
 public:
  int OnRTPPacket(int, int, CRTPPacket* packet) override {
    int32_t len = 0;
    const uint8_t* p = packet->GetPayload(&len);
    // Built from pointer and length, so a zero byte inside a payload does not cut the string
    // short.
    m_payloads.emplace_back(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
    return 0;
  }
  int OnPeerAddress(int, int, const char*, int) override { return 0; }
  int OnRTPClose(int, int) override { return 0; }
  std::vector<std::string> m_payloads;
};

std::string Rtp(uint16_t seq, const std::string& payload) {
  // A twelve-byte RTP header: version 2, payload type 33 without marker, sequence number high byte
  // first, timestamp 1, SSRC 9.
  std::string p = {'\x80', '\x21', static_cast<char>(seq >> 8), static_cast<char>(seq), 0, 0, 0, 1, 0, 0, 0, 9};
  return p + payload;
}

// The PDU comes back with one reference, which the caller must Release.
CRTSPRequestPdu* Options(uint32_t cseq) {
  auto* pdu = new CRTSPRequestPdu();
  pdu->AddRef();
  BuildRtspOptions(cseq, pdu->GetRequest());
  return pdu;
}

TEST(RtspClient, InterleavedConnectionCarriesAnswersRequestsAndChannelZero) {
  ScriptedServer server;
  RecordingRtsp listener;
  CRTSPStdClient client(&listener);
  CountingRtp rtp;
  CRTPSessStdTcp session(1);
  session.SetListeners(&rtp, nullptr);
  client.BindRtpSession(&session);
  client.SetPollTimeout(5, 0);
  ASSERT_GE(client.Connect("127.0.0.1", server.Port()), 0);
  // The nonzero timeout serves Connect; from here DriveUntil calls Poll repeatedly and rechecks
  // its condition between calls.
  client.SetPollTimeout(0, 0);
  EXPECT_EQ(client.GetState(), RtspConnState::kConnected);

  CRTSPRequestPdu* pdu = Options(7);
  ASSERT_GT(client.SendPdu(0, pdu), 0);
  // One reference is the test's, the other the pending send's. The second goes once the bytes are
  // written, although the transaction is still open, so an open transaction does not keep the PDU
  // alive.
  EXPECT_EQ(pdu->GetRefCount(), 2);
  tp_test::DriveUntil([&] { client.Poll(); }, [&] { return client.GetPendingCount() == 0; });
  EXPECT_EQ(pdu->GetRefCount(), 1);
  pdu->Release();
  ASSERT_TRUE(server.Accept());
  EXPECT_EQ(server.ReadRequest(), "OPTIONS * RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 7\r\n\r\n");
  EXPECT_EQ(client.GetOpenTransactionCount(), 1);

  const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n";
  // The first ten bytes of the answer, "RTSP/1.0 2", follow a whole frame. The frame must be
  // delivered without waiting for the rest of the message behind it.
  ASSERT_TRUE(server.Write(Frame(0, Rtp(1, "one")) + answer.substr(0, 10)));
  ASSERT_TRUE(tp_test::DriveUntil([&] { client.Poll(); }, [&] { return rtp.m_payloads.size() == 1; }));
  // The rest of the answer arrives with frames and two server requests in one write. The channel 1
  // frame must not appear among the payloads, and REDIRECT must be passed over without a listener
  // event or the loss of the frame after it.
  ASSERT_TRUE(server.Write(answer.substr(10) + Frame(1, "rtcp") + Frame(0, Rtp(2, "two")) +
                           "SET_PARAMETER rtsp://h/x RTSP/1.0\r\nCSeq: 3\r\nSession: 1234\r\n\r\n" +
                           "REDIRECT rtsp://h/x RTSP/1.0\r\nCSeq: 4\r\n\r\n" + Frame(0, Rtp(3, "three"))));
  ASSERT_TRUE(tp_test::DriveUntil([&] { client.Poll(); }, [&] { return rtp.m_payloads.size() == 3; }));
  EXPECT_EQ(rtp.m_payloads, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(listener.m_events, (std::vector<std::string>{"response 200 7", "set_parameter 1234"}));
  EXPECT_EQ(client.GetOpenTransactionCount(), 0);

  // Talk data goes out framed on the same connection.
  session.SetSender(&client);
  const uint8_t talk[] = {'t', 'k'};
  ASSERT_EQ(session.SendRtp(talk, 2), 0);
  tp_test::DriveUntil([&] { client.Poll(); }, [&] { return client.GetPendingCount() == 0; });
  // 18 bytes are 4 of interleaved framing, 12 of RTP header and 2 of payload.
  const std::string framed = server.ReadBytes(18);
  // The explicit length 6 keeps the zero bytes in the literal. After the dollar sign come channel
  // 0 and the length 0x000e, which is 14: the RTP header plus "tk".
  EXPECT_EQ(framed.substr(0, 6), std::string("$\0\0\x0e\x80\x61", 6));
  EXPECT_EQ(framed.substr(16), "tk");

  server.Close();
  ASSERT_TRUE(tp_test::DriveUntil([&] { client.Poll(); }, [&] { return listener.m_events.size() == 3; }));
  EXPECT_EQ(listener.m_events.back(), "disconnect");
  EXPECT_EQ(client.GetState(), RtspConnState::kLost);
  // The same object connects again.
  ScriptedServer second;
  client.SetPollTimeout(5, 0);
  EXPECT_GE(client.Connect("127.0.0.1", second.Port()), 0);
  EXPECT_EQ(client.GetState(), RtspConnState::kConnected);
}

// Frames are cut straight out of each arrival and only a frame begun in an
// earlier one is held: however the reads split the stream, each frame and
// message is delivered once, in order, and nothing stays behind.
TEST(RtspClient, InterleavedArrivalsSplitAnywhereDeliverEachFrameAndAnswerOnce) {
  // The listener is declared before the client that points to it, so it is built first and
  // destroyed last. The constructor body binds the session once all four members exist.
  struct Bound {
    Bound() {
      session.SetListeners(&rtp, nullptr);
      client.BindRtpSession(&session);
    }
    RecordingRtsp listener;
    CRTSPStdClient client{&listener};
    CountingRtp rtp;
    CRTPSessStdTcp session{1};
  } bound;
  CRTSPStdClient& client = bound.client;
  std::vector<std::string>& payloads = bound.rtp.m_payloads;
  std::vector<std::string>& events = bound.listener.m_events;
  const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n";
  // With its RTP header this packet is 612 bytes, 0x0264, so both bytes of the frame length are
  // nonzero.
  const std::string big(600, 'b');
  // The bare line break between two frames must be skipped silently. No request was sent here, yet
  // both answers must still reach the listener.
  const std::string stream = Frame(0, Rtp(1, "one")) + Frame(0, Rtp(2, big)) + answer + Frame(1, "rtcp") +
                             Frame(0, Rtp(3, "three")) + "\r\n" + Frame(0, Rtp(4, "four")) + answer;
  // Piece sizes run from single bytes to the whole stream at once. The same client serves every
  // round, so bytes left over from one round would spoil the next.
  for (size_t piece = 1; piece <= stream.size(); ++piece) {
    payloads.clear();
    events.clear();
    for (size_t at = 0; at < stream.size(); at += piece) {
      // The last piece is cut to what remains: 10 bytes in pieces of 4 go as 4, 4 and 2.
      const size_t n = stream.size() - at < piece ? stream.size() - at : piece;
      ASSERT_EQ(client.onData(0, 5, stream.data() + at, static_cast<int>(n)), 0) << "pieces of " << piece;
    }
    ASSERT_EQ(payloads, (std::vector<std::string>{"one", big, "three", "four"})) << "pieces of " << piece;
    ASSERT_EQ(events, (std::vector<std::string>{"response 200 7", "response 200 7"}))
        << "pieces of " << piece;
  }
}

TEST(RtspClient, ReportedRowReleasesItselfAndEveryOlderOne) {
  RecordingRtsp listener;
  CRTSPStdClient client(&listener);
  std::vector<CRTSPRequestPdu*> holders;
  std::vector<int> rows;
  // The client is never connected, so the rows stay pending until onSendDone is called by hand.
  for (int i = 0; i < 1500; ++i) {
    holders.push_back(Options(static_cast<uint32_t>(i)));
    rows.push_back(client.SendData(0, "x", 1, holders.back()));
    ASSERT_GT(rows.back(), 0);
  }
  EXPECT_EQ(client.SendData(0, "x", 1, nullptr), -1);
  client.onSendDone(0, 0, rows[1499], 5);  // partial: nothing released
  EXPECT_EQ(client.GetPendingCount(), 1500);
  // Rows 0 to 1200 are 1201 sends, which leaves 299 of the 1500 pending. Row 1201 is the oldest
  // one still holding its PDU.
  client.onSendDone(0, 0, rows[1200], 0);
  EXPECT_EQ(client.GetPendingCount(), 299);
  EXPECT_EQ(holders[0]->GetRefCount(), 1);
  EXPECT_EQ(holders[1201]->GetRefCount(), 2);
  client.onSendDone(0, 0, 999999, 0);  // unknown row: nothing
  EXPECT_EQ(client.GetPendingCount(), 299);
  client.onSendDone(0, 0, rows[1499], 0);
  EXPECT_EQ(client.GetPendingCount(), 0);
  for (CRTSPRequestPdu* holder : holders) {
    EXPECT_EQ(holder->GetRefCount(), 1);
    holder->Release();
  }
}

TEST(RtspClient, UnansweredRequestsKeepOnlyTheNewestThousandOpen) {
  ScriptedServer server;
  RecordingRtsp listener;
  CRTSPClient client(&listener);
  client.SetPollTimeout(5, 0);
  ASSERT_GE(client.Connect("127.0.0.1", server.Port()), 0);
  client.SetPollTimeout(0, 0);
  for (uint32_t cseq = 1; cseq <= 1500; ++cseq) {
    CRTSPRequestPdu* pdu = Options(cseq);
    ASSERT_GT(client.SendPdu(0, pdu), 0);
    // The pending send has its own reference, so the test can give up its share before the bytes
    // are written.
    pdu->Release();
  }
  EXPECT_EQ(client.GetOpenTransactionCount(), CRTSPClient::kMaxOpenTransactions);
  ASSERT_TRUE(tp_test::DriveUntil([&] { client.Poll(); }, [&] { return client.GetPendingCount() == 0; }));
  ASSERT_TRUE(server.Accept());
  // The answer of an open one closes it; one of a forgotten one changes nothing.
  ASSERT_TRUE(server.Write("RTSP/1.0 200 OK\r\nCSeq: 1500\r\n\r\nRTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n"));
  // Both answers are reported, including the one whose transaction was already dropped; only the
  // count below tells them apart.
  ASSERT_TRUE(tp_test::DriveUntil([&] { client.Poll(); }, [&] { return listener.m_events.size() == 2; }));
  EXPECT_EQ(client.GetOpenTransactionCount(), CRTSPClient::kMaxOpenTransactions - 1);
}

TEST(RtspClient, RefusesNullOrUnencodablePdus) {
  RecordingRtsp listener;
  CRTSPClient client(&listener);
  EXPECT_EQ(client.SendPdu(0, nullptr), -1);
  CRTSPRequestPdu* pdu = Options(1);
  // A line feed inside a header value would end the header line early, so encoding has to fail.
  // The refused PDU must keep just the caller's reference.
  pdu->GetRequest()->m_session[0] = '\n';
  pdu->GetRequest()->m_session[1] = '\0';
  EXPECT_EQ(client.SendPdu(0, pdu), -3);
  EXPECT_EQ(pdu->GetRefCount(), 1);
  pdu->Release();
  EXPECT_EQ(client.SendData(0, "x", 1, nullptr), 0);  // the plain client carries no RTP
}

// A close by the peer leads from connected to lost but leaves an idle connection idle, while the
// kClosed event leads from connected back to idle. A lost connection can become connected again.
TEST(RtspConnState, MovesByOneTable) {
  EXPECT_EQ(NextRtspConnState(RtspConnState::kIdle, RtspConnEvent::kConnected), RtspConnState::kConnected);
  EXPECT_EQ(NextRtspConnState(RtspConnState::kConnected, RtspConnEvent::kPeerClosed), RtspConnState::kLost);
  EXPECT_EQ(NextRtspConnState(RtspConnState::kLost, RtspConnEvent::kConnected), RtspConnState::kConnected);
  EXPECT_EQ(NextRtspConnState(RtspConnState::kIdle, RtspConnEvent::kPeerClosed), RtspConnState::kIdle);
  EXPECT_EQ(NextRtspConnState(RtspConnState::kConnected, RtspConnEvent::kClosed), RtspConnState::kIdle);
}

}  // namespace
