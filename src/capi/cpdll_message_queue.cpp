// The delivery thread, the waits for answers and the host callbacks. The
// stores the answers fill are in cpdll_message_queue_stores.cpp.
#include "capi/cpdll_message_queue.h"

#include <algorithm>
#include <cinttypes>
#include <new>
#include <utility>

#include "base/d_logger.h"
#include "base/d_str.h"
#include "core/qovra_cmd_catalogue.h"
#include "platform/clock.h"

namespace {

constexpr char kLogModule[] = "CPDLLMessageQueue";

// A monotonic clock in milliseconds, for the refusal log's rate limit.
int64_t MonotonicMs() {
  const int64_t perMs = std::max<int64_t>(1, platform::PerfFrequency() / 1000);
  return platform::PerfCounter() / perMs;
}

void LogRefused(const RefusedNotices::Report& report) {
  ORB_LOG_ERROR(kLogModule,
                "delivery queue full: %" PRIu64 " notices refused since the last report, %" PRIu64
                " in all",
                report.since, report.total);
}

// Waits on the event for an unsigned number of milliseconds (-1: without
// limit), in pieces the event's signed time-out can carry.
int32_t WaitUnsigned(orb::DEvent& event, int32_t timeoutMs) {
  if (timeoutMs == -1) return event.Wait(orb::DEvent::kInfinite);
  uint32_t left = static_cast<uint32_t>(timeoutMs);
  do {
    const uint32_t piece = std::min<uint32_t>(left, 0x7FFFFFFFu);
    if (event.Wait(static_cast<int32_t>(piece)) != 0) return 1;
    left -= piece;
  } while (left != 0);
  return 0;
}

}  // namespace

CPDLLMessageQueue::CPDLLMessageQueue() {
  AddHandler(kPDLLCallbackInfo, &CPDLLMessageQueue::OnCallbackInfo);
  AddHandler(kPDLLCallbackPlaybackInfo, &CPDLLMessageQueue::OnPlaybackInfo);
  AddHandler(kPDLLReportAlarmInfo, &CPDLLMessageQueue::OnReportAlarm);
  AddHandler(kPDLLDeviceChangeInfo, &CPDLLMessageQueue::OnDeviceChange);
  AddHandler(kPDLLStartedProbe, &CPDLLMessageQueue::OnStartedProbe);
}

int32_t CPDLLMessageQueue::StartDelivery() {
  m_started.Reset();
  if (Start() != kOk) return -1;
  orb::DRef<PDLLStartedProbe> probe(new PDLLStartedProbe());
  if (PostMessage(probe.Get()) == kOk &&
      m_started.Wait(kStartTimeoutMs) == platform::Event::kSignalled) {
    return 0;
  }
  Stop();
  return -1;
}

int32_t CPDLLMessageQueue::OnStartedProbe(orb::DMessage* /*msg*/) {
  m_started.Set();
  return 0;
}

CPDLLMessageQueue::~CPDLLMessageQueue() {
  // The worker ends before the stores go; blocked callers hold the instance,
  // which holds this queue, so none can be waiting here any more.
  StopWorkers();
  // The refusals of the last second, which no line told of yet.
  RefusedNotices::Report report;
  if (m_refused.TakeUnreported(&report)) LogRefused(report);
}

void CPDLLMessageQueue::SetHandle(int32_t handle) {
  m_handle.store(handle, std::memory_order_release);
}

void CPDLLMessageQueue::SetOwner(RecordPageRequester* owner) {
  platform::ScopedLock lock(m_ownerLock);
  m_owner = owner;
}

// ---- host callbacks ----

