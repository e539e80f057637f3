// The base of every module: a message queue with one worker that hands each
// envelope to the handler of its kind, a timer handler, and the table of
// requests that wait for a server's answer or for another module's.
#pragma once

#include <cstdint>
#include <map>

#include "base/d_message_queue.h"
#include "base/d_ref_obj.h"
#include "base/d_scoped_lock.h"
#include "base/d_timer_handler.h"
#include "core/qovra_codes.h"
#include "core/qovra_message.h"
#include "core/qovra_module_env.h"

namespace Qovra {

class QOVRAModule : public orb::DMessageQueue, public orb::DTimerHandler {
 public:
  // The most messages a module's queue holds.
  static constexpr int32_t kMaxQueueLength = 65536;

  // A waiting entry of no particular connection, and an entry that any
  // answer under its sequence takes.
  static constexpr int32_t kAnyConnection = -1;
  static constexpr uint32_t kAnyOperation = 0;

  // The worker does not run until Start; the entity names it first. env is
  // not owned and outlives the module (null for a module that needs none).
  QOVRAModule(int32_t moduleType, QOVRAModuleEnv* env, int32_t extraValue = 0);

  // Owner (not the worker). As the queue's Start; waits for a stop that
  // another thread has under way.
  int32_t Start() override;
  // Owner (not the worker). Stops the worker, then answers every request
  // still parked under this module with kReplyNotHandled, so that no caller
  // waits out its time-out for an answer that cannot come. Requests parked
  // by ForwardMsg are left to the module they went to and released here;
  // the table is empty afterwards. A stop from a second thread returns only
  // once the first is done.
  int32_t Stop() override;

  // Worker only: the dispatcher. Kind 0 goes to DealWithOneRequest, whose
  // non-zero result is answered at once; kind 1 to DealWithOneResponse;
  // kind 2 to DealWithOneNotify; envelopes without body and other kinds are
  // dropped.
  int32_t OnMessage(orb::DMessage* msg) override;
  // Timer thread. Does nothing here; modules with timers only post a notice
  // to their own queue from it.
  int32_t OnTimer(int32_t id) override;

  int32_t GetModuleType() const { return m_moduleType; }
  int32_t GetExtraValue() const { return m_extraValue; }
  QOVRAModuleEnv* GetEnv() const { return m_env; }
  // Worker only (or while stopped): the number of parked requests.
  int32_t GetWaitingCount() const { return static_cast<int32_t>(m_waitingMsgs.size()); }

 protected:
  // Stops the worker, then releases the parked requests without answering
  // them. A module with state of its own calls StopWorkers in its own
  // destructor, before that state goes.
  ~QOVRAModule() override;

  // Worker only. A request this module serves. 0 when it keeps the request
  // to answer later itself; any other value is answered at once. The base
  // serves nothing: kReplyNotHandled.
  virtual int32_t DealWithOneRequest(QOVRAMessage* msg);
  // Worker only. An answer coming back, or a notice. The results are not
  // used; the base drops both.
  virtual int32_t DealWithOneResponse(QOVRAMessage* msg);
  virtual int32_t DealWithOneNotify(QOVRAMessage* msg);

  // Worker only. Parks msg (with a reference) under seq until its server
  // answers with an answer of operation, on connection (the socket id the
  // request went out on); an entry already under seq is replaced and
  // released. Returns 0.
  int32_t AddWaitingMsg(int32_t seq, QOVRAMessage* msg, uint32_t operation = kAnyOperation,
                        int32_t connection = kAnyConnection);
  // Worker only. Hands the envelope parked under seq to out and removes the
  // entry: 0; -1 (out unchanged) when nothing waits under seq; -2 when what
  // waits was sent with another operation than an answer of operation
  // carries (it stays parked: its own answer may still come).
  int32_t PopWaitingMsg(int32_t seq, orb::DRef<QOVRAMessage>& out,
                        uint32_t operation = kAnyOperation);
  // Worker only. Passes msg on to target with this module as reply queue and
  // parks it under seq until the answer comes back. While it is away it
  // belongs to target, so a stop here leaves it alone. Returns the post's
  // result; a refused msg is not parked, and what waited under seq stays.
  int32_t ForwardMsg(int32_t seq, QOVRAMessage* msg, orb::DMessageQueue* target);
  // Worker only (or while stopped). Answers every request parked by
  // AddWaitingMsg on connection (kAnyConnection: on any) with result and
  // takes it off the table: for a lost connection or a stop. Those parked by
  // ForwardMsg stay: they are still at the module they went to, and their
  // answers come back here.
  void AnswerWaitingMsgs(int32_t result, int32_t connection = kAnyConnection);

  const int32_t m_extraValue;
  const int32_t m_moduleType;   // QOVRAModuleType
  QOVRAModuleEnv* const m_env;  // not owned: the entity outlives its modules

 private:
  struct WaitingEntry {
    orb::DRef<QOVRAMessage> msg;
    uint32_t operation = kAnyOperation;
    int32_t connection = kAnyConnection;
    bool forwarded = false;
  };

  // Only the worker touches it, or the owner after the worker has stopped.
  std::map<int32_t, WaitingEntry> m_waitingMsgs;
  // Held through a Start or a Stop, so that a stop's walk of the table never
  // meets a worker that a second stop left running or a start brought back.
  orb::DCriticalSection m_lifecycleLock;
};

}  // namespace Qovra
