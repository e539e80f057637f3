#include "simplatform/sim_cms_resources.h"

#include "protocol/cfl_message_shape.h"
#include "protocol/http_codes.h"
#include "protocol/text_scan.h"
#include "protocol/messages/client/cfl_cu_area.h"
#include "protocol/messages/client/cfl_cu_door.h"
#include "protocol/messages/client/cfl_cu_get_file.h"
#include "protocol/messages/extended/cfl_cu_get_menu_right.h"
#include "protocol/messages/extended/cfl_cu_operate_record_tag.h"
#include "protocol/messages/extended/cfl_cu_query_record_tag.h"
#include "protocol/messages/extended/cfl_get_linked_resource.h"
#include "protocol/messages/extended/cfl_get_server_desc.h"
#include "protocol/messages/extended/cfl_get_servers_status.h"

namespace simplatform {
namespace {

// A fixture platform: a management server and a storage server with one
// disk.
constexpr const char* kDefaultServersStatus =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ServersStatus>\n"
    "  <Platform domainID=\"sim\" version=\"1.0.0.0\" status=\"1\">\n"
    "    <Server code=\"1\" type=\"3\" version=\"3.1\" cpu=\"12\" memUsed=\"40\" status=\"1\" org=\"Head office\""
    " ip=\"127.0.0.1\" port=\"9000\" name=\"cms1\">\n"
    "      <User activeNum=\"2\"/>\n"
    "    </Server>\n"
    "    <Server code=\"2\" type=\"1\" version=\"2.0\" status=\"1\" ip=\"127.0.0.1\" port=\"9100\" name=\"ss1\">\n"
    "      <Record inputNum=\"4\" storageNum=\"3\" outputNum=\"1\"/>\n"
    "      <Disk name=\"d0\" diskUsed=\"250\" diskTotal=\"1000\"/>\n"
    "    </Server>\n"
    "    <Platform domainID=\"branch\" status=\"2\"/>\n"
    "  </Platform>\n"
    "</ServersStatus>\n";

std::string SizedDocument(const std::string& document) {
  return "size=" + std::to_string(document.size()) + "&xml=" + document;
}

std::string XmlText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

SimCmsResources::SimCmsResources() : m_serversStatus(kDefaultServersStatus) {}

void SimCmsResources::SetServersStatus(const std::string& document) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_serversStatus = document;
}

std::string SimCmsResources::ServersStatus() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_serversStatus;
}

void SimCmsResources::SetMenuRights(const std::vector<int32_t>& types) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_menuRights = types;
}

void SimCmsResources::SetAreaInfo(const std::string& document) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_areaInfo = document;
}

void SimCmsResources::SetDeviceAreas(const std::string& document) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_deviceAreas = document;
}

void SimCmsResources::SetAreaPoints(uint32_t area, const std::string& document) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_areaPoints[area] = document;
}

void SimCmsResources::SetStateFile(uint32_t type, const std::string& data) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_stateFiles[type] = data;
}

void SimCmsResources::SetRecordTags(const std::vector<SimRecordTag>& tags) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_tags = tags;
}

void SimCmsResources::SetCardHolder(const std::string& card, const SimCardHolder& holder) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_cards[card] = holder;
}

void SimCmsResources::SetLinkedResources(const std::string& document) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_linkedResources = document;
}

bool SimCmsResources::Serve(CFLMessage& request, std::string_view, SimCmsAnswer* out) {
  out->response = orb::DRef<CFLMessageResponse>(CFLMessage::CreateResponse(request));
  if (!out->response) return false;
  CFLMessageResponse& response = *out->response;
  std::lock_guard<std::mutex> lock(m_lock);
  switch (request.m_operation) {
    case CFLGetServersStatusRequest::kOperation:
    case CFLGetServerDescRequest::kOperation:
      out->body = m_serversStatus;
      out->contentType = kHTTPContentXml;
      return true;
    case CFLRestartServerRequest::kOperation:
    case CFLCUDeleteAreaInfoRequest::kOperation:
      return true;
    case CFLCUGetMenuRightRequest::kOperation:
      CFLMessageCast<CFLCUGetMenuRightResponse>(&response)->m_types = m_menuRights;
      return true;
    case CFLCUGetAreaInfoRequest::kOperation:
      out->body = SizedDocument(m_areaInfo);
      out->contentType = kHTTPContentOctetStream;
      return true;
    case CFLCUGetDeviceAreaRequest::kOperation:
      out->body = SizedDocument(m_deviceAreas);
      out->contentType = kHTTPContentOctetStream;
      return true;
    case CFLCUGetAreaPointsRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUGetAreaPointsRequest>(&request);
      auto it = ask != nullptr ? m_areaPoints.find(ask->m_id) : m_areaPoints.end();
      out->body = SizedDocument(it != m_areaPoints.end() ? it->second : std::string());
      out->contentType = kHTTPContentOctetStream;
      return true;
    }
    case CFLCUGetFileRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUGetFileRequest>(&request);
      auto it = ask != nullptr ? m_stateFiles.find(ask->m_type) : m_stateFiles.end();
      if (it != m_stateFiles.end()) out->body = it->second;
      out->contentType = kHTTPContentOctetStream;
      return true;
    }
    case CFLCUSaveAreaInfoRequest::kOperation:
      CFLMessageCast<CFLCUSaveAreaInfoResponse>(&response)->m_id = m_nextAreaId++;
      return true;
    case CFLCUQueryRecordTagRequest::kOperation: {
      std::string body;
      for (const SimRecordTag& t : m_tags) {
        body += "<RecordTag tagid=\"" + std::to_string(t.id) + "\" cameraId=\"" + XmlText(t.camera) +
                "\" source=\"" + std::to_string(t.source) + "\" tagtime=\"" + std::to_string(t.time) +
                "\" subject=\"" + XmlText(t.subject) + "\" content=\"" + XmlText(t.content) + "\"/>\n";
      }
      // No tags: an empty answer.
      out->body = body;
      out->contentType = kHTTPContentXml;
      return true;
    }
    case CFLCUOperateRecordTagRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUOperateRecordTagRequest>(&request);
      auto* done = CFLMessageCast<CFLCUOperateRecordTagResponse>(&response);
      // A new tag (id 0) gets the next id; others keep theirs.
      done->m_id = ask->m_id != 0 ? ask->m_id : 500 + static_cast<uint32_t>(m_tags.size());
      done->m_operationType = ask->m_operationType;
      done->m_result = 0;
      return true;
    }
    case CFLCUQueryCarInfoRequest::kOperation: {
      auto* ask = CFLMessageCast<CFLCUQueryCarInfoRequest>(&request);
      auto it = m_cards.find(ask->m_cameraid);
      if (it == m_cards.end()) {
        response.Http().m_status = 404;
        protocol::CopyCut(response.Http().m_reason, "Not Found");
        return true;
      }
      auto* card = CFLMessageCast<CFLCUQueryCarInfoResponse>(&response);
      protocol::CopyCut(card->m_name, it->second.name);
      card->m_gender = it->second.gender;
      protocol::CopyCut(card->m_department, it->second.department);
      protocol::CopyCut(card->m_phone, it->second.phone);
      return true;
    }
    case CFLGetLinkedResourceRequest::kOperation:
      out->body = m_linkedResources;
      out->contentType = kHTTPContentXml;
      return true;
    default:
      out->response = nullptr;
      return false;
  }
}

}  // namespace simplatform
