/*
 * Turns the asynchronous interfaces of the core entity into blocking calls that return a result
 * code. An operation sends its request through one of five interfaces, gets a sequence number back
 * and waits in the message queue until the answer for that number arrives or the time runs out;
 * lists and counts are then copied out of the queue's store. Init must succeed first, since it
 * builds the entity, the interfaces and the queue that Uninit takes down again. A call that waits
 * is refused on the queue's own delivery thread. For streams, the sequence number of the opening
 * request is also the stream id.
 */
#include "capi/cpdll_qovra.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/d_str.h"
#include "core/qovra_alarm.h"
#include "core/qovra_general.h"
#include "core/qovra_playback.h"
#include "core/qovra_ptz.h"
#include "core/qovra_real.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/device_info.h"
#include "devicegroup/dgroup_parser.h"
#include "modules/manager/qovra_entity_impl.h"
#include "toolkit/alarm_scheme.h"
#include "toolkit/xml_alarm_parser.h"

namespace {

// The alarm-scheme document is first written into a block of this size.
constexpr int32_t kSchemeBufferSize = 2097152;
// Every section of the alarm-scheme document.
constexpr int32_t kSchemeAllSections = 15;
// The invalidation that QOVRA_DisableAlarm sends.
constexpr int32_t kNotifySchemeDisabled = 7;
// Presets are numbered 1..80.
constexpr int32_t kMinPreset = 1;
constexpr int32_t kMaxPreset = QOVRA_MAX_PRESETS;
// The unit type of encoder channels in the device tree.
constexpr int32_t kEncoderUnit = 1;
// Speeds reach the exports in eighths of normal speed.
constexpr float kSpeedStep = 0.125f;

}  // namespace

// Only stores the type. The entity is created in Init, where a failure can be returned as a code.
CPDLLQovra::CPDLLQovra(int32_t createType) : m_createType(createType) {}

// Uninit tests each pointer before using it, so this also works for an instance whose Init failed
// or never ran. Calls still in progress are waited for in Shutdown, not here.
CPDLLQovra::~CPDLLQovra() { Uninit(); }

// ---- life cycle ----

int32_t CPDLLQovra::Init() {
  // An existing entity makes a second Init fail without disturbing the running one.
  if (m_entity) return QOVRA_ERR_INIT;
  m_entity = Qovra::CreateQOVRAEntity(m_createType);
  if (!m_entity) return QOVRA_ERR_INIT;
  // From here on a failure goes through Uninit, which skips whatever has not been set up yet.
  if (m_entity->Init() != 0) {
    Uninit();
    return QOVRA_ERR_INIT;
  }
  Qovra::IQOVRAEntity* entity = m_entity.get();
  // dynamic_cast gives null both for a missing interface and for one of another type, so the
  // single null test below covers the two cases.
  m_general = dynamic_cast<Qovra::IQOVRAGeneral*>(entity->GetFuncInterface(Qovra::kFuncGeneral));
  m_real = dynamic_cast<Qovra::IQOVRAReal*>(entity->GetFuncInterface(Qovra::kFuncReal));
  m_playback =
      dynamic_cast<Qovra::IQOVRAPlayback*>(entity->GetFuncInterface(Qovra::kFuncPlayback));
  m_ptz = dynamic_cast<Qovra::IQOVRAPtz*>(entity->GetFuncInterface(Qovra::kFuncPtz));
  m_alarm = dynamic_cast<Qovra::IQOVRAAlarm*>(entity->GetFuncInterface(Qovra::kFuncAlarm));
  // All five interfaces are required. After a successful Init none of them is null until Uninit
  // clears them, and that is what the null tests in the other methods rely on.
  if (m_general == nullptr || m_real == nullptr || m_playback == nullptr || m_ptz == nullptr ||
      m_alarm == nullptr) {
    Uninit();
    return QOVRA_ERR_INIT;
  }
  // The delivery queue stands before the first callback can arrive: the
  // core callback runs on the modules' threads and posts to it.
  m_queue = new CPDLLMessageQueue();
  // A handle given to SetHandle before Init was only kept in m_handle and reaches the queue here.
  // Handle and owner are both set before StartDelivery, so the delivery thread finds them in place
  // from its first message.
  m_queue->SetHandle(m_handle);
  m_queue->SetOwner(this);
  if (m_queue->StartDelivery() != 0) {
    Uninit();
    return QOVRA_ERR_INIT;
  }
  // The casts give the list one element type. Each interface gets the same function and user
  // pointer, and Uninit has to pass exactly this pair to RemoveCallback.
  for (Qovra::IQOVRAFuncBase* f : {static_cast<Qovra::IQOVRAFuncBase*>(m_general),
                                   static_cast<Qovra::IQOVRAFuncBase*>(m_real),
                                   static_cast<Qovra::IQOVRAFuncBase*>(m_playback),
                                   static_cast<Qovra::IQOVRAFuncBase*>(m_ptz),
                                   static_cast<Qovra::IQOVRAFuncBase*>(m_alarm)}) {
    f->SetCallback(&CPDLLQovra::OnCoreCallback, this);
  }
  return QOVRA_OK;
}

