// The simulated media server: RTSP over TCP on the simulated servers' base,
// speaking what the library's media roads send and expect, and an RTP
// sender of a small bundled payload set.
//
// What it takes: SETUP without a DESCRIBE before it, on a URI that carries
// the "?token=" query (401 without it); the Transport forms the library
// writes: "RTP/AVP/UDP;unicast;client_port=a-b" (with or without
// "destination="), "RTP/AVP/TCP; interleaved=0-1" and the private
// "RTP/AVP/KXTP;unicast" (RTP over a TCP connection the client makes to
// the answered server_port, in the private framing); PLAY with or without
// Range and Speed, PAUSE, TEARDOWN and OPTIONS. One stream per RTSP
// connection, as the library opens them.
//
// What it sends once a stream plays: RTP packets of payload type 33 whose
// payloads are SimMediaPayloads() in order (or a loaded clip's, for a
// viewer: LoadClipFile), a few per loop round (or as many as AllowPackets
// permits); the pace is the server's, not the clip's own bit rate. A live stream loops over the set for as
// long as it plays; a playback stream (its PLAY carried a Speed) sends the
// set once and then ends the data: a SET_PARAMETER request with its
// Session header (and, when asked, a zero-length RTP packet before it). A
// talk stream (a URI path with "talk" in it) sends audio payloads of type 0
// and records what the client sends on interleaved channel 0 (the uplink).
//
// Faults: a rule refuses, never answers, or closes the connection on the
// next request(s) of a method; CloseConnections() drops every connection.
//
// Threads: every public method may be called from any thread; records are
// copies. The RTSP handling and the sending run on the server's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simplatform/sim_server.h"

namespace simplatform {

// The payload type of the video payloads (MPEG-2 transport stream) and of
// the talk stream's audio (G.711 mu-law).
constexpr uint8_t kSimVideoPayloadType = 33;
constexpr uint8_t kSimAudioPayloadType = 0;
constexpr uint32_t kSimMediaSsrc = 0x51A0C0DE;
constexpr int32_t kSimTsPacket = 188;

// The bundled payload set: kCount payloads of one to three 188-byte
// transport-stream packets each (sync byte, PID 0x100, a continuity counter
// running through the set), each holding its own index, so that order and
// loss can be told from the payloads alone.
struct SimMediaPayloadSet {
  static constexpr int32_t kCount = 24;
};
const std::vector<std::string>& SimMediaPayloads();
// The talk stream's audio payloads: kCount payloads of 400 bytes.
const std::vector<std::string>& SimAudioPayloads();
// The index written in a payload of either set, -1 for a payload of none.
int32_t SimPayloadIndex(const std::string& payload);

// A recorded MPEG transport stream cut into RTP payloads of up to
// kSimTsPacketsPerPayload 188-byte packets (1316 bytes, the usual cut for
// MPEG-TS over RTP). False, with out untouched, when bytes is empty or is
// not whole transport-stream packets each starting with the sync byte.
constexpr int32_t kSimTsPacketsPerPayload = 7;
bool SimCutTransportStream(const std::string& bytes, std::vector<std::string>* out);

// The largest payload SetPayloadBytes makes: whole transport-stream packets
// that still fit an interleaved frame (a 16-bit length, the RTP header in it).
constexpr int32_t kSimMaxPayloadBytes = (65535 - 12) / kSimTsPacket * kSimTsPacket;

// One RTSP request as it arrived.
struct SimRtspRecord {
  int32_t connection = 0;
  std::string method;
  std::string uri;
  std::string head;  // the whole head, request line and headers
  // The value of a header ("" when it is missing).
  std::string Header(const std::string& name) const;
};

// One RTP packet the client sent on interleaved channel 0.
struct SimUplinkPacket {
  int32_t connection = 0;
  uint8_t payloadType = 0;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  std::string payload;
};

enum class SimMediaFault {
  kNone,
  kRefuse,             // answers with `status`
  kStall,              // never answers; the connection stays
  kCloseBeforeAnswer,  // closes the connection on the request
  kAnswerBytes,        // answers with the bytes of SetAnswerBytes as they stand
};

struct SimMediaFaultRule {
  static constexpr int32_t kAlways = -1;
  SimMediaFault fault = SimMediaFault::kNone;
  std::string method;  // "SETUP", "PLAY"...; empty for every method
  int32_t count = kAlways;
  int32_t status = 461;
};

class SimMediaServer final : public SimServer {
 public:
  static constexpr int32_t kDefaultPacketsPerRound = 4;

  SimMediaServer();
  ~SimMediaServer() override;

  // "rtsp://127.0.0.1:<port>/<path>": a URL of this server.
  std::string Url(const std::string& path) const;

