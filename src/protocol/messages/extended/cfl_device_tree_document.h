// The body of a "cuGetDevTreeEx" request: the devices whose part of the
// tree is wanted,
//   <DeviceTree userId="7" compressType="0"><Device id="1001" />...
// with its declaration (version "1.0", encoding "UTF-8"), printed one TAB
// per level. A body of 8192 bytes or more is sent after the head.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFLDeviceTreeDocument {
 public:
  // The document for the devices, in list order.
  static std::string Build(uint32_t userId, uint32_t compressType, const std::vector<std::string>& deviceIds);
};
