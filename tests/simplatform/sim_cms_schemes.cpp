/*
 * Answers the PTZ, alarm-scheme and TV-wall requests of a simulated management server out of
 * in-memory maps. Serve takes the lock and hands over to ServeLocked, which creates the response
 * that belongs to the request, picks a case by operation and reads or changes the maps. The result
 * goes back either in fields of the typed response or as text in answer->body. Setters and finders
 * reach the same maps under the same lock, so a test can prepare data before a request and inspect
 * what a client saved after it.
 */
#include "simplatform/sim_cms_schemes.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

#include "protocol/cfl_field_codec.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/text_scan.h"
#include "protocol/messages/client/cfl_cu_alarm_dictionary.h"
#include "protocol/messages/client/cfl_cu_cruise.h"
#include "protocol/messages/client/cfl_cu_get_file.h"
#include "protocol/messages/client/cfl_cu_matrix.h"
#include "protocol/messages/client/cfl_cu_query_point.h"
#include "protocol/messages/extended/cfl_cu_delete_scheme_info.h"
#include "protocol/messages/extended/cfl_cu_delete_userfile.h"
#include "protocol/messages/extended/cfl_cu_get_scheme_info.h"
#include "protocol/messages/extended/cfl_cu_get_scheme_list.h"
#include "protocol/messages/extended/cfl_cu_get_tv_wall_list.h"
#include "protocol/messages/extended/cfl_cu_get_tv_wall_task_info.h"
#include "protocol/messages/extended/cfl_cu_query_tv_wall_task_list.h"
#include "protocol/messages/extended/cfl_cu_save_scheme_file.h"
#include "protocol/messages/extended/cfl_cu_tv_wall_task_update.h"

namespace simplatform {
namespace {

// The file type of a TV wall's configuration.
constexpr uint32_t kTvWallFileType = 10;
constexpr int32_t kNotFound = 404;

// Builds one packed record: the number in byte 0, two fixed characters in bytes 1 and 2, the name
// from byte 4 on. The rest stays zero, so a shorter name is zero-terminated. The name has to fit
// in kRecordSize - 4 bytes, as a longer one would make the record grow and shift the records
// joined behind it.
std::string PresetRecord(uint8_t number, const char* name) {
  std::string record(CFLCUQueryPointResponse::kRecordSize, '\0');
  record[0] = static_cast<char>(number);
  record[1] = 'p';
  record[2] = 't';
  record.replace(4, std::strlen(name), name);
  return record;
}

// Writes the document without indentation, line breaks or XML declaration, so a body starts
// directly with its first element. A document without nodes gives an empty string.
std::string XmlText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// The form of a raw-body request: its pairs before "&<key>=", read with
// the class's fields, and what follows the key (the document).
std::string_view SplitDocument(CFLMessage& request, CFLFieldList fields, std::string_view body,
                               std::string_view key) {
  // The leading "&" means that the key is found only behind another pair, not at the very start of
  // the body. The first match counts, so the same text inside the document does no harm. With key
  // "data", the body "id=7&data=<a/>" has its marker at 4 and its document from 4 + 6 = 10.
  const std::string marker = "&" + std::string(key) + "=";
  const size_t at = body.find(marker);
  // Without a marker, at is npos and substr yields the whole body, so the pairs are still read and
  // only the document comes out empty.
  CFLFieldCodec::ReadFormPairs(request, body.substr(0, at), fields);
  // The result is a view into body and must be copied before body goes away.
  return at == std::string_view::npos ? std::string_view() : body.substr(at + marker.size());
}

}  // namespace

// The entries refer to each other: scheme 1 names template 1, and task 5 is filed under wall 1.
// Scheme ids here stay below the 100 at which m_nextSchemeId starts, so a newly saved scheme does
// not replace the fixture's.
SimCmsSchemes::SimCmsSchemes() {
  m_presets["1001$0"] = PresetRecord(1, "Gate") + PresetRecord(2, "Yard");
  m_schemes[1] = SimScheme{1, "Night", 1, "Outside hours", 1, "<AlarmScheme id=\"1\"/>"};
  m_templates = {SimTimeTemplate{1, "Weekdays", "office", "1111100"}};
  m_walls[1] = SimTvWall{1, "Hall", "001", 1, 3, "<TVWall id=\"1\" screens=\"4\"/>"};
  m_tasks[1][5] = SimTvWallTask{5, "Morning", "four cameras", "<Task id=\"5\"/>"};
}

// Replaces the camera's whole list; nothing is appended. The size is not checked here, since the
// query counts whole records when it serves them.
void SimCmsSchemes::SetPresets(const std::string& camera, const std::string& records) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_presets[camera] = records;
}

