// The core callback of an instance: turns answers and notices of the
// general, real-video, playback, PTZ and alarm categories into delivery
// records, storing the result lists they carry on the way. Runs on the
// callback module's thread under the category's lock; never calls the host.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "base/d_str.h"
#include "capi/cpdll_qovra.h"
#include "core/alarm_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/general_msgs.h"
#include "core/playback_msgs.h"
#include "core/ptz_msgs.h"

namespace {

// A record-query answer of fewer records than this is the last page.
constexpr size_t kRecordPageSize = 500;

}  // namespace

namespace {

// The body as the class of its command's row; a body of another class is
// not delivered.
template <class T, class Translate>
int32_t Deliver(const Qovra::QOVRACBMessage& body, Translate&& translate) {
  const T* typed = Qovra::CmdBodyAs<T>(body);
  return typed != nullptr ? translate(*typed) : -1;
}

}  // namespace

// The user pointer is the instance itself. HostDeliveryOf sorts the command id into a delivery
// kind, and each kind either posts a plain wake-up record or first goes through a Translate method
// that stores the lists or values it carries. The return value goes back to the callback module; a
// blocked caller learns its result only from the record posted to the queue.
int32_t QOVRA_CALL CPDLLQovra::OnCoreCallback(int32_t /*reserved*/,
                                              Qovra::QOVRACBMessage* body, void* user) {
  if (user == nullptr || body == nullptr) return -1;
  auto* self = static_cast<CPDLLQovra*>(user);
  // The branches below store into or post to the queue, so without one there is nowhere to
  // deliver.
  if (!self->m_queue) return -1;
  // The translations allocate records, lists and strings. A failed allocation becomes a return
  // code here instead of an exception unwinding into the callback module's thread.
  try {
    switch (Qovra::HostDeliveryOf(body->m_cmdId)) {
      case Qovra::kDeliveryWake:
        return self->PostCallbackInfo(*body);
      case Qovra::kDeliveryLogin:
        return Deliver<Qovra::LoginMsg>(*body, [self](const Qovra::LoginMsg& login) {
          // The user id is stored before the record is posted: the post may wake the caller of
          // Login at once, and the id has to be in place by then. It is stored whatever the
          // login's result.
          self->m_queue->SetUserId(login.m_userId);
          return self->PostCallbackInfo(login);
        });
      case Qovra::kDeliveryLogout:
        // Cleared first for the same reason as at login, so a caller woken by the logout answer no
        // longer finds the old id.
        self->m_queue->SetUserId(0);
        return self->PostCallbackInfo(*body);
      case Qovra::kDeliveryDeviceChange:
        return Deliver<Qovra::OrgChangeMsg>(
            *body, [self](const Qovra::OrgChangeMsg& b) { return self->TranslateDeviceChange(b); });
      case Qovra::kDeliveryPresets:
        return Deliver<Qovra::PtzPointQueryMsg>(
            *body, [self](const Qovra::PtzPointQueryMsg& b) { return self->TranslatePresets(b); });
      case Qovra::kDeliveryRecordPage:
        return Deliver<Qovra::QueryRecordMsg>(
            *body, [self](const Qovra::QueryRecordMsg& b) { return self->TranslateRecordPage(b); });
      case Qovra::kDeliveryReportAlarm:
        return Deliver<Qovra::ADSReportAlarmMsg>(*body, [self](const Qovra::ADSReportAlarmMsg& b) {
          return self->TranslateReportAlarm(b);
        });
      case Qovra::kDeliveryAlarmCount:
        return Deliver<Qovra::QueryAlarmCountMsg>(*body, [self](const Qovra::QueryAlarmCountMsg& b) {
          return self->TranslateAlarmCount(b);
        });
      case Qovra::kDeliveryAlarmList:
        return Deliver<Qovra::QueryAlarmMsg>(
            *body, [self](const Qovra::QueryAlarmMsg& b) { return self->TranslateAlarmList(b); });
      default:
        // A command without a delivery kind counts as handled: nothing is stored or posted.
        return 0;
    }
  } catch (const std::bad_alloc&) {
    return QOVRA_ERR_NO_MEMORY;
  }
}