// The order matters. The interface pointers come from the entity, so callbacks are removed and the
// pointers cleared while it still exists; the queue stops before the entity goes, so no delivery
// runs during its destruction. The result is QOVRA_OK in every case, also when there was nothing
// to take down.
int32_t CPDLLQovra::Uninit() {
  // No record page is asked for once this returns, so the interfaces can go.
  if (m_queue) m_queue->SetOwner(nullptr);
  for (Qovra::IQOVRAFuncBase* f : {static_cast<Qovra::IQOVRAFuncBase*>(m_general),
                                   static_cast<Qovra::IQOVRAFuncBase*>(m_real),
                                   static_cast<Qovra::IQOVRAFuncBase*>(m_playback),
                                   static_cast<Qovra::IQOVRAFuncBase*>(m_ptz),
                                   static_cast<Qovra::IQOVRAFuncBase*>(m_alarm)}) {
    // A null pointer stays null through static_cast, so interfaces that a failed Init never
    // obtained, or that an earlier Uninit cleared, are passed over here.
    if (f != nullptr) f->RemoveCallback(&CPDLLQovra::OnCoreCallback, this);
  }
  m_general = nullptr;
  m_real = nullptr;
  m_playback = nullptr;
  m_ptz = nullptr;
  m_alarm = nullptr;
  // The queue is stopped, but m_queue is not cleared. After Uninit it is therefore the null
  // interface pointers, not a missing queue, that make requests fail their checks.
  if (m_queue) m_queue->Stop();
  if (m_entity) {
    m_entity->Uninit();
    Qovra::DestroyQOVRAEntity(std::move(m_entity));
  }
  // AddToScheme and DisableAlarm use the scheme under the same lock. Once it is dropped, a later
  // Init starts with no alarm items, because AddToScheme creates the scheme on demand.
  platform::ScopedLock lock(m_schemeLock);
  m_scheme.reset();
  return QOVRA_OK;
}

void CPDLLQovra::SetHandle(int32_t handle) {
  // Remembered as well as passed on, so the handle may be set before Init has created the queue.
  m_handle = handle;
  if (m_queue) m_queue->SetHandle(handle);
}

// Test and increment share one lock. If they were separate, Shutdown could see a count of zero
// between them and take the object down under a call that was just entering. Each true result
// needs exactly one LeaveCall; a false result needs none.
bool CPDLLQovra::EnterCall() {
  platform::ScopedLock lock(m_callLock);
  if (m_shuttingDown) return false;
  ++m_activeCalls;
  return true;
}

void CPDLLQovra::LeaveCall() {
  platform::ScopedLock lock(m_callLock);
  // The last call to leave wakes Shutdown. If nobody is waiting yet, the notification has no
  // effect, and Shutdown finds the count at zero by itself.
  if (--m_activeCalls == 0) m_callsDone.NotifyAll();
}

// Closes the door, wakes the calls that are waiting, waits for the last one to leave and only then
// runs Uninit. It must not be called between EnterCall and LeaveCall on the same thread: that
// call's own count would keep it waiting forever.
void CPDLLQovra::Shutdown() {
  {
    platform::ScopedLock lock(m_callLock);
    m_shuttingDown = true;
  }
  // Comes after the flag is set, so that no new call can enter and begin a fresh wait once the
  // waits have been cancelled. Without it, Shutdown could be held up for the full time-out of a
  // pending request.
  if (m_queue) m_queue->CancelWaits();
  {
    platform::ScopedLock lock(m_callLock);
    // The wait calls the check with m_callLock held.
    m_callsDone.Wait(m_callLock,
                     [this]() QOVRA_NO_THREAD_SAFETY_ANALYSIS { return m_activeCalls == 0; });
  }
  Uninit();
}

// True for threads that the shut-down itself has to stop. Such a thread cannot run the shut-down,
// which would then wait for its own end. Request uses a narrower test, for the queue's worker
// thread alone.
bool CPDLLQovra::IsDeliveryThread() {
  // The media data callbacks run on the media threads, which the entity's
  // shut-down stops as it stops the delivery thread.
  return (m_queue && m_queue->IsWorkerThread()) || (m_entity && m_entity->IsDeliveringMedia());
}

// ---- the blocking pattern ----

template <class Send>
int32_t CPDLLQovra::Request(int32_t timeoutMs, Send&& send, int32_t* seq) {
  // The answer can only come through the delivery thread this call runs on.
  if (m_queue->IsWorkerThread()) return QOVRA_ERR_SEND;
  // The answer may arrive on another thread before send has even returned its number. Registration
  // is therefore opened first, so that such an early answer is held until the number is known.
  m_queue->BeginRegistration();
  int32_t s = -1;
  try {
    s = send();
  } catch (...) {
    // Answers held for a registration that never ends would reach nobody.
    m_queue->EndRegistration();
    throw;
  }
  // Stored before the sign is tested, so the caller also sees a negative number. Callers start
  // with -1 and take only a value of 0 or more as a request that really went out.
  if (seq != nullptr) *seq = s;
  // Nothing was sent, so there is nothing to wait for. For example, -1 becomes QOVRA_ERR_SEND,
  // while -5 is returned as the code 5.
  if (s < 0) {
    m_queue->EndRegistration();
    // A refusal with a reply code (the PTZ channel check) passes it on.
    return s < -1 ? -s : QOVRA_ERR_SEND;
  }
  // This path has no EndRegistration of its own: the wait takes over the open registration
  // together with the number.
  return m_queue->WaitForResult(timeoutMs, s);
}

// Opens a stream through Request. send starts it, keep enters it in the queue's list, and undo
// closes it and takes it off the list again. keep runs inside the send step, before the wait
// begins, so the stream is already listed when its answer is handled. The caller's streamId is
// written only on success.
template <class Send, class Undo, class Keep>
int32_t CPDLLQovra::OpenStream(int32_t timeoutMs, int32_t* streamId, Send&& send, Undo&& undo,
                               Keep&& keep) {
  int32_t seq = -1;
  const int32_t r = Request(
      timeoutMs,
      [&] {
        const int32_t s = send();
        if (s >= 0) keep(s);
        return s;
      },
      &seq);
  // A refused send leaves seq negative: keep never ran, so there is nothing to undo. With a number
  // of 0 or more, a time-out or an error reply runs undo, and the caller still gets the original
  // code, not the result of the close.
  if (r != QOVRA_OK) {
    // A stream that did not open (or opened after the time-out) is closed.
    if (seq >= 0) undo(seq);
    return r;
  }
  *streamId = seq;
  return QOVRA_OK;
}

