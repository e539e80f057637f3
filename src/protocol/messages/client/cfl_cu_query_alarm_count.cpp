/*
 * Builds the alarm-count answer as an XML document and reads one back through the same stream
 * class. Exceptions raised while building or parsing end here as kCFLFailed. Encode sets the body
 * before EncodePresetBody frames it; Decode settles the framing with DecodeRaw before it parses
 * any XML.
 */
#include "protocol/messages/client/cfl_cu_query_alarm_count.h"

#include "protocol/cfl_result.h"
#include "protocol/xml_stream.h"

int CFLCUQueryAlarmCountResponse::Encode() {
  std::string xml;
  try {
    XmlStream stream;
    stream.Create("1.0", "UTF-8", "");
    stream.AddNode("result");
    stream.SetCountAttr(m_count);
    for (const std::string& plan : m_plans) {
      stream.AddNode("plan");
      stream.setAttrValue("name", plan.c_str());
      // Back to "result", so that the next plan becomes a sibling and not a child of this one.
      stream.PopNode();
    }
    stream.saveString(xml);
  } catch (...) {
    return kCFLFailed;
  }
  HTTPResponse& http = Http();
  if (xml.size() >= static_cast<size_t>(HTTPCommon::kBodySize)) return kCFLFailed;
  if (http.SetBody(xml.data(), static_cast<int32_t>(xml.size())) != 0) return kCFLFailed;
  http.m_contentLength = static_cast<int32_t>(xml.size());
  return EncodePresetBody();
}

int CFLCUQueryAlarmCountResponse::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  try {
    XmlStream stream;
    stream.loadString(Http().BodyView());
    stream.EnterNode("result");
    m_count = stream.GetAttrInt("count");
    // An answer without plans is valid, so the child is looked for before it is entered.
    if (stream.HasChild("plan")) {
      stream.EnterNode("plan");
      do {
        m_plans.push_back(stream.GetAttrString("name"));
      } while (stream.NextNode("plan"));
    }
  } catch (...) {
    return kCFLFailed;
  }
  return used;
}
