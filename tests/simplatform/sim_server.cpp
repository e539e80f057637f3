/*
 * Runs a single-threaded poll loop that accepts loopback connections, feeds received bytes to a
 * parser per connection and passes whole messages to the derived server. A request travels from
 * ReadFrom through the parser to Deliver, which records it and calls OnRequest; the reply goes
 * through Answer, the fault rules and Wire into the connection's send buffer. Connections, parsers
 * and delayed answers belong to the server thread, so other threads reach them through Post.
 * Records and fault rules are shared under m_recordLock, and Notify wakes the waiting tests.
 * Ending a connection is a two-step affair: code sets m_closing, and the loop drops the connection
 * at the end of the round.
 */
#include "simplatform/sim_server.h"

#include <algorithm>
#include <iterator>

#include "platform/socket_address.h"
#include "platform/socket_error.h"
#include "protocol/cfl_message.h"
#include "protocol/cfl_stream_parser.h"
#include "protocol/http_common.h"
#include "protocol/i_cmd_listener.h"
#include "protocol/text_scan.h"

namespace simplatform {
namespace {

// The server thread's longest sleep: posted work and late answers wait at
// most this long.
constexpr int32_t kPollIntervalMs = SimServer::kRoundIntervalMs;
constexpr int32_t kListenBacklog = 16;
constexpr int32_t kReadChunk = 65536;
// What kAnswerGarbage sends: no start line the parser knows.
constexpr std::string_view kGarbage = "%%this is no protocol message%%\r\n\r\n";
// What kAnswerBadBody carries: framing intact, XML cut off.
constexpr std::string_view kBadBody = "<Organization><Department coding=\"001\"";

}  // namespace

// One accepted connection: its socket, its parser and what waits to be
// written. Server thread only.
class SimServer::Connection final : public ICmdListener {
 public:
  Connection(SimServer& server, int32_t id, platform::SocketHandle socket)
      : m_server(server), m_id(id), m_socket(socket), m_parser(new CFLStreamParser(0, id, this)) {}
  ~Connection() override {
    if (m_resetAtEnd) {
      platform::SocketCloseWithReset(m_socket);
    } else {
      platform::SocketClose(m_socket);
    }
  }

  // A small body is still inside the message, while OnLargePdu receives a large one beside it.
  // Both forms meet in Deliver, so OnRequest sees one kind of body view.
  void OnPdu(int32_t, int32_t, CFLMessage* message) override {
    if (message != nullptr) m_server.Deliver(*this, *message, message->Http().BodyView());
  }
  void OnLargePdu(int32_t, int32_t, CFLMessage* message, const char* body, int32_t length) override {
    if (message != nullptr) m_server.Deliver(*this, *message, std::string_view(body, static_cast<size_t>(length)));
  }
  void onError(int32_t, int32_t, int32_t code) override {
    // A stream the parser gave up on cannot be read any further.
    if (code == kErrorStreamBroken) m_closing = true;
  }