int32_t CPDLLQovra::PtzReady() const {
  // Callers use the result directly as an if condition, which depends on QOVRA_OK being 0. After
  // Uninit the interface pointer is null, so the check fails although the queue object may still
  // be there.
  return m_ptz != nullptr && m_queue ? QOVRA_OK : QOVRA_ERR_NO_QUEUE;
}

int32_t CPDLLQovra::AlarmReady() const {
  return m_alarm != nullptr && m_queue ? QOVRA_OK : QOVRA_ERR_NO_QUEUE;
}

// ---- host callbacks ----

int32_t CPDLLQovra::SetStatusCallback(QOVRAStatusCallback fn, void* user) {
  // The host's callbacks are kept by the queue, so they can be registered only once Init has
  // created it.
  if (!m_queue) return QOVRA_ERR_NO_QUEUE;
  return m_queue->SetStatusCallback(fn, user);
}

int32_t CPDLLQovra::SetDeviceChangeCallback(QOVRADeviceChangeCallback fn, void* user) {
  if (!m_queue) return QOVRA_ERR_NO_QUEUE;
  return m_queue->SetDeviceChangeCallback(fn, user);
}

int32_t CPDLLQovra::SetAlarmCallback(QOVRAAlarmCallback fn, void* user) {
  if (!m_queue) return QOVRA_ERR_NO_QUEUE;
  return m_queue->SetAlarmCallback(fn, user);
}

// ---- session and device tree ----

int32_t CPDLLQovra::Login(const QOVRALoginInfo& info, int32_t timeoutMs) {
  if (m_general == nullptr || !m_queue) return QOVRA_ERR_PARAM;
  // The lambda below refers to these objects by reference. That works because Request runs send
  // before it returns, while they are still in scope.
  const CallerText<sizeof info.ip> ip(info.ip);
  const CallerText<sizeof info.user> user(info.user);
  const CallerSecret<sizeof info.password> password(info.password);
  return Request(timeoutMs, [&] {
    return m_general->Login(ip.c_str(), info.port, user.c_str(), password.c_str());
  });
}

int32_t CPDLLQovra::Logout(int32_t timeoutMs) {
  if (m_general == nullptr || !m_queue) return QOVRA_ERR_PARAM;
  // Sent also while logged out, so that it ends a re-login cycle under way;
  // the host then hears the refusal the general interface gives.
  const int32_t r = Request(timeoutMs, [&] { return m_general->Logout(); });
  // Being logged out is reported to the host as a failed send. Other codes pass through unchanged.
  return r == Qovra::kReplyNotLoggedIn ? QOVRA_ERR_SEND : r;
}

// Writes the current device tree as XML into text. It gives false when there is no tree to read or
// the document cannot be built, and leaves text alone then. The document is built anew on each
// call, so two calls may differ if the tree changed between them.
bool CPDLLQovra::BuildGroupDocument(std::string* text) {
  DGP::DGroupParser* parser = m_general != nullptr ? m_general->GetDGroupParser() : nullptr;
  if (parser == nullptr) return false;
  orb::DStr doc;
  if (parser->GetImp()->BuildXml(doc) != 0) return false;
  text->assign(doc.c_str(), static_cast<size_t>(doc.GetLength()));
  return true;
}

// First half of a two-step fetch: this call loads the group and reports the document's length,
// then the caller allocates that much and passes the same length to GetDGroupStr.
int32_t CPDLLQovra::LoadDGroupInfo(const char* coding, int32_t level, int32_t* length,
                                   int32_t timeoutMs) {
  if (m_general == nullptr || !m_queue || coding == nullptr || length == nullptr)
    return QOVRA_ERR_PARAM;
  const int32_t r = Request(timeoutMs, [&] { return m_general->GetGroup(coding, 0, level); });
  if (r != QOVRA_OK) return r;
  std::string doc;
  // The length counts the characters without a terminator. When no document can be built, *length
  // keeps the caller's value.
  if (BuildGroupDocument(&doc)) *length = static_cast<int32_t>(doc.size());
  return QOVRA_OK;
}

int32_t CPDLLQovra::GetDGroupStr(char* buffer, int32_t length) {
  if (buffer == nullptr) return QOVRA_ERR_PARAM;
  std::string doc;
  if (!BuildGroupDocument(&doc)) return QOVRA_ERR_NO_GROUP;
  // The length must match exactly, not just be large enough. If the document has 5000 bytes, both
  // 4999 and 5001 are refused. A mismatch also shows that the tree has changed since the length
  // was read, and the caller has to ask for it again.
  if (length < 0 || static_cast<size_t>(length) != doc.size()) return QOVRA_ERR_LENGTH;
  // No terminator is written; a caller who wants a C string has to reserve and set that byte
  // itself.
  std::memcpy(buffer, doc.data(), doc.size());
  return QOVRA_OK;
}

int32_t CPDLLQovra::GetDGroupCount(QOVRAGroupCount* count) {
  if (count == nullptr) return QOVRA_ERR_PARAM;
  DGP::DGroupParser* parser = m_general != nullptr ? m_general->GetDGroupParser() : nullptr;
  if (parser == nullptr) return QOVRA_ERR_NO_GROUP;
  const CallerText<sizeof count->coding> coding(count->coding);
  // The last argument selects what is counted: 0 for sub-departments, 1 for devices. The -1 of an
  // unknown department is handed on as it is, and GetDGroupInfo refuses it later.
  count->sub_dep_count = parser->GetImp()->GetDepMemberCount(coding.c_str(), 0);
  count->device_count = parser->GetImp()->GetDepMemberCount(coding.c_str(), 1);
  return QOVRA_OK;
}

