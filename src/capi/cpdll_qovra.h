// The instance behind one handle of the C interface: it owns one entity and
// the callback-delivery queue, keeps the five interfaces the exports use, and
// implements each export as one method. Most methods post a request through
// an interface and block on its sequence in the delivery queue; the local
// ones read the device-group model or the delivery queue's stores.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d_ref_obj.h"
#include "capi/caller_text.h"
#include "core/qovra_entity.h"
#include "capi/cpdll_message_queue.h"
#include "capi/keyed_turns.h"
#include "platform/condition_variable.h"
#include "platform/critical_section.h"
#include "qovra/qovra.h"

class AlarmScheme;

namespace Qovra {
class IQOVRAGeneral;
class IQOVRAReal;
class IQOVRAPlayback;
class IQOVRAPtz;
class IQOVRAAlarm;
class QOVRACBMessage;
class ADSReportAlarmMsg;
class OrgChangeMsg;
class PtzPointQueryMsg;
class QueryAlarmCountMsg;
class QueryAlarmMsg;
class QueryRecordMsg;
}  // namespace Qovra

// Counted so that every exported call holds its instance for the length of
// the call (InstanceMap); QOVRA_Destroy shuts it down once those calls are
// out.
class CPDLLQovra : public orb::DRefObj, public RecordPageRequester {
 public:
  // The only create type the exports serve.
  static constexpr int32_t kCreateType = 1;
  // The scheme id every alarm-scheme element and the invalidation carry.
  static constexpr int32_t kSchemeId = 0;

  explicit CPDLLQovra(int32_t createType);

  // Host thread, once: builds and starts the entity, fetches the interfaces,
  // registers the core callback and starts the delivery thread. 0, or 1005
  // with nothing left running.
  int32_t Init();
  // Host thread: removes the callbacks, stops the delivery thread, tears the
  // entity down. Always 0; a second call does nothing.
  int32_t Uninit();
  void SetHandle(int32_t handle);

  // Exported calls in progress. EnterCall fails once the instance shuts
  // down (InstanceMap calls it under its lock).
  bool EnterCall();
  void LeaveCall();
  // QOVRA_Destroy, after the handle left the map: wakes blocked callers
  // (1011), waits until every call in progress has returned, then Uninit.
  void Shutdown();
  // True on the delivery thread or inside one of the instance's media data
  // callbacks, that is inside a host callback.
  bool IsDeliveryThread();

  // Host callbacks: 1009 for a null fn, 1007 without a delivery queue.
  int32_t SetStatusCallback(QOVRAStatusCallback fn, void* user);
  int32_t SetDeviceChangeCallback(QOVRADeviceChangeCallback fn, void* user);
  int32_t SetAlarmCallback(QOVRAAlarmCallback fn, void* user);

  int32_t Login(const QOVRALoginInfo& info, int32_t timeoutMs);
  int32_t Logout(int32_t timeoutMs);
  int32_t LoadDGroupInfo(const char* coding, int32_t level, int32_t* length,
                         int32_t timeoutMs);
  int32_t GetDGroupStr(char* buffer, int32_t length);
  int32_t GetDGroupCount(QOVRAGroupCount* count);
  int32_t GetDGroupInfo(QOVRAGroupInfo* info);
  int32_t GetChannelInfo(QOVRAChannelsInfo* info);

  int32_t GetRealStream(int32_t* streamId, const QOVRARealStreamInfo& info,
                        QOVRAMediaDataCallback fn, void* user, int32_t timeoutMs);
  int32_t CloseRealStreamBySeq(int32_t streamId, int32_t timeoutMs);
  int32_t CloseRealStreamByCameraId(const char* cameraId, int32_t timeoutMs);

  int32_t QueryRecord(const QOVRARecordQuery& query, int32_t* count, int32_t timeoutMs);
  int32_t GetRecordInfo(QOVRARecordList* list);
  int32_t GetRecordStreamByFile(int32_t* streamId, const QOVRAFileStreamInfo& info,
                                QOVRAMediaDataCallback fn, void* user, int32_t timeoutMs);
  int32_t GetRecordStreamByTime(int32_t* streamId, const QOVRATimeStreamInfo& info,
                                QOVRAMediaDataCallback fn, void* user, int32_t timeoutMs);
  int32_t PauseRecordStreamBySeq(int32_t streamId, int32_t timeoutMs);
  int32_t ResumeRecordStreamBySeq(int32_t streamId, int32_t timeoutMs);
  int32_t SetRecordStreamSpeed(int32_t streamId, int32_t speed, int32_t timeoutMs);
  int32_t CloseRecordStreamBySeq(int32_t streamId, int32_t timeoutMs);
  int32_t CloseRecordStreamByCameraId(const char* cameraId, int32_t timeoutMs);

  int32_t PtzDirection(const QOVRAPtzDirectionInfo& info, int32_t timeoutMs);
  int32_t PtzCameraOperation(const QOVRAPtzDirectionInfo& info, int32_t timeoutMs);
  int32_t PtzSit(const QOVRAPtzSitInfo& info, int32_t timeoutMs);
  int32_t PtzLockCamera(const QOVRAPtzLockInfo& info, int32_t timeoutMs);
  int32_t PtzLightControl(const QOVRAPtzSwitchInfo& info, int32_t timeoutMs);
  int32_t PtzRainBrushControl(const QOVRAPtzSwitchInfo& info, int32_t timeoutMs);
  int32_t PtzInfraredControl(const QOVRAPtzSwitchInfo& info, int32_t timeoutMs);
  int32_t QueryPrePoint(QOVRAPrePointList* list, int32_t timeoutMs);
  int32_t PtzPrePointOperation(const QOVRAPrePointOperation& operation, int32_t timeoutMs);

