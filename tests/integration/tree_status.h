// The on-line state of a device in the tree a host reads back, for the
// end-to-end tests of the servers that change it.
#pragma once

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "qovra/qovra.h"

namespace integration_test {

// The status attribute of device in the document of handle, read with the
// length the last load reported (a status change keeps it: one digit for
// one); "<no document>" or "<bad doc>" when it cannot be read.
inline std::string DeviceStatusInTree(int32_t handle, int32_t documentLength, const char* device,
                                      int32_t timeoutMs) {
  std::string doc(static_cast<size_t>(documentLength), '\0');
  if (QOVRA_GetDGroupStr(handle, doc.data(), documentLength, timeoutMs) != QOVRA_OK) {
    return "<no document>";
  }
  pugi::xml_document parsed;
  if (!parsed.load_buffer(doc.data(), doc.size())) return "<bad doc>";
  const std::string query = std::string("//Devices/Device[@id='") + device + "']";
  return parsed.select_node(query.c_str()).node().attribute("status").value();
}

}  // namespace integration_test