int32_t CPDLLQovra::GetDGroupInfo(QOVRAGroupInfo* info) {
  DGP::DGroupParser* parser = m_general != nullptr ? m_general->GetDGroupParser() : nullptr;
  if (parser == nullptr) return QOVRA_ERR_NO_GROUP;
  if (info == nullptr) return QOVRA_ERR_PARAM;
  DGP::DGPImp* model = parser->GetImp();
  const CallerText<sizeof info->coding> coding(info->coding);
  const int32_t subDeps = model->GetDepMemberCount(coding.c_str(), 0);
  const int32_t devices = model->GetDepMemberCount(coding.c_str(), 1);
  // An unknown department counts -1: a caller passing those back has found
  // nothing, which is no success.
  if (subDeps < 0 || devices < 0) return QOVRA_ERR_NO_GROUP;
  // The caller sized its arrays by these counts and the loops below run up to them, so they must
  // equal the current ones. With 3 sub-departments and 10 devices in the tree, passing 3 and 9
  // fails before anything is written.
  if (info->sub_dep_count != subDeps || info->device_count != devices) return QOVRA_ERR_COUNT;
  if ((info->sub_dep_count > 0 && info->deps == nullptr) ||
      (info->device_count > 0 && info->devices == nullptr)) {
    return QOVRA_ERR_PARAM;
  }
  for (int32_t i = 0; i < info->sub_dep_count; ++i) {
    DGP::DepInfo dep;
    // An entry that cannot be read is skipped but keeps its place, so position i always belongs to
    // index i. Its fields stay as the caller left them, which is why the arrays should be cleared
    // beforehand. The device loop works the same way.
    if (model->GetSubDepInfo(coding.c_str(), i, &dep) != 0) continue;
    orb::DFieldCopy(info->deps[i].coding, dep.m_coding.c_str());
    orb::DFieldCopy(info->deps[i].name, dep.m_name.c_str());
  }
  for (int32_t j = 0; j < info->device_count; ++j) {
    orb::DStr id;
    if (parser->GetDepDeviceId(coding.c_str(), j, id) != 0 || id.IsEmpty()) continue;
    DGP::DeviceInfo device;
    if (model->GetDeviceInfo(id.c_str(), &device) != 0) continue;
    QOVRADeviceInfo& out = info->devices[j];
    orb::DFieldCopy(out.id, device.m_id.c_str());
    orb::DFieldCopy(out.name, device.m_name.c_str());
    orb::DFieldCopy(out.user, device.m_user.c_str());
    orb::DFieldCopy(out.password, device.m_password.c_str());
    orb::DFieldCopy(out.ip, device.m_ip.c_str());
    out.port = device.m_port;
    // atoi gives 0 for text that does not start with a number, so such a value looks the same as
    // an empty one.
    out.manufacturer =
        device.m_manufacturer.IsEmpty() ? 0 : std::atoi(device.m_manufacturer.c_str());
    int32_t units = 0;
    // The channels of all units are added to the value already in the field, so the caller must
    // start it at 0. Units with 4 and 16 channels then give 20. A negative count adds nothing.
    if (model->GetEncUnitCount(id.c_str(), &units) == 0) {
      for (int32_t u = 0; u < units; ++u) {
        const int32_t n = model->GetEncUnitChannelCount(id.c_str(), u);
        if (n > 0) out.channel_count += n;
      }
    }
  }
  return QOVRA_OK;
}

int32_t CPDLLQovra::GetChannelInfo(QOVRAChannelsInfo* info) {
  DGP::DGroupParser* parser = m_general != nullptr ? m_general->GetDGroupParser() : nullptr;
  if (parser == nullptr) return QOVRA_ERR_NO_GROUP;
  if (info == nullptr) return QOVRA_ERR_PARAM;
  if (info->count > 0 && info->channels == nullptr) return QOVRA_ERR_PARAM;
  DGP::DGPImp* model = parser->GetImp();
  const CallerText<sizeof info->device_id> device(info->device_id);
  int32_t units = 0;
  if (model->GetEncUnitCount(device.c_str(), &units) != 0) return QOVRA_ERR_NO_GROUP;
  // Index into the caller's flat array, running on across units. With units of 4 and 2 channels,
  // the first fills places 0 to 3 and the second 4 and 5.
  int32_t k = 0;
  for (int32_t u = 0; u < units; ++u) {
    const int32_t channels = model->GetEncUnitChannelCount(device.c_str(), u);
    for (int32_t c = 0; c < channels; ++c) {
      // info->count is the room in the array. If it is too small, the places that fit have already
      // been filled when the error is returned; if it is larger than needed, the rest stays
      // untouched.
      if (k >= info->count) return QOVRA_ERR_COUNT;
      DGP::EncChannelInfo channel;
      if (model->GetChannelInfoByIndex(device.c_str(), kEncoderUnit, u, c, &channel) == 0) {
        orb::DFieldCopy(info->channels[k].id, channel.m_id.c_str());
        orb::DFieldCopy(info->channels[k].name, channel.m_name.c_str());
      }
      // Moves on even when the lookup failed, so that the later channels keep their positions.
      ++k;
    }
  }
  return QOVRA_OK;
}

// ---- live video ----

int32_t CPDLLQovra::GetRealStream(int32_t* streamId, const QOVRARealStreamInfo& info,
                                  QOVRAMediaDataCallback fn, void* user, int32_t timeoutMs) {
  if (m_real == nullptr || !m_queue || streamId == nullptr) return QOVRA_ERR_PARAM;
  const CallerText<sizeof info.camera_id> camera(info.camera_id);
  return OpenStream(
      timeoutMs, streamId,
      [&] {
        return m_real->OpenVideo(camera.c_str(), info.stream_type, info.media_type,
                                 info.transport, fn, user);
      },
      [&](int32_t seq) {
        m_real->CloseVideo(seq);
        m_queue->RemoveRealStream(seq);
      },
      [&](int32_t seq) { m_queue->AddRealStream(seq, camera.c_str(), info.stream_type); });
}

