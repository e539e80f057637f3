// What the simulated management server keeps for the PTZ, alarm and
// TV-wall interfaces, and its answers: the presets ("cuQueryPoint") and
// cruise tracks ("cuLoadCruise", "cuSaveCruise") of cameras named
// "device$channel", the alarm schemes with their documents
// ("cuGetSchemeList", "cuGetSchemeInfo", "saveSchemeFile",
// "deleteSchemeInfo"), the time templates ("datetimeTempQuery"), the TV
// walls with their configuration files ("getTVWallConfigList", "cuGetFile"
// of type 10 by wall id), their tasks ("querytvwalltasklist",
// "gettvwalltaskinfo", "deletuserfile", "updatetvwalltask") and the matrix
// operations ("cuControlMatrix", answered with a fresh session number).
// What a client saves is served back. Unknown schemes, walls and tasks are
// answered 404.
//
// The alarm and TV-wall notices go out through SimCms::PushFunMessage
// (alarm codes 87, 88, 89, 184-186; TV-wall codes 205, 206, 207, 212).
//
// Every public method may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/d_ref_obj.h"
#include "simplatform/sim_cms_answer.h"

class CFLMessage;
class CFLMessageResponse;

namespace simplatform {

struct SimScheme {
  uint32_t id = 0;
  std::string name;
  uint32_t templateId = 0;
  std::string description;
  int32_t status = 0;
  std::string document;
};

struct SimTimeTemplate {
  int32_t id = 0;
  std::string name;
  std::string remark;
  std::string flag;
};

struct SimTvWall {
  uint32_t id = 0;
  std::string name;
  std::string orgCode;
  int32_t state = 0;
  int32_t right = 0;
  std::string file;  // the configuration "cuGetFile" serves
};

struct SimTvWallTask {
  uint32_t id = 0;
  std::string name;
  std::string description;
  std::string data;  // what "gettvwalltaskinfo" serves
};

class SimCmsSchemes {
 public:
  // Starts with a fixture: presets 1 and 2 of camera "1001$0", scheme 1
  // with a document, time template 1, wall 1 ("Hall") with task 5.
  SimCmsSchemes();

  // Packed 36-byte preset records of a camera.
  void SetPresets(const std::string& camera, const std::string& records);
  std::string Cruise(const std::string& camera) const;
  void SetScheme(const SimScheme& scheme);
  bool FindScheme(uint32_t id, SimScheme* scheme) const;
  void SetTimeTemplates(const std::vector<SimTimeTemplate>& templates);
  void SetWall(const SimTvWall& wall);
  void SetTask(uint32_t wallId, const SimTvWallTask& task);
  bool FindTask(uint32_t wallId, uint32_t taskId, SimTvWallTask* task) const;

  // The answer to request (body: its whole body) when it is one of these
  // operations; false for any other (also "cuGetFile" of another type).
  bool Serve(CFLMessage& request, std::string_view body, SimCmsAnswer* answer);

 private:
  bool ServeLocked(CFLMessage& request, std::string_view body, SimCmsAnswer* answer);

  mutable std::mutex m_lock;
  std::map<std::string, std::string> m_presets;
  std::map<std::string, std::string> m_cruises;
  std::map<uint32_t, SimScheme> m_schemes;
  uint32_t m_nextSchemeId = 100;
  std::vector<SimTimeTemplate> m_templates;
  std::map<uint32_t, SimTvWall> m_walls;
  std::map<uint32_t, std::map<uint32_t, SimTvWallTask>> m_tasks;
  uint32_t m_matrixSession = 0;
};

}  // namespace simplatform