  SimServer& m_server;
  const int32_t m_id;
  const platform::SocketHandle m_socket;
  std::unique_ptr<CFLStreamParser> m_parser;
  // Bytes before m_outSent have been written already. WriteTo resets both members together once
  // everything is out, so an empty m_out implies an m_outSent of 0, which Queue relies on.
  std::string m_out;
  size_t m_outSent = 0;
  bool m_closeAfterWrite = false;
  // Ends with a reset rather than an orderly close.
  bool m_resetAtEnd = false;
  // Set to end the connection at the end of the loop round (never while its
  // parser is running).
  bool m_closing = false;
  // The last sequence received per operation.
  std::map<uint32_t, uint32_t> m_sequenceByOperation;
  // Deliver shifts this pair before it calls OnRequest. When sequences 5 and 6 arrive in turn,
  // m_lastSequence is 6 and m_sequenceBefore is 5 while 6 is being handled.
  uint32_t m_lastSequence = 0;
  bool m_hasLastSequence = false;
  // The sequence of the request received before the one being handled.
  uint32_t m_sequenceBefore = 0;
  bool m_hasSequenceBefore = false;
};

SimServer::SimServer(const char* name, Framing framing) : m_name(name), m_framing(framing) {}

SimServer::~SimServer() { Stop(); }

int SimServer::Start(int32_t port) {
  if (m_running.load()) return -1;
  platform::SocketAddress address;
  int32_t rc = platform::ParseNumericAddress(kHost, port, &address);
  if (rc != 0) return rc;
  const int32_t s = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
  if (s < 0) return s;
  // A restart on the same port must not wait for the old connections'
  // TIME_WAIT.
  platform::SocketSetOption(s, platform::kSocketReuseAddress, 1);
  rc = platform::SocketBind(s, address);
  if (rc == 0) rc = platform::SocketListen(s, kListenBacklog);
  platform::SocketAddress bound;
  // With port 0 the system picks the port at bind time, so the real number has to be read back
  // before it can be published in m_port.
  if (rc == 0) rc = platform::SocketGetLocalAddress(s, &bound);
  if (rc != 0) {
    platform::SocketClose(s);
    return rc;
  }
  m_listener = s;
  m_port.store(platform::AddressPort(bound));
  m_stopping.store(false);
  {
    // Work posted while the last run was ending is not for this one.
    std::lock_guard<std::mutex> lock(m_postLock);
    m_posted.clear();
  }
  // Set before the thread starts, because Post and PushToMarked refuse work while this is false.
  // It is taken back if the thread cannot start.
  m_running.store(true);
  if (m_thread.Start([this] { Run(); }) != 0) {
    m_running.store(false);
    platform::SocketClose(m_listener);
    m_listener = platform::kInvalidSocket;
    return -1;
  }
  return 0;
}

// The thread is joined before the listener is closed, since the loop polls that socket until it
// ends. m_running falls last, so a Start during the shutdown gets -1 instead of a second thread.
// m_port keeps its number, which lets a test start again on the same port.
void SimServer::Stop() {
  if (!m_running.load()) return;
  m_stopping.store(true);
  m_thread.Join();
  platform::SocketClose(m_listener);
  m_listener = platform::kInvalidSocket;
  {
    std::lock_guard<std::mutex> lock(m_postLock);
    m_posted.clear();
  }
  m_running.store(false);
  // Wakes WaitFor callers whose condition looks at Running().
  Notify();
}

// The port is only bound, not listened on, and is released before returning, so another socket may
// take it afterwards.
int32_t SimServer::FreePort() {
  platform::SocketAddress address;
  if (platform::ParseNumericAddress(kHost, 0, &address) != 0) return 0;
  const int32_t s = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
  if (s < 0) return 0;
  platform::SocketAddress bound;
  int32_t port = 0;
  if (platform::SocketBind(s, address) == 0 && platform::SocketGetLocalAddress(s, &bound) == 0) {
    port = platform::AddressPort(bound);
  }
  platform::SocketClose(s);
  return port > 0 ? port : 0;
}

void SimServer::AddFault(const SimFaultRule& rule) {
  std::lock_guard<std::mutex> lock(m_recordLock);
  m_faults.push_back(rule);
}

void SimServer::ClearFaults() {
  std::lock_guard<std::mutex> lock(m_recordLock);
  m_faults.clear();
}

std::vector<SimRequestRecord> SimServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_recordLock);
  return m_requests;
}

int32_t SimServer::RequestCount(uint32_t operation) const {
  std::lock_guard<std::mutex> lock(m_recordLock);
  return static_cast<int32_t>(std::count_if(m_requests.begin(), m_requests.end(), [&](const SimRequestRecord& r) {
    return !r.answer && (operation == SimFaultRule::kAnyOperation || r.operation == operation);
  }));
}

// Drops the request records only. The connection counters and the sequences remembered per
// connection stay, so later wrong-sequence faults still refer to earlier requests.
void SimServer::ClearRecords() {
  std::lock_guard<std::mutex> lock(m_recordLock);
  m_requests.clear();
}

int32_t SimServer::OpenConnections() const {
  std::lock_guard<std::mutex> lock(m_recordLock);
  return m_open;
}

