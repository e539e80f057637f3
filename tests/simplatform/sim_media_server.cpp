/*
 * Plays an RTSP server over raw connection bytes. OnBytes gathers input, Cut splits it into
 * requests and interleaved frames, and OnRtsp records a request, applies a matching fault and
 * otherwise runs the method. SETUP creates the connection's one Stream with its transport, PLAY
 * and PAUSE switch it, and OnRound sends packets for playing streams through SendNext and
 * SendPacket. Streams and input buffers belong to the server thread; records, faults and published
 * counts are shared with callers under RecordLock(). CountStreams must follow a change of the
 * streams so that the published counts agree.
 */
#include "simplatform/sim_media_server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/socket.h"
#include "platform/socket_address.h"
#include "platform/socket_error.h"

namespace simplatform {
namespace {

constexpr int32_t kRtpHeader = 12;
// The private TCP framing: the X bit, an extension of profile 1 and one
// word whose first 16 bits hold the packet's total length, little-endian.
constexpr int32_t kFramingExtension = 8;
constexpr uint8_t kVersion2 = 0x80;
constexpr uint8_t kExtensionBit = 0x10;
constexpr uint8_t kMarkerBit = 0x80;
constexpr uint32_t kVideoTicksPerPayload = 3600;  // 90 kHz, 25 payloads a second
constexpr int32_t kAudioPayload = 400;
// A connection's own sender stops while this much waits to be written.
constexpr size_t kMaxQueued = 1 << 20;
// A batching stream hands its frames over once this much is gathered.
constexpr size_t kBatchBytes = 256 << 10;
constexpr size_t kFrameHead = 4;  // '$', channel, 16-bit length
// Input that never makes a request head is not RTSP: the connection ends.
constexpr size_t kMaxHead = 65536;
constexpr int32_t kTsPid = 0x100;
constexpr uint8_t kTsSync = 0x47;  // the first byte of every transport-stream packet
constexpr const char* kIndexTag = "sim payload ";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A header's value in a request head; "" when missing.
std::string HeaderIn(const std::string& head, const std::string& name) {
  const std::string wanted = Lower(name);
  // Starts at the end of the request line, so that line is never taken for a header. Names are
  // compared in lower case, and the first match wins with its leading spaces dropped.
  size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const size_t begin = at + 2;
    const size_t end = head.find("\r\n", begin);
    const std::string line = head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == wanted) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    at = end;
  }
  return std::string();
}

// Overwrites two bytes in place, high byte first, so out must already reach past at + 1; 0x01A4 is
// written as 01 A4.
void PutBig16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>((v >> 8) & 0xff);
  out[at + 1] = static_cast<char>(v & 0xff);
}

void PutBig32(std::string& out, size_t at, uint32_t v) {
  PutBig16(out, at, v >> 16);
  PutBig16(out, at + 2, v & 0xffff);
}

// The bundled set (one to three packets a payload) or, with packetsEach,
// payloads of that many transport-stream packets each.
std::vector<std::string> MakeVideoPayloads(int32_t packetsEach = 0) {
  std::vector<std::string> set;
  uint8_t continuity = 0;
  for (int32_t i = 0; i < SimMediaPayloadSet::kCount; ++i) {
    // Without packetsEach the sizes cycle: payload 0 has one packet, 1 has two, 2 has three, 3 has
    // one again.
    const int32_t packets = packetsEach > 0 ? packetsEach : 1 + i % 3;
    std::string payload;
    for (int32_t k = 0; k < packets; ++k) {
      std::string ts(kSimTsPacket, '\0');
      ts[0] = static_cast<char>(kTsSync);
      // With kTsPid 0x100 this byte is 0x41 on a payload's first packet and 0x01 on the others,
      // and the next byte is 0x00.
      ts[1] = static_cast<char>((k == 0 ? 0x40 : 0x00) | (kTsPid >> 8));  // unit start on the first
      ts[2] = static_cast<char>(kTsPid & 0xff);
      // The counter runs on across payloads, so the transport stream has no gap within the set;
      // its low four bits go from 15 back to 0.
      ts[3] = static_cast<char>(0x10 | (continuity++ & 0x0f));           // payload only
      for (int32_t b = 4; b < kSimTsPacket; ++b) ts[static_cast<size_t>(b)] = static_cast<char>(i * 7 + b);
      payload += ts;
    }
    char tag[32];
    const int n = std::snprintf(tag, sizeof tag, "%s%03d", kIndexTag, static_cast<int>(i));
    // Replaces as many bytes as the tag has, so the payload's length stays the same. The tag
    // starts after the four header bytes; payload 7 carries "sim payload 007" in bytes 4 to 18.
    payload.replace(4, static_cast<size_t>(n), tag, static_cast<size_t>(n));
    set.push_back(std::move(payload));
  }
  return set;
}

