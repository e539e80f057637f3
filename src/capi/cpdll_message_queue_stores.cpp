// The stores of the delivery queue: the stream tables, the record, preset
// and alarm stores the answers fill, and the user id.
#include "capi/cpdll_message_queue.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "capi/caller_text.h"

namespace {

// Holds what answers and stream calls leave behind, so that a later lookup can read it without
// asking the server again. Records, presets, alarm counts and alarm lists sit in maps keyed by the
// camera or channel id, and each public call refuses or handles a null id before a key is built
// from it. Each store is reached under its own lock. The record lock also covers the page and
// abandoned-request tables, which OnPlaybackInfo uses, so a page is tied to its series before its
// answer is merged here.
std::string KeyOf(const char* text) { return std::string(text); }

}  // namespace

// ---- stream tables ----

int32_t CPDLLMessageQueue::AddStream(StreamTable& streams, int32_t streamId, const char* cameraId,
                                     int32_t streamType) {
  platform::ScopedLock guard(streams.lock);
  auto it = std::find_if(streams.entries.begin(), streams.entries.end(),
                         [](const StreamEntry& e) { return !e.inUse; });
  // The table grows only when no entry is free; insert returns the new entry, so the lines below
  // fill a reused and a new one alike.
  if (it == streams.entries.end())
    it = streams.entries.insert(streams.entries.end(), StreamEntry());
  // A null camera id is kept as empty text. The whole entry is overwritten, since a reused one
  // still holds the values of its former stream.
  it->cameraId = cameraId != nullptr ? cameraId : "";
  it->streamType = streamType;
  it->streamId = streamId;
  it->inUse = true;
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::RemoveStream(StreamTable& streams, int32_t streamId) {
  platform::ScopedLock guard(streams.lock);
  // Emptiness is judged by the entries in use, because freed ones stay in the vector.
  if (std::none_of(streams.entries.begin(), streams.entries.end(),
                   [](const StreamEntry& e) { return e.inUse; }))
    return QOVRA_ERR_EMPTY;
  auto it =
      std::find_if(streams.entries.begin(), streams.entries.end(),
                   [streamId](const StreamEntry& e) { return e.inUse && e.streamId == streamId; });
  if (it == streams.entries.end()) return QOVRA_ERR_NOT_FOUND;
  // The size is tested before the removal: with 65 entries this one is erased and 64 remain, with
  // 64 it is only marked free. A long table thus shrinks by one with each removal.
  if (streams.entries.size() > kMaxStreamEntries) {
    streams.entries.erase(it);
  } else {
    it->inUse = false;
  }
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::GetStreams(StreamTable& streams, const char* cameraId,
                                      std::vector<int32_t>* ids) {
  // Cleared before the empty test, so the caller finds no old ids on an error return either.
  ids->clear();
  platform::ScopedLock guard(streams.lock);
  if (std::none_of(streams.entries.begin(), streams.entries.end(),
                   [](const StreamEntry& e) { return e.inUse; }))
    return QOVRA_ERR_EMPTY;
  for (const StreamEntry& e : streams.entries) {
    // A camera without streams, or a null id, gives an empty list and still 0 as long as some
    // other stream is open.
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
  // The series must be looked up before the abandoned test, because callers abandon the first
  // query and not its later pages. If query 10 led to page request 11, the table maps 11 to 10,
  // and abandoning 10 drops the answer of 11 here.
  const int32_t series = TakeSeriesLocked(page.firstSequence);
  if (m_abandonedRequests.count(series) != 0) {
    merge->dropped = true;
    merge->firstSequence = series;
    return QOVRA_OK;
  }
  // Taken before the cap cuts anything, so it is the end of what was received and not of what was
  // stored. An empty page leaves it 0.
  if (!page.records.empty()) merge->lastEndTime = page.records.back().endTime;
  const std::string key = KeyOf(cameraId);
  auto it = m_records.find(key);
  if (it != m_records.end()) {
    merge->existed = true;
    RecordList& stored = it->second;
    // The inner min keeps the unsigned subtraction from wrapping. With 4900 records stored and a
    // page of 200, room is 100: the first 100 are appended in order of arrival, the rest are
    // dropped and the call still returns 0.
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
  // The merge fields are read before the move below, which takes the records out of page.
  merge->storedCount = page.records.size();
  merge->firstSequence = page.firstSequence;
  m_records.emplace(key, std::move(page));
  return QOVRA_OK;
}

// A sequence without an entry is a first page and stands for itself. A found entry is erased, so
// asking again for the same page gives the page's own sequence and no longer its series.
int32_t CPDLLMessageQueue::TakeSeriesLocked(int32_t pageSequence) {
  auto it = m_pageSeries.find(pageSequence);
  if (it == m_pageSeries.end()) return pageSequence;
  const int32_t series = it->second;
  m_pageSeries.erase(it);
  return series;
}

void CPDLLMessageQueue::AbandonRequest(int32_t seq) {
  // OnPlaybackInfo holds this lock while it tests for abandonment and asks for the next page. An
  // abandonment therefore comes either before that test, which ends the series, or after the page
  // is registered, whose answer is then dropped.
  platform::ScopedLock lock(m_recordLock);
  m_abandonedRequests.insert(seq);
  // The set is ordered by number, so the smallest sequence goes first, which is the oldest while
  // sequences rise. A dropped answer leaves its mark in place, since more pages of the series may
  // follow.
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
  // A count of zero or less needs no array: the call then only tells whether a list is stored.
  if (list->count > 0 && list->items == nullptr) return QOVRA_ERR_PARAM;
  const CallerText<sizeof list->camera_id> camera(list->camera_id);
  platform::ScopedLock lock(m_recordLock);
  auto it = m_records.find(camera.c_str());
  if (it == m_records.end()) return QOVRA_ERR_NOT_FOUND;
  const RecordList& stored = it->second;
  // Cleared first, so that nothing of the caller's earlier text remains behind the id written
  // next.
  std::memset(list->camera_id, 0, sizeof list->camera_id);
  orb::DStrCopy(list->camera_id, stored.cameraId.c_str(),
                static_cast<int32_t>(sizeof list->camera_id));
  const size_t first = static_cast<size_t>(list->first);
  const size_t wanted = list->count > 0 ? static_cast<size_t>(list->count) : 0;
  // With 120 records stored, first 100 and count 50, n is 20. The test on first keeps the
  // subtraction from wrapping; a start at or past the end copies nothing and still returns 0.
  const size_t n = first < stored.records.size()
                       ? std::min(wanted, stored.records.size() - first)
                       : 0;
  for (size_t k = 0; k < n; ++k) {
    const StoredRecord& r = stored.records[first + k];
    QOVRARecordItem& item = list->items[k];
    // The index is the position in the stored list, not in the caller's array, so it can be passed
    // to GetRecordByIndex.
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
  // A missing list has its own code here, because not found already means a bad index.
  if (it == m_records.end()) return QOVRA_ERR_EMPTY;
  if (index < 0 || static_cast<size_t>(index) >= it->second.records.size())
    return QOVRA_ERR_NOT_FOUND;
  *out = it->second.records[static_cast<size_t>(index)];
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::RemoveRecordInfo(const char* cameraId) {
  if (cameraId == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_recordLock);
  // This does not stop a running series: its next page starts a new list for the camera.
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
  // A count of -3 becomes 0 and one of 200 becomes 80. GetPrePoints sizes its copy by the stored
  // count and relies on this clamp.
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
  // With no presets only the count is written; otherwise the points beyond the count keep what the
  // caller had there.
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
  // Replaces a list that was not read yet; the two are not joined.
  m_alarmLists[KeyOf(channelId)] = std::move(list);
  return QOVRA_OK;
}

int32_t CPDLLMessageQueue::GetAlarmList(const char* channelId, QOVRAAlarmList* out) {
  // A negative capacity must be refused here: cast to size_t below it would become huge and let
  // all items be copied.
  if (channelId == nullptr || out == nullptr || out->capacity < 0) return QOVRA_ERR_PARAM;
  if (out->capacity > 0 && out->items == nullptr) return QOVRA_ERR_PARAM;
  platform::ScopedLock lock(m_alarmListLock);
  auto it = m_alarmLists.find(KeyOf(channelId));
  if (it == m_alarmLists.end()) return QOVRA_ERR_NOT_FOUND;
  const std::vector<QOVRAAlarmItem>& items = it->second.items;
  const size_t n = std::min(static_cast<size_t>(out->capacity), items.size());
  // Skipped for zero items, when either pointer may be null, which memcpy does not allow even for
  // no bytes.
  if (n != 0) std::memcpy(out->items, items.data(), n * sizeof(QOVRAAlarmItem));
  out->returned = static_cast<int32_t>(n);
  // Must come last, since items refers into this entry. The whole list goes even when the array
  // was shorter: with 10 items and a capacity of 4, the other 6 are gone.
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
  // The caller's id is left untouched on this return.
  if (m_userId == 0) return QOVRA_ERR_NO_USER_ID;
  *id = m_userId;
  return QOVRA_OK;
}