int32_t CPDLLQovra::TranslateAlarmCount(const Qovra::QueryAlarmCountMsg& count) {
  const CallerText<sizeof count.m_query.m_channelId> channel(count.m_query.m_channelId);
  // A caller that gave up leaves the store to the next query.
  if (!m_queue->IsAbandoned(count.m_seq)) m_queue->SetAlarmCount(channel.c_str(), count.m_count);
  // Posting comes after storing, because the woken caller reads the count from the store under the
  // same channel id. The record is posted for an abandoned sequence too.
  return PostCallbackInfo(count);
}

// The common ending for answers whose waiter needs only the outcome. The sequence ties the record
// to the blocked request, and the result is passed on unchanged, so failures wake the caller as
// well.
int32_t CPDLLQovra::PostCallbackInfo(const Qovra::QOVRACBMessage& body) {
  orb::DRef<PDLLCallbackInfo> info(new PDLLCallbackInfo());
  info->m_sequence = body.m_seq;
  info->m_result = body.m_result;
  info->m_cmdId = body.m_cmdId;
  m_queue->PostAnswer(info.Get());
  return 0;
}

// On success the camera's list is stored before the record is posted, ready for the woken caller.
// On failure only the result travels, and the store is not touched.
int32_t CPDLLQovra::TranslatePresets(const Qovra::PtzPointQueryMsg& answer) {
  const Qovra::QOVRACBMessage& body = answer;
  const CallerText<sizeof answer.m_cameraId> camera(answer.m_cameraId);
  if (answer.m_result == 0) {
    PrePointList list{};
    orb::DFieldCopy(list.camera_id, camera.c_str());
    // The count is the server's: at most the entries the body holds are
    // read, at most the 80 the list holds are kept.
    const int32_t entries = std::min<int32_t>(answer.m_count, Qovra::kPtzPresetEntries);
    int32_t kept = 0;
    for (int32_t i = 0; i < entries && kept < QOVRA_MAX_PRESETS; ++i) {
      const Qovra::PtzPresetEntry& entry = answer.m_points[i];
      // Entries with a number outside 1 to 80 are skipped, and kept advances separately from i so
      // the list has no gaps. Numbers 0, 5, 81, 7 end up as points[0] = 5 and points[1] = 7, with
      // a count of 2.
      if (entry.m_number < 1 || entry.m_number > QOVRA_MAX_PRESETS) continue;
      list.points[kept].number = entry.m_number;
      orb::DFieldCopy(list.points[kept].name, entry.m_name);
      ++kept;
    }
    list.count = kept;
    m_queue->SetPrePoints(camera.c_str(), list);
  }
  orb::DRef<PDLLCallbackPlaybackInfo> info(new PDLLCallbackPlaybackInfo());
  info->m_sequence = body.m_seq;
  info->m_result = body.m_result;
  info->m_cmdId = body.m_cmdId;
  info->m_cameraId = camera.c_str();
  m_queue->PostAnswer(info.Get());
  return 0;
}