std::vector<std::string> MakeAudioPayloads() {
  std::vector<std::string> set;
  for (int32_t i = 0; i < SimMediaPayloadSet::kCount; ++i) {
    std::string payload(kAudioPayload, static_cast<char>(0x7f));
    char tag[32];
    const int n = std::snprintf(tag, sizeof tag, "%s%03d", kIndexTag, static_cast<int>(i));
    payload.replace(0, static_cast<size_t>(n), tag, static_cast<size_t>(n));
    set.push_back(std::move(payload));
  }
  return set;
}

// A datagram socket on 127.0.0.1 at a free port.
platform::SocketHandle BindDatagram(int32_t* port) {
  // Port 0 lets the system choose, and the local address read after the bind tells which port it
  // was. The caller's port is written only on success.
  platform::SocketAddress address;
  if (platform::ParseNumericAddress(SimServer::kHost, 0, &address) != 0) return platform::kInvalidSocket;
  const platform::SocketHandle s = platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram);
  if (s < 0) return platform::kInvalidSocket;
  platform::SocketAddress bound;
  if (platform::SocketBind(s, address) != 0 || platform::SocketGetLocalAddress(s, &bound) != 0) {
    platform::SocketClose(s);
    return platform::kInvalidSocket;
  }
  *port = platform::AddressPort(bound);
  return s;
}

platform::SocketHandle ListenStream(int32_t* port) {
  platform::SocketAddress address;
  if (platform::ParseNumericAddress(SimServer::kHost, 0, &address) != 0) return platform::kInvalidSocket;
  const platform::SocketHandle s = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
  if (s < 0) return platform::kInvalidSocket;
  platform::SocketAddress bound;
  if (platform::SocketBind(s, address) != 0 || platform::SocketListen(s, 4) != 0 ||
      platform::SocketGetLocalAddress(s, &bound) != 0) {
    platform::SocketClose(s);
    return platform::kInvalidSocket;
  }
  *port = platform::AddressPort(bound);
  return s;
}

// Marking the handle invalid makes a second call do nothing, so the destructor of Stream can pass
// sockets that were never opened or were closed early.
void CloseSocket(platform::SocketHandle& s) {
  if (s != platform::kInvalidSocket) platform::SocketClose(s);
  s = platform::kInvalidSocket;
}

}  // namespace

const std::vector<std::string>& SimMediaPayloads() {
  // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
  // callers may hold the reference.
  static const std::vector<std::string> set = MakeVideoPayloads();
  return set;
}

const std::vector<std::string>& SimAudioPayloads() {
  static const std::vector<std::string> set = MakeAudioPayloads();
  return set;
}

bool SimCutTransportStream(const std::string& bytes, std::vector<std::string>* out) {
  const size_t packet = static_cast<size_t>(kSimTsPacket);
  // The checks run over the whole input before out is touched, so a refused input leaves the
  // caller's payloads as they were.
  if (bytes.empty() || bytes.size() % packet != 0) return false;
  for (size_t at = 0; at < bytes.size(); at += packet) {
    if (static_cast<uint8_t>(bytes[at]) != kTsSync) return false;
  }
  const size_t cut = packet * static_cast<size_t>(kSimTsPacketsPerPayload);
  std::vector<std::string> payloads;
  for (size_t at = 0; at < bytes.size(); at += cut) payloads.push_back(bytes.substr(at, cut));
  *out = std::move(payloads);
  return true;
}

int32_t SimPayloadIndex(const std::string& payload) {
  const size_t tag = std::strlen(kIndexTag);
  for (size_t at : {size_t{0}, size_t{4}}) {
    // The size check leaves room for the tag and three digits. Offset 0 finds audio payloads and
    // offset 4 video ones; "sim payload 012" gives 12, since atoi reads decimal.
    if (payload.size() >= at + tag + 3 && payload.compare(at, tag, kIndexTag) == 0) {
      return std::atoi(payload.substr(at + tag, 3).c_str());
    }
  }
  return -1;
}

