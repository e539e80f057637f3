// A media session stands for one opened stream (live, playback, talk or
// checkpoint picture): what its road learns on the way (management-server
// session, URL, token, RTSP session and module), the RTP communication unit
// that receives it, and the delivery of every payload to the host's data
// callback. The variants differ only in how they deliver.
//
// Threads: the owner's worker fills the road's fields (MediaRoadState); the
// receive thread of the session's transport delivers under the session lock
// (MediaDelivery); the host marks the state under the same lock, also from
// inside its own data callback (the lock is recursive for that).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "base/d_ref_obj.h"
#include "base/d_scoped_lock.h"
#include "base/d_str.h"
#include "platform/thread_annotations.h"
#include "core/bay_msgs.h"
#include "qovra/qovra.h"
#include "rtp/rtp_comm_unit.h"

class CRTPPacket;

namespace Qovra {

class MediaSession;

// Events a session reports to its owner.
enum MediaSessEvent : int32_t {
  kMediaSessFirstData = 0,
  kMediaSessEmptyData = 1,  // a delivery of zero length
  kMediaSessRtpClosed = 2,  // the RTP connection of a picture session ended
};

class IMediaSessListener {
 public:
  // The delivering thread, inside the session lock.
  virtual int32_t OnMediaSessEvent(int32_t event, MediaSession* session) = 0;

 protected:
  ~IMediaSessListener() = default;
};

// Progress of an opening road.
enum MediaStep : int32_t {
  kMediaStepCreated = 0,
  kMediaStepReqToCms = 1,  // MEDIA_STEP_REQTOCMS in the logs
  kMediaStepSetupSent = 2,
  kMediaStepPlaySent = 3,
  kMediaStepPlaying = 4,
};

// The road: what the owner's worker learns while it opens the stream and
// needs to drive it (management-server session, URL, token, RTSP session
// and module). Owner's worker only; the talk send path reads the step.
struct MediaRoadState {
  std::atomic<int32_t> m_mediaStep{kMediaStepCreated};
  int32_t m_rtspModuleId = 0;
  uint32_t m_cmsSession = 0;
  // The sequence the open request waits under for the SETUP or PLAY
  // answer; 0 once nothing waits.
  int32_t m_openWaitSeq = 0;
  orb::DStr m_url;
  uint32_t m_token = 0;
  orb::DStr m_rtspSession;
  bool m_forward = false;
  orb::DStr m_secondText;
};

// The delivery: what the delivering thread uses to hand a payload to the
// host. The owner sets the callback, the user value, the listener, the
// camera and the stream type before the session is served.
class MediaDelivery {
 public:
  // Recursive: a host callback may pause or close from inside.
  mutable orb::DCriticalSection m_lock;
  QOVRAMediaDataCallback m_dataCallback QOVRA_GUARDED_BY(m_lock) = nullptr;
  void* m_user QOVRA_GUARDED_BY(m_lock) = nullptr;
  // MediaDeliveryState: the host sets it under m_lock; the worker stores
  // the pause and play of its own requests without the lock, and the
  // worker reads it without the lock (it must never wait for a delivery).
  std::atomic<int32_t> m_state{0};
  int32_t m_streamType = 0;
  char m_cameraId[64] = {};
  IMediaSessListener* m_listener = nullptr;

 protected:
  bool m_firstData QOVRA_GUARDED_BY(m_lock) = false;
};

class MediaSession : public IRTPCommListener, public orb::DRefObj, public MediaDelivery {
 public:
  MediaSession(int32_t sessionId, int32_t mediaType);

  // IRTPCommListener: the base delivery.
  int32_t OnMediaData(int32_t sessionId, const uint8_t* data, int32_t len, CRTPPacket* packet) override;
  int32_t OnMediaClose(int32_t) override { return 0; }

  // Any thread: sets the delivery state under the session lock.
  void SetState(int32_t state);
  // Any thread, without the lock (the worker must never wait for a
  // delivery).
  int32_t GetState() const { return m_state.load(); }
  // Any thread, under the session lock: the host's callback and user value.
  void SetDataCallback(QOVRAMediaDataCallback callback, void* user);
  CRTPCommUnit* GetUnit() { return m_unit.get(); }

  const int32_t m_mediaType;
  const int32_t m_sessionId;
  MediaRoadState m_road;

 protected:
  ~MediaSession() override;

