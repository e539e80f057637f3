// The base of every client of one platform server (management, device,
// alarm, picture, power-environment server, ...): the module's queue and
// worker, one server session, and what every such client does the same way:
//  - SendRequest builds a server request, stamps it with the server's
//    address and a fresh sequence, sends it and parks the host's request
//    under that sequence with the request's operation and connection;
//  - the answer gate matches every answer cut from the stream to its parked
//    request (sequence and operation), turns a failed status into the reply
//    code and hands a good answer to the module's row of that operation;
//  - the host's commands are served by request rows;
//  - a heartbeat and a reconnect timer, and a watchdog: a session that has
//    received no complete message for three heartbeat periods is lost;
//  - the received bytes and the connection's end are moved to the worker.
// A module is its rows on this base, with its families as collaborators.
//
// Everything but OnTimer, OnRecvData and DealWithNetClose runs on the
// module's worker; those three only post to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/d_ref_obj.h"
#include "core/qovra_message.h"
#include "core/qovra_module.h"
#include "core/qovra_module_env.h"
#include "modules/server/server_session.h"
#include "protocol/cfl_message.h"

namespace Qovra {

class ServerClientModule : public ServerSession, public QOVRAModule {
 public:
  // A message cut from the server's stream: its body is the large body
  // gathered by the parser, or the message's own.
  struct ServerMessage {
    CFLMessage* message = nullptr;
    const char* body = nullptr;
    int32_t length = 0;
  };
  // A host command this module serves: 0 when the request stays parked to be
  // answered later, any other value is answered at once.
  struct RequestRow {
    int32_t cmdId;
    std::function<int32_t(QOVRAMessage* msg)> handle;
  };
  // A good answer of operation to the parked request waiting. failed, when
  // set, runs after a failed answer of operation has been answered.
  // refused, when set, reads a failed status answer into the waiting body
  // before it is answered; failedReply, when not 0, is the reply code of
  // such an answer in place of statusBase + status. Rows are written with
  // Answer(operation, handle) and the With* and ForCommands steps below,
  // never by position.
  struct AnswerRow {
    using Handle = std::function<void(QOVRAMessage* waiting, const ServerMessage& answer)>;
    using Failed = std::function<void(QOVRAMessage* waiting)>;

    uint32_t operation;
    Handle handle;
    Failed failed = nullptr;
    Handle refused = nullptr;
    int32_t failedReply = 0;
    // The waiting commands the row answers; empty: every command.
    std::vector<int32_t> commands = {};

    AnswerRow WithFailed(Failed then) && {
      failed = std::move(then);
      return std::move(*this);
    }
    AnswerRow WithRefused(Handle read) && {
      refused = std::move(read);
      return std::move(*this);
    }
    AnswerRow WithFailedReply(int32_t reply) && {
      failedReply = reply;
      return std::move(*this);
    }
    AnswerRow ForCommands(std::vector<int32_t> only) && {
      commands = std::move(only);
      return std::move(*this);
    }
  };
  // The row of a good answer of operation; a null handle leaves the answer
  // to the gate, which answers the waiting request 0.
  static AnswerRow Answer(uint32_t operation, AnswerRow::Handle handle) {
    return AnswerRow{operation, std::move(handle)};
  }
  // A request the server pushes, served while the session is logged in. The
  // server waits for no answer: the result (0: served) is for tests and
  // log lines only.
  struct PushedRow {
    uint32_t operation;
    std::function<int32_t(const ServerMessage& request)> handle;
  };
  // What a module of this base is.
  struct Shape {
    int32_t moduleType;   // QOVRAModuleType
    int32_t statusBase;   // reply code of a failed status: statusBase + status
    int32_t lostReply;    // answer of the requests a lost connection leaves
    int32_t closeCmd;     // the worker's notice of a closed socket
    const char* logName;  // the module name of its log lines
  };

  // Heartbeat periods without a complete message after which the session
  // is taken for lost.
  static constexpr int32_t kSilentPeriodsLost = 3;

  // Owner. Takes the environment's engine, then starts the worker.
  int32_t Start() override;
  // Owner (not the worker). Joins the worker, kills both timers, closes the
  // socket and answers every waiting request with the shape's lostReply.
  // The logged-in flag stays.
  int32_t Stop() override;
  // Timer thread: posts the heartbeat or reconnect notice to the worker.
  int32_t OnTimer(int32_t id) override;