int32_t CPDLLQovra::CloseReal(int32_t streamId, int32_t timeoutMs) {
  // Uses m_real and m_queue unchecked; both callers test them first.
  const int32_t r = Request(timeoutMs, [&] { return m_real->CloseVideo(streamId); });
  // After a failed close the stream stays in the queue's list, so it can still be found by camera
  // and closed again.
  if (r != QOVRA_OK) return r;
  return m_queue->RemoveRealStream(streamId);
}

int32_t CPDLLQovra::CloseRealStreamBySeq(int32_t streamId, int32_t timeoutMs) {
  if (m_real == nullptr || !m_queue) return QOVRA_ERR_PARAM;
  return CloseReal(streamId, timeoutMs);
}

int32_t CPDLLQovra::CloseRealStreamByCameraId(const char* cameraId, int32_t timeoutMs) {
  if (m_real == nullptr || !m_queue || cameraId == nullptr) return QOVRA_ERR_PARAM;
  const CallerText<sizeof QOVRARealStreamInfo::camera_id> camera(cameraId);
  std::vector<int32_t> ids;
  // Works on a copy of the ids, because each successful close removes an entry from the queue's
  // list. The time-out applies to each stream separately: three streams at 5000 ms may take up to
  // 15000 ms.
  m_queue->GetRealStreams(camera.c_str(), &ids);
  if (ids.empty()) return QOVRA_ERR_SEND;
  // Every stream is closed; a failed close is not hidden by a later one.
  int32_t result = QOVRA_OK;
  for (int32_t id : ids) {
    const int32_t r = CloseReal(id, timeoutMs);
    if (result == QOVRA_OK) result = r;
  }
  return result;
}

// ---- recordings and playback ----

int32_t CPDLLQovra::QueryRecord(const QOVRARecordQuery& query, int32_t* count,
                                int32_t timeoutMs) {
  if (m_playback == nullptr || !m_queue || count == nullptr) return QOVRA_ERR_PARAM;
  // Refused before taking a turn. Waiting for one here would block the thread that has to deliver
  // the answer to the query now holding it.
  if (m_queue->IsWorkerThread()) return QOVRA_ERR_SEND;
  const CallerText<sizeof query.camera_id> camera(query.camera_id);
  // Results are stored per camera, so queries for the same camera run one after another. The time
  // spent waiting for the turn counts against the time-out: of 5000 ms, a wait of 2000 ms leaves
  // about 3000 ms for the request.
  const KeyedTurns::Turn turn(m_recordTurns, camera.c_str(), timeoutMs);
  if (!turn) return QOVRA_ERR_TIMEOUT;
  // Done while holding the turn, so the count read at the end comes from this query alone. It also
  // means that a failed query leaves none of the older results behind.
  m_queue->RemoveRecordInfo(camera.c_str());
  int32_t seq = -1;
  const int32_t r = Request(
      turn.LeftMs(),
      [&] {
        return m_playback->QueryRecord(camera.c_str(), query.source, query.record_type,
                                       query.begin_time, query.end_time);
      },
      &seq);
  // A caller that stopped waiting ends its series before the camera is free
  // again: pages still on their way must not mix into the next query.
  if (r != QOVRA_OK && seq >= 0) m_queue->AbandonRequest(seq);
  if (r != QOVRA_OK) return r;
  return m_queue->GetRecordCount(camera.c_str(), count);
}

// Asks for a further page with the values carried in page. It only sends and returns the number,
// without the wait in Request, which would refuse the delivery thread. After Uninit has cleared
// the interface the result is -1, meaning nothing was sent.
int32_t CPDLLQovra::RequestNextRecordPage(const PDLLCallbackPlaybackInfo& page) {
  if (m_playback == nullptr) return -1;
  return m_playback->QueryRecord(page.m_cameraId.c_str(), page.m_source, page.m_recordType,
                                 page.m_beginTime, page.m_endTime);
}

int32_t CPDLLQovra::GetRecordInfo(QOVRARecordList* list) {
  if (m_playback == nullptr || !m_queue) return QOVRA_ERR_PARAM;
  return m_queue->GetRecordInfo(list);
}

int32_t CPDLLQovra::GetRecordStreamByFile(int32_t* streamId, const QOVRAFileStreamInfo& info,
                                          QOVRAMediaDataCallback fn, void* user,
                                          int32_t timeoutMs) {
  if (m_playback == nullptr || !m_queue || streamId == nullptr) return QOVRA_ERR_PARAM;
  if (fn == nullptr || info.record_index < 0) return QOVRA_ERR_PARAM;
  const CallerText<sizeof info.camera_id> camera(info.camera_id);
  StoredRecord record{};
  // The index refers to the records stored by an earlier QueryRecord for the same camera. A new
  // query replaces them, so an index from an older list may name another record or none.
  const int32_t found = m_queue->GetRecordByIndex(camera.c_str(), info.record_index, &record);
  if (found != QOVRA_OK) return found;
  Qovra::PbFileInfo file;
  // The stored record supplies the file's identity and times; only the transport comes from the
  // caller. The interface gets a pointer to this local object, which lives until the open call
  // returns.
  file.m_source = record.source;
  file.m_transport = info.transport;
  orb::DFieldCopy(file.m_fileName, record.fileName);
  file.m_storageServerId = record.storageServerId;
  orb::DFieldCopy(file.m_diskId, record.diskId);
  file.m_fileHandle = record.fileHandle;
  file.m_beginTime = record.beginTime;
  file.m_endTime = record.endTime;
  return OpenStream(
      timeoutMs, streamId,
      [&] { return m_playback->StartPlaybackByFile(camera.c_str(), &file, fn, user); },
      [&](int32_t seq) {
        m_playback->StopPlayback(seq);
        m_queue->RemovePlaybackStream(seq);
      },
      [&](int32_t seq) { m_queue->AddPlaybackStream(seq, camera.c_str()); });
}

