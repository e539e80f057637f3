// "gettvwalltaskinfo" (373) and "gettvwalltaskinfocms" (374): one TV-wall
// task. The two requests are one form; the answers carry a count-data
// body, read with DecodeBody.
#pragma once

#include "protocol/cfl_count_data.h"
#include "protocol/cfl_message_shape.h"

// Gives two operations one form, with Derived and Operation passed on to the form base. Each
// request gets its own instantiation, so the two have no common query type to point to.
template <class Derived, uint32_t Operation>
class CFLTVWallTaskInfoQuery : public CFLFormRequest<Derived, Operation> {
  using Query = CFLTVWallTaskInfoQuery;

 public:
  uint32_t m_taskId = 0;
  uint32_t m_tvwallId = 0;
  char m_deviceCode[64] = {};
  uint32_t m_type = 0;

  // The members are named through Query because a name inherited from a dependent base is not
  // found by plain lookup inside a template.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Query::m_taskId>("taskId"),
      CFLFieldOf<&Query::m_tvwallId>("tvwallId"),
      CFLFieldOf<&Query::m_deviceCode>("deviceCode"),
      CFLFieldOf<&Query::m_type>("type"),
  };
};

class CFLCUGetTVWallTaskInfoRequest final : public CFLTVWallTaskInfoQuery<CFLCUGetTVWallTaskInfoRequest, 373> {};

// One base brings the framing, the other the count-data fields, which are filled by the separate
// DecodeBody step.
class CFLCUGetTVWallTaskInfoResponse final : public CFLFramingResponse<373>, public CFLCountData {};

class CFLFunGetTVWallTaskInfoRequest final : public CFLTVWallTaskInfoQuery<CFLFunGetTVWallTaskInfoRequest, 374> {};

class CFLFunGetTVWallTaskInfoResponse final : public CFLFramingResponse<374>, public CFLCountData {};