std::string SimRtspRecord::Header(const std::string& name) const { return HeaderIn(head, name); }

std::string SimMediaServer::Request::Header(const std::string& name) const { return HeaderIn(head, name); }

// One stream set up on a connection. Server thread only.
struct SimMediaServer::Stream {
  enum Kind { kUdp, kTcpFramed, kInterleaved };

  // Erasing a stream from the map, or returning from Setup before it is stored there, closes its
  // sockets here.
  ~Stream() {
    CloseSocket(rtp);
    CloseSocket(rtcp);
    CloseSocket(listener);
    CloseSocket(peer);
  }

  int32_t connection = 0;
  Kind kind = kUdp;
  std::string session;
  std::string uri;
  bool talk = false;
  bool playback = false;
  bool playing = false;
  bool ended = false;
  // Counts payloads sent since the start or the last clock range and is not wrapped; SendNext
  // takes it modulo the set's size, or compares it with that size on playback.
  size_t next = 0;
  uint16_t sequence = 1;
  uint32_t timestamp = 0;
  // kUdp: the server's RTP and RTCP ports and where the RTP goes.
  platform::SocketHandle rtp = platform::kInvalidSocket;
  platform::SocketHandle rtcp = platform::kInvalidSocket;
  platform::SocketAddress to{};
  // kTcpFramed: the listener the client connects to, the connection, and
  // what waits to be written on it.
  platform::SocketHandle listener = platform::kInvalidSocket;
  platform::SocketHandle peer = platform::kInvalidSocket;
  std::string out;
  // kInterleaved with batching: frames not yet handed to the connection.
  std::string batch;
};

SimMediaServer::SimMediaServer() : SimServer("simMedia", Framing::kRaw) {}

SimMediaServer::~SimMediaServer() {
  // The server is stopped first because the streams belong to its thread; clearing them earlier
  // could pull a stream from under a running round.
  Stop();
  m_streams.clear();
}

std::string SimMediaServer::Url(const std::string& path) const {
  return "rtsp://" + std::string(kHost) + ":" + std::to_string(Port()) + "/" + path;
}

void SimMediaServer::SetPacketsPerRound(int32_t n) { m_perRound.store(std::max(0, n)); }
void SimMediaServer::AllowPackets(int64_t total) { m_allowed.store(total); }
void SimMediaServer::SetEmptyPacketAtEnd(bool on) { m_emptyAtEnd.store(on); }
void SimMediaServer::SetSessionIdLength(int32_t length) { m_sessionIdLength.store(length); }
void SimMediaServer::SetSessionTimeout(int32_t seconds) { m_sessionTimeout.store(seconds); }

void SimMediaServer::SetPayloadBytes(int32_t bytes) {
  m_batchFrames = bytes > 0;
  // A size of 0 or less returns to the built-in payloads, and this also drops a clip that
  // LoadClipFile read.
  if (!m_batchFrames) {
    m_clip.clear();
    return;
  }
  // Rounds down to whole packets after the cap, but gives at least one: a size below kSimTsPacket
  // would otherwise come to 0, which MakeVideoPayloads takes as the mixed set.
  const int32_t packets = std::max(1, std::min(bytes, kSimMaxPayloadBytes) / kSimTsPacket);
  m_clip = MakeVideoPayloads(packets);
}

void SimMediaServer::AddFault(const SimMediaFaultRule& rule) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_faults.push_back(rule);
}

void SimMediaServer::SetAnswerBytes(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_answerBytes = bytes;
}

std::string SimMediaServer::AnswerBytes() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_answerBytes;
}

void SimMediaServer::ClearFaults() {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_faults.clear();
}

void SimMediaServer::ClearMediaRecords() {
  // The stream counts and the number of ends of data are not reset here and keep their values.
  std::lock_guard<std::mutex> lock(RecordLock());
  m_records.clear();
  m_uplink.clear();
  m_rtpIn = 0;
  m_rtcpIn = 0;
}

std::vector<SimRtspRecord> SimMediaServer::RtspRequests() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_records;
}

std::vector<SimRtspRecord> SimMediaServer::RtspRequests(const std::string& method) const {
  std::vector<SimRtspRecord> out;
  // The loop runs over a copy of the log, so moving entries out of it leaves m_records intact.
  for (SimRtspRecord& r : RtspRequests()) {
    if (r.method == method) out.push_back(std::move(r));
  }
  return out;
}