int32_t CPDLLQovra::GetRecordStreamByTime(int32_t* streamId, const QOVRATimeStreamInfo& info,
                                          QOVRAMediaDataCallback fn, void* user,
                                          int32_t timeoutMs) {
  if (m_playback == nullptr || !m_queue || streamId == nullptr || fn == nullptr)
    return QOVRA_ERR_PARAM;
  const CallerText<sizeof info.camera_id> camera(info.camera_id);
  return OpenStream(
      timeoutMs, streamId,
      [&] {
        return m_playback->StartPlaybackByTime(camera.c_str(), info.source, info.begin_time,
                                               info.end_time, info.transport, fn, user);
      },
      [&](int32_t seq) {
        m_playback->StopPlayback(seq);
        m_queue->RemovePlaybackStream(seq);
      },
      [&](int32_t seq) { m_queue->AddPlaybackStream(seq, camera.c_str()); });
}

int32_t CPDLLQovra::PauseRecordStreamBySeq(int32_t streamId, int32_t timeoutMs) {
  if (m_playback == nullptr || !m_queue) return QOVRA_ERR_PARAM;
  return Request(timeoutMs, [&] { return m_playback->PausePlayback(streamId); });
}

int32_t CPDLLQovra::ResumeRecordStreamBySeq(int32_t streamId, int32_t timeoutMs) {
  if (m_playback == nullptr || !m_queue) return QOVRA_ERR_PARAM;
  // Resuming passes normal speed, 1.0, even if SetRecordStreamSpeed had chosen another value
  // before the pause.
  return Request(timeoutMs, [&] { return m_playback->ResumePlayback(streamId, 1.0f); });
}

int32_t CPDLLQovra::SetRecordStreamSpeed(int32_t streamId, int32_t speed, int32_t timeoutMs) {
  if (m_playback == nullptr || !m_queue) return QOVRA_ERR_PARAM;
  // No server plays at a speed of zero or below: refused, not sent.
  if (speed < 1) return QOVRA_ERR_PARAM;
  // Converts eighths into a factor: 1 gives 0.125, 8 gives normal speed 1.0 and 16 gives 2.0.
  const float value = static_cast<float>(speed) * kSpeedStep;
  return Request(timeoutMs, [&] { return m_playback->SetPlaybackSpeed(streamId, value); });
}

int32_t CPDLLQovra::CloseRecord(int32_t streamId, int32_t timeoutMs) {
  const int32_t r = Request(timeoutMs, [&] { return m_playback->StopPlayback(streamId); });
  // As with live streams, a failed stop leaves the entry in the list, so the stream can be closed
  // again later.
  if (r != QOVRA_OK) return r;
  return m_queue->RemovePlaybackStream(streamId);
}

int32_t CPDLLQovra::CloseRecordStreamBySeq(int32_t streamId, int32_t timeoutMs) {
  if (m_playback == nullptr || !m_queue) return QOVRA_ERR_PARAM;
  return CloseRecord(streamId, timeoutMs);
}

int32_t CPDLLQovra::CloseRecordStreamByCameraId(const char* cameraId, int32_t timeoutMs) {
  if (m_playback == nullptr || !m_queue || cameraId == nullptr) return QOVRA_ERR_PARAM;
  const CallerText<sizeof QOVRATimeStreamInfo::camera_id> camera(cameraId);
  std::vector<int32_t> ids;
  m_queue->GetPlaybackStreams(camera.c_str(), &ids);
  int32_t result = QOVRA_OK;
  for (int32_t id : ids) {
    // One failure does not keep the other streams from being closed, and whatever its code was, it
    // is reported as QOVRA_ERR_SEND. Unlike the live version, a camera without open streams gives
    // QOVRA_OK.
    if (CloseRecord(id, timeoutMs) != QOVRA_OK) result = QOVRA_ERR_SEND;
  }
  return result;
}

// ---- PTZ ----

int32_t CPDLLQovra::PtzDirection(const QOVRAPtzDirectionInfo& info, int32_t timeoutMs) {
  if (const int32_t r = PtzReady()) return r;
  const CallerText<sizeof info.camera_id> camera(info.camera_id);
  return Request(timeoutMs, [&] {
    // Any nonzero stop value counts as true, so 1 and 2 have the same effect.
    return m_ptz->PtzDirection(info.command, camera.c_str(), info.step, info.stop != 0);
  });
}

int32_t CPDLLQovra::PtzCameraOperation(const QOVRAPtzDirectionInfo& info, int32_t timeoutMs) {
  if (const int32_t r = PtzReady()) return r;
  const CallerText<sizeof info.camera_id> camera(info.camera_id);
  return Request(timeoutMs, [&] {
    return m_ptz->PtzCameraOperation(info.command, camera.c_str(), info.step, info.stop != 0);
  });
}

int32_t CPDLLQovra::PtzSit(const QOVRAPtzSitInfo& info, int32_t timeoutMs) {
  if (const int32_t r = PtzReady()) return r;
  const CallerText<sizeof info.camera_id> camera(info.camera_id);
  return Request(timeoutMs,
                 [&] { return m_ptz->PtzSit(camera.c_str(), info.x, info.y, info.z); });
}

int32_t CPDLLQovra::PtzLockCamera(const QOVRAPtzLockInfo& info, int32_t timeoutMs) {
  if (const int32_t r = PtzReady()) return r;
  const CallerText<sizeof info.camera_id> camera(info.camera_id);
  return Request(timeoutMs, [&] { return m_ptz->PtzLockCamera(camera.c_str(), info.command); });
}

