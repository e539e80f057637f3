/*
 * Answers client requests on one listener and sends picture packets from a second one, the feed.
 * Requests reach OnCommand, which chooses the answer by operation number; a car-info answer names
 * the feed's port, where a client connects to receive what SendParts frames. The setters and the
 * answers share their settings under RecordLock(), so a test can change them while the server
 * runs. StartAll brings the feed up first, because the answers carry its port. Alarms and device
 * states are pushed to logged-in connections on demand, independent of any request.
 */
#include "simplatform/sim_pcs.h"

#include <pugixml.hpp>

#include <utility>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/http_codes.h"
#include "protocol/text_scan.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/extended/cfl_cu_batch_get_status.h"
#include "protocol/messages/extended/cfl_cu_car_info.h"
#include "protocol/messages/extended/cfl_cu_dp_alarm.h"
#include "protocol/messages/extended/cfl_cu_wanted_alarm.h"
#include "protocol/messages/interserver/cfl_device_status.h"

namespace simplatform {

namespace {

// The framing: version 2 with the extension bit, extension profile 1 of
// one word whose first two bytes are the packet's length, little-endian.
constexpr uint8_t kFramedByte0 = 0x90;
// 12 bytes of RTP header, 4 of extension header and one extension word of 4.
constexpr size_t kFramedHeader = 20;

// The picture server itself, as its status answers describe it.
constexpr const char* kServersStatus =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ServersStatus>\n"
    "  <Platform domainID=\"sim\" version=\"1.0.0.0\" status=\"1\">\n"
    "    <Server code=\"12\" type=\"12\" version=\"5.2\" cpu=\"7\" memUsed=\"20\" status=\"1\""
    " ip=\"127.0.0.1\" port=\"9200\" name=\"pcs1\">\n"
    "      <User activeNum=\"3\"/>\n"
    "    </Server>\n"
    "  </Platform>\n"
    "</ServersStatus>\n";

// Writes the lowest bytes of value, highest first: 0x1234 with bytes 2 gives 12 34. Higher bits
// are dropped. bytes must not exceed 4, since a shift by 32 or more is undefined for uint32_t.
void PutBigEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

SimPictureFeed::SimPictureFeed() : SimServer("simPcsFeed") {}

// Stops here and not only in the base class, so that no posted task still uses m_seq while this
// object is being taken apart.
SimPictureFeed::~SimPictureFeed() { Stop(); }

std::string SimPictureFeed::Frame(const SimPicturePart& part, uint16_t seq) {
  // The length counts header and payload together: a payload of 300 bytes gives 320 = 0x0140,
  // written low byte first as 40 01. The field has 16 bits, so a payload may have at most 65515
  // bytes.
  const size_t length = kFramedHeader + part.payload.size();
  std::string out;
  out.push_back(static_cast<char>(kFramedByte0));
  // The marker takes the top bit and the type the lower seven: type 26 with the marker gives 0x9A.
  out.push_back(static_cast<char>((part.marker ? 0x80 : 0) | (part.payloadType & 0x7F)));
  PutBigEndian(out, seq, 2);
  // Derived from the sequence number, so it advances by 1000 a packet: sequence 3 carries 3000.
  PutBigEndian(out, 1000u * seq, 4);  // timestamp
  PutBigEndian(out, 0x50435331, 4);   // SSRC
  PutBigEndian(out, 1, 2);            // extension profile
  PutBigEndian(out, 1, 2);            // one extension word
  out.push_back(static_cast<char>(length & 0xFF));
  out.push_back(static_cast<char>((length >> 8) & 0xFF));
  out.append(2, '\0');
  return out + part.payload;
}

int SimPictureFeed::SendParts(const std::vector<SimPicturePart>& parts) {
  if (!Running()) return -1;
  // Counted before the task is posted. A connection that opens or closes in between makes the
  // result differ from the number actually served.
  const int open = OpenConnections();
  // The parts are captured by value because the caller may return before the task runs. Doing the
  // framing inside the task keeps m_seq on the server thread, so it needs no lock.
  Post([this, parts] {
    std::string bytes;
    // The sequence advances once a part and not once a connection, so every connection receives
    // identical bytes. The first packet has number 1, and after 65535 the counter wraps to 0.
    for (const SimPicturePart& part : parts) bytes += Frame(part, ++m_seq);
    for (int32_t connection : ConnectionIds()) SendRaw(connection, bytes);
  });
  return open;
}

// More than n connections satisfy it too. Wait here before SendParts, which reaches only the
// connections open when its task runs and keeps nothing for later ones.
bool SimPictureFeed::WaitForConnections(int32_t n) const {
  return WaitFor([&] { return OpenConnections() >= n; }, 10000);
}

SimPcs::SimPcs() : SimSessionServer("simPcs", kOpLogin), m_serversStatus(kServersStatus) {}

SimPcs::~SimPcs() {
  // The session server stops first because AnswerCarInfo reads m_feed; the feed has to outlast the
  // last request.
  Stop();
  m_feed.Stop();
}

// Returns the first non-zero result. If the feed fails, the session server is not started; if
// Start() fails, the feed keeps running until the destructor stops it.
int SimPcs::StartAll() {
  const int feed = m_feed.Start();
  if (feed != 0) return feed;
  return Start();
}

void SimPcs::SetKeepAlive(uint32_t seconds) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_keepAlive = seconds;
}

void SimPcs::SetCarInfoAnswer(int32_t status, const std::string& ip, const std::string& url) {
  // The three values change under one lock, so no answer can mix old and new ones.
  std::lock_guard<std::mutex> lock(RecordLock());
  m_carInfoStatus = status;
  m_carInfoIp = ip;
  m_carInfoUrl = url;
}

void SimPcs::SetPictureSession(uint32_t session) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_pictureSession = session;
}