int32_t SimMediaServer::RtspCount(const std::string& method) const {
  return static_cast<int32_t>(RtspRequests(method).size());
}

std::vector<SimUplinkPacket> SimMediaServer::Uplink() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_uplink;
}

int32_t SimMediaServer::RtpDatagramsReceived() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_rtpIn;
}

int32_t SimMediaServer::RtcpDatagramsReceived() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_rtcpIn;
}

int32_t SimMediaServer::Streams() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_streamCount;
}

int32_t SimMediaServer::PlayingStreams() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_playingCount;
}

int32_t SimMediaServer::EndsOfData() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_endsOfData;
}

void SimMediaServer::CountStreams() {
  int32_t playing = 0;
  // m_streams needs no lock on its own thread; the lock below only covers the counts that other
  // threads read. An ended stream keeps playing set, so it is left out here.
  for (const auto& entry : m_streams) playing += entry.second->playing && !entry.second->ended;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    m_streamCount = static_cast<int32_t>(m_streams.size());
    m_playingCount = playing;
  }
  Notify();
}

void SimMediaServer::OnBytes(int32_t connection, const char* data, int32_t length) {
  m_input[connection].append(data, static_cast<size_t>(length));
  Cut(connection);
}

void SimMediaServer::OnConnectionClosed(int32_t connection) {
  m_input.erase(connection);
  m_streams.erase(connection);
  CountStreams();
}

void SimMediaServer::Cut(int32_t connection) {
  for (;;) {
    // Looked up anew on each turn: handling a request may close the connection, and
    // OnConnectionClosed erases this buffer.
    auto it = m_input.find(connection);
    if (it == m_input.end() || it->second.empty()) return;
    std::string& in = it->second;
    if (in[0] == '$') {
      if (in.size() < 4) return;
      // The length covers the frame without its four-byte head, high byte first: 01 A4 is 420, so
      // 424 bytes must have arrived.
      const size_t length = (static_cast<uint8_t>(in[2]) << 8) | static_cast<uint8_t>(in[3]);
      if (in.size() < 4 + length) return;
      const int32_t channel = static_cast<uint8_t>(in[1]);
      const std::string frame = in.substr(4, length);
      in.erase(0, 4 + length);
      OnUplink(connection, channel, frame);
      continue;
    }
    const size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (in.size() > kMaxHead) {
        in.clear();
        CloseConnection(connection);
      }
      return;
    }
    Request request;
    request.head = in.substr(0, end + 4);
    // A missing or negative length counts as 0. The request waits until its body has arrived too,
    // and the body is then dropped unread, so it is not taken for the next request.
    const size_t body = static_cast<size_t>(std::max(0, std::atoi(request.Header("Content-Length").c_str())));
    if (in.size() < end + 4 + body) return;
    in.erase(0, end + 4 + body);
    const std::string line = request.head.substr(0, request.head.find("\r\n"));
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    request.method = line.substr(0, sp1);
    if (sp2 != std::string::npos) request.uri = line.substr(sp1 + 1, sp2 - sp1 - 1);
    request.cseq = request.Header("CSeq");
    OnRtsp(connection, request);
  }
}

void SimMediaServer::OnUplink(int32_t connection, int32_t channel, const std::string& frame) {
  // Channel 1 would be RTCP; only the RTP of channel 0 is the uplink.
  if (channel != 0 || frame.size() < static_cast<size_t>(kRtpHeader)) return;
  SimUplinkPacket packet;
  packet.connection = connection;
  // This byte holds the marker in its top bit and the payload type in the other seven: 0xE0 is
  // marker set with type 96.
  packet.payloadType = static_cast<uint8_t>(frame[1]) & 0x7f;
  packet.marker = (static_cast<uint8_t>(frame[1]) & kMarkerBit) != 0;
  packet.sequence = static_cast<uint16_t>((static_cast<uint8_t>(frame[2]) << 8) | static_cast<uint8_t>(frame[3]));
  packet.timestamp = (static_cast<uint32_t>(static_cast<uint8_t>(frame[4])) << 24) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(frame[5])) << 16) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(frame[6])) << 8) |
                     static_cast<uint32_t>(static_cast<uint8_t>(frame[7]));
  // The low four bits of the first byte count contributing sources of four bytes each, so 2 of
  // them put the payload at byte 20. The length is checked again because the earlier test only
  // covered the fixed 12.
  const size_t header = kRtpHeader + 4 * (static_cast<uint8_t>(frame[0]) & 0x0f);
  if (frame.size() < header) return;
  packet.payload = frame.substr(header);
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    m_uplink.push_back(std::move(packet));
  }
  Notify();
}

