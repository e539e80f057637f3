// The XML stream on a peer's document: load it and walk it as the list
// readers do; every failure is a thrown text, caught here as callers do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/xml_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmlStream xml;
  try {
    xml.loadString(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* root : {"Params", "EnvList", "DMSList", "body"}) {
      if (!xml.HasChild(root)) continue;
      xml.EnterNode(root);
      xml.GetAttrInt("count");
      break;
    }
    for (const char* entry : {"EnvInfo", "DMS", "Item"}) {
      if (!xml.HasChild(entry)) continue;
      xml.EnterNode(entry);
      do {
        char id[64];
        xml.GetDeviceId(id);
        xml.GetItemString("Data");
        xml.GetItemInt("DataLen");
        xml.GetTime();
      } while (xml.NextNode(entry));
      xml.PopNode();
    }
  } catch (...) {
  }
  try {
    std::string text;
    xml.saveString(text);
  } catch (...) {
  }
  return 0;
}