void SimPcs::SetServersStatus(const std::string& document) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_serversStatus = document;
}

void SimPcs::SetStates(const std::map<std::string, int32_t>& states) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_states = states;
}

std::vector<std::string> SimPcs::RefreshedIds() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_refreshed;
}

void SimPcs::FillLoginAnswer(CFLMessageResponse& answer) {
  auto* login = CFLMessageCast<CFLCULoginResponse>(&answer);
  if (login == nullptr) return;
  // RecordLock() is a plain mutex, so this must not be called by a thread that already holds it. A
  // new keep-alive reaches only logins answered after the change.
  std::lock_guard<std::mutex> lock(RecordLock());
  login->m_expires = m_keepAlive;
  login->m_id = 5;
}

void SimPcs::OnCommand(int32_t connection, CFLMessage& request, std::string_view body) {
  switch (request.m_operation) {
    case kOpStartCarInfo:
      AnswerCarInfo(connection, request);
      break;
    case kOpBatchGetStatus:
      AnswerBatchStatus(connection, request, body);
      break;
    case kOpGetServersStatus:
    case kOpGetServerDesc: {
      std::string document;
      {
        // Copied in a block of its own so that the lock is free again before the answer is sent.
        std::lock_guard<std::mutex> lock(RecordLock());
        document = m_serversStatus;
      }
      orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
      if (answer) Answer(connection, request, *answer, document, kHTTPContentXml);
      break;
    }
    default:
      // Operations without a case of their own, kOpStopCarInfo among them, get the plain answer.
      AnswerPlain(connection, request);
      break;
  }
}

void SimPcs::AnswerCarInfo(int32_t connection, CFLMessage& request) {
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  auto* info = CFLMessageCast<CFLCUCarInfoResponse>(answer.Get());
  // If the response created for the request is not a car-info response, nothing is sent.
  if (info == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    info->Http().m_status = m_carInfoStatus;
    // An empty ip or url falls back to kHost, so without any setting the client is led to the feed
    // on this machine.
    protocol::CopyCut(info->m_ip, m_carInfoIp.empty() ? std::string(kHost) : m_carInfoIp);
    protocol::CopyCut(info->m_url, m_carInfoUrl.empty() ? std::string(kHost) : m_carInfoUrl);
    info->m_session = m_pictureSession;
  }
  // Read from the running feed and not from the guarded settings, so the feed must be started
  // before a client asks.
  info->m_port = static_cast<uint32_t>(m_feed.Port());
  info->m_protocol = 1;
  Answer(connection, request, *answer);
}