SimMediaFaultRule SimMediaServer::TakeFault(const std::string& method) {
  std::lock_guard<std::mutex> lock(RecordLock());
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
    if (!it->method.empty() && it->method != method) continue;
    // Copied before the erase, which would invalidate it. Rules are tried in the order added; one
    // with count 2 is left at 1 by its first match and erased by its second.
    SimMediaFaultRule rule = *it;
    if (it->count != SimMediaFaultRule::kAlways && --it->count <= 0) m_faults.erase(it);
    return rule;
  }
  return SimMediaFaultRule{};
}

void SimMediaServer::Reply(int32_t connection, const Request& request, int32_t status, const std::string& headers) {
  const char* reason = status == 200   ? "OK"
                       : status == 401 ? "Unauthorized"
                       : status == 454 ? "Session Not Found"
                       : status == 459 ? "Aggregate Operation Not Allowed"
                       : status == 461 ? "Unsupported Transport"
                       : status == 501 ? "Not Implemented"
                                       : "Error";
  // The headers text must be empty or end in a line break, as what is added after it is the blank
  // line that closes the head.
  SendRaw(connection, "RTSP/1.0 " + std::to_string(status) + " " + reason + "\r\nCSeq: " + request.cseq + "\r\n" +
                          headers + "\r\n");
}

void SimMediaServer::OnRtsp(int32_t connection, const Request& request) {
  // Logged before faults apply, so refused, stalled and dropped requests are in the record too.
  SimRtspRecord record;
  record.connection = connection;
  record.method = request.method;
  record.uri = request.uri;
  record.head = request.head;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    m_records.push_back(std::move(record));
  }
  Notify();
  const SimMediaFaultRule fault = TakeFault(request.method);
  switch (fault.fault) {
    case SimMediaFault::kRefuse:
      Reply(connection, request, fault.status);
      return;
    case SimMediaFault::kStall:
      return;
    case SimMediaFault::kCloseBeforeAnswer:
      CloseConnection(connection);
      return;
    case SimMediaFault::kAnswerBytes: {
      std::string bytes = AnswerBytes();
      // Lets canned bytes carry the sequence of the request they answer; the first occurrence is
      // replaced, and 6 is the length of the marker.
      const size_t at = bytes.find("%CSEQ%");
      if (at != std::string::npos) bytes.replace(at, 6, request.cseq);
      SendRaw(connection, bytes);
      return;
    }
    case SimMediaFault::kNone:
      break;
  }
  if (request.method == "OPTIONS") {
    Reply(connection, request, 200, "Public: SETUP, PLAY, PAUSE, TEARDOWN, OPTIONS, SET_PARAMETER\r\n");
  } else if (request.method == "SETUP") {
    Setup(connection, request);
  } else if (request.method == "PLAY") {
    Play(connection, request);
  } else if (request.method == "PAUSE") {
    // StreamOf has already answered 454 when it returns null, so no else branch is needed.
    if (Stream* stream = StreamOf(connection, request)) {
      stream->playing = false;
      Reply(connection, request, 200, "Session: " + stream->session + "\r\n");
      CountStreams();
    }
  } else if (request.method == "TEARDOWN") {
    if (Stream* stream = StreamOf(connection, request)) {
      // Copied because the erase destroys the stream, and the answer still names its session.
      const std::string session = stream->session;
      m_streams.erase(connection);
      Reply(connection, request, 200, "Session: " + session + "\r\n");
      CountStreams();
    }
  } else {
    // DESCRIBE among them: the library never asks for a description.
    Reply(connection, request, 501);
  }
}

SimMediaServer::Stream* SimMediaServer::StreamOf(int32_t connection, const Request& request) {
  auto it = m_streams.find(connection);
  if (it == m_streams.end() || request.Header("Session") != it->second->session) {
    Reply(connection, request, 454);
    return nullptr;
  }
  return it->second.get();
}