int32_t SimServer::AcceptedConnections() const {
  std::lock_guard<std::mutex> lock(m_recordLock);
  return m_accepted;
}

void SimServer::CloseConnections() {
  // Posted work runs before the loop collects closing connections, so the marked ones are dropped
  // in the same round.
  Post([this] {
    for (auto& entry : m_connections) entry.second->m_closing = true;
  });
}

bool SimServer::WaitFor(const std::function<bool()>& condition, int32_t timeout_ms) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lock(m_recordLock);
      // The generation is read before the condition is tried. A Notify that falls between a failed
      // try and the wait then changes m_generation, and the wait ends at once instead of missing
      // it.
      seen = m_generation;
    }
    // Called without the lock, because conditions usually read records through methods that take
    // m_recordLock, which is not recursive. It is tried before the deadline is checked, so even a
    // timeout of 0 gives it one try.
    if (condition()) return true;
    std::unique_lock<std::mutex> lock(m_recordLock);
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // The 50 ms cap covers conditions that depend on something which changes without a Notify.
    const auto wake = std::min(deadline, now + std::chrono::milliseconds(50));
    m_recorded.wait_until(lock, wake, [&] { return m_generation != seen; });
  }
}

// Takes m_recordLock itself, so the caller must not hold it.
void SimServer::Notify() const {
  {
    std::lock_guard<std::mutex> lock(m_recordLock);
    ++m_generation;
  }
  m_recorded.notify_all();
}

void SimServer::Post(std::function<void()> work) {
  // Work posted from the server thread runs inline, ahead of anything other threads have queued.
  // Queued work does not interrupt the poll, so it waits for the loop to come round.
  if (m_thread.IsCurrent()) {
    work();
    return;
  }
  if (!m_running.load()) return;
  std::lock_guard<std::mutex> lock(m_postLock);
  m_posted.push_back(std::move(work));
}

int SimServer::PushToMarked(const std::map<int32_t, bool>& marks,
                            std::function<void(int32_t)> push) {
  if (!Running()) return -1;
  std::vector<int32_t> targets;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    for (const auto& entry : marks) {
      if (entry.second) targets.push_back(entry.first);
    }
  }
  // The lock is released by now, because on the server thread Post runs push inline and push may
  // need that lock. The count is of connections marked at this moment; one that ends before the
  // work runs is still counted.
  const int32_t count = static_cast<int32_t>(targets.size());
  if (count > 0) {
    Post([push = std::move(push), targets = std::move(targets)] {
      for (int32_t connection : targets) push(connection);
    });
  }
  return count;
}

std::vector<int32_t> SimServer::ConnectionIds() const {
  std::vector<int32_t> ids;
  for (const auto& entry : m_connections) {
    if (!entry.second->m_closing) ids.push_back(entry.first);
  }
  return ids;
}

size_t SimServer::QueuedBytes(int32_t connection) const {
  auto it = m_connections.find(connection);
  return it != m_connections.end() ? it->second->m_out.size() - it->second->m_outSent : 0;
}