int32_t CPDLLQovra::PtzSwitch(Switch which, const QOVRAPtzSwitchInfo& info,
                              int32_t timeoutMs) {
  if (const int32_t r = PtzReady()) return r;
  const CallerText<sizeof info.camera_id> camera(info.camera_id);
  const bool on = info.on != 0;
  return Request(timeoutMs, [&] {
    // Infrared leaves the switch and uses the return below it, so the lambda returns a value on
    // every path. A new Switch value without its own case would be sent as an infrared command
    // too.
    switch (which) {
      case Switch::kLight:
        return m_ptz->PtzLightControl(camera.c_str(), on);
      case Switch::kRainBrush:
        return m_ptz->PtzRainBrushControl(camera.c_str(), on);
      case Switch::kInfrared:
        break;
    }
    return m_ptz->PtzInfraredControl(camera.c_str(), on);
  });
}

int32_t CPDLLQovra::PtzLightControl(const QOVRAPtzSwitchInfo& info, int32_t timeoutMs) {
  return PtzSwitch(Switch::kLight, info, timeoutMs);
}

int32_t CPDLLQovra::PtzRainBrushControl(const QOVRAPtzSwitchInfo& info, int32_t timeoutMs) {
  return PtzSwitch(Switch::kRainBrush, info, timeoutMs);
}

int32_t CPDLLQovra::PtzInfraredControl(const QOVRAPtzSwitchInfo& info, int32_t timeoutMs) {
  return PtzSwitch(Switch::kInfrared, info, timeoutMs);
}

int32_t CPDLLQovra::QueryPrePoint(QOVRAPrePointList* list, int32_t timeoutMs) {
  if (const int32_t r = PtzReady()) return r;
  if (list == nullptr) return QOVRA_ERR_PARAM;
  // The list is input as well as output: its camera_id chooses the camera, and the presets are
  // filled in after the answer.
  const CallerText<sizeof list->camera_id> camera(list->camera_id);
  const int32_t r = Request(timeoutMs, [&] { return m_ptz->QueryPrePoint(camera.c_str()); });
  if (r != QOVRA_OK) return r;
  m_queue->GetPrePoints(camera.c_str(), list);  // none stored: the list stays as it was
  return QOVRA_OK;
}

int32_t CPDLLQovra::PtzPrePointOperation(const QOVRAPrePointOperation& operation,
                                         int32_t timeoutMs) {
  if (const int32_t r = PtzReady()) return r;
  // Checked before sending, so 0 or 81 gets its own error code and never reaches the interface.
  if (operation.number < kMinPreset || operation.number > kMaxPreset)
    return QOVRA_ERR_PRESET_NUMBER;
  const CallerText<sizeof operation.camera_id> camera(operation.camera_id);
  // The interface keeps at most 255 characters of the name.
  const CallerText<256> name(operation.name);
  return Request(timeoutMs, [&] {
    // A null name is passed on as null and not as an empty text, so that the interface can tell
    // the two apart.
    return m_ptz->PtzPrePointOperation(operation.operation, camera.c_str(), operation.number,
                                       operation.name != nullptr ? name.c_str() : nullptr);
  });
}

// ---- alarms ----

int32_t CPDLLQovra::EnableAlarm(const QOVRAAlarmEnableInfo& info, int32_t timeoutMs) {
  if (const int32_t r = AlarmReady()) return r;
  // A count of 0 is accepted with a null array; the scheme as it stands then goes out again with
  // one more period.
  if (info.count > 0 && info.items == nullptr) return QOVRA_ERR_PARAM;
  // From inside a host callback the request could not be waited for: it is
  // refused before the scheme changes.
  if (m_queue->IsWorkerThread()) return QOVRA_ERR_SEND;
  std::vector<char> buffer;
  int32_t length = 0;
  // The scheme lock is held only inside this call, not during the wait below, so a slow answer
  // does not block other threads that need the scheme. If the request then fails, the added items
  // remain and go out again with the next enable.
  if (const int32_t r = AddToScheme(info, &buffer, &length)) return r;
  return Request(timeoutMs, [&] {
    return m_alarm->SetAlarmEnable(buffer.data(), static_cast<uint32_t>(length));
  });
}

int32_t CPDLLQovra::AddToScheme(const QOVRAAlarmEnableInfo& info, std::vector<char>* buffer,
                                int32_t* length) {
  // Held until the document is written: a disable on another thread must
  // not free the scheme under it.
  platform::ScopedLock lock(m_schemeLock);
  // The scheme grows from call to call: each enable adds to what earlier ones left, and the whole
  // document is sent. DisableAlarm and Uninit start it afresh.
  if (!m_scheme) m_scheme = std::make_unique<AlarmScheme>();
  for (uint32_t i = 0; i < info.count; ++i) {
    const QOVRAAlarmEnableItem& item = info.items[i];
    const CallerText<sizeof item.id> id(item.id);
    orb::DRef<AlarmEnable> enable;
    m_scheme->AddAlarmEnable(enable, kSchemeId);
    enable->SetRuleID(0);
    // Looks before adding, so an object, input or channel that is already there is not entered
    // twice.
    AlarmObject* object = enable->FindObject(id.c_str());
    if (object == nullptr) object = enable->AddObject(id.c_str());
    if (!object->HasInput(item.input)) object->AddInput(item.input);
    if (!object->HasChannel(item.channel)) object->AddChannel(item.channel);
    enable->SetBaseType(item.alarm_type, "");
  }
  // One whole-day period of grade 1 for every call.
  orb::DRef<AlarmPeriod> period;
  m_scheme->AddAlarmPeriod(period, kSchemeId);
  auto day = std::make_unique<AlarmTime>(0);
  day->m_endHour = 23;
  day->m_endMinute = 59;
  day->m_endSecond = 59;
  day->m_grade = 1;
  period->AddTime(std::move(day));

  XMLAlarmParser writer(m_scheme.get());
  buffer->assign(kSchemeBufferSize, '\0');
  int32_t written = writer.WriteBuffer(buffer->data(), static_cast<int32_t>(buffer->size()),
                                       *length, kSchemeAllSections);
  // The second attempt relies on the writer leaving the needed length in *length when the block is
  // too small. A document of 3000000 characters does not fit into 2097152 bytes, so the buffer
  // becomes 3000001 bytes, with one spare for a terminator. A negative length cannot be used as a
  // size and ends the attempt.
  if (written != 0 || *length <= 0) {
    if (*length < 0) return QOVRA_ERR_SCHEME;
    buffer->assign(static_cast<size_t>(*length) + 1, '\0');
    written = writer.WriteBuffer(buffer->data(), static_cast<int32_t>(buffer->size()), *length,
                                 kSchemeAllSections);
    if (written != 0 || *length <= 0) return QOVRA_ERR_SCHEME;
  }
  return QOVRA_OK;
}

