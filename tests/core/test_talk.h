// A small functional interface in the shape of the real ones, for tests of
// the interface base: one operation that needs the login and posts under
// create type 1 only, one that posts whatever the create type.
#pragma once

#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_func_base.h"
#include "core/talk_msgs.h"

namespace Qovra {
namespace testing_modules {

class IQOVRATestTalk : public IQOVRAFuncBase {
 public:
  virtual int32_t Start(const char* cameraId) = 0;
  virtual int32_t Pause(int32_t sessionId) = 0;
};

class TestTalk : public QOVRAFuncBaseImp<IQOVRATestTalk> {
 public:
  TestTalk(IQOVRAFuncEntity* entity, orb::DMessageQueue* target)
      : QOVRAFuncBaseImp(entity), m_target(target) {}

  int32_t GetType() const override { return kFuncTalk; }

  int32_t Start(const char* cameraId) override {
    if (cameraId == nullptr || IsLoginMissing()) return -1;
    StartTalkExMsg* body = nullptr;
    orb::DRef<QOVRAMessage> msg = NewRequest(kCmdStartTalk, body);
    if (!msg) return -1;
    orb::DFieldCopy(body->m_cameraId, cameraId);
    return SendRequest(msg.Get(), m_target);
  }
  int32_t Pause(int32_t sessionId) override {
    PauseTalkMsg* body = nullptr;
    orb::DRef<QOVRAMessage> msg = NewRequest(kCmdPauseTalk, body);
    if (!msg) return -1;
    body->m_sessionId = sessionId;
    return SendRequest(msg.Get(), m_target, kAnyCreateType);
  }

 private:
  orb::DMessageQueue* m_target;
};

}  // namespace testing_modules
}  // namespace Qovra
