// The management-server client's family of what the server keeps for the
// PTZ, alarm and TV-wall interfaces: the presets and cruise tracks of a
// camera, the alarm schemes and their time templates, the TV walls with
// their tasks and matrix operations, and the alarm and TV-wall notices the
// server pushes in its function messages. All on the module's worker.
//
// Texts from the server are cut within their fields and always
// terminated; a length the server states never reaches past the bytes
// that came. A document or a cruise track the request cannot carry whole
// is refused (kReplyNotSent), never cut and sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/server/server_client_module.h"

class CFLCUMessageRequest;

namespace Qovra {

class CmsRecordRequests;
class PtzPointQueryMsg;

class CmsSchemeRequests : public ServerClientFamily {
 public:
  // The longest cruise document a request or an answer carries.
  static constexpr size_t kMaxCruiseLength = 7167;

  // channels names the cameras as the server does.
  CmsSchemeRequests(ServerClientModule& module, const CmsRecordRequests& channels)
      : ServerClientFamily(module), m_channels(channels) {}

  // The module's rows of this family.
  std::vector<ServerClientModule::RequestRow> RequestRows();
  std::vector<ServerClientModule::AnswerRow> AnswerRows();

  // The function messages of alarms (codes 87, 88, 89, 184-186) and of TV
  // walls (205, 206, 207, 212): each becomes a notice to the callback
  // module. 0 when posted; -1 for a code of neither kind (nothing posted).
  int32_t OnAlarmNotifyMessage(const CFLCUMessageRequest& fun);
  int32_t OnTvWallNotifyMessage(const CFLCUMessageRequest& fun);

  // The answer of "cuGetFile" for a TV wall's configuration (603): the
  // body is the file. False when waiting is not a wall request (the
  // answer is left to the caller).
  bool OnGetFileAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);

  // The presets of a packed answer of length bytes: whole 36-byte records,
  // at most the body's room; each name at most 31 characters.
  static void CopyPresets(const char* data, size_t length, PtzPointQueryMsg* body);

 private:
  int32_t HandleQueryPoint(QOVRAMessage* msg);
  int32_t HandleLoadCruise(QOVRAMessage* msg);
  int32_t HandleSaveCruise(QOVRAMessage* msg);
  int32_t HandleSaveSchemeFile(QOVRAMessage* msg);
  int32_t HandleGetTvWallInfo(QOVRAMessage* msg);
  int32_t HandleMapToTvWall(QOVRAMessage* msg);
  int32_t HandleTvWallPowerControl(QOVRAMessage* msg);

  const CmsRecordRequests& m_channels;
};

}  // namespace Qovra
