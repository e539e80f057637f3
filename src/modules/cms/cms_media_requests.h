// The management-server client's media family: the media URL, session and
// token of a live stream ("cuRequestVideo"), a file or time playback
// ("cuStartPlayBack", "cuStartTimePlayback") and a talk ("cuStartTalk"),
// and their stops. The transit module posts the opens and is answered with
// the URL fields; the stops come as notices (or, for a bare stream URL, as
// a request) carrying the session of the opening answer. All on the
// module's worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/cms/cms_record_requests.h"
#include "modules/server/server_client_module.h"

namespace Qovra {

class CmsMediaRequests : public ServerClientFamily {
 public:
  // channels looks the device-tree channels up; it outlives this family.
  CmsMediaRequests(ServerClientModule& module, const CmsRecordRequests& channels)
      : ServerClientFamily(module), m_channels(channels) {}

  // The family's rows, for the module's tables.
  std::vector<ServerClientModule::RequestRow> RequestRows();
  std::vector<ServerClientModule::AnswerRow> AnswerRows();
  // A stop notice (103, 306, 403) is sent; false when msg is none of them.
  bool OnNotice(QOVRAMessage* msg);

  // Builders: 0 when the request went out and msg is parked, else the
  // reply code it is answered with.
  int32_t HandleOpenVideo(QOVRAMessage* msg);       // 102, 150
  int32_t HandleGetStreamUrl(QOVRAMessage* msg);    // 151
  int32_t HandleCloseStreamUrl(QOVRAMessage* msg);  // 152
  int32_t HandleCloseVideo(QOVRAMessage* msg);      // 103 (notice)
  int32_t HandleStartPbByFile(QOVRAMessage* msg);   // 304, 350
  int32_t HandleStartPbByTime(QOVRAMessage* msg);   // 305, 351
  int32_t HandleStopPlayback(QOVRAMessage* msg);    // 306 (notice)
  int32_t HandleStartTalk(QOVRAMessage* msg);       // 402
  int32_t HandleStopTalk(QOVRAMessage* msg);        // 403 (notice)

  // Copiers of a good answer into the parked command, which they answer.
  // Operation 45 answers 102/150 and 151; any other command is answered
  // kReplyBadBody, never left waiting.
  void OnVideoAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);
  void OnOpenVideoResponse(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);
  void OnGetStreamUrlResponse(QOVRAMessage* waiting,
                              const ServerClientModule::ServerMessage& answer);
  void OnStartPbByFileResponse(QOVRAMessage* waiting,
                               const ServerClientModule::ServerMessage& answer);
  void OnStartPbByTimeResponse(QOVRAMessage* waiting,
                               const ServerClientModule::ServerMessage& answer);
  void OnStartTalkResponse(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);

 private:
  // "cuRequestVideo" of a live open or a bare stream URL (same fields).
  template <class Body>
  int32_t RequestVideo(QOVRAMessage* msg, Body* body);
  // The talk's "cameraid" and "channelno". Talk type 2 names a device and
  // its channel; other types pass the camera id as the host gave it.
  // forStop: a channel that has left the tree is read from its id, so the
  // server's talk session is still closed. False when the start finds no
  // such channel.
  bool TalkTarget(const char* cameraId, int32_t talkType, bool forStop, std::string* camera,
                  uint32_t* channel) const;

  const CmsRecordRequests& m_channels;
};

}  // namespace Qovra
