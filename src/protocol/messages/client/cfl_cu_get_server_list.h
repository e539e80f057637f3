// "cuGetServerList" (156): the servers of one type that the management
// server knows. The answer's body stays raw; the client module reads it
// with DecodeBody.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_server_map.h"

class CFLCUGetServerListRequest final : public CFLFormRequest<CFLCUGetServerListRequest, 156> {
 public:
  uint32_t m_type = 0;  // server type: 4 DMS, 11 PES, 12 PCS, 13 PTS, 15 ASC, 16 ADS, 21 ADP

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_type>("type")};
};

class CFLCUGetServerListResponse final : public CFLFramingResponse<156> {
 public:
  CFLServerMap m_serverMap;

  // Fills answer's map from the server-list document of the given type
  // ("<Tag>List" holding "<Tag>" entries with the attributes "Id" and
  // "TcpListenInfo", a "|"-separated list of listen addresses). Entries of
  // the same Id are merged; addresses with an empty host or port 0 are
  // skipped. length bytes are read (no NUL needed). 0; -1 for a null text
  // or answer, a negative length or a type without a tag; -2 for a text
  // that is not XML, a wrong top element, no entry, or an entry without its
  // attributes (the entries before it stay).
  static int DecodeBody(const char* text, CFLCUGetServerListResponse* answer, int length, int serverType);
};
