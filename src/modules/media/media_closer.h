// The end of a media session: the stop notice to the management server,
// the open request still waiting for it, its table entry, its receive slot,
// its interleaved binding and its RTSP module. The host's stop requests
// (103, 306, 403) end here too.
#pragma once

#include <cstdint>

#include "modules/media/transit_road_host.h"

namespace Qovra {

class MediaCloser {
 public:
  static constexpr int32_t kBusy = 1;

  explicit MediaCloser(const TransitParts& parts) : m_parts(parts) {}

  // Worker. The stop notice (when logged in and the server knows the
  // stream), then End. 0 done; kBusy when a delivery held the detach back
  // (the session waits for a retry, out of the table).
  int32_t Close(MediaSession* session);
  // Worker. As Close without the stop notice.
  int32_t End(MediaSession* session);
  // Worker, and the retries: undoes the receive slot and the interleaved
  // binding, then deletes the session's RTSP module. 0, or kBusy (nothing
  // deleted) during a delivery.
  int32_t Finish(MediaSession* session);
  // Worker. Tells the management server a stream of its ended.
  void StopNotice(int32_t mediaType, uint32_t cmsSession, const char* cameraId, int32_t talkType);
  // Worker. 103, 306 and 403: the session ends and the host is answered.
  int32_t HandleStop(QOVRAMessage* msg);
  // Owner, with the receive threads stopped: every session leaves the
  // table and its receive slot.
  void ClearAll();

 private:
  TransitParts m_parts;
};

}  // namespace Qovra
