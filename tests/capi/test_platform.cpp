/*
 * Runs scripted modules in place of the real ones, so that tests can drive entities through the
 * public handles. While a TestPlatform lives, its factory supplies a TestModule for each module
 * type asked for. Each module records its requests and then answers, holds or declines them
 * according to the reply set for the command. Tests and module share this state under m_lock, and
 * replies should be set before the request arrives.
 */
#include "capi/test_platform.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "capi/instance_map.h"
#include "core/qovra_cmd_catalogue.h"

namespace capi_test {

TestModule::TestModule(int32_t moduleType, Qovra::QOVRAModuleEnv* env)
    : Qovra::QOVRAModule(moduleType, env) {}

void TestModule::ThrowOnNextPost() { m_throwOnPost = true; }

int32_t TestModule::PostMessage(orb::DMessage* msg) {
  // The exchange clears the flag as it reads it, so one post throws and the next goes through.
  if (m_throwOnPost.exchange(false)) throw std::bad_alloc();
  return Qovra::QOVRAModule::PostMessage(msg);
}

int32_t TestModule::Start() {
  if (GetModuleType() == TestPlatform::FailingStartType()) return kNotRunning;
  return Qovra::QOVRAModule::Start();
}

void TestModule::SetReply(int32_t cmdId, Reply reply) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_replies[cmdId] = std::move(reply);
}

void TestModule::AnswerHeld(int32_t result,
                            const std::function<void(Qovra::QOVRACBMessage& body)>& fill,
                            bool newestFirst) {
  // The held messages are swapped out under the lock and answered after it is released, because
  // fill may call methods of this module that take the same non-recursive mutex. A second call
  // finds the list empty.
  std::vector<orb::DRef<Qovra::QOVRAMessage>> held;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    held.swap(m_held);
  }
  if (newestFirst) std::reverse(held.begin(), held.end());
  for (auto& msg : held) {
    if (fill) fill(*msg->GetBody());
    Qovra::QOVRAMessage::Response(msg.Get(), result);
  }
}

bool TestModule::WaitForRequests(int32_t cmdId, size_t count) {
  std::unique_lock<std::mutex> guard(m_lock);
  // Counts all requests with this command since the module was made, not just those after the
  // call. It returns false if ten seconds pass first.
  return m_arrived.wait_for(guard, std::chrono::seconds(10),
                            [&] { return m_requests[cmdId].size() >= count; });
}

size_t TestModule::RequestCount(int32_t cmdId) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requests[cmdId].size();
}

orb::DRef<Qovra::QOVRAMessage> TestModule::LastRequest(int32_t cmdId) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto& list = m_requests[cmdId];
  return list.empty() ? nullptr : list.back();
}

std::vector<int32_t> TestModule::Commands() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_commands;
}

void TestModule::SetLoggedIn(bool loggedIn) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_loggedIn = loggedIn;
}

bool TestModule::IsCmsLoggedIn() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_loggedIn;
}

bool TestModule::SetSessionState(int32_t kind, int32_t sessionId, int32_t state) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sessionStates[{kind, sessionId}] = state;
  return true;
}

int32_t TestModule::SessionState(int32_t kind, int32_t sessionId) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_sessionStates.find({kind, sessionId});
  return it != m_sessionStates.end() ? it->second : -1;
}

int32_t TestModule::DealWithOneRequest(Qovra::QOVRAMessage* msg) {
  Qovra::QOVRACBMessage* body = msg->GetBody();
  Reply reply;
  int32_t nth = 0;
  bool known = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto& list = m_requests[body->m_cmdId];
    // Taken before the message is added, so the first request for a command is number 0.
    nth = static_cast<int32_t>(list.size());
    list.emplace_back(msg);
    m_commands.push_back(body->m_cmdId);
    auto it = m_replies.find(body->m_cmdId);
    if (it != m_replies.end()) {
      reply = it->second;
      known = true;
    }
    // Held under the same lock that records the request, so a test woken by WaitForRequests finds
    // the message when it calls AnswerHeld.
    if (known && reply.mode == Reply::kHold) m_held.emplace_back(msg);
  }
  m_arrived.notify_all();
  if (!known) return Qovra::kReplyNotHandled;
  if (reply.mode == Reply::kHold) return 0;
  if (reply.fill) reply.fill(*body, nth);
  const int32_t result = reply.resultOf ? reply.resultOf(nth) : reply.result;
  if (result == 0) {
    // The login state changes before the answer goes out, so whoever receives the answer already
    // sees the new state.
    if (body->m_cmdId == Qovra::kCmdLogin) SetLoggedIn(true);
    if (body->m_cmdId == Qovra::kCmdLogout) SetLoggedIn(false);
  }
  // A result of 0 is answered here; any other by the module base.
  if (result == 0) Qovra::QOVRAMessage::Response(msg, 0);
  return result;
}

namespace {
// Shared by the whole process and atomic, as a module may start on another thread than the one
// that set it.
std::atomic<int32_t> g_failingStartType{-1};
}  // namespace

void TestPlatform::FailStartOf(int32_t moduleType) { g_failingStartType = moduleType; }

int32_t TestPlatform::FailingStartType() { return g_failingStartType.load(); }

TestPlatform::TestPlatform() { Qovra::QOVRAEntityImpl::SetModuleFactory(&TestPlatform::Make, this); }

TestPlatform::~TestPlatform() {
  FailStartOf(-1); Qovra::QOVRAEntityImpl::SetModuleFactory(nullptr, nullptr); }

orb::DRef<Qovra::QOVRAModule> TestPlatform::Make(int32_t moduleType,
                                                 Qovra::QOVRAModuleEnv* env, void*) {
  return orb::DRef<Qovra::QOVRAModule>(new TestModule(moduleType, env));
}

Qovra::QOVRAEntityImpl* TestPlatform::Entity(int32_t handle) {
  // The returned pointer is a plain one and keeps nothing alive, so use it only while the handle
  // stays open.
  InstanceCall call = InstanceMap::FindInstance(handle);
  if (!call) return nullptr;
  return dynamic_cast<Qovra::QOVRAEntityImpl*>(call->GetEntity());
}

TestModule* TestPlatform::Module(int32_t handle, int32_t moduleType) {
  Qovra::QOVRAEntityImpl* entity = Entity(handle);
  return entity != nullptr ? dynamic_cast<TestModule*>(entity->GetModule(moduleType)) : nullptr;
}

}  // namespace capi_test