int32_t CPDLLMessageQueue::SetStatusCallback(QOVRAStatusCallback fn, void* user) {
  if (fn == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_status.lock);
  m_status.fn = fn;
  m_status.user = user;
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::SetDeviceChangeCallback(QOVRADeviceChangeCallback fn, void* user) {
  if (fn == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_deviceChange.lock);
  m_deviceChange.fn = fn;
  m_deviceChange.user = user;
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::SetAlarmCallback(QOVRAAlarmCallback fn, void* user) {
  if (fn == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_alarm.lock);
  m_alarm.fn = fn;
  m_alarm.user = user;
  return QOVRA_OK;
}

// ---- waiting ----

CPDLLMessageQueue::Waiter* CPDLLMessageQueue::FindWaiter(int32_t seq) {
  for (auto& w : m_waiters) {
    if (w->sequence == seq) return w.get();
  }
  return nullptr;
}

CPDLLMessageQueue::Waiter* CPDLLMessageQueue::FindIdleWaiter() {
  for (auto& w : m_waiters) {
    if (!w->inUse) return w.get();
  }
  return nullptr;
}

void CPDLLMessageQueue::BeginRegistration() {
  platform::ScopedLock lock(m_waiterLock);
  ++m_registering;
}

void CPDLLMessageQueue::EndRegistration() {
  std::vector<orb::DRef<PDLLCallbackInfo>> unclaimed;
  {
    platform::ScopedLock lock(m_waiterLock);
    EndRegistrationLocked(&unclaimed);
  }
  RepostUnclaimed(&unclaimed);
}

void CPDLLMessageQueue::EndRegistrationLocked(
    std::vector<orb::DRef<PDLLCallbackInfo>>* unclaimed) {
  if (m_registering > 0) --m_registering;
  if (m_registering == 0 && !m_early.empty()) unclaimed->swap(m_early);
}

void CPDLLMessageQueue::RepostUnclaimed(std::vector<orb::DRef<PDLLCallbackInfo>>* unclaimed) {
  for (auto& info : *unclaimed) {
    info->m_deferred = true;
    // A refused post drops an answer nobody waits for: only its status
    // callback is lost.
    if (PostMessage(info.Get()) != kOk && StatusOf(*info) != 0) CountRefused();
  }
  unclaimed->clear();
}

int32_t CPDLLMessageQueue::WaitForResult(int32_t timeoutMs, int32_t seq) {
  Waiter* waiter = nullptr;
  int32_t refused = QOVRA_ERR_SEND;
  std::vector<orb::DRef<PDLLCallbackInfo>> unclaimed;
  {
    platform::ScopedLock lock(m_waiterLock);
    waiter = m_cancelled ? nullptr : FindIdleWaiter();
    if (!m_cancelled && waiter == nullptr) {
      // The registration ends whatever happens: left open, it would hold
      // back every later answer nobody waits for.
      try {
        m_waiters.push_back(std::make_unique<Waiter>());
        waiter = m_waiters.back().get();
      } catch (const std::bad_alloc&) {
        refused = QOVRA_ERR_NO_MEMORY;
      }
    }
    if (waiter != nullptr) {
      waiter->sequence = seq;
      waiter->inUse = true;
      waiter->result = -1;
      waiter->event.Reset();
      // An answer that came before this wait was registered.
      for (auto it = m_early.begin(); it != m_early.end(); ++it) {
        if ((*it)->m_sequence == seq) {
          waiter->result = (*it)->m_result;
          waiter->event.Signal();
          m_early.erase(it);
          break;
        }
      }
    }
    EndRegistrationLocked(&unclaimed);
  }
  RepostUnclaimed(&unclaimed);
  if (waiter == nullptr) return refused;

  const int32_t signalled = WaitUnsigned(waiter->event, timeoutMs);

  platform::ScopedLock lock(m_waiterLock);
  int32_t result = QOVRA_ERR_TIMEOUT;
  if (signalled != 0) result = waiter->result < 0 ? QOVRA_ERR_SEND : waiter->result;
  waiter->inUse = false;
  waiter->sequence = 0;
  if (m_waiters.size() > kMaxIdleWaiters) {
    m_waiters.erase(std::find_if(m_waiters.begin(), m_waiters.end(),
                                 [waiter](const std::unique_ptr<Waiter>& w) {
                                   return w.get() == waiter;
                                 }));
  }
  return result;
}

void CPDLLMessageQueue::CancelWaits() {
  platform::ScopedLock lock(m_waiterLock);
  m_cancelled = true;
  for (auto& w : m_waiters) {
    if (!w->inUse) continue;
    w->result = -1;
    w->event.Signal();
  }
}

int32_t CPDLLMessageQueue::RemoveWaiter(int32_t seq) {
  platform::ScopedLock lock(m_waiterLock);
  if (m_waiters.empty()) return QOVRA_ERR_EMPTY;
  for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
    // A waiter in use belongs to a blocked caller and is not freed under it.
    if ((*it)->sequence == seq && !(*it)->inUse) {
      m_waiters.erase(it);
      return QOVRA_OK;
    }
  }
  return QOVRA_ERR_NOT_FOUND;
}

size_t CPDLLMessageQueue::GetWaiterCount() {
  platform::ScopedLock lock(m_waiterLock);
  return m_waiters.size();
}

bool CPDLLMessageQueue::WakeWaiter(PDLLCallbackInfo* info, bool* held) {
  platform::ScopedLock lock(m_waiterLock);
  *held = false;
  Waiter* waiter = FindWaiter(info->m_sequence);
  if (waiter != nullptr && waiter->inUse) {
    waiter->result = info->m_result;
    waiter->event.Signal();
    return true;
  }
  if (m_registering > 0 && !info->m_deferred) {
    if (m_early.size() >= kMaxEarlyAnswers) m_early.erase(m_early.begin());
    m_early.emplace_back(info);
    *held = true;
  }
  return false;
}

void CPDLLMessageQueue::PostAnswer(PDLLCallbackInfo* info) {
  if (info == nullptr || PostMessage(info) == kOk) return;
  if (info->GetMsgId() == kPDLLCallbackPlaybackInfo) {
    auto* page = static_cast<PDLLCallbackPlaybackInfo*>(info);
    if (!page->m_final) {
      // Nobody will ask for the next page of this series.
      page->m_final = true;
      page->m_result = -1;
    }
  }
  bool held = false;
  if (!WakeWaiter(info, &held) && !held && StatusOf(*info) != 0) CountRefused();
}

int32_t CPDLLMessageQueue::PostNotice(orb::DMessage* notice) {
  if (notice == nullptr) return kOk;
  const int32_t rc = PostMessage(notice);
  if (rc != kOk) CountRefused();
  return rc;
}

void CPDLLMessageQueue::CountRefused() {
  RefusedNotices::Report report;
  if (m_refused.Count(MonotonicMs(), &report)) LogRefused(report);
}

int32_t CPDLLMessageQueue::StatusOf(const PDLLCallbackInfo& info) {
  if (info.GetMsgId() != kPDLLCallbackInfo || info.m_result != 0) return 0;
  // The commands whose unclaimed answers become status callbacks.
  if (info.m_cmdId == Qovra::kCmdLogin) return QOVRA_STATUS_LOGIN;
  if (info.m_cmdId == Qovra::kCmdCmsClose) return QOVRA_STATUS_CMS_CLOSED;
  return 0;
}

// ---- handlers ----

int32_t CPDLLMessageQueue::OnCallbackInfo(orb::DMessage* msg) {
  auto* info = static_cast<PDLLCallbackInfo*>(msg);
  bool held = false;
  if (WakeWaiter(info, &held) || held) return 0;

  const int32_t status = StatusOf(*info);
  if (status == 0) return 0;
  platform::ScopedLock lock(m_status.lock);
  if (m_status.fn != nullptr) m_status.fn(m_handle.load(std::memory_order_acquire), status,
                                          m_status.user);
  return 0;
}

int32_t CPDLLMessageQueue::OnPlaybackInfo(orb::DMessage* msg) {
  auto* page = static_cast<PDLLCallbackPlaybackInfo*>(msg);
  bool held = false;
  if (page->m_final) {
    WakeWaiter(page, &held);
    return 0;
  }
  int32_t seq = -1;
  {
    platform::ScopedLock lock(m_ownerLock);
    // The record lock is held until the new page is known as one of the
    // series, since its answer may be translated before the request returns.
    platform::ScopedLock records(m_recordLock);
    // Nobody waits for this series any more: it ends here.
    if (m_abandonedRequests.count(page->m_sequence) != 0) return 0;
    if (m_owner != nullptr) seq = m_owner->RequestNextRecordPage(*page);
    if (seq >= 0) {
      m_pageSeries[seq] = page->m_sequence;
      if (m_pageSeries.size() > kMaxPendingPages) m_pageSeries.erase(m_pageSeries.begin());
    }
  }
  if (seq < 0) {
    // The next page cannot be asked for: end the series for its caller
    // rather than leave it waiting for a page that never comes.
    page->m_final = true;
    page->m_result = -1;
    WakeWaiter(page, &held);
  }
  return 0;
}

int32_t CPDLLMessageQueue::OnReportAlarm(orb::DMessage* msg) {
  auto* a = static_cast<PDLLReportAlarmInfo*>(msg);
  platform::ScopedLock lock(m_alarm.lock);
  if (m_alarm.fn == nullptr) return 0;
  m_alarm.fn(a->m_alarmId, a->m_deviceType, a->m_channelId, a->m_deviceName,
             a->m_channelName, a->m_coding, a->m_message, a->m_alarmType, a->m_status,
             a->m_alarmLevel, a->m_alarmTime, a->m_data.empty() ? nullptr : a->m_data.data(),
             static_cast<uint32_t>(a->m_data.size()),
             a->m_picture.empty() ? nullptr : a->m_picture.data(),
             static_cast<uint32_t>(a->m_picture.size()), m_alarm.user);
  return 0;
}

int32_t CPDLLMessageQueue::OnDeviceChange(orb::DMessage* msg) {
  auto* c = static_cast<PDLLDeviceChangeInfo*>(msg);
  platform::ScopedLock lock(m_deviceChange.lock);
  if (m_deviceChange.fn == nullptr) return 0;
  m_deviceChange.fn(m_handle.load(std::memory_order_acquire), c->m_changeType, c->m_text1,
                    c->m_text2, c->m_text3, m_deviceChange.user);
  return 0;
}
