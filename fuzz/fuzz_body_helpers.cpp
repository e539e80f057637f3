// The form and XML body helpers on a peer's body.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/url_helper.h"
#include "protocol/xml_helper.h"

// Hands the same bytes to both parsers: the form getters run whatever Parse returned, the XML
// getters and Serialize only after Parse gives 0. The values read are dropped, so an input fails
// by crashing, not by a wrong result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const int32_t length = static_cast<int32_t>(size);
  char value[64];

  UrlHelper form;
  form.Parse(text, length);
  form.GetInt("id");
  form.GetInt64("time");
  form.GetString("username", value, sizeof(value));

  XmlHelper xml;
  if (xml.Parse(text, length) == 0) {
    xml.GetInt("id");
    xml.GetInt64("time");
    xml.GetString("sessionkey", value, sizeof(value));
    std::vector<int32_t> types;
    xml.GetIntList(types);
    char out[256];
    xml.Serialize(out, sizeof(out));
  }
  return 0;
}
