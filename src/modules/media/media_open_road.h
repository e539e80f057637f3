// The opening road of every media session (live, playback, talk): the
// host's open request makes the session and asks the management server for
// the media URL; its answer starts the RTSP module and sends SETUP; the
// SETUP answer starts RTP reception and sends PLAY; the PLAY answer answers
// the host. The three answers are the rows of one step table; the first
// failure at any step ends the session and answers the host.
#pragma once

#include <cstdint>

#include "modules/media/media_session.h"
#include "modules/media/transit_road_host.h"
#include "qovra/qovra.h"

namespace Qovra {

class MediaCloser;
class RtstMsg;

class MediaOpenRoad {
 public:
  // Failed listens told in the log; the open goes on through the port cycle.
  static constexpr uint32_t kListenFailuresLogged = 4;
  // The answer of a step's row that comes from the management server; the
  // others are the RTSP operations answered.
  static constexpr int32_t kAnswerCms = -1;

  struct StepRow {
    int32_t answer;     // kAnswerCms or the RtspOperation answered
    MediaStep waiting;  // the session's step while the answer is awaited
    MediaStep next;     // its step once the next request goes out
    int32_t (MediaOpenRoad::*onAnswer)(QOVRAMessage* msg, const StepRow& row);
  };

  // listener: what the sessions report their events to.
  MediaOpenRoad(const TransitParts& parts, MediaCloser& closer, IMediaSessListener* listener)
      : m_parts(parts), m_closer(closer), m_listener(listener) {}

  // Worker. An open request of any road (live, live extended, the four
  // playbacks, talk): 0 once it went to the management server, or the
  // reply code.
  int32_t HandleOpen(QOVRAMessage* msg);
  // Worker. The answer of a step: the management server's to an open
  // request (answer kAnswerCms) or an RTSP module's to SETUP or PLAY.
  int32_t OnAnswer(int32_t answer, QOVRAMessage* msg);

 private:
  int32_t OpenLive(QOVRAMessage* msg, bool ex);
  int32_t OpenPlayback(QOVRAMessage* msg);
  int32_t OpenTalk(QOVRAMessage* msg);
  // The common start: the session takes the callback, enters the table and
  // the request goes to the management server.
  int32_t Start(QOVRAMessage* msg, MediaSession* session, const char* cameraId,
                QOVRAMediaDataCallback callback, void* user);

  int32_t OnCmsAnswer(QOVRAMessage* msg, const StepRow& row);
  // The open request an RTSP answer's sequence waits under, taken out of
  // the waiting table; false (logged for handler) when none waits.
  bool TakeWaitingOpen(const RtstMsg& rtst, const char* handler, orb::DRef<QOVRAMessage>* open);
  int32_t OnSetupAnswer(QOVRAMessage* msg, const StepRow& row);

  int32_t OnPlayAnswer(QOVRAMessage* msg, const StepRow& row);
  // After a live SETUP: a camera that needs its device server has it looked
  // up for the server manager now, so that its first device command finds
  // the server known. The road does not wait for the answer.
  void LookAheadDeviceServer(const char* cameraId);

  static const StepRow kSteps[];

  TransitParts m_parts;
  MediaCloser& m_closer;
  IMediaSessListener* const m_listener;
};

}  // namespace Qovra