// One page of a record query, which may take several. The page is merged into the camera's series,
// and the posted record either ends the series or carries the range from which
// RequestNextRecordPage asks for more.
int32_t CPDLLQovra::TranslateRecordPage(const Qovra::QueryRecordMsg& answer) {
  const Qovra::QOVRACBMessage& body = answer;
  const CallerText<sizeof answer.m_cameraId> camera(answer.m_cameraId);
  orb::DRef<PDLLCallbackPlaybackInfo> info(new PDLLCallbackPlaybackInfo());
  info->m_sequence = body.m_seq;
  info->m_result = body.m_result;
  info->m_cmdId = body.m_cmdId;
  info->m_cameraId = camera.c_str();
  if (answer.m_result == 0) {
    RecordList page;
    // The page starts out with its own sequence; the merge reports the sequence of the series it
    // joined. If query 10 began the series and this page answers query 11, the record is posted
    // under 10.
    page.firstSequence = body.m_seq;
    page.records.reserve(answer.m_records.size());
    for (const Qovra::RecordFileInfo& r : answer.m_records) {
      StoredRecord s{};
      s.source = r.m_source;
      s.value2 = r.m_secondValue;
      s.beginTime = r.m_beginTime;
      s.endTime = r.m_endTime;
      orb::DFieldCopy(s.fileName, r.m_fileName);
      s.value3 = r.m_thirdValue;
      orb::DFieldCopy(s.text, r.m_text);
      s.value4 = r.m_fourthValue;
      s.storageServerId = static_cast<int32_t>(r.m_storageServerId);
      orb::DFieldCopy(s.diskId, r.m_diskId);
      s.fileHandle = r.m_fileHandle;
      page.records.push_back(s);
    }
    CPDLLMessageQueue::RecordMerge merge;
    m_queue->AddRecordInfo(camera.c_str(), std::move(page), &merge);
    if (merge.dropped) return 0;  // nobody waits for that series any more
    // Every record of the series wakes (or ends) the caller of its first query.
    info->m_sequence = merge.firstSequence;
    // The page has been moved into the store, so its size is taken from the answer. With 1000
    // matching records and the store's limit not reached, two pages of 500 each ask for another,
    // and an empty third page ends the series.
    const bool last = answer.m_records.size() < kRecordPageSize ||
                      merge.storedCount >= CPDLLMessageQueue::kMaxStoredRecords;
    if (!last) {
      // Only a page with a successor changes m_final; last and failed pages leave it as
      // constructed.
      info->m_final = false;
      info->m_source = answer.m_source;
      info->m_recordType = answer.m_recordType;
      // The next query resumes where the stored records end and keeps the original end. If the
      // range ends at 9000 and the last stored record at 4200, it asks for 4200 to 9000.
      info->m_beginTime = merge.lastEndTime;
      info->m_endTime = answer.m_endTime;
    }
  } else {
    // A failed page still ends its series: a later page wakes the caller of
    // the query that began it.
    bool abandoned = false;
    info->m_sequence = m_queue->RecordSeriesOf(body.m_seq, &abandoned);
    if (abandoned) return 0;
  }
  m_queue->PostAnswer(info.Get());
  return 0;
}

int32_t CPDLLQovra::TranslateAlarmList(const Qovra::QueryAlarmMsg& answer) {
  const Qovra::QOVRACBMessage& body = answer;
  AlarmList list;
  list.items.reserve(answer.m_items.size());
  for (const Qovra::AlarmInfoItem& item : answer.m_items) {
    QOVRAAlarmItem out{};
    out.value0 = item.m_value0;
    out.value4 = item.m_value4;
    // The text is the server's raw bytes: the host always gets it terminated.
    orb::DFieldCopy(out.text, item.m_text8);
    out.value72 = item.m_value72;
    out.value80 = item.m_value80;
    out.value84 = item.m_value84;
    out.value4452 = item.m_value4452;
    list.items.push_back(out);
  }
  const CallerText<sizeof answer.m_query.m_channelId> channel(answer.m_query.m_channelId);
  // The list is handed over before the post below, since the woken caller reads it from the store.
  if (!m_queue->IsAbandoned(body.m_seq)) m_queue->SetAlarmList(channel.c_str(), std::move(list));
  return PostCallbackInfo(body);
}