void SimMediaServer::Setup(int32_t connection, const Request& request) {
  if (request.uri.find("?token=") == std::string::npos) {
    Reply(connection, request, 401);
    return;
  }
  if (m_streams.count(connection) != 0) {
    Reply(connection, request, 459);
    return;
  }
  const std::string transport = request.Header("Transport");
  std::unique_ptr<Stream> stream(new Stream);
  stream->connection = connection;
  stream->uri = request.uri;
  // The query is cut off first, so a token that happens to contain "talk" does not turn a video
  // stream into an audio one.
  stream->talk = request.uri.substr(0, request.uri.find('?')).find("talk") != std::string::npos;
  std::string answer;
  const size_t clientPort = transport.find("client_port=");
  if (transport.find("interleaved=") != std::string::npos) {
    stream->kind = Stream::kInterleaved;
    answer = "RTP/AVP/TCP;unicast;interleaved=0-1";
  } else if (transport.find("KXTP") != std::string::npos) {
    stream->kind = Stream::kTcpFramed;
    int32_t port = 0;
    stream->listener = ListenStream(&port);
    if (stream->listener == platform::kInvalidSocket) {
      Reply(connection, request, 500);
      return;
    }
    // The second port only completes the pair in the answer; one listener is opened, at the first.
    answer = "RTP/AVP/KXTP;unicast;server_port=" + std::to_string(port) + "-" + std::to_string(port + 1);
  } else if (clientPort != std::string::npos) {
    stream->kind = Stream::kUdp;
    // atoi stops at the dash: "client_port=5000-5001" gives 5000. Text that is no number gives 0,
    // which the range check below refuses.
    const int32_t rtpTo = std::atoi(transport.c_str() + clientPort + std::strlen("client_port="));
    std::string host = kHost;
    const size_t destination = transport.find("destination=");
    if (destination != std::string::npos) {
      const size_t begin = destination + std::strlen("destination=");
      // Without a closing ";" find gives npos, and npos - begin is still longer than the text
      // left, so substr takes it to the end.
      host = transport.substr(begin, transport.find(';', begin) - begin);
    }
    int32_t rtpPort = 0;
    int32_t rtcpPort = 0;
    stream->rtp = BindDatagram(&rtpPort);
    stream->rtcp = BindDatagram(&rtcpPort);
    // The early return frees the stream, so a socket that did open is closed again.
    if (rtpTo <= 0 || rtpTo > 65535 || stream->rtp == platform::kInvalidSocket ||
        stream->rtcp == platform::kInvalidSocket ||
        platform::ParseNumericAddress(host.c_str(), rtpTo, &stream->to) != 0) {
      Reply(connection, request, 461);
      return;
    }
    answer = transport + ";server_port=" + std::to_string(rtpPort) + "-" + std::to_string(rtcpPort) +
             ";ssrc=51A0C0DE";
  } else {
    Reply(connection, request, 461);
    return;
  }
  // Numeric, as the end-of-data request's Session is read as a number.
  stream->session = std::to_string(m_nextSession++);
  const size_t idLength = static_cast<size_t>(std::max(0, m_sessionIdLength.load()));
  // Pads with zeros on the left: a length of 8 turns session 42 into 00000042. A longer id is not
  // shortened.
  if (stream->session.size() < idLength) stream->session.insert(0, idLength - stream->session.size(), '0');
  // Requests must name the id alone: a strict server keeps the timeout out
  // of the id it compares.
  const int32_t timeout = m_sessionTimeout.load();
  const std::string stated = timeout > 0 ? ";timeout=" + std::to_string(timeout) : "";
  Reply(connection, request, 200,
        "Session: " + stream->session + stated + "\r\nTransport: " + answer + "\r\n");
  m_streams[connection] = std::move(stream);
  CountStreams();
}

void SimMediaServer::Play(int32_t connection, const Request& request) {
  Stream* stream = StreamOf(connection, request);
  if (stream == nullptr) return;
  // Only the playback road sends a Speed.
  if (!request.Header("Speed").empty()) stream->playback = true;
  // A clock range starts the recording (again) at its beginning: a seek.
  if (request.Header("Range").compare(0, 6, "clock=") == 0) {
    stream->next = 0;
    stream->ended = false;
  }
  // Without a clock range next is kept, so a PLAY after a PAUSE goes on where it stopped.
  stream->playing = true;
  Reply(connection, request, 200, "Session: " + stream->session + "\r\n");
  CountStreams();
}

