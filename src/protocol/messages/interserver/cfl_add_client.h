// "addClient" (8) and "deleteClient" (9): a client joins a camera session
// and is answered with a client session; it leaves by that session.
#pragma once

#include "protocol/cfl_message_shape.h"

// Two request and answer pairs built on shared message shapes: each class declares its members and
// a table tying them to wire names, and the bases do the encoding and decoding. A join gives back
// m_clientSessionId, which the caller must keep, because the delete request identifies the client
// by that number alone.
class CFLAddClientRequest final : public CFLFormRequest<CFLAddClientRequest, 8> {
 public:
  uint32_t m_clienttype = 0;
  char m_clientname[64] = {};
  char m_clientip[64] = {};
  uint16_t m_clientport = 0;
  uint32_t m_prot = 0;
  uint64_t m_clientid = 0;
  uint32_t m_token = 0;
  uint32_t m_cameraSessionId = 0;

  // The members must stay declared above this table, because the initializer of a static member
  // can only name what the class has declared so far.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientport>("clientport"),
      CFLFieldOf<&Self::m_clienttype>("clienttype"),
      CFLFieldOf<&Self::m_prot>("prot"),
      CFLFieldOf<&Self::m_token>("token"),
      CFLFieldOf<&Self::m_cameraSessionId>("cameraSessionId"),
      CFLFieldOf<&Self::m_clientname>("clientname"),
      CFLFieldOf<&Self::m_clientip>("clientip"),
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLUselessField(),
  };
};

class CFLAddClientResponse final : public CFLXmlResponse<CFLAddClientResponse, 8> {
 public:
  uint32_t m_clientSessionId = 0;
  // Not marked required, unlike the session id, so a 0 here may simply be the starting value.
  uint32_t m_token = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientSessionId>("clientSessionId", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token"),
  };
};

class CFLDeleteClientRequest final : public CFLFormRequest<CFLDeleteClientRequest, 9> {
 public:
  uint32_t m_clientSessionId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientSessionId>("clientSessionId"),
      CFLUselessField(),
  };
};

// Adds no session id of its own, so its fields do not tell which client was removed.
class CFLDeleteClientResponse final : public CFLLenientResultResponse<9> {};
