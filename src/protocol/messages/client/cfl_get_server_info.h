// Server information of an alarm server: "NotifyServerInfoChange" (319)
// says that the servers of a type changed, "GetServerInfo" (320) asks for
// their addresses. The answer lists, per unit, its addresses:
//   <ServerType>N</ServerType>
//   <ServerInfo unitID="U"><Address>host:port</Address>...</ServerInfo>...
#pragma once

#include <map>
#include <string>

#include "protocol/cfl_message_shape.h"

class CFLNotifyServerInfoChangeRequest final
    : public CFLFormRequest<CFLNotifyServerInfoChangeRequest, 319> {
 public:
  uint32_t m_Type = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_Type>("Type")};
};

class CFLNotifyServerInfoChangeResponse final : public CFLStrictResultResponse<319> {};

class CFLGetServerInfoRequest final : public CFLFormRequest<CFLGetServerInfoRequest, 320> {
 public:
  uint32_t m_Type = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_Type>("Type")};
};

class CFLGetServerInfoResponse final : public CFLFramingResponse<320> {
 public:
  // A unit's addresses: address text to port, ordered byte by byte.
  using AddressMap = std::map<std::string, int32_t>;
  // "Address" texts ("host:port") longer than this are not written.
  static constexpr size_t kMaxAddressText = 63;
  // Decode's result for a "ServerInfo" without "unitID".
  static constexpr int kMissingUnitId = -202;

  uint32_t m_ServerType = 0;
  std::map<int32_t, AddressMap> m_unitAddresses;  // ascending unit ids

  // The document without "useless". 0; -1 when it cannot be printed into
  // the body, or when an address text would pass kMaxAddressText (nothing
  // is encoded then).
  int Encode() override;
  // -1 for a bad message, a body that is not XML or has no "body"; -2
  // while a body below 8192 bytes is incomplete; kMissingUnitId for a
  // "ServerInfo" without "unitID" (the units before it stay, "ServerType"
  // is not read). Addresses without ":" are skipped; a unit with at least
  // one address replaces an earlier entry of its id. Without "ServerType"
  // (or its text) the type keeps its value. The bytes used.
  int Decode(const char* text, int32_t length) override;
};
