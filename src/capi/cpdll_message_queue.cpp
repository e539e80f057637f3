#include "capi/cpdll_message_queue.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>
#include <utility>

#include "base/d_logger.h"
#include "base/d_str.h"
#include "capi/caller_text.h"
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

std::string KeyOf(const char* text) { return std::string(text); }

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

// ---- stream tables ----

int32_t CPDLLMessageQueue::AddStream(StreamTable& streams, int32_t streamId, const char* cameraId,
                                     int32_t streamType) {
  platform::ScopedLock guard(streams.lock);
  auto it = std::find_if(streams.entries.begin(), streams.entries.end(),
                         [](const StreamEntry& e) { return !e.inUse; });
  if (it == streams.entries.end())
    it = streams.entries.insert(streams.entries.end(), StreamEntry());
  it->cameraId = cameraId != nullptr ? cameraId : "";
  it->streamType = streamType;
  it->streamId = streamId;
  it->inUse = true;
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::RemoveStream(StreamTable& streams, int32_t streamId) {
  platform::ScopedLock guard(streams.lock);
  if (std::none_of(streams.entries.begin(), streams.entries.end(),
                   [](const StreamEntry& e) { return e.inUse; }))
    return QOVRA_ERR_EMPTY;
  auto it =
      std::find_if(streams.entries.begin(), streams.entries.end(),
                   [streamId](const StreamEntry& e) { return e.inUse && e.streamId == streamId; });
  if (it == streams.entries.end()) return QOVRA_ERR_NOT_FOUND;
  if (streams.entries.size() > kMaxStreamEntries) {
    streams.entries.erase(it);
  } else {
    it->inUse = false;
  }
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::GetStreams(StreamTable& streams, const char* cameraId,
                                      std::vector<int32_t>* ids) {
  ids->clear();
  platform::ScopedLock guard(streams.lock);
  if (std::none_of(streams.entries.begin(), streams.entries.end(),
                   [](const StreamEntry& e) { return e.inUse; }))
    return QOVRA_ERR_EMPTY;
  for (const StreamEntry& e : streams.entries) {
    if (e.inUse && cameraId != nullptr && e.cameraId == cameraId) ids->push_back(e.streamId);
  }
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::AddRealStream(int32_t streamId, const char* cameraId,
                                         int32_t streamType) {
  return AddStream(m_realStreams, streamId, cameraId, streamType);
}

int32_t CPDLLMessageQueue::AddPlaybackStream(int32_t streamId, const char* cameraId) {
  return AddStream(m_playbackStreams, streamId, cameraId, 1);
}

int32_t CPDLLMessageQueue::RemoveRealStream(int32_t streamId) {
  return RemoveStream(m_realStreams, streamId);
}

int32_t CPDLLMessageQueue::RemovePlaybackStream(int32_t streamId) {
  return RemoveStream(m_playbackStreams, streamId);
}

int32_t CPDLLMessageQueue::GetRealStreams(const char* cameraId, std::vector<int32_t>* ids) {
  return GetStreams(m_realStreams, cameraId, ids);
}

int32_t CPDLLMessageQueue::GetPlaybackStreams(const char* cameraId,
                                              std::vector<int32_t>* ids) {
  return GetStreams(m_playbackStreams, cameraId, ids);
}

// ---- record store ----

int32_t CPDLLMessageQueue::AddRecordInfo(const char* cameraId, RecordList page,
                                         RecordMerge* merge) {
  if (cameraId == nullptr || merge == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_recordLock);
  *merge = RecordMerge();
  const int32_t series = TakeSeriesLocked(page.firstSequence);
  if (m_abandonedRequests.count(series) != 0) {
    merge->dropped = true;
    merge->firstSequence = series;
    return QOVRA_OK;
  }
  if (!page.records.empty()) merge->lastEndTime = page.records.back().endTime;
  const std::string key = KeyOf(cameraId);
  auto it = m_records.find(key);
  if (it != m_records.end()) {
    merge->existed = true;
    RecordList& stored = it->second;
    const size_t room = kMaxStoredRecords - std::min(stored.records.size(), kMaxStoredRecords);
    const size_t taken = std::min(room, page.records.size());
    stored.records.insert(stored.records.end(), page.records.begin(),
                          page.records.begin() + static_cast<std::ptrdiff_t>(taken));
    merge->storedCount = stored.records.size();
    merge->firstSequence = stored.firstSequence;
    return QOVRA_OK;
  }
  if (page.records.size() > kMaxStoredRecords) page.records.resize(kMaxStoredRecords);
  page.cameraId = key;
  merge->storedCount = page.records.size();
  merge->firstSequence = page.firstSequence;
  m_records.emplace(key, std::move(page));
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::TakeSeriesLocked(int32_t pageSequence) {
  auto it = m_pageSeries.find(pageSequence);
  if (it == m_pageSeries.end()) return pageSequence;
  const int32_t series = it->second;
  m_pageSeries.erase(it);
  return series;
}

void CPDLLMessageQueue::AbandonRequest(int32_t seq) {
  platform::ScopedLock lock(m_recordLock);
  m_abandonedRequests.insert(seq);
  if (m_abandonedRequests.size() > kMaxAbandonedRequests)
    m_abandonedRequests.erase(m_abandonedRequests.begin());
}

bool CPDLLMessageQueue::IsAbandoned(int32_t seq) {
  platform::ScopedLock lock(m_recordLock);
  return m_abandonedRequests.count(seq) != 0;
}

int32_t CPDLLMessageQueue::RecordSeriesOf(int32_t pageSequence, bool* abandoned) {
  platform::ScopedLock lock(m_recordLock);
  const int32_t series = TakeSeriesLocked(pageSequence);
  if (abandoned != nullptr) *abandoned = m_abandonedRequests.count(series) != 0;
  return series;
}

int32_t CPDLLMessageQueue::GetRecordInfo(QOVRARecordList* list) {
  if (list == nullptr || list->first < 0) return QOVRA_ERR_PARAM;
  if (list->count > 0 && list->items == nullptr) return QOVRA_ERR_PARAM;
  const CallerText<sizeof list->camera_id> camera(list->camera_id);
  platform::ScopedLock lock(m_recordLock);
  auto it = m_records.find(camera.c_str());
  if (it == m_records.end()) return QOVRA_ERR_NOT_FOUND;
  const RecordList& stored = it->second;
  std::memset(list->camera_id, 0, sizeof list->camera_id);
  orb::DStrCopy(list->camera_id, stored.cameraId.c_str(),
                static_cast<int32_t>(sizeof list->camera_id));
  const size_t first = static_cast<size_t>(list->first);
  const size_t wanted = list->count > 0 ? static_cast<size_t>(list->count) : 0;
  const size_t n = first < stored.records.size()
                       ? std::min(wanted, stored.records.size() - first)
                       : 0;
  for (size_t k = 0; k < n; ++k) {
    const StoredRecord& r = stored.records[first + k];
    QOVRARecordItem& item = list->items[k];
    item.index = static_cast<int32_t>(first + k);
    item.source = r.source;
    item.value2 = r.value2;
    item.begin_time = r.beginTime;
    item.end_time = r.endTime;
    item.value3 = r.value3;
  }
  list->returned = static_cast<int32_t>(n);
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::GetRecordByIndex(const char* cameraId, int32_t index,
                                            StoredRecord* out) {
  if (cameraId == nullptr || out == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_recordLock);
  auto it = m_records.find(KeyOf(cameraId));
  if (it == m_records.end()) return QOVRA_ERR_EMPTY;
  if (index < 0 || static_cast<size_t>(index) >= it->second.records.size())
    return QOVRA_ERR_NOT_FOUND;
  *out = it->second.records[static_cast<size_t>(index)];
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::RemoveRecordInfo(const char* cameraId) {
  if (cameraId == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_recordLock);
  return m_records.erase(KeyOf(cameraId)) != 0 ? QOVRA_OK : QOVRA_ERR_NOT_FOUND;
}

int32_t CPDLLMessageQueue::GetRecordCount(const char* cameraId, int32_t* count) {
  if (cameraId == nullptr || count == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_recordLock);
  auto it = m_records.find(KeyOf(cameraId));
  if (it == m_records.end()) return QOVRA_ERR_NOT_FOUND;
  *count = static_cast<int32_t>(it->second.records.size());
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::GetRecordFirstSequence(const char* cameraId, int32_t fallback) {
  if (cameraId == nullptr) return fallback;
  platform::ScopedLock lock(m_recordLock);
  auto it = m_records.find(KeyOf(cameraId));
  return it != m_records.end() ? it->second.firstSequence : fallback;
}

// ---- preset store ----

int32_t CPDLLMessageQueue::SetPrePoints(const char* cameraId, const PrePointList& list) {
  if (cameraId == nullptr) return QOVRA_ERR_PARAM;
  PrePointList kept = list;
  kept.count = std::max(0, std::min<int32_t>(kept.count, QOVRA_MAX_PRESETS));
  platform::ScopedLock lock(m_presetLock);
  m_presets[KeyOf(cameraId)] = kept;
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::GetPrePoints(const char* cameraId, QOVRAPrePointList* out) {
  if (cameraId == nullptr || out == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_presetLock);
  auto it = m_presets.find(KeyOf(cameraId));
  if (it == m_presets.end()) return QOVRA_ERR_NOT_FOUND;
  const PrePointList& stored = it->second;
  out->count = stored.count;
  if (stored.count != 0) {
    std::memcpy(out->camera_id, stored.camera_id, sizeof out->camera_id);
    std::memcpy(out->points, stored.points,
                sizeof(QOVRAPrePoint) * static_cast<size_t>(stored.count));
  }
  return QOVRA_OK;
}

// ---- alarm stores ----

int32_t CPDLLMessageQueue::SetAlarmCount(const char* channelId, int32_t count) {
  if (channelId == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_alarmCountLock);
  m_alarmCounts[KeyOf(channelId)] = count;
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::GetAlarmCount(const char* channelId, int32_t* count) {
  if (channelId == nullptr || count == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_alarmCountLock);
  auto it = m_alarmCounts.find(KeyOf(channelId));
  if (it == m_alarmCounts.end()) return QOVRA_ERR_NOT_FOUND;
  *count = it->second;
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::SetAlarmList(const char* channelId, AlarmList list) {
  if (channelId == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_alarmListLock);
  m_alarmLists[KeyOf(channelId)] = std::move(list);
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::GetAlarmList(const char* channelId, QOVRAAlarmList* out) {
  if (channelId == nullptr || out == nullptr || out->capacity < 0) return QOVRA_ERR_PARAM;
  if (out->capacity > 0 && out->items == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_alarmListLock);
  auto it = m_alarmLists.find(KeyOf(channelId));
  if (it == m_alarmLists.end()) return QOVRA_ERR_NOT_FOUND;
  const std::vector<QOVRAAlarmItem>& items = it->second.items;
  const size_t n = std::min(static_cast<size_t>(out->capacity), items.size());
  if (n != 0) std::memcpy(out->items, items.data(), n * sizeof(QOVRAAlarmItem));
  out->returned = static_cast<int32_t>(n);
  m_alarmLists.erase(it);
  return QOVRA_OK;
}

// ---- user id ----

void CPDLLMessageQueue::SetUserId(int32_t id) {
  platform::ScopedLock lock(m_userIdLock);
  m_userId = id;
}

int32_t CPDLLMessageQueue::GetUserId(int32_t* id) {
  if (id == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_userIdLock);
  if (m_userId == 0) return QOVRA_ERR_NO_USER_ID;
  *id = m_userId;
  return QOVRA_OK;
}