  int32_t EnableAlarm(const QOVRAAlarmEnableInfo& info, int32_t timeoutMs);
  int32_t DisableAlarm(int32_t timeoutMs);
  int32_t QueryAlarmCount(const QOVRAAlarmQuery& query, int32_t* count, int32_t timeoutMs);
  int32_t QueryAlarmInfo(const QOVRAAlarmQuery& query, QOVRAAlarmList* list, int32_t first,
                         int32_t count, int32_t timeoutMs);

  int32_t GetUserID(int32_t* userId);

  // The core callback registered on the five interfaces: runs on the
  // callback module's thread, stores what the answer carries and posts a
  // delivery record (cpdll_qovra_callback.cpp). -1 for a null user.
  static int32_t QOVRA_CALL OnCoreCallback(int32_t reserved, Qovra::QOVRACBMessage* body,
                                           void* user);

  // RecordPageRequester: asks for the next page of a record query, on the
  // delivery thread.
  int32_t RequestNextRecordPage(const PDLLCallbackPlaybackInfo& page) override;

  // The entity, for tests that look behind the interfaces.
  Qovra::IQOVRAEntity* GetEntity() const { return m_entity.get(); }

 protected:
  ~CPDLLQovra() override;

 private:
  // The blocking pattern: send posts one request and returns its sequence
  // (negative: refused). 1011 at once from inside a host callback (the
  // delivery thread would wait for itself) or when refused; else the
  // answer's result, 1010 on time-out. *seq gets the sequence.
  template <class Send>
  int32_t Request(int32_t timeoutMs, Send&& send, int32_t* seq = nullptr);
  // A blocking open of a stream: keep(seq) remembers it as soon as it has
  // its id (its first data, and the host's callback that may close it, can
  // come before the open is answered) and seq is the stream id; after a
  // failure undo(seq) closes what the server may have opened late and
  // forgets the stream.
  template <class Send, class Undo, class Keep>
  int32_t OpenStream(int32_t timeoutMs, int32_t* streamId, Send&& send, Undo&& undo,
                     Keep&& keep);
  // The PTZ and alarm methods: 1007 when the interface or the queue is
  // missing.
  int32_t PtzReady() const;
  int32_t AlarmReady() const;
  enum class Switch { kLight, kRainBrush, kInfrared };
  int32_t PtzSwitch(Switch which, const QOVRAPtzSwitchInfo& info, int32_t timeoutMs);
  // Adds the entries and one whole-day period to the alarm scheme and
  // writes the whole scheme into buffer: 0, or 1015.
  int32_t AddToScheme(const QOVRAAlarmEnableInfo& info, std::vector<char>* buffer,
                      int32_t* length);
  // Closes one stream of a table; the table's result after a successful
  // close.
  int32_t CloseReal(int32_t streamId, int32_t timeoutMs);
  int32_t CloseRecord(int32_t streamId, int32_t timeoutMs);
  // Writes the model's whole document into text; false without a parser.
  bool BuildGroupDocument(std::string* text);

  // Core-callback translations (cpdll_qovra_callback.cpp).
  int32_t PostCallbackInfo(const Qovra::QOVRACBMessage& body);
  int32_t TranslateRecordPage(const Qovra::QueryRecordMsg& answer);
  int32_t TranslatePresets(const Qovra::PtzPointQueryMsg& answer);
  int32_t TranslateAlarmCount(const Qovra::QueryAlarmCountMsg& answer);
  int32_t TranslateAlarmList(const Qovra::QueryAlarmMsg& answer);
  int32_t TranslateReportAlarm(const Qovra::ADSReportAlarmMsg& alarm);
  int32_t TranslateDeviceChange(const Qovra::OrgChangeMsg& change);

  const int32_t m_createType;
  std::unique_ptr<Qovra::IQOVRAEntity> m_entity;  // destroyed by Uninit
  Qovra::IQOVRAGeneral* m_general = nullptr;
  Qovra::IQOVRAReal* m_real = nullptr;
  Qovra::IQOVRAPlayback* m_playback = nullptr;
  Qovra::IQOVRAPtz* m_ptz = nullptr;
  Qovra::IQOVRAAlarm* m_alarm = nullptr;
  int32_t m_handle = -1;
  // Enable adds to the scheme and disable discards it, from any host thread.
  platform::CriticalSection m_schemeLock;
  std::unique_ptr<AlarmScheme> m_scheme QOVRA_GUARDED_BY(m_schemeLock);
  orb::DRef<CPDLLMessageQueue> m_queue;

  platform::CriticalSection m_callLock;
  platform::ConditionVariable m_callsDone;
  int32_t m_activeCalls QOVRA_GUARDED_BY(m_callLock) = 0;
  bool m_shuttingDown QOVRA_GUARDED_BY(m_callLock) = false;

  // Record queries run one at a time per camera (a second one would merge
  // into the first one's series), alarm counts and lists one at a time per
  // channel (a second answer would replace the first before it is read).
  KeyedTurns m_recordTurns;
  KeyedTurns m_alarmCountTurns;
  KeyedTurns m_alarmListTurns;
};
