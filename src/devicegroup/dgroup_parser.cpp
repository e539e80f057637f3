/*
 * Wraps the model's queries with an output text that is set on failure too, and with a switchable
 * cutting of channel ids down to device ids.
 */
#include "devicegroup/dgroup_parser.h"

#include "base/d_str.h"
#include "devicegroup/chnl_id_less.h"

namespace DGP {

DGroupParser::DGroupParser() : m_imp(std::make_unique<DGPImp>()) {}

DGroupParser::~DGroupParser() = default;

int32_t DGroupParser::GetDepDeviceId(const char* coding, int32_t position, orb::DStr& out) {
  // The model leaves out untouched on failure and for a position past the end, so an earlier text
  // would remain.
  out = "";
  return m_imp->GetDepDeviceId(coding, position, out);
}

int32_t DGroupParser::GetDevIdByChnlId(const orb::DStr& id, orb::DStr& out) {
  const orb::DStr channel_id(id);  // out may be id
  if (!GetStrip() && !m_imp->HasChannel(channel_id.c_str())) {
    out = channel_id;
    return 0;
  }
  char device_id[kDevIdBufferSize];
  int32_t size = kDevIdBufferSize;
  if (GetDevIdFromChnlId(channel_id.c_str(), device_id, size)) {
    out = device_id;
    return 0;
  }
  out = channel_id;
  return -1;
}

}  // namespace DGP