bool SimMediaServer::SendPacket(Stream& stream, const std::string& payload, uint8_t payloadType, bool marker) {
  std::string packet(kRtpHeader, '\0');
  packet[0] = static_cast<char>(kVersion2);
  packet[1] = static_cast<char>((marker ? kMarkerBit : 0) | payloadType);
  PutBig16(packet, 2, stream.sequence);
  PutBig32(packet, 4, stream.timestamp);
  PutBig32(packet, 8, kSimMediaSsrc);
  switch (stream.kind) {
    case Stream::kUdp: {
      packet += payload;
      const int32_t n = platform::SocketSendTo(stream.rtp, packet.data(), static_cast<int32_t>(packet.size()), stream.to);
      // Returning early leaves sequence and timestamp unchanged, so a packet that did not go out
      // makes no gap in the numbering.
      if (n != static_cast<int32_t>(packet.size())) return false;
      break;
    }
    case Stream::kInterleaved: {
      if (m_batchFrames) {
        // Straight into the batch: no string per frame, one send per batch.
        if (QueuedBytes(stream.connection) + stream.batch.size() > kMaxQueued) return false;
        const size_t length = packet.size() + payload.size();
        const char head[kFrameHead] = {'$', '\0', static_cast<char>((length >> 8) & 0xff),
                                       static_cast<char>(length & 0xff)};
        stream.batch.append(head, kFrameHead).append(packet).append(payload);
        if (stream.batch.size() >= kBatchBytes) FlushBatch(stream);
        break;
      }
      if (QueuedBytes(stream.connection) > kMaxQueued) return false;
      packet += payload;
      std::string frame = "$";
      frame += '\0';
      frame += std::string(2, '\0');
      PutBig16(frame, 2, static_cast<uint32_t>(packet.size()));
      SendRaw(stream.connection, frame + packet);
      break;
    }
    case Stream::kTcpFramed: {
      if (stream.peer == platform::kInvalidSocket || stream.out.size() > kMaxQueued) return false;
      packet[0] = static_cast<char>(kVersion2 | kExtensionBit);
      std::string extension(kFramingExtension, '\0');
      extension[1] = 1;  // profile 1
      extension[3] = 1;  // one word
      // The extension counts too: a payload of 400 gives 12 + 8 + 400 = 420, written low byte
      // first as A4 01.
      const uint32_t total = static_cast<uint32_t>(kRtpHeader + kFramingExtension + payload.size());
      extension[4] = static_cast<char>(total & 0xff);
      extension[5] = static_cast<char>((total >> 8) & 0xff);
      stream.out += packet + extension + payload;
      break;
    }
  }
  ++stream.sequence;
  stream.timestamp += stream.talk ? static_cast<uint32_t>(kAudioPayload) : kVideoTicksPerPayload;
  m_packetsSent.fetch_add(1);
  return true;
}

void SimMediaServer::FlushBatch(Stream& stream) {
  if (stream.batch.empty()) return;
  SendRaw(stream.connection, std::move(stream.batch));
  // A moved-from string has no promised content, so it is cleared. The reserve leaves room for a
  // frame beyond kBatchBytes, since SendPacket flushes only after the append that reaches that
  // size.
  stream.batch.clear();
  stream.batch.reserve(kBatchBytes + kFrameHead + kRtpHeader + kSimMaxPayloadBytes);
}

void SimMediaServer::EndOfData(Stream& stream) {
  // Set first, so that CountStreams below no longer counts the stream as playing.
  stream.ended = true;
  if (m_emptyAtEnd.load()) SendPacket(stream, std::string(), kSimVideoPayloadType, true);
  // The end of data follows the last packet on the connection.
  FlushBatch(stream);
  // Counted before it goes, so that a client that read it sees it counted.
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    ++m_endsOfData;
  }
  CountStreams();
  SendRaw(stream.connection, "SET_PARAMETER " + stream.uri + " RTSP/1.0\r\nCSeq: " + std::to_string(m_nextEndCseq++) +
                                 "\r\nSession: " + stream.session + "\r\nContent-Length: 0\r\n\r\n");
}

bool SimMediaServer::LoadClipFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // The extra parentheses keep this from being read as a function declaration. A file that cannot
  // be cut leaves m_clip as it was.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return SimCutTransportStream(bytes, &m_clip);
}

const std::vector<std::string>& SimMediaServer::VideoPayloads() const {
  return m_clip.empty() ? SimMediaPayloads() : m_clip;
}