void SimServer::Run() {
  platform::SetCurrentThreadName(m_name.c_str());
  std::vector<platform::SocketPollEntry> entries;
  std::vector<int32_t> ids;
  while (!m_stopping.load()) {
    entries.clear();
    ids.clear();
    // The listener is entry 0, so entries[i] belongs to the connection ids[i - 1].
    entries.push_back({m_listener, platform::kPollIn, 0});
    for (const auto& entry : m_connections) {
      const Connection& conn = *entry.second;
      int16_t events = platform::kPollIn;
      // Write readiness is asked for only while bytes are waiting. An idle socket is nearly always
      // writable, and polling for it would keep the loop spinning.
      if (conn.m_outSent < conn.m_out.size()) events |= platform::kPollOut;
      entries.push_back({conn.m_socket, events, 0});
      ids.push_back(entry.first);
    }
    // The sleep is the shortest of the derived server's wish, 10 ms and the time to the next
    // delayed answer. With a wish of 10 and an answer due in 3 ms it is 3; an overdue answer makes
    // it 0.
    int32_t wait = std::max<int32_t>(0, std::min<int32_t>(m_nextWait, kPollIntervalMs));
    const auto now = Clock::now();
    for (const Delayed& d : m_delayed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(d.due - now).count();
      wait = std::min<int32_t>(wait, static_cast<int32_t>(std::max<int64_t>(left, 0)));
    }
    const int32_t ready = platform::SocketPoll(entries.data(), static_cast<int32_t>(entries.size()), wait);
    if (ready > 0) {
      if (entries[0].revents & platform::kPollIn) AcceptAll();
      for (size_t i = 1; i < entries.size(); ++i) {
        // Looked up by id because entries describe the map as it was before the poll. Connections
        // that AcceptAll has just added have no entry yet and are served from the next round on.
        auto it = m_connections.find(ids[i - 1]);
        if (it == m_connections.end()) continue;
        const int16_t revents = entries[i].revents;
        // Hang-up and error are read as well, so that the receive call reports the end and
        // ReadFrom handles it in one place.
        if (revents & (platform::kPollIn | platform::kPollHup | platform::kPollErr)) ReadFrom(*it->second);
        if (revents & platform::kPollOut) WriteTo(*it->second);
      }
    }
    // Late answers, posted work and the derived server's round come before the closing sweep, so a
    // close that any of them asks for takes effect in this round.
    SendDueDelayed();
    RunPosted();
    m_nextWait = OnRound();
    // The ids are gathered first because Drop erases from the map being walked.
    std::vector<int32_t> closing;
    for (const auto& entry : m_connections) {
      if (entry.second->m_closing) closing.push_back(entry.first);
    }
    for (int32_t id : closing) Drop(id);
  }
  // On the way out each connection still passes through Drop, so the derived server gets its
  // OnConnectionClosed. Bytes still queued and answers still delayed are discarded.
  std::vector<int32_t> all;
  for (const auto& entry : m_connections) all.push_back(entry.first);
  for (int32_t id : all) Drop(id);
  m_delayed.clear();
}

void SimServer::AcceptAll() {
  for (;;) {
    const int32_t s = platform::SocketAccept(m_listener, nullptr);
    if (s < 0) return;
    platform::SocketSetOption(s, platform::kSocketNoDelay, 1);
    // Ids only count up, also across a restart, so a delayed answer for an ended connection cannot
    // reach a newer one.
    const int32_t id = m_nextConnection++;
    m_connections.emplace(id, std::make_unique<Connection>(*this, id, s));
    {
      std::lock_guard<std::mutex> lock(m_recordLock);
      ++m_open;
      ++m_accepted;
    }
    // The connection is already in the map, so the hook may send on it. The lock is released
    // because an override may take it.
    OnConnectionOpened(id);
    Notify();
  }
}

void SimServer::ReadFrom(Connection& conn) {
  char buffer[kReadChunk];
  while (!conn.m_closing) {
    const int32_t n = platform::SocketRecv(conn.m_socket, buffer, sizeof(buffer));
    if (n == -platform::kWsaEWouldBlock) return;
    if (n <= 0) {
      // Marked before the hook runs, so anything the hook tries to send on this connection is
      // refused by Queue. Both 0 (end of stream) and a failed read end up here.
      conn.m_closing = true;
      OnClientClosed(conn.m_id);
      return;
    }
    OnBytes(conn.m_id, buffer, n);
    // Handling a message may set m_closing, which the loop condition checks before the next read.
    if (m_framing == Framing::kPlatform) conn.m_parser->InputData(buffer, n);
  }
}