  // Any thread (snapshots).
  bool IsLoggedIn() const { return m_loggedIn.load(std::memory_order_acquire); }
  int32_t GetHeartbeatTimerId() const { return m_heartbeatTimerId.load(); }
  int32_t GetReconnectTimerId() const { return m_reconnectTimerId.load(); }
  // Heartbeat ticks since the last complete message from the server.
  int32_t GetSilentPeriods() const { return m_silentPeriods.load(std::memory_order_acquire); }

  // ---- Worker only: the services of the rows and collaborators.

  // The pushed row of request's operation serves it; 0 when there is none.
  int32_t ServePushed(const ServerMessage& request);

  int32_t NextSeq() { return m_env != nullptr ? m_env->NextRequestSeq() : 0; }
  // Builds a Request, lets fill(Request&) write its own fields, sends it
  // under a new sequence (with body: bodyLength bytes after the head) and
  // parks waiting (when not null) under it with the request's operation.
  // 0; otherwise the send's code (nothing parked). A text the form cannot
  // carry ("&", CR or LF, which the server would split on) is refused by the
  // codec: kReplyNotEncodable, the one code every request answers for it.
  template <class Request, class Fill>
  int32_t SendRequest(QOVRAMessage* waiting, Fill&& fill, const char* body = nullptr,
                      int32_t bodyLength = 0) {
    const int32_t seq = NextSeq();
    const orb::DRef<Request> request = orb::DMakeRef<Request>();
    if (!request) return kSendFailed;
    AddressRequest(request.Get(), seq);
    std::forward<Fill>(fill)(*request);
    return SendAndPark(request.Get(), seq, waiting, body, bodyLength);
  }
  // The step under it: sends request (body: bodyLength bytes after the
  // head, or none) and parks waiting under seq. 0 or the send's code.
  int32_t SendAndPark(CFLMessageRequest* request, int32_t seq, QOVRAMessage* waiting,
                      const char* body, int32_t bodyLength);
  // Fills the parts every request shares: the server's host and port, seq.
  void AddressRequest(CFLMessageRequest* request, int32_t seq) const;
  // Parks msg under seq until an answer of operation comes on this
  // connection.
  void Park(int32_t seq, uint32_t operation, QOVRAMessage* msg);
  // Answers every waiting request with result and empties the table.
  void AnswerAllParked(int32_t result);
  // Answers the requests that went out on connection with result.
  void AnswerWaitingMsgsOf(int32_t result, int32_t connection) {
    AnswerWaitingMsgs(result, connection);
  }

  // The other modules, by QOVRAModuleType (null when there is none), and
  // what they offer.
  QOVRAModule* ModuleOf(int32_t moduleType) const;
  template <class C>
  C* CapabilityOf(int32_t moduleType) const {
    return dynamic_cast<C*>(ModuleOf(moduleType));
  }
  QOVRAModuleEnv* Env() const { return m_env; }
  const char* LogName() const { return m_shape.logName; }

  // The session's state, written by the login family.
  void SetLoggedIn(bool on) { m_loggedIn.store(on, std::memory_order_release); }
  void SetSessionIds(uint32_t id, uint32_t session) {
    m_id = id;
    m_session = session;
  }
  void SetServer(const char* addr, int32_t port) {
    m_serverAddr = addr;
    m_port = port;
  }
  const orb::DStr& ServerAddr() const { return m_serverAddr; }
  int32_t ServerPort() const { return m_port; }
  void SetLoginTime(int64_t seconds) { m_loginTime = seconds; }
  // Closes the connection and forgets it (no end report follows).
  void CloseConnection() { CloseSocket(); }

  // Timers: the heartbeat of a session and the reconnect cycle after its
  // loss. Start* replaces a running timer of the pair; false when the
  // timer manager refuses (the id stays 0).
  bool StartHeartbeat(int32_t periodMs);
  void StopHeartbeat();
  bool StartReconnect(int32_t periodMs);
  void StopReconnect();

 protected:
  ServerClientModule(const Shape& shape, QOVRAModuleEnv* env);
  // Derived classes call StopWorkers and DetachHandler in their own
  // destructor, before their state goes.
  ~ServerClientModule() override;

