// The callback-delivery queue of one instance: its own thread turns delivery
// records into host-visible effects (waking a blocked caller, asking for the
// next record page, calling the host's status, alarm and device-change
// callbacks), so that host callbacks never run on a module thread. It also
// holds the waiters of the blocking exports, the stores of results that
// answers carry, and the tables of open streams.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/d_event.h"
#include "base/d_message_queue_tpl.h"
#include "base/d_ref_obj.h"
#include "capi/pdll_callback_info.h"
#include "capi/refused_notices.h"
#include "platform/critical_section.h"
#include "platform/event.h"
#include "qovra/qovra.h"

// What the delivery queue asks of its instance: the next page of a record
// query, on the delivery thread. Returns the new request's sequence, or a
// negative value when it could not be sent.
class RecordPageRequester {
 public:
  virtual int32_t RequestNextRecordPage(const PDLLCallbackPlaybackInfo& page) = 0;

 protected:
  ~RecordPageRequester() = default;
};

// One recording as the instance keeps it (248 bytes); the values without a
// name are the management server's, carried through unchanged.
struct StoredRecord {
  int32_t source;
  int32_t value2;
  int64_t beginTime;
  int64_t endTime;
  char fileName[64];
  int64_t value3;
  char text[64];
  int64_t value4;
  int32_t storageServerId;
  char diskId[64];
  int32_t reserved;
  int64_t fileHandle;
};
static_assert(sizeof(StoredRecord) == 248, "stored record layout");

// The records stored for one camera: the pages of one query merged in order.
struct RecordList {
  int32_t firstSequence = 0;  // the query that began the series
  std::vector<StoredRecord> records;
  std::string cameraId;
};

// The preset list stored for one camera has the caller's layout.
using PrePointList = QOVRAPrePointList;

// The alarm items stored for one channel, read once.
struct AlarmList {
  std::vector<QOVRAAlarmItem> items;
};

class CPDLLMessageQueue : public orb::DMessageQueueTpl<CPDLLMessageQueue> {
 public:
  // Idle waiters kept for reuse; more are freed when their wait ends.
  static constexpr size_t kMaxIdleWaiters = 50;
  // Stream-table entries are reused in place while a table is this long.
  static constexpr size_t kMaxStreamEntries = 64;
  // A camera's stored record list never grows beyond this.
  static constexpr size_t kMaxStoredRecords = 5000;
  // Answers held back for callers still registering their waits.
  static constexpr size_t kMaxEarlyAnswers = 1024;
  // Record pages asked for and not answered yet, and requests whose callers
  // stopped waiting, that are remembered (the oldest go first).
  static constexpr size_t kMaxPendingPages = 1024;
  static constexpr size_t kMaxAbandonedRequests = 64;

  // How long StartDelivery waits for the delivery thread to show it runs.
  static constexpr int32_t kStartTimeoutMs = 10000;

  CPDLLMessageQueue();

  // Owner: starts the delivery thread and waits until it handles its first
  // message. 0, or -1 when the thread does not come up (the queue is then
  // stopped again).
  int32_t StartDelivery();

  // Owner, right after QOVRA_Create assigned it: the handle reported to the
  // status and device-change callbacks.
  void SetHandle(int32_t handle);
  // Owner: who asks for the next record pages; null (at shut-down) stops
  // the re-issues.
  void SetOwner(RecordPageRequester* owner);

  // Any thread, also from inside a host callback. 1009 for a null fn (the
  // previous callback stays), else 0.
  int32_t SetStatusCallback(QOVRAStatusCallback fn, void* user);
  int32_t SetDeviceChangeCallback(QOVRADeviceChangeCallback fn, void* user);
  int32_t SetAlarmCallback(QOVRAAlarmCallback fn, void* user);

  // Waiting. A caller announces its request with BeginRegistration before
  // it posts, then calls WaitForResult with the request's sequence (or
  // EndRegistration when nothing was posted). Answers that arrive in between
  // are held for it, so an answer handled before its wait starts still ends
  // that wait.
  void BeginRegistration();
  void EndRegistration();
  // Ends the caller's registration and waits up to timeoutMs (-1: without
  // limit; any other value as unsigned milliseconds) for the answer of seq:
  // its result (0 or positive), 1011 for a negative result or when the
  // instance is shutting down, 1010 when the time ran out.
  int32_t WaitForResult(int32_t timeoutMs, int32_t seq);
  // Any thread (the core callback): posts an answer for the delivery
  // thread. When the queue refuses it (full: a slow host callback under a
  // flood of notices), the caller waiting for it is woken here instead of
  // being left to its time-out; a record page that cannot go on ends its
  // series with 1011. Only the status callback an unclaimed answer would
  // have become is lost, and counted as a refused notice.
  void PostAnswer(PDLLCallbackInfo* info);
  // Any thread (the core callback): posts a notice (an alarm, a device
  // change) for the delivery thread. The queue keeps at most 1024 records;
  // a notice it refuses is counted and logged (at most one line a second,
  // with the count), never retried. The library's own device tree does not
  // depend on it: the modules apply every change whether or not its notice
  // reaches the host.
  // 0, or the queue's refusal.
  int32_t PostNotice(orb::DMessage* notice);
  // Notices refused so far (a status change an unclaimed answer would have
  // become counts as one).
  uint64_t GetRefusedNotices() const { return m_refused.Total(); }
  // Any thread: wakes every waiter with 1011 and makes later waits return
  // 1011 at once. For the shut-down of the instance.
  void CancelWaits();
  // 0; 1013 when no waiter has that sequence; 1014 when there are none.
  int32_t RemoveWaiter(int32_t seq);
  // The number of waiters in the pool (idle or in use).
  size_t GetWaiterCount();