// Sends pieces of at most 1 MiB until the buffer is empty or the socket takes no more. In the
// second case m_outSent marks where the next writable round goes on. A failed send ends the
// connection without calling OnClientClosed.
void SimServer::WriteTo(Connection& conn) {
  while (conn.m_outSent < conn.m_out.size()) {
    const size_t left = conn.m_out.size() - conn.m_outSent;
    const int32_t n = platform::SocketSend(conn.m_socket, conn.m_out.data() + conn.m_outSent,
                                           static_cast<int32_t>(std::min<size_t>(left, 1 << 20)));
    if (n == -platform::kWsaEWouldBlock) return;
    if (n <= 0) {
      conn.m_closing = true;
      return;
    }
    conn.m_outSent += static_cast<size_t>(n);
  }
  conn.m_out.clear();
  conn.m_outSent = 0;
  // Reached only with an empty buffer, so an answer that closes the connection is handed to the
  // socket completely first.
  if (conn.m_closeAfterWrite) conn.m_closing = true;
}

void SimServer::Drop(int32_t connection) {
  auto it = m_connections.find(connection);
  if (it == m_connections.end()) return;
  // Input left unread would make the close a reset, which can cost the peer
  // an answer it has not read yet: read it away and end the sending side
  // first.
  const platform::SocketHandle s = it->second->m_socket;
  if (!it->second->m_resetAtEnd) {
    char scrap[4096];
    // Bounded at 256 reads of 4096 bytes, 1 MiB in all, so a peer that keeps sending cannot hold
    // up the loop. These bytes reach neither OnBytes nor the parser.
    for (int i = 0; i < 256 && platform::SocketRecv(s, scrap, sizeof(scrap)) > 0; ++i) {
    }
    platform::SocketShutdown(s, 1);
  }
  m_connections.erase(it);  // closes the socket
  {
    std::lock_guard<std::mutex> lock(m_recordLock);
    --m_open;
  }
  // Called after the erase and outside the lock: the hook may take RecordLock(), and a send to
  // this id finds nothing.
  OnConnectionClosed(connection);
  Notify();
}

void SimServer::RunPosted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> lock(m_postLock);
    // Swapped out so that the work runs without m_postLock and other threads can go on posting.
    // What they add meanwhile waits for the next round.
    work.swap(m_posted);
  }
  for (auto& w : work) w();
}

void SimServer::SendDueDelayed() {
  const auto now = Clock::now();
  std::vector<Delayed> due;
  // Items not yet due stay in front and due ones move behind, both in the order they were added.
  // Trickled pieces depend on that: with pieces due at 0, 5 and 10 ms, a round at 7 ms queues the
  // first two in order.
  auto split = std::stable_partition(m_delayed.begin(), m_delayed.end(), [&](const Delayed& d) { return d.due > now; });
  std::move(split, m_delayed.end(), std::back_inserter(due));
  m_delayed.erase(split, m_delayed.end());
  for (Delayed& d : due) Queue(d.connection, std::move(d.bytes), d.after);
}

void SimServer::Queue(int32_t connection, std::string bytes, After after) {
  auto it = m_connections.find(connection);
  if (it == m_connections.end() || it->second->m_closing) return;
  Connection& conn = *it->second;
  // A large batch on an idle connection is taken over, not copied.
  if (conn.m_out.empty()) {
    conn.m_out = std::move(bytes);
  } else {
    conn.m_out += bytes;
  }
  // The mark concerns the whole buffer, so bytes queued earlier are written before the close. With
  // empty bytes and an empty buffer, WriteTo ends the connection straight away.
  if (after != After::kStayOpen) conn.m_closeAfterWrite = true;
  if (after == After::kReset) conn.m_resetAtEnd = true;
  // Write what the socket takes now; the rest goes when it is writable.
  WriteTo(conn);
}

void SimServer::SendRaw(int32_t connection, std::string bytes) {
  Queue(connection, std::move(bytes), After::kStayOpen);
}

// Only marks the connection, because the caller may be inside a callback from that connection's
// parser, which must outlive the call. Output the socket has not taken by the end of the round is
// not sent.
void SimServer::CloseConnection(int32_t connection) {
  auto it = m_connections.find(connection);
  if (it != m_connections.end()) it->second->m_closing = true;
}