// An empty string stands both for a camera without a track and for one whose saved track is empty.
std::string SimCmsSchemes::Cruise(const std::string& camera) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_cruises.find(camera);
  return it != m_cruises.end() ? it->second : std::string();
}

// Replaces a scheme of the same id whole. The id is taken as given, 0 included: only a save
// request gets its number from m_nextSchemeId.
void SimCmsSchemes::SetScheme(const SimScheme& scheme) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_schemes[scheme.id] = scheme;
}

// Copies the scheme out under the lock, so the caller's copy does not change with later requests.
// When the id is unknown, *scheme is left untouched.
bool SimCmsSchemes::FindScheme(uint32_t id, SimScheme* scheme) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_schemes.find(id);
  if (it == m_schemes.end()) return false;
  *scheme = it->second;
  return true;
}

void SimCmsSchemes::SetTimeTemplates(const std::vector<SimTimeTemplate>& templates) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_templates = templates;
}

void SimCmsSchemes::SetWall(const SimTvWall& wall) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_walls[wall.id] = wall;
}

// The wall need not exist in m_walls, because the tasks are kept in a map of their own that grows
// an entry for a new wall id.
void SimCmsSchemes::SetTask(uint32_t wallId, const SimTvWallTask& task) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_tasks[wallId][task.id] = task;
}

// Looks up in two steps with find, because operator[] would insert an empty wall and cannot be
// used on a const map. *task is written only on success.
bool SimCmsSchemes::FindTask(uint32_t wallId, uint32_t taskId, SimTvWallTask* task) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto wall = m_tasks.find(wallId);
  if (wall == m_tasks.end()) return false;
  auto it = wall->second.find(taskId);
  if (it == wall->second.end()) return false;
  *task = it->second;
  return true;
}

// Holds the lock for the whole answer, so a request sees and changes one consistent state. The
// mutex is not recursive: code reached from ServeLocked must not call the public methods, which
// lock it again.
bool SimCmsSchemes::Serve(CFLMessage& request, std::string_view body, SimCmsAnswer* answer) {
  std::lock_guard<std::mutex> lock(m_lock);
  return ServeLocked(request, body, answer);
}