  // Stream tables. Adds reuse the first free entry; removes return 0, 1014
  // when no stream is open, 1013 when none has that id. The getters list the
  // ids opened for the camera in table order (1014 when no stream is open).
  int32_t AddRealStream(int32_t streamId, const char* cameraId, int32_t streamType);
  int32_t AddPlaybackStream(int32_t streamId, const char* cameraId);
  int32_t RemoveRealStream(int32_t streamId);
  int32_t RemovePlaybackStream(int32_t streamId);
  int32_t GetRealStreams(const char* cameraId, std::vector<int32_t>* ids);
  int32_t GetPlaybackStreams(const char* cameraId, std::vector<int32_t>* ids);

  // What merging a record page did.
  struct RecordMerge {
    int64_t lastEndTime = 0;    // end of the page's last record: the next page begins there
    bool existed = false;       // a list was stored for the camera before
    size_t storedCount = 0;     // records stored now
    int32_t firstSequence = 0;  // the sequence of the query that began the series
    bool dropped = false;       // the page's series was abandoned: nothing stored
  };
  // Record store. Merges a page into the camera's list (at most 5000
  // records, the first page too) and keeps the merged list. The page's first
  // sequence is its own query's; the stored one wins when a list existed. A
  // page of an abandoned series is dropped. 0; 1009 for a null camera id.
  int32_t AddRecordInfo(const char* cameraId, RecordList page, RecordMerge* merge);
  // The caller of request seq stopped waiting. Its late answer fills no
  // store: for a record query, the later pages of its series are dropped
  // and no further page is asked for; for an alarm count or list, the answer
  // is not kept. So a late answer never mixes into the next query of the
  // same camera or channel.
  void AbandonRequest(int32_t seq);
  // Whether the caller of request seq stopped waiting.
  bool IsAbandoned(int32_t seq);
  // The first sequence of the series a page answer belongs to (the page's
  // own sequence for the first page), forgetting the page; *abandoned tells
  // whether its caller stopped waiting.
  int32_t RecordSeriesOf(int32_t pageSequence, bool* abandoned);
  // Copies stored records into the caller's list: 0; 1009 for a null or
  // malformed list (negative first, or no array); 1013 when nothing is
  // stored for its camera.
  int32_t GetRecordInfo(QOVRARecordList* list);
  // 0; 1014 no list for the camera; 1013 index not below its count.
  int32_t GetRecordByIndex(const char* cameraId, int32_t index, StoredRecord* out);
  // 0; 1009 null; 1013 nothing stored.
  int32_t RemoveRecordInfo(const char* cameraId);
  // The number of records stored for the camera: 0, or 1013 when none.
  int32_t GetRecordCount(const char* cameraId, int32_t* count);
  // The first sequence of the camera's stored list, or fallback when none.
  int32_t GetRecordFirstSequence(const char* cameraId, int32_t fallback);

  // Preset store: replaces the camera's list (count clamped to 80); reads
  // give 0, 1009 null, 1013 none stored.
  int32_t SetPrePoints(const char* cameraId, const PrePointList& list);
  int32_t GetPrePoints(const char* cameraId, QOVRAPrePointList* out);

  // Alarm stores. The list of a channel is handed out once: GetAlarmList
  // copies min(capacity, count) items and forgets the list (1009 for a null
  // or malformed list, 1013 none stored).
  int32_t SetAlarmCount(const char* channelId, int32_t count);
  int32_t GetAlarmCount(const char* channelId, int32_t* count);
  int32_t SetAlarmList(const char* channelId, AlarmList list);
  int32_t GetAlarmList(const char* channelId, QOVRAAlarmList* out);

  // The user id of the login answer (0 clears it); GetUserId gives 1018
  // while it is 0.
  void SetUserId(int32_t id);
  int32_t GetUserId(int32_t* id);

 protected:
  ~CPDLLMessageQueue() override;