  // The module's rows, set once in its constructor. unparked: operations of
  // answers nobody waits for (dropped unread, the watchdog still counts
  // them).
  void SetRows(std::vector<RequestRow> requests, std::vector<AnswerRow> answers,
               std::vector<uint32_t> unparked);
  // Appends the rows of a family; in the constructor, after SetRows.
  void AddRows(std::vector<RequestRow> requests, std::vector<AnswerRow> answers);
  // Appends rows of what the server pushes; in the constructor.
  void AddPushedRows(std::vector<PushedRow> pushed);
  // A command row (for the constructor) served only inside a session: a command ServesCommand
  // turns down is answered noSession at once and nothing is sent.
  RequestRow LoggedInRow(int32_t cmdId, int32_t noSession,
                         std::function<int32_t(QOVRAMessage* msg)> serve);
  // The same rows for the commands a family serves with its own methods.
  template <class Family>
  std::vector<RequestRow> LoggedInRows(
      int32_t noSession, Family& family,
      std::initializer_list<std::pair<int32_t, int32_t (Family::*)(QOVRAMessage*)>> commands) {
    std::vector<RequestRow> rows;
    rows.reserve(commands.size());
    for (const auto& command : commands) {
      const auto serve = command.second;
      rows.push_back(LoggedInRow(command.first, noSession, [&family, serve](QOVRAMessage* msg) {
        return (family.*serve)(msg);
      }));
    }
    return rows;
  }

  // Hooks of the derived module, all on the worker.
  // Whether a command of a logged-in row is served here: by default while
  // the session is logged in.
  virtual bool ServesCommand(QOVRAMessage* /*msg*/) const { return IsLoggedIn(); }
  // A heartbeat is due on a live session: by default a "cuHeartbeat".
  virtual void SendHeartbeatNow();
  // A reconnect tick. Nothing by default.
  virtual void OnReconnectTick();
  // The connection sid is gone (closed by the server, broken, or taken for
  // lost by the watchdog); the socket is forgotten already. By default the
  // requests parked on it are answered lostReply.
  virtual void OnConnectionLost(int32_t sid);
  // A notice of another command than the base's own. Nothing by default.
  virtual void OnNotice(QOVRAMessage* /*msg*/) {}
  // Start runs OnStarting first, Stop runs OnStopping first.
  virtual void OnStarting() {}
  virtual void OnStopping() {}

  // QOVRAModule: the request rows, the notices of the base.
  int32_t DealWithOneRequest(QOVRAMessage* msg) override;
  int32_t DealWithOneResponse(QOVRAMessage* msg) override;
  int32_t DealWithOneNotify(QOVRAMessage* msg) override;

  // Parser callbacks (worker): the answer gate.
  void OnPdu(int32_t first, int32_t second, CFLMessage* message) override;
  void OnLargePdu(int32_t first, int32_t second, CFLMessage* message, const char* body,
                  int32_t length) override;
  void onError(int32_t first, int32_t second, int32_t code) override;
  void OnRefusedPdu(int32_t first, int32_t second, CFLMessage* framing) override;
  // Engine threads.
  void OnRecvData(int32_t sid, const char* data, int32_t len) override;
  void DealWithNetClose(int32_t sid, int32_t error) override;

  const Shape m_shape;

 private:
  // Every message the parser cuts. A message its class refused comes
  // framing only (decoded false): its request is answered 51 at once.
  void OnServerMessage(CFLMessage* message, const char* body, int32_t length, bool decoded);
  void OnHeartbeatTick();
  // The close notice of socket sid.
  void OnSocketClosed(int32_t sid);
  int32_t StartTimer(int32_t periodMs);
  void KillTimer(std::atomic<int32_t>& id);

  std::vector<RequestRow> m_requestRows;
  std::vector<AnswerRow> m_answerRows;
  std::vector<PushedRow> m_pushedRows;
  std::vector<uint32_t> m_unparked;
  std::atomic<bool> m_loggedIn{false};
  std::atomic<int32_t> m_heartbeatTimerId{0};
  std::atomic<int32_t> m_reconnectTimerId{0};
  // Heartbeat ticks since the last complete message; written by the worker.
  std::atomic<int32_t> m_silentPeriods{0};
};

// The base of a module's collaborators (its families): the module they
// serve, on whose worker they run.
class ServerClientFamily {
 public:
  explicit ServerClientFamily(ServerClientModule& module) : m_module(module) {}
  ServerClientFamily(const ServerClientFamily&) = delete;
  ServerClientFamily& operator=(const ServerClientFamily&) = delete;

 protected:
  ~ServerClientFamily() = default;

  // The module's builder of answer rows, for the family's rows.
  static ServerClientModule::AnswerRow Answer(uint32_t operation,
                                              ServerClientModule::AnswerRow::Handle handle) {
    return ServerClientModule::Answer(operation, std::move(handle));
  }

  ServerClientModule& m_module;
};

}  // namespace Qovra