  // Packets a playing stream sends per loop round (about 10 ms); 0 sends
  // none until AllowPackets.
  void SetPacketsPerRound(int32_t n);
  // Counting mode, for benchmarks: every stream together sends no more
  // than total packets in all (a running total, raised by the caller), as
  // fast as they are allowed. A negative total goes back to paced mode.
  void AllowPackets(int64_t total);
  // A playback stream ends its data with a zero-length RTP packet too.
  void SetEmptyPacketAtEnd(bool on);
  // Video streams send this MPEG-TS file (cut by SimCutTransportStream)
  // in place of the bundled set. Before Start only; false, keeping the
  // bundled set, when the file cannot be read or is not a transport stream.
  bool LoadClipFile(const std::string& path);
  // For throughput benchmarks: video streams send payloads of bytes (cut
  // down to whole transport-stream packets, between one packet and
  // kSimMaxPayloadBytes) in place of the bundled set or a clip, indexed as
  // the bundled set is, and interleaved frames are written a batch at a
  // time, not one send per packet. Before Start only; 0 keeps the set.
  void SetPayloadBytes(int32_t bytes);
  // Session ids of streams set up from now on: length characters (digits,
  // the number zero-padded in front); 0 for the plain number.
  void SetSessionIdLength(int32_t length);
  // The timeout the SETUP answer states (";timeout=N"); 0 states none.
  void SetSessionTimeout(int32_t seconds);

  void AddFault(const SimMediaFaultRule& rule);
  // What a kAnswerBytes fault sends (a malformed answer); "%CSEQ%" in it
  // becomes the request's CSeq.
  void SetAnswerBytes(const std::string& bytes);
  std::string AnswerBytes() const;
  void ClearFaults();

  // Forgets the RTSP requests, the uplink and the datagram counts.
  void ClearMediaRecords();
  std::vector<SimRtspRecord> RtspRequests() const;
  // Requests of one method.
  std::vector<SimRtspRecord> RtspRequests(const std::string& method) const;
  int32_t RtspCount(const std::string& method) const;
  std::vector<SimUplinkPacket> Uplink() const;
  // RTP packets sent, over all streams (the empty end packets too).
  int64_t PacketsSent() const { return m_packetsSent.load(); }
  // Datagrams that came to a stream's RTP port (the client's "tunnel"
  // packet) and to its RTCP port.
  int32_t RtpDatagramsReceived() const;
  int32_t RtcpDatagramsReceived() const;
  // Streams set up and not torn down or closed; of them, playing now.
  int32_t Streams() const;
  int32_t PlayingStreams() const;
  // End-of-data requests sent.
  int32_t EndsOfData() const;

 protected:
  void OnRequest(int32_t, CFLMessage&, std::string_view) override {}
  void OnBytes(int32_t connection, const char* data, int32_t length) override;
  void OnConnectionClosed(int32_t connection) override;
  int32_t OnRound() override;

 private:
  struct Stream;
  struct Request {
    std::string method;
    std::string uri;
    std::string head;
    std::string cseq;
    std::string Header(const std::string& name) const;
  };

  // Cuts what the connection's buffer holds: requests and '$' frames.
  void Cut(int32_t connection);
  void OnRtsp(int32_t connection, const Request& request);
  void OnUplink(int32_t connection, int32_t channel, const std::string& frame);
  void Reply(int32_t connection, const Request& request, int32_t status, const std::string& headers = "");
  void Setup(int32_t connection, const Request& request);
  void Play(int32_t connection, const Request& request);
  // True when the request names the connection's stream (454 otherwise).
  Stream* StreamOf(int32_t connection, const Request& request);
  SimMediaFaultRule TakeFault(const std::string& method);
  // Sends the next packet of a stream; false when it cannot now.
  bool SendNext(Stream& stream);
  bool SendPacket(Stream& stream, const std::string& payload, uint8_t payloadType, bool marker);
  void EndOfData(Stream& stream);
  // Hands what a stream batched to its connection.
  void FlushBatch(Stream& stream);
  void ServeSockets(Stream& stream);
  void CountStreams();
  // What a video stream sends: the clip, or the bundled set without one.
  const std::vector<std::string>& VideoPayloads() const;

  // Written before Start only, read on the server thread.
  std::vector<std::string> m_clip;
  bool m_batchFrames = false;

  // Server thread only.
  std::map<int32_t, std::string> m_input;
  std::map<int32_t, std::unique_ptr<Stream>> m_streams;
  uint32_t m_nextSession = 1000;
  uint32_t m_nextEndCseq = 1;

  std::atomic<int32_t> m_perRound{kDefaultPacketsPerRound};
  std::atomic<int64_t> m_allowed{-1};
  std::atomic<int64_t> m_packetsSent{0};
  std::atomic<bool> m_emptyAtEnd{false};
  std::atomic<int32_t> m_sessionIdLength{0};
  std::atomic<int32_t> m_sessionTimeout{0};

  // Guarded by RecordLock().
  std::vector<SimMediaFaultRule> m_faults;
  std::string m_answerBytes;  // RecordLock
  std::vector<SimRtspRecord> m_records;
  std::vector<SimUplinkPacket> m_uplink;
  int32_t m_rtpIn = 0;
  int32_t m_rtcpIn = 0;
  int32_t m_streamCount = 0;
  int32_t m_playingCount = 0;
  int32_t m_endsOfData = 0;
};

}  // namespace simplatform