bool SimCmsSchemes::ServeLocked(CFLMessage& request, std::string_view body, SimCmsAnswer* answer) {
  // The response is created before the operation is examined, so a false return can leave one in
  // *answer. Callers have to go by the return value and not by whether a response is present.
  answer->response = orb::DRef<CFLMessageResponse>(CFLMessage::CreateResponse(request));
  if (!answer->response) return false;
  // Returns true because a 404 is a complete answer; false would mean that the request was not
  // served here.
  auto notFound = [answer] {
    answer->response->Http().m_status = kNotFound;
    protocol::CopyCut(answer->response->Http().m_reason, "Not Found");
    return true;
  };
  CFLMessageResponse* response = answer->response.Get();
  switch (request.m_operation) {
    case CFLCUQueryPointRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUQueryPointRequest>(&request);
      auto* points = CFLMessageCast<CFLCUQueryPointResponse>(response);
      if (ask == nullptr || points == nullptr) return false;
      // Joins device and channel into the map key: device "1001" with channel 0 looks up "1001$0".
      const auto it = m_presets.find(std::string(ask->m_devid) + "$" + std::to_string(ask->m_channelno));
      const std::string records = it != m_presets.end() ? it->second : std::string();
      // The division drops an incomplete record at the end, and the minimum keeps the copy inside
      // m_points. The fixture's camera has 2 * 36 = 72 bytes, which gives 72 / 36 = 2 points. An
      // unknown camera has no bytes and gets a count of 0, not a 404.
      const size_t count = std::min(records.size() / CFLCUQueryPointResponse::kRecordSize,
                                    CFLCUQueryPointResponse::kMaxPoints);
      std::memcpy(points->m_points, records.data(), count * CFLCUQueryPointResponse::kRecordSize);
      points->m_count = static_cast<uint8_t>(count);
      return true;
    }
    case CFLCULoadCruiseRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCULoadCruiseRequest>(&request);
      auto* cruise = CFLMessageCast<CFLCULoadCruiseResponse>(response);
      if (ask == nullptr || cruise == nullptr) return false;
      // For an unknown camera operator[] inserts an empty track, so the answer is an empty
      // document and not a 404.
      protocol::CopyCut(cruise->m_xml, m_cruises[ask->m_cameraid]);
      return true;
    }
    case CFLCUSaveCruiseRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUSaveCruiseRequest>(&request);
      if (ask == nullptr) return false;
      m_cruises[ask->m_cameraid] = ask->m_xml;
      return true;
    }
    case CFLCuGetSchemeListRequest::kOperation: {
      pugi::xml_document doc;
      pugi::xml_node root = doc.append_child("Scheme");
      // The map is ordered by id, so the list comes out in ascending ids whatever the order of
      // saving. The documents are left out; a client fetches each one by id through the scheme
      // info request.
      for (const auto& entry : m_schemes) {
        const SimScheme& s = entry.second;
        pugi::xml_node n = root.append_child("SchemeList");
        n.append_attribute("dbid") = s.id;
        n.append_attribute("schemename") = s.name.c_str();
        n.append_attribute("templateid") = s.templateId;
        n.append_attribute("desc") = s.description.c_str();
        n.append_attribute("status") = s.status;
      }
      answer->body = XmlText(doc);
      return true;
    }
    case CFLCUGetSchemeInfoRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUGetSchemeInfoRequest>(&request);
      if (ask == nullptr) return false;
      const auto it = m_schemes.find(ask->m_id);
      if (it == m_schemes.end()) return notFound();
      const SimScheme& s = it->second;
      // The document goes last because it may itself contain "&" and "=", and size gives its
      // length in bytes. The fixture's scheme 1 ends in "&status=1&size=21&xml=" followed by the
      // 21 bytes of its document.
      answer->body = "id=" + std::to_string(s.id) + "&templateid=" + std::to_string(s.templateId) +
                     "&schemename=" + s.name + "&desc=" + s.description +
                     "&status=" + std::to_string(s.status) +
                     "&size=" + std::to_string(s.document.size()) + "&xml=" + s.document;
      answer->contentType = 5;
      return true;
    }
    case CFLCUSaveSchemeFileRequest::kOperation: {
      auto* save = CFLMessageCast<CFLCUSaveSchemeFileRequest>(&request);
      auto* saved = CFLMessageCast<CFLCUSaveSchemeFileResponse>(response);
      if (save == nullptr || saved == nullptr) return false;
      // Has to run before the fields of save are used, because it is what reads the pairs of the
      // body into the request.
      const std::string_view document =
          SplitDocument(request, CFLCUSaveSchemeFileRequest::kFields, body, "data");
      SimScheme s{save->m_id, save->m_schemename, save->m_templateid, save->m_desc,
                  static_cast<int32_t>(save->m_status), std::string(document)};
      // Id 0 asks for a new scheme: the first such save gets 100, the next 101. Any other id
      // overwrites that scheme or creates it. The id finally used goes back in m_id, which is how
      // the client learns a new one.
      if (s.id == 0) s.id = m_nextSchemeId++;
      m_schemes[s.id] = s;
      saved->m_id = s.id;
      return true;
    }
    case CFLCUDeleteSchemeInfoRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUDeleteSchemeInfoRequest>(&request);
      if (ask == nullptr) return false;
      // erase returns the number of removed entries, so 0 means that the id was unknown, as when a
      // scheme is deleted twice.
      if (m_schemes.erase(ask->m_id) == 0) return notFound();
      return true;
    }
    case CFLCUDatetimeTemplateQueryRequest::kOperation: {
      auto* list = CFLMessageCast<CFLCUDatetimeTemplateQueryResponse>(response);
      if (list == nullptr) return false;
      for (const SimTimeTemplate& t : m_templates) {
        CFLDatetimeTemplate entry;
        entry.m_DTIId = t.id;
        protocol::CopyCut(entry.m_DTIName, t.name);
        protocol::CopyCut(entry.m_DTIRemark, t.remark);
        protocol::CopyCut(entry.m_DTIFlag, t.flag);
        list->m_templateList.push_back(entry);
      }
      // The response encodes its own list, and the bytes are then copied by length into
      // answer->body, which keeps them independent of the response's buffer.
      if (list->EncodeBody() != 0) return false;
      answer->body.assign(list->m_largeBody.get(), list->m_largeBodyLength);
      answer->contentType = 5;
      return true;
    }
    case CFLCuGetTVWallListRequest::kOperation: {
      pugi::xml_document doc;
      pugi::xml_node root = doc.append_child("TVWallList");
      for (const auto& entry : m_walls) {
        const SimTvWall& w = entry.second;
        pugi::xml_node n = root.append_child("TVWallInfo");
        n.append_attribute("dbid") = w.id;
        n.append_attribute("name") = w.name.c_str();
        n.append_attribute("orgCode") = w.orgCode.c_str();
        n.append_attribute("stat") = w.state;
        n.append_attribute("right") = w.right;
      }
      answer->body = XmlText(doc);
      return true;
    }
    case CFLCUGetFileRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUGetFileRequest>(&request);
      if (ask == nullptr || ask->m_type != kTvWallFileType) return false;
      // Reads the leading digits of the file name as the wall id, so "1" finds wall 1. A name that
      // does not start with a number gives 0, which is answered 404 unless a wall with id 0 was
      // set.
      const uint32_t id = static_cast<uint32_t>(std::strtoul(ask->m_filename, nullptr, 10));
      const auto it = m_walls.find(id);
      if (it == m_walls.end()) return notFound();
      answer->body = it->second.file;
      answer->contentType = 5;
      return true;
    }
    case CFLCUMatrixControlRequest::kOperation: {
      auto* control = CFLMessageCast<CFLCUMatrixControlResponse>(response);
      if (control == nullptr) return false;
      // Counts up before use, so the first session is 1 and 0 is not handed out at the start. The
      // counter is shared by all clients of this object.
      control->m_session = ++m_matrixSession;
      return true;
    }
    case CFLCUQueryTVWallTaskListRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUQueryTVWallTaskListRequest>(&request);
      if (ask == nullptr) return false;
      pugi::xml_document doc;
      // The tasks stand side by side at the top level, with no element around them. An unknown
      // wall gets an empty entry in m_tasks and an empty body, not a 404.
      for (const auto& entry : m_tasks[ask->m_tvwallId]) {
        pugi::xml_node n = doc.append_child("Task");
        n.append_attribute("id") = entry.second.id;
        n.append_attribute("name") = entry.second.name.c_str();
        n.append_attribute("des") = entry.second.description.c_str();
      }
      answer->body = XmlText(doc);
      return true;
    }
    case CFLCUGetTVWallTaskInfoRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUGetTVWallTaskInfoRequest>(&request);
      if (ask == nullptr) return false;
      // operator[] gives an unknown wall an empty task map, so an unknown wall and an unknown task
      // both end in the 404 below.
      const auto& tasks = m_tasks[ask->m_tvwallId];
      const auto it = tasks.find(ask->m_taskId);
      if (it == tasks.end()) return notFound();
      // count is the length of the data in bytes, not a number of tasks: the fixture's task 5
      // gives "count=14&data=" and its 14 bytes.
      answer->body = "count=" + std::to_string(it->second.data.size()) + "&data=" + it->second.data;
      answer->contentType = 5;
      return true;
    }
    case CFLCUDeleteUserfileRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUDeleteUserfileRequest>(&request);
      if (ask == nullptr) return false;
      if (m_tasks[ask->m_tvwallId].erase(ask->m_taskId) == 0) return notFound();
      return true;
    }
    case CFLCUTVWallTaskUpdateRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUTVWallTaskUpdateRequest>(&request);
      if (ask == nullptr) return false;
      // Taken by reference so that the change lands in the stored task. Only name and description
      // are replaced; the id and the data keep their values, and an unknown task is not created.
      auto& tasks = m_tasks[ask->m_tvwallId];
      const auto it = tasks.find(ask->m_taskId);
      if (it == tasks.end()) return notFound();
      it->second.name = ask->m_name;
      it->second.description = ask->m_desc;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace simplatform