  // Under m_lock: the first-data and empty-data events. withEmpty: the
  // empty-data event is raised too.
  void RaiseEvents(const uint8_t* data, int32_t len, bool withEmpty) QOVRA_REQUIRES(m_lock);
  void Deliver(const uint8_t* data, int32_t len) QOVRA_REQUIRES(m_lock);

 private:
  std::unique_ptr<CRTPCommUnit> m_unit;
};

class RealSession : public MediaSession {
 public:
  static constexpr size_t kReorderDepth = 200;

  explicit RealSession(int32_t sessionId);

  // Immediate delivery, or through the reorder list (UDP).
  int32_t OnMediaData(int32_t sessionId, const uint8_t* data, int32_t len, CRTPPacket* packet) override;
  // The reorder list is dropped undelivered.
  int32_t OnMediaClose(int32_t sessionId) override;

  // Under m_lock (or before the session is served). Takes a reference.
  void InsertPacket(CRTPPacket* packet);
  size_t GetQueuedCount() const {
    orb::DScopedLock lock(m_lock);
    return m_reorder.size();
  }
  // The sequence numbers held, head first (tests and logs).
  std::deque<uint16_t> QueuedSequences() const;

  int32_t m_immediate = 1;

 protected:
  ~RealSession() override;

 private:
  using PacketRef = orb::DRef<CRTPPacket>;

  void ReleaseList();
  // InsertPacket for a caller that holds m_lock already: the per-packet
  // path takes the lock once.
  void InsertPacketLocked(CRTPPacket* packet) QOVRA_REQUIRES(m_lock);

  std::deque<PacketRef> m_reorder QOVRA_GUARDED_BY(m_lock);
};

class PlaybackSession : public MediaSession {
 public:
  explicit PlaybackSession(int32_t sessionId) : MediaSession(sessionId, 2) {}

  int32_t m_noRange = 0;
  int32_t m_speedFlag = 1;
  int64_t m_startTime = 0;
  int64_t m_endTime = 0;
  float m_speed = 1.0f;

 protected:
  ~PlaybackSession() override = default;
};

class TalkSession : public MediaSession {
 public:
  static constexpr int32_t kPrimeBytes = 1200;
  static constexpr int32_t kPrimeBufferSize = 3000;

  explicit TalkSession(int32_t sessionId) : MediaSession(sessionId, 3) {}

  // Priming, then direct delivery; nothing while paused.
  int32_t OnMediaData(int32_t sessionId, const uint8_t* data, int32_t len, CRTPPacket* packet) override;

  int32_t m_audioType = 0;
  int32_t m_talkType = 0;
  int32_t m_audioBits = 0;
  int32_t m_sampleRate = 0;

 protected:
  ~TalkSession() override = default;

 private:
  bool m_priming = true;
  int32_t m_buffered = 0;
  uint8_t m_buffer[kPrimeBufferSize] = {};
};

// A checkpoint-picture stream of the picture server: each RTP packet is a
// part of a picture, handed to the host's picture callback with its kind;
// the end of the RTP connection is reported to the listener.
class BayPicSession : public MediaSession {
 public:
  static constexpr int32_t kMediaType = 4;
  // Payload types of the picture parts.
  static constexpr uint8_t kPayloadPictureHead = 13;
  static constexpr uint8_t kPayloadPictureData = 26;
  // Picture kinds of the callback.
  static constexpr int32_t kKindHead = 0;
  static constexpr int32_t kKindData = 1;
  static constexpr int32_t kKindDataLast = 2;

  explicit BayPicSession(int32_t sessionId) : MediaSession(sessionId, kMediaType) {}

  // The kind of a part of payload type payloadType with marker, or -1 when
  // the payload type carries no picture part.
  static int32_t PictureKindOf(uint8_t payloadType, bool marker);

  // Payload types 13 and 26 to the picture callback; the rest is dropped.
  // Nothing once the session is closing.
  int32_t OnMediaData(int32_t sessionId, const uint8_t* data, int32_t len, CRTPPacket* packet) override;
  // Event 2 to the listener.
  int32_t OnMediaClose(int32_t sessionId) override;

  // Set by the owner before the session is served, under m_lock.
  QOVRABayPicCallback m_picCallback QOVRA_GUARDED_BY(m_lock) = nullptr;
  // The picture server's number of the stream, carried back by its stop.
  uint32_t m_pcsSession = 0;

 protected:
  ~BayPicSession() override = default;
};

}  // namespace Qovra