 private:
  struct Waiter {
    orb::DEvent event;
    int32_t sequence = 0;
    bool inUse = false;
    int32_t result = -1;
  };
  struct StreamEntry {
    std::string cameraId;
    int32_t streamType = 1;
    int32_t streamId = 0;
    bool inUse = false;
  };
  // One stream table under its own lock.
  struct StreamTable {
    platform::CriticalSection lock;
    std::vector<StreamEntry> entries QOVRA_GUARDED_BY(lock);
  };
  template <class Fn>
  struct HostCallback {
    platform::CriticalSection lock;
    Fn fn QOVRA_GUARDED_BY(lock) = nullptr;
    void* user QOVRA_GUARDED_BY(lock) = nullptr;
  };

  // Handlers, on the delivery thread.
  int32_t OnCallbackInfo(orb::DMessage* msg);
  int32_t OnPlaybackInfo(orb::DMessage* msg);
  int32_t OnReportAlarm(orb::DMessage* msg);
  int32_t OnDeviceChange(orb::DMessage* msg);
  int32_t OnStartedProbe(orb::DMessage* msg);

  // Pool lock held: first waiter of that sequence / first idle one.
  Waiter* FindWaiter(int32_t seq) QOVRA_REQUIRES(m_waiterLock);
  Waiter* FindIdleWaiter() QOVRA_REQUIRES(m_waiterLock);
  // Hands the answer to the waiter of its sequence. False when nobody waits
  // for it; the answer is then held back when a caller is registering
  // (held set true), else left to the caller to treat as unclaimed.
  bool WakeWaiter(PDLLCallbackInfo* info, bool* held);
  // Pool lock held: ends one registration; the answers held back that no
  // waiter claimed move to out once nobody registers any more.
  void EndRegistrationLocked(std::vector<orb::DRef<PDLLCallbackInfo>>* unclaimed)
      QOVRA_REQUIRES(m_waiterLock);
  // Posts answers that nobody claimed back to the queue as unclaimed.
  void RepostUnclaimed(std::vector<orb::DRef<PDLLCallbackInfo>>* unclaimed);
  // The status callback an answer nobody waits for becomes, or 0 for none.
  static int32_t StatusOf(const PDLLCallbackInfo& info);
  // A notice the full queue refused: counted, and logged when a line is due.
  void CountRefused();
  // Record lock held: the series of a page answer, forgetting the page.
  int32_t TakeSeriesLocked(int32_t pageSequence) QOVRA_REQUIRES(m_recordLock);

  static int32_t AddStream(StreamTable& streams, int32_t streamId, const char* cameraId,
                           int32_t streamType);
  static int32_t RemoveStream(StreamTable& streams, int32_t streamId);
  static int32_t GetStreams(StreamTable& streams, const char* cameraId, std::vector<int32_t>* ids);

  platform::Event m_started{true, false};

  platform::CriticalSection m_waiterLock;
  std::vector<std::unique_ptr<Waiter>> m_waiters QOVRA_GUARDED_BY(m_waiterLock);
  int32_t m_registering QOVRA_GUARDED_BY(m_waiterLock) = 0;
  std::vector<orb::DRef<PDLLCallbackInfo>> m_early QOVRA_GUARDED_BY(m_waiterLock);
  bool m_cancelled QOVRA_GUARDED_BY(m_waiterLock) = false;
  StreamTable m_realStreams;
  StreamTable m_playbackStreams;
  platform::CriticalSection m_recordLock;
  std::map<std::string, RecordList> m_records QOVRA_GUARDED_BY(m_recordLock);
  // Next-page request sequence -> first sequence of its series.
  std::map<int32_t, int32_t> m_pageSeries QOVRA_GUARDED_BY(m_recordLock);
  std::set<int32_t> m_abandonedRequests QOVRA_GUARDED_BY(m_recordLock);
  platform::CriticalSection m_presetLock;
  std::map<std::string, PrePointList> m_presets QOVRA_GUARDED_BY(m_presetLock);
  platform::CriticalSection m_alarmCountLock;
  std::map<std::string, int32_t> m_alarmCounts QOVRA_GUARDED_BY(m_alarmCountLock);
  platform::CriticalSection m_alarmListLock;
  std::map<std::string, AlarmList> m_alarmLists QOVRA_GUARDED_BY(m_alarmListLock);
  HostCallback<QOVRAStatusCallback> m_status;
  HostCallback<QOVRADeviceChangeCallback> m_deviceChange;
  HostCallback<QOVRAAlarmCallback> m_alarm;

  platform::CriticalSection m_userIdLock;
  int32_t m_userId QOVRA_GUARDED_BY(m_userIdLock) = 0;
  platform::CriticalSection m_ownerLock;
  RecordPageRequester* m_owner QOVRA_GUARDED_BY(m_ownerLock) = nullptr;
  std::atomic<int32_t> m_handle{-1};
  RefusedNotices m_refused;
};