void SimPcs::AnswerBatchStatus(int32_t connection, CFLMessage& request, std::string_view body) {
  CFLCUBatchGetStatusRequest asked;
  std::vector<std::string> ids;
  // A body or document that cannot be read leaves ids empty. The request is still answered, with
  // an empty DevStatus list, and RefreshedIds() becomes empty too.
  if (asked.DecodeBody(body.data(), static_cast<int32_t>(body.size())) == 0) {
    const std::string_view data = asked.Data();
    pugi::xml_document doc;
    if (doc.load_buffer(data.data(), data.size())) {
      // Takes every child whatever its name. A child without devId adds an empty id, since pugixml
      // returns "" for a missing attribute.
      for (pugi::xml_node child : doc.child("DevStatus").children()) {
        ids.push_back(child.attribute("devId").value());
      }
    }
  }
  std::string document = "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n<DevStatus>\n";
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    // Replaces the earlier list and keeps duplicates and document order.
    m_refreshed = ids;
    for (const std::string& id : ids) {
      const auto found = m_states.find(id);
      // With a table of only {"a": 2}, a refresh of a and b answers 2 for a and the default 1 for
      // b.
      const int32_t state = found != m_states.end() ? found->second : 1;
      document += "\t<DevStatus devId=\"" + id + "\" status=\"" + std::to_string(state) + "\" />\n";
    }
  }
  // Comes after the block, once m_refreshed is stored and the lock released.
  Notify();
  document += "</DevStatus>\n";
  CFLCUBatchGetStatusResponse out;
  // The + 1 includes the terminating zero in the data.
  out.SetData(document.c_str(), static_cast<int32_t>(document.size() + 1));
  out.EncodeBody();
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (!answer) return;
  // Valid only after EncodeBody() and while out lives; the answer gets its own string copy. out
  // serves just to build this body, while the response created from the request is what carries
  // it.
  const std::string_view pairs = out.Body();
  Answer(connection, request, *answer, std::string(pairs), kHTTPContentOctetStream);
}

int SimPcs::PushDpAlarm(const std::string& deviceId, uint32_t channelNo, uint32_t type) {
  // The id and numbers are captured by value, so the callback does not depend on the caller's
  // arguments. A new message is built and stamped for each connection.
  return PushToLoggedIn([this, deviceId, channelNo, type](int32_t connection) {
    auto push = std::make_unique<CFLCUDpAlarmRequest>();
    StampPush(*push);
    protocol::CopyCut(push->m_id, deviceId);
    push->m_channelno = channelNo;
    push->m_type = type;
    // Time, address and picture path are constants, so a test can compare the received alarm with
    // known values.
    push->m_alarmTime = 1700000000;
    protocol::CopyCut(push->m_ptsIp, "10.1.1.1");
    protocol::CopyCut(push->m_img0Path, "/pic/a.jpg");
    Send(connection, *push);
  });
}

int SimPcs::PushWantedAlarm(const std::string& deviceId, uint32_t channelNo, const std::string& carNum) {
  return PushToLoggedIn([this, deviceId, channelNo, carNum](int32_t connection) {
    auto push = std::make_unique<CFLCUWantedAlarmRequest>();
    StampPush(*push);
    protocol::CopyCut(push->m_id, deviceId);
    push->m_channelno = channelNo;
    protocol::CopyCut(push->m_carNum, carNum);
    push->m_beginDate = 1700000000123ull;
    Send(connection, *push);
  });
}

int SimPcs::PushInternalDeviceStatus(const std::string& deviceId, uint8_t status) {
  return PushDeviceStatusOf<CFLDeviceStatusRequest>(deviceId, status);
}

}  // namespace simplatform
