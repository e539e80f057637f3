/*
 * Turns a server-list document into the answer's map from server id to addresses. DecodeBody picks
 * the element name by server type, checks the top element and hands each entry's address list to
 * AppendAddresses.
 */
#include "protocol/messages/client/cfl_cu_get_server_list.h"

#include <tinyxml.h>

#include <string>
#include <string_view>

#include "protocol/split_listen_address.h"
#include "protocol/tixml_parse.h"

namespace {

// The element names of the server types that a list can carry.
struct ServerTag {
  int type;
  const char* tag;
};
// A type missing from this table is refused by DecodeBody with -1 before any text is parsed.
constexpr ServerTag kServerTags[] = {
    {4, "DMS"}, {11, "PES"}, {12, "PCS"}, {13, "PTS"}, {15, "ASC"}, {16, "ADS"}, {21, "ADP"},
};

const char* TagOf(int serverType) {
  for (const ServerTag& entry : kServerTags) {
    if (entry.type == serverType) return entry.tag;
  }
  return nullptr;
}

// Appends the usable addresses of a "|"-separated list, in text order.
void AppendAddresses(const char* listenInfo, std::vector<ServerAddr>& out) {
  // A writable copy, because each turn passes the start of the same buffer again and relies on the
  // split to take out the address it returned.
  std::string list(listenInfo);
  for (;;) {
    ServerAddr addr;
    uint32_t port = 0;
    const int result = SplitListenAddress(&list[0], addr.m_addr, sizeof(addr.m_addr), &port);
    if (result < 0) return;
    if (addr.m_addr[0] != '\0' && port != 0) {
      addr.m_port = static_cast<int32_t>(port);
      out.push_back(addr);
    }
    // 1 marks the last address, so it is tested only after that address has been stored.
    if (result == 1) return;
  }
}

}  // namespace

int CFLCUGetServerListResponse::DecodeBody(const char* text, CFLCUGetServerListResponse* answer, int length,
                                           int serverType) {
  if (text == nullptr || answer == nullptr || length < 0) return -1;
  const char* tag = TagOf(serverType);
  if (tag == nullptr) return -1;
  // The peer's bytes are read by their length, never past it.
  TiXmlDocument doc;
  if (!protocol::ParseTiXmlText(doc, std::string_view(text, static_cast<size_t>(length)))) return -2;
  // For type 4 the top element must be "DMSList" and its entries "DMS".
  const std::string listName = std::string(tag) + "List";
  const TiXmlElement* list = doc.RootElement();
  if (list == nullptr || listName != list->Value()) return -2;
  const TiXmlElement* entry = list->FirstChildElement(tag);
  if (entry == nullptr) return -2;
  for (; entry != nullptr; entry = entry->NextSiblingElement(tag)) {
    const char* id = entry->Attribute("Id");
    const char* listenInfo = entry->Attribute("TcpListenInfo");
    if (id == nullptr || listenInfo == nullptr) return -2;
    // The map is not cleared first, so a second decode into the same answer adds to the addresses
    // already there.
    AppendAddresses(listenInfo, answer->m_serverMap[id]);
  }
  return 0;
}
