#include "protocol/messages/client/cfl_get_server_info.h"

#include <tinyxml.h>

#include <string>
#include <string_view>

#include "protocol/cfl_field_codec.h"
#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_xml_body.h"

namespace {

const char* TextOf(const TiXmlElement& element) {
  const TiXmlNode* child = element.FirstChild();
  return child != nullptr && child->ToText() != nullptr ? child->Value() : nullptr;
}

}  // namespace

int CFLGetServerInfoResponse::Encode() {
  TiXmlDocument doc;
  TiXmlElement* root = CFLXmlBody::Start(doc);
  if (root == nullptr) return kCFLFailed;
  TiXmlElement type("ServerType");
  type.InsertEndChild(TiXmlText(std::to_string(m_ServerType).c_str()));
  root->InsertEndChild(type);
  for (const auto& unit : m_unitAddresses) {
    TiXmlElement info("ServerInfo");
    info.SetAttribute("unitID", unit.first);
    for (const auto& address : unit.second) {
      const std::string text = address.first + ":" + std::to_string(address.second);
      if (text.size() > kMaxAddressText) return kCFLFailed;
      TiXmlElement element("Address");
      element.InsertEndChild(TiXmlText(text.c_str()));
      info.InsertEndChild(element);
    }
    root->InsertEndChild(info);
  }
  return CFLXmlBody::Finish(*this, doc);
}

int CFLGetServerInfoResponse::Decode(const char* text, int32_t length) {
  const int used = DecodeFramingOnly(text, length);
  if (used < 0) return used;
  TiXmlDocument doc;
  const TiXmlElement* root = CFLFieldCodec::ParseXmlBody(*this, doc);
  if (root == nullptr) return kCFLFailed;
  for (const TiXmlElement* info = root->FirstChildElement("ServerInfo"); info != nullptr;
       info = info->NextSiblingElement("ServerInfo")) {
    const char* unitId = info->Attribute("unitID");
    if (unitId == nullptr) return kMissingUnitId;
    AddressMap addresses;
    for (const TiXmlElement* address = info->FirstChildElement("Address"); address != nullptr;
         address = address->NextSiblingElement("Address")) {
      const char* value = TextOf(*address);
      if (value == nullptr) continue;
      const std::string_view pair(value);
      const size_t colon = pair.find(':');
      if (colon == std::string_view::npos) continue;
      addresses[std::string(pair.substr(0, colon))] =
          protocol::ParseSigned32(pair.substr(colon + 1));
    }
    if (!addresses.empty()) m_unitAddresses[protocol::ParseSigned32(unitId)] = std::move(addresses);
  }
  if (const TiXmlElement* type = root->FirstChildElement("ServerType")) {
    if (const char* value = TextOf(*type))
      m_ServerType = static_cast<uint32_t>(protocol::ParseSigned32(value));
  }
  return used;
}
