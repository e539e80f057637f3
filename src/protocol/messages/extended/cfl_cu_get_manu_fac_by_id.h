// "cuGetManuFacByID" (1031): the model of a device. The request's one pair
// ends in "&"; the answer's "model" and "devid" are optional. A client
// unit's message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/cfl_unit_name_table.h"

class CFLCUGetManuFacByIDRequest final : public CFLFormRequest<CFLCUGetManuFacByIDRequest, 1031> {
 public:
  CFLCUGetManuFacByIDRequest() { CFLMessage::m_unit = kCFLUnitClient; }

  char m_id[64] = {};  // the device

  static constexpr bool kEndsWithAmpersand = true;
  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUGetManuFacByIDResponse final : public CFLXmlResponse<CFLCUGetManuFacByIDResponse, 1031> {
 public:
  char m_devid[64] = {};
  char m_model[32] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_model>("model"),
      CFLFieldOf<&Self::m_devid>("devid"),
  };
};