int32_t CPDLLQovra::DisableAlarm(int32_t timeoutMs) {
  if (const int32_t r = AlarmReady()) return r;
  if (m_queue->IsWorkerThread()) return QOVRA_ERR_SEND;  // the scheme stays as it is
  {
    // The inner block releases the lock before the request waits. The local scheme is gone even if
    // the request then fails, so the next EnableAlarm starts with an empty one.
    platform::ScopedLock lock(m_schemeLock);
    m_scheme.reset();
  }
  // Widening through int64_t keeps the sign before the id is split into a low and a high half. An
  // id of 5 would give 5 and 0, an id of -1 would give 0xFFFFFFFF twice.
  const uint64_t id = static_cast<uint64_t>(static_cast<int64_t>(kSchemeId));
  return Request(timeoutMs, [&] {
    return m_alarm->NotifySchemeInvalidate(static_cast<uint32_t>(id),
                                           static_cast<uint32_t>(id >> 32),
                                           kNotifySchemeDisabled);
  });
}

namespace {

Qovra::AlarmQueryInfo AlarmCondition(const QOVRAAlarmQuery& query) {
  Qovra::AlarmQueryInfo condition;
  const CallerText<sizeof query.channel_id> channel(query.channel_id);
  // The channel id is more than a filter: both alarm queries also use this field as the key for
  // their turn and for finding the stored answer.
  orb::DFieldCopy(condition.m_channelId, channel.c_str());
  condition.m_startTime = query.start_time;
  condition.m_endTime = query.end_time;
  condition.m_alarmType = query.alarm_type;
  return condition;
}

}  // namespace

int32_t CPDLLQovra::QueryAlarmCount(const QOVRAAlarmQuery& query, int32_t* count,
                                    int32_t timeoutMs) {
  if (const int32_t r = AlarmReady()) return r;
  if (count == nullptr) return QOVRA_ERR_PARAM;
  if (m_queue->IsWorkerThread()) return QOVRA_ERR_SEND;
  const Qovra::AlarmQueryInfo condition = AlarmCondition(query);
  // Keyed by channel alone, so two counts for one channel take turns even when their time ranges
  // differ. Lists use a separate set of turns, so a count and a list for the same channel can run
  // side by side.
  const KeyedTurns::Turn turn(m_alarmCountTurns, condition.m_channelId, timeoutMs);
  if (!turn) return QOVRA_ERR_TIMEOUT;
  int32_t seq = -1;
  const int32_t r = Request(
      turn.LeftMs(), [&] { return m_alarm->QueryAlarmCount(&condition, 0, nullptr); }, &seq);
  // An answer that comes after the time-out must not stand in for the next
  // query's.
  if (r == QOVRA_ERR_TIMEOUT) m_queue->AbandonRequest(seq);
  if (r != QOVRA_OK) return r;
  m_queue->GetAlarmCount(condition.m_channelId, count);  // none stored: count unchanged
  return QOVRA_OK;
}

int32_t CPDLLQovra::QueryAlarmInfo(const QOVRAAlarmQuery& query, QOVRAAlarmList* list,
                                   int32_t first, int32_t count, int32_t timeoutMs) {
  if (const int32_t r = AlarmReady()) return r;
  // count is how many alarms are asked for from position first on, capacity is the room in the
  // caller's list. They are checked separately and not compared. A capacity of 0 is allowed with
  // null items.
  if (list == nullptr || list->capacity < 0 || first < 0 || count < 0) return QOVRA_ERR_PARAM;
  if (list->capacity > 0 && list->items == nullptr) return QOVRA_ERR_PARAM;
  if (m_queue->IsWorkerThread()) return QOVRA_ERR_SEND;
  const Qovra::AlarmQueryInfo condition = AlarmCondition(query);
  const KeyedTurns::Turn turn(m_alarmListTurns, condition.m_channelId, timeoutMs);
  if (!turn) return QOVRA_ERR_TIMEOUT;
  int32_t seq = -1;
  const int32_t r = Request(
      turn.LeftMs(), [&] { return m_alarm->QueryAlarm(&condition, first, count, nullptr); },
      &seq);
  // Gives up the number while the turn is still held, so a late list cannot be taken for the
  // answer to the next query on this channel.
  if (r == QOVRA_ERR_TIMEOUT) m_queue->AbandonRequest(seq);
  if (r != QOVRA_OK) return r;
  m_queue->GetAlarmList(condition.m_channelId, list);  // none stored: list unchanged
  return QOVRA_OK;
}

int32_t CPDLLQovra::GetUserID(int32_t* userId) {
  if (m_general == nullptr || !m_queue) return QOVRA_ERR_PARAM;
  // Sends no request; the id is read from what the queue has stored.
  return m_queue->GetUserId(userId);
}