bool SimMediaServer::SendNext(Stream& stream) {
  if (!stream.playing || stream.ended) return false;
  const std::vector<std::string>& set = stream.talk ? SimAudioPayloads() : VideoPayloads();
  // A playback ends after the last payload, while other streams start the set again through the
  // modulo below. Ending returns false, so the caller's loop stops.
  if (stream.playback && stream.next >= set.size()) {
    EndOfData(stream);
    return false;
  }
  const uint8_t type = stream.talk ? kSimAudioPayloadType : kSimVideoPayloadType;
  if (!SendPacket(stream, set[stream.next % set.size()], type, true)) return false;
  // Reached only once the packet is accepted, so a payload refused by a full queue is tried again
  // later.
  ++stream.next;
  return true;
}

void SimMediaServer::ServeSockets(Stream& stream) {
  char scrap[2048];
  if (stream.kind == Stream::kUdp) {
    // What arrives is counted and thrown away; reading on until an error empties the sockets for
    // this round.
    int32_t rtpIn = 0;
    int32_t rtcpIn = 0;
    while (platform::SocketRecvFrom(stream.rtp, scrap, sizeof scrap, nullptr) >= 0) ++rtpIn;
    while (platform::SocketRecvFrom(stream.rtcp, scrap, sizeof scrap, nullptr) >= 0) ++rtcpIn;
    if (rtpIn + rtcpIn > 0) {
      {
        std::lock_guard<std::mutex> lock(RecordLock());
        m_rtpIn += rtpIn;
        m_rtcpIn += rtcpIn;
      }
      Notify();
    }
    return;
  }
  if (stream.kind != Stream::kTcpFramed) return;
  if (stream.peer == platform::kInvalidSocket) {
    const int32_t s = platform::SocketAccept(stream.listener, nullptr);
    if (s < 0) return;
    stream.peer = s;
    // One peer per stream: with the listener closed no second client can connect.
    CloseSocket(stream.listener);
  }
  for (;;) {
    const int32_t n = platform::SocketRecv(stream.peer, scrap, sizeof scrap);
    // Nothing more to read for now, as opposed to a close or an error, which stops the stream.
    // Bytes read are dropped.
    if (n == -platform::kWsaEWouldBlock) break;
    if (n <= 0) {
      // The client ended the media connection: the stream has nowhere to go.
      CloseSocket(stream.peer);
      stream.playing = false;
      stream.out.clear();
      return;
    }
  }
  while (!stream.out.empty()) {
    // A send may take part of the text; what is left stays in front for the next call.
    const int32_t n = platform::SocketSend(stream.peer, stream.out.data(), static_cast<int32_t>(stream.out.size()));
    if (n <= 0) break;
    stream.out.erase(0, static_cast<size_t>(n));
  }
}

int32_t SimMediaServer::OnRound() {
  // Served before sending to accept new peers and free queue space, and again at the end to write
  // what this round queued.
  for (auto& entry : m_streams) ServeSockets(*entry.second);
  const int64_t allowed = m_allowed.load();
  bool any = false;
  if (allowed >= 0) {
    // Counting mode: round robin over the streams while the total allows.
    bool sent = true;
    // Ends when the total is reached or when a full pass sent nothing, as with paused or blocked
    // streams. With a total of 5 and two ready streams, one sends 3 and the other 2.
    while (sent && m_packetsSent.load() < allowed) {
      sent = false;
      for (auto& entry : m_streams) {
        if (m_packetsSent.load() >= allowed) break;
        // SendNext stands first so that it runs even when an earlier stream has already sent in
        // this pass.
        sent = SendNext(*entry.second) || sent;
      }
    }
    for (const auto& entry : m_streams) any = any || (entry.second->playing && !entry.second->ended);
  } else {
    const int32_t perRound = m_perRound.load();
    for (auto& entry : m_streams) {
      for (int32_t i = 0; i < perRound && SendNext(*entry.second); ++i) {
      }
    }
  }
  // Hands over batches that stayed below kBatchBytes, so no frame is held back for a later round.
  for (auto& entry : m_streams) FlushBatch(*entry.second);
  for (auto& entry : m_streams) ServeSockets(*entry.second);
  // A counting sender is ready again as soon as the total is raised.
  return any ? 0 : kRoundIntervalMs;
}

}  // namespace simplatform