void SimServer::Deliver(Connection& conn, CFLMessage& message, std::string_view body) {
  // One chunk of input can hold several requests; those after a close are neither recorded nor
  // handled.
  if (conn.m_closing) return;
  SimRequestRecord record;
  record.connection = conn.m_id;
  record.answer = message.GetMsgType() != CFLMessage::kMsgTypeRequest;
  record.operation = message.m_operation;
  record.name = message.OperationName();
  record.sequence = message.m_sequence;
  record.session = message.m_session;
  record.id = message.m_id;
  record.unit = message.m_unit;
  // Copied because the view is valid only during this call.
  record.body.assign(body.data(), body.size());
  {
    std::lock_guard<std::mutex> lock(m_recordLock);
    m_requests.push_back(std::move(record));
  }
  // Shifted before OnRequest, since Answer reads m_sequenceBefore for the wrong-sequence fault.
  // The peer's answers shift it too, though they stay out of the per-operation map.
  conn.m_sequenceBefore = conn.m_lastSequence;
  conn.m_hasSequenceBefore = conn.m_hasLastSequence;
  conn.m_lastSequence = message.m_sequence;
  conn.m_hasLastSequence = true;
  // Answers to the server's pushes name no request of the peer's.
  if (message.GetMsgType() == CFLMessage::kMsgTypeRequest) {
    conn.m_sequenceByOperation[message.m_operation] = message.m_sequence;
  }
  // Answers to the server's own pushes are recorded, never handled.
  if (message.GetMsgType() == CFLMessage::kMsgTypeRequest) OnRequest(conn.m_id, message, body);
  Notify();
}

SimFaultRule SimServer::TakeFault(uint32_t operation) {
  std::lock_guard<std::mutex> lock(m_recordLock);
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
    if (it->operation != SimFaultRule::kAnyOperation && it->operation != operation) continue;
    // Copied before the rule may be erased. A count of 2 fires twice: the first call leaves 1, the
    // second reaches 0 and removes the rule.
    SimFaultRule rule = *it;
    if (it->count != SimFaultRule::kAlways && --it->count <= 0) m_faults.erase(it);
    return rule;
  }
  return SimFaultRule{};
}

std::string SimServer::Wire(CFLMessage& message, std::string_view body, int32_t contentType) {
  HTTPCommon& http = message.Http();
  const bool hasBody = !body.empty();
  if (hasBody) {
    http.m_contentType = contentType;
    http.m_contentLength = static_cast<int32_t>(body.size());
    // A large body is only announced here through its length and type, and is appended after the
    // encoded head below.
    if (body.size() < static_cast<size_t>(HTTPCommon::kLargeBodyThreshold)) {
      http.SetBody(body.data(), static_cast<int32_t>(body.size()));
    }
  }
  // A class that writes its own body would replace the one placed here;
  // such a body is sent through the framing as it stands.
  const int rc = hasBody ? message.EncodeFramingOnly() : message.Encode();
  if (rc != 0 || http.m_outputLength <= 0) return std::string();
  const bool large = http.m_contentLength >= HTTPCommon::kLargeBodyThreshold;
  // For a large body m_outputLength includes the body's length, so it is subtracted to get the
  // head alone. A 10000-byte body with an output length of 10200 leaves a head of 200 bytes.
  const size_t headLength =
      static_cast<size_t>(http.m_outputLength) - (large ? static_cast<size_t>(http.m_contentLength) : 0);
  std::string out(http.m_output, headLength);
  if (large) out.append(body.data(), body.size());
  return out;
}