// An alarm report answers no request, so it has no sequence and goes out as a notice. The record
// gets its own copies of the texts and of both byte blocks, independent of the message body.
int32_t CPDLLQovra::TranslateReportAlarm(const Qovra::ADSReportAlarmMsg& alarm) {
  orb::DRef<PDLLReportAlarmInfo> info(new PDLLReportAlarmInfo());
  orb::DFieldCopy(info->m_channelId, alarm.m_channelId);
  orb::DFieldCopy(info->m_deviceName, alarm.m_deviceName);
  orb::DFieldCopy(info->m_channelName, alarm.m_channelName);
  info->m_alarmType = alarm.m_alarmType;
  info->m_status = alarm.m_status;
  info->m_alarmTime = alarm.m_alarmTime;
  info->m_deviceType = alarm.m_deviceType;
  orb::DFieldCopy(info->m_coding, alarm.m_coding);
  info->m_alarmLevel = alarm.m_alarmLevel;
  orb::DFieldCopy(info->m_message, alarm.m_message);
  orb::DFieldCopy(info->m_alarmId, alarm.m_alarmId);
  try {
    const auto* data = reinterpret_cast<const uint8_t*>(alarm.m_data.Data());
    // A null block leaves the vector empty; otherwise exactly Length() bytes are copied, zero
    // bytes included.
    if (data != nullptr) info->m_data.assign(data, data + alarm.m_data.Length());
    const auto* picture = reinterpret_cast<const uint8_t*>(alarm.m_picture.Data());
    if (picture != nullptr) info->m_picture.assign(picture, picture + alarm.m_picture.Length());
  } catch (const std::bad_alloc&) {
    return QOVRA_ERR_NO_MEMORY;
  }
  m_queue->PostNotice(info.Get());
  return 0;
}

namespace {

// The part of text between the (n)th and the (n+1)th "$"; a missing "$"
// makes the part run to the end of the text.
std::pair<const char*, size_t> DollarPart(const char* text, size_t length, int n) {
  const char* begin = text;
  const char* end = text + length;
  for (int i = 0; i < n; ++i) {
    const void* dollar = std::memchr(begin, '$', static_cast<size_t>(end - begin));
    // With too few separators the last part is returned again, not an empty one: in "x$y", n = 1
    // and n = 2 both give "y".
    if (dollar == nullptr) break;
    begin = static_cast<const char*>(dollar) + 1;
  }
  // After a trailing "$" begin equals end; the search then covers zero bytes and the part is
  // empty.
  const void* next = std::memchr(begin, '$', static_cast<size_t>(end - begin));
  const char* stop = next != nullptr ? static_cast<const char*>(next) : end;
  // The part points into text and is not terminated, so it must be used with its length and while
  // text lives.
  return {begin, static_cast<size_t>(stop - begin)};
}

}  // namespace

int32_t CPDLLQovra::TranslateDeviceChange(const Qovra::OrgChangeMsg& change) {
  const size_t length = orb::DFieldView(change.m_text).size();
  const auto a = DollarPart(change.m_text, length, 0);
  const auto b = DollarPart(change.m_text, length, 1);
  const auto c = DollarPart(change.m_text, length, 2);
  orb::DRef<PDLLDeviceChangeInfo> info(new PDLLDeviceChangeInfo());
  info->m_changeType = change.m_changeType;
  switch (change.m_changeType) {
    case Qovra::kOrgChangeDevicesMoved:
      // A move fills the fields out of order: "p$q$r" gives m_text1 "p", m_text2 "r" and m_text3
      // "q".
      orb::DFieldCopy(info->m_text1, std::string_view(a.first, a.second));
      orb::DFieldCopy(info->m_text2, std::string_view(c.first, c.second));
      orb::DFieldCopy(info->m_text3, std::string_view(b.first, b.second));
      break;
    case Qovra::kOrgChangeDevicesAdded:
    case Qovra::kOrgChangeDevicesRemoved:
      orb::DFieldCopy(info->m_text1, std::string_view(a.first, a.second));
      orb::DFieldCopy(info->m_text2, std::string_view(b.first, b.second));
      break;
    case Qovra::kOrgChangeDepartmentsAdded:
    case Qovra::kOrgChangeDepartmentsModified:
    case Qovra::kOrgChangeDepartmentsRemoved:
      // Department changes carry a single part, and it goes to m_text2, not m_text1.
      orb::DFieldCopy(info->m_text2, std::string_view(a.first, a.second));
      break;
    default:
      // Other change types are dropped without a notice; the reference held by info releases the
      // unused record.
      return 0;
  }
  m_queue->PostNotice(info.Get());
  return 0;
}
