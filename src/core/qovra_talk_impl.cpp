/*
 * Sends the talk commands to the transit module and hands out a plain function through which the
 * host pushes its own audio. Start, stop, pause and resume travel as messages, while SendTalkData
 * calls the transit module directly on the host's thread. It finds the module in TalkSenderLinks,
 * one locked table shared by the talk interfaces. An interface takes its key when built,
 * GetTalkDataSender files the module under that key, and the destructor removes the entry.
 */
#include "core/qovra_talk_impl.h"

#include <map>

#include "base/d_logger.h"
#include "base/d_scoped_lock.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_module_capabilities.h"
#include "core/talk_msgs.h"

namespace Qovra {

namespace {

constexpr char kLogModule[] = "QOVRATalk";

// The transit modules the handed-out senders reach, by key. Each entry holds
// a counted reference, so a send under way keeps its module alive; an
// interface drops its entry when it goes, and its sender then finds none.
class TalkSenderLinks {
 public:
  // C++ builds a function-local static once even when threads race for it, which matters because
  // the sender may be called from any thread.
  static TalkSenderLinks& Get() {
    static TalkSenderLinks links;
    return links;
  }

  // A key never handed out before (the first is 1).
  uintptr_t NewKey() {
    orb::DScopedLock lock(m_lock);
    // Incremented before it is returned, so the first key is not 0, which as a context value would
    // read as null and make SendTalkData send nothing.
    return ++m_lastKey;
  }
  void Set(uintptr_t key, orb::DMessageQueue* transit) {
    orb::DScopedLock lock(m_lock);
    m_links[key] = orb::DRef<orb::DMessageQueue>(transit);
  }
  void Drop(uintptr_t key) {
    orb::DRef<orb::DMessageQueue> last;  // released outside the lock
    // Locals are destroyed in reverse order, so this lock must stay declared after last: it is
    // then released before the reference is.
    orb::DScopedLock lock(m_lock);
    auto it = m_links.find(key);
    if (it == m_links.end()) return;
    last = std::move(it->second);
    m_links.erase(it);
  }
  orb::DRef<orb::DMessageQueue> Find(uintptr_t key) {
    orb::DScopedLock lock(m_lock);
    auto it = m_links.find(key);
    return it != m_links.end() ? it->second : orb::DRef<orb::DMessageQueue>();
  }

 private:
  orb::DCriticalSection m_lock;
  uintptr_t m_lastKey = 0;                                  // guarded by m_lock
  std::map<uintptr_t, orb::DRef<orb::DMessageQueue>> m_links;  // guarded by m_lock
};

int32_t QOVRA_CALL SendTalkData(const char* data, int32_t length, void** context) {
  // Tested before the data, so a null context value gives 0 even when data is null too.
  if (context == nullptr || *context == nullptr) return 0;
  if (data == nullptr || length < 0) return -1;
  orb::DRef<orb::DMessageQueue> transit =
      TalkSenderLinks::Get().Find(reinterpret_cast<uintptr_t>(*context));
  // A dynamic_cast of a null pointer gives null, so a key without an entry and a queue that is no
  // TalkDataSink both end in -1.
  auto* sink = dynamic_cast<TalkDataSink*>(transit.Get());
  return sink != nullptr ? sink->SendTalkData(data, length) : -1;
}

}  // namespace

QOVRATalk::QOVRATalk(IQOVRAInterfaceEntity* entity)
    : QOVRAFuncSender(entity), m_senderKey(TalkSenderLinks::Get().NewKey()) {}

QOVRATalk::~QOVRATalk() { TalkSenderLinks::Get().Drop(m_senderKey); }

int32_t QOVRATalk::StartTalk(const char* cameraId, int32_t talkType, int32_t audioType,
                             int32_t audioBits, int32_t sampleRate, int32_t rtspMode,
                             QOVRAMediaDataCallback fn, void* user) {
  ORB_LOG_INFO(kLogModule, "start talk begin");
  if (cameraId == nullptr || IsLoginMissing()) return -1;
  return Send<StartTalkExMsg>(kCmdStartTalk, kModuleTransit, [&](StartTalkExMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    b.m_talkType = talkType;
    b.m_audioType = audioType;
    b.m_audioBits = audioBits;
    b.m_sampleRate = sampleRate;
    b.m_rtspMode = rtspMode;
    b.m_dataCallback = fn;
    b.m_user = user;
    return true;
  });
}

int32_t QOVRATalk::StopTalk(const char* cameraId, int32_t /*unused*/, int32_t sessionId) {
  ORB_LOG_INFO(kLogModule, "stop talk begin");
  // Refused before the mark, so a null cameraId leaves the session's state as it was.
  if (cameraId == nullptr) return -1;
  MarkMediaSession(kMediaSessionTalk, sessionId, kDeliveryClosing);
  return Send<StopTalkExMsg>(kCmdStopTalk, kModuleTransit, [&](StopTalkExMsg& b) {
    b.m_sessionId = sessionId;
    return true;
  });
}

int32_t QOVRATalk::PauseTalk(int32_t sessionId) {
  MarkMediaSession(kMediaSessionTalk, sessionId, kDeliveryPaused);
  return Send<PauseTalkMsg>(kCmdPauseTalk, kModuleTransit, [&](PauseTalkMsg& b) {
    b.m_sessionId = sessionId;
    return true;
  });
}

int32_t QOVRATalk::ResumeTalk(int32_t sessionId) {
  // The login test must stay ahead of the mark; otherwise a refused resume would leave the session
  // marked as playing with no command sent.
  if (IsLoginMissing()) return -1;
  MarkMediaSession(kMediaSessionTalk, sessionId, kDeliveryPlaying);
  return Send<ResumeTalkMsg>(kCmdResumeTalk, kModuleTransit, [&](ResumeTalkMsg& b) {
    b.m_sessionId = sessionId;
    return true;
  });
}

int32_t QOVRATalk::GetTalkDataSender(QOVRATalkDataSender* sender, void** context) {
  if (context == nullptr ||
      m_entity->GetCreateType() != IQOVRAFuncEntity::kCreateTypePlatform)
    return 0;
  if (sender != nullptr) *sender = &SendTalkData;
  if (orb::DMessageQueue* transit = m_services->GetModuleQueue(kModuleTransit)) {
    // The entry is stored before the context is written, so the key already leads to the module
    // when the host first sees it.
    TalkSenderLinks::Get().Set(m_senderKey, transit);
    *context = reinterpret_cast<void*>(m_senderKey);
  }
  return 0;
}

}  // namespace Qovra