void SimServer::Answer(int32_t connection, const CFLMessage& request, CFLMessageResponse& response, std::string_view body,
                       int32_t contentType) {
  auto it = m_connections.find(connection);
  if (it == m_connections.end() || it->second->m_closing) return;
  Connection& conn = *it->second;
  // Taken only once the connection is known to be open, so an answer to an ended connection uses
  // up no fault.
  const SimFaultRule rule = TakeFault(request.m_operation);
  bool closeAfter = false;
  switch (rule.fault) {
    case SimFault::kCloseBeforeAnswer:
      conn.m_closing = true;
      return;
    case SimFault::kStall:
      return;
    case SimFault::kAnswerGarbage:
      Queue(connection, std::string(kGarbage), After::kStayOpen);
      return;
    case SimFault::kAnswerBadBody:
      // Replaced before encoding, so the content length matches the cut-off text and only the XML
      // is broken.
      body = kBadBody;
      contentType = kHTTPContentXml;
      break;
    // Prefers the last sequence received for the operation in sequence_of, then the sequence of
    // the message before this one. When a connection's first request has sequence 7, there is
    // neither, and the answer carries 1007.
    case SimFault::kAnswerWrongSequence: {
      const auto other = conn.m_sequenceByOperation.find(rule.sequence_of);
      if (rule.sequence_of != 0 && other != conn.m_sequenceByOperation.end()) {
        response.m_sequence = other->second;
      } else {
        response.m_sequence = conn.m_hasSequenceBefore ? conn.m_sequenceBefore : request.m_sequence + 1000;
      }
      break;
    }
    case SimFault::kAnswerStatus:
      response.Http().m_status = rule.status;
      protocol::CopyCut(response.Http().m_reason, "Error");
      break;
    case SimFault::kCloseAfterAnswer:
      closeAfter = true;
      break;
    // These do not change the message itself; the first two act on the encoded bytes below.
    case SimFault::kAnswerLate:
    case SimFault::kAnswerRaw:
    case SimFault::kNone:
      break;
  }
  std::string wire = Wire(response, body, contentType);
  if (wire.empty()) return;
  if (rule.fault == SimFault::kAnswerLate) {
    // The connection is not held up meanwhile, so answers to later requests can overtake this one.
    // If the connection ends first, Queue drops the bytes.
    m_delayed.push_back({Clock::now() + std::chrono::milliseconds(rule.delay_ms), connection, std::move(wire),
                         After::kStayOpen});
    return;
  }
  if (rule.fault == SimFault::kAnswerRaw) {
    QueueRaw(connection, rule, std::move(wire));
    return;
  }
  Queue(connection, std::move(wire), closeAfter ? After::kClose : After::kStayOpen);
}

void SimServer::QueueRaw(int32_t connection, const SimFaultRule& rule, std::string wire) {
  std::string bytes = rule.rewrite ? rule.rewrite(wire) : std::move(wire);
  const After after = rule.reset_after ? After::kReset : After::kStayOpen;
  // Without trickling the bytes go out at once. An empty rewrite also takes this path, so a rule
  // with reset_after can reset the connection without sending anything.
  if (rule.trickle_bytes <= 0 || bytes.empty()) {
    Queue(connection, std::move(bytes), after);
    return;
  }
  const size_t piece = static_cast<size_t>(rule.trickle_bytes);
  const auto start = Clock::now();
  // Each piece is due delay_ms after the one before, the first immediately. Ten bytes with
  // trickle_bytes 4 and delay_ms 20 give pieces of 4, 4 and 2 bytes at 0, 20 and 40 ms. Only the
  // last carries the reset, which would otherwise cut off the rest.
  for (size_t at = 0, n = 0; at < bytes.size(); at += piece, ++n) {
    const bool last = at + piece >= bytes.size();
    m_delayed.push_back({start + std::chrono::milliseconds(rule.delay_ms * static_cast<int64_t>(n)), connection,
                         bytes.substr(at, piece), last ? after : After::kStayOpen});
  }
}

int SimServer::Send(int32_t connection, CFLMessage& message, std::string_view body, int32_t contentType) {
  auto it = m_connections.find(connection);
  if (it == m_connections.end() || it->second->m_closing) return -1;
  // The URI has to be written before Wire encodes the message. The type check comes first because
  // the cast is valid for requests only.
  if (message.GetMsgType() == CFLMessage::kMsgTypeRequest) static_cast<CFLMessageRequest&>(message).WriteUri();
  std::string wire = Wire(message, body, contentType);
  if (wire.empty()) return -1;
  // The 0 returned after this means the bytes were handed to Queue, not that the peer has received
  // them.
  Queue(connection, std::move(wire), After::kStayOpen);
  return 0;
}

}  // namespace simplatform
