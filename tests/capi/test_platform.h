// Test modules in place of the server-facing modules of every entity: each
// records the requests that reach it and answers them as the test says, so
// that the exported functions can be driven as a host drives them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "base/d_ref_obj.h"
#include "core/qovra_cb_message.h"
#include "core/qovra_message.h"
#include "core/qovra_module.h"
#include "core/qovra_module_capabilities.h"
#include "modules/manager/qovra_entity_impl.h"

namespace capi_test {

// How a test module treats a request of one command id.
struct Reply {
  enum Mode { kAnswer, kHold };
  Mode mode = kAnswer;
  int32_t result = 0;
  // Fills the body before the answer goes back; called on the module's
  // thread with the request's position among those of its command (0, 1 ...).
  std::function<void(Qovra::QOVRACBMessage& body, int32_t nth)> fill;
  // When set, the result of the nth request in place of result.
  std::function<int32_t(int32_t nth)> resultOf;
};

class TestModule : public Qovra::QOVRAModule,
                   public Qovra::CmsLoginState,
                   public Qovra::MediaSessionMarker {
 public:
  TestModule(int32_t moduleType, Qovra::QOVRAModuleEnv* env);

  // Any thread. The reply to requests of cmdId from now on; without one a
  // request is answered 50 (not handled).
  void SetReply(int32_t cmdId, Reply reply);
  // Any thread. Answers every held request with result, after fill (when
  // given) wrote its body; in the order they came, or the newest first.
  void AnswerHeld(int32_t result,
                  const std::function<void(Qovra::QOVRACBMessage& body)>& fill = nullptr,
                  bool newestFirst = false);
  // Any thread. Waits up to 10 s until count requests of cmdId arrived.
  bool WaitForRequests(int32_t cmdId, size_t count);
  size_t RequestCount(int32_t cmdId);
  // The last request of cmdId (held by the module; null when none).
  orb::DRef<Qovra::QOVRAMessage> LastRequest(int32_t cmdId);
  std::vector<int32_t> Commands();

  // Any thread. The next request posted to this module fails as an
  // allocation failure does, with std::bad_alloc.
  void ThrowOnNextPost();
  int32_t PostMessage(orb::DMessage* msg) override;
  // A module of the type TestPlatform::FailStartOf names does not start.
  int32_t Start() override;

  // The management-server module's login flag, set by a login answered 0
  // and cleared by a logout answered 0.
  void SetLoggedIn(bool loggedIn);
  bool IsCmsLoggedIn() const override;
  // The media sessions the interfaces marked: (kind, id) -> state.
  bool SetSessionState(int32_t kind, int32_t sessionId, int32_t state) override;
  bool IsDeliveringOnThisThread() const override { return false; }
  int32_t SessionState(int32_t kind, int32_t sessionId);

 protected:
  int32_t DealWithOneRequest(Qovra::QOVRAMessage* msg) override;

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_arrived;
  std::map<int32_t, Reply> m_replies;
  std::map<int32_t, std::vector<orb::DRef<Qovra::QOVRAMessage>>> m_requests;
  std::vector<int32_t> m_commands;
  std::vector<orb::DRef<Qovra::QOVRAMessage>> m_held;
  std::map<std::pair<int32_t, int32_t>, int32_t> m_sessionStates;
  bool m_loggedIn = false;
  std::atomic<bool> m_throwOnPost{false};
};

// Installs the test modules for every entity built while it lives.
class TestPlatform {
 public:
  TestPlatform();
  ~TestPlatform();

  // Modules of that type built from now on fail to start (-1: none).
  static void FailStartOf(int32_t moduleType);
  static int32_t FailingStartType();

  // The test module of a type of the entity behind the handle (the
  // process-wide FTP module for type 7); null when none.
  TestModule* Module(int32_t handle, int32_t moduleType);
  Qovra::QOVRAEntityImpl* Entity(int32_t handle);

 private:
  static orb::DRef<Qovra::QOVRAModule> Make(int32_t moduleType, Qovra::QOVRAModuleEnv* env,
                                            void* user);
};

}  // namespace capi_test
