/*
 * Reads a page of person-count rows from an XML body into the answer's list. DecodeBody walks the
 * "Person" elements, ReadPerson turns each into a row, and exceptions end as negative results.
 */
#include "protocol/messages/client/cfl_cu_ivs.h"

#include <cstdio>
#include <string>

#include "base/d_str.h"
#include "protocol/cfl_number.h"
#include "protocol/text_scan.h"
#include "protocol/xml_stream.h"

namespace {

CFLPersonCount ReadPerson(const XmlStream& stream) {
  CFLPersonCount row;
  row.m_channel = stream.GetAttrInt("channel");
  protocol::CopyCut(row.m_ruleName, stream.GetAttrString("ruleName"));
  // The times are read as text and converted unsigned, since a value such as 3000000000 is above
  // the signed 32-bit limit of 2147483647.
  row.m_startTime = protocol::ParseUnsigned32(stream.GetAttrString("startTime"));
  row.m_endTime = protocol::ParseUnsigned32(stream.GetAttrString("endTime"));
  row.m_enteredSubTotal = stream.GetAttrInt("enteredSubTotal");
  row.m_exitedSubtotal = stream.GetAttrInt("exitedSubtotal");
  row.m_avgInside = stream.GetAttrInt("avgInside");
  row.m_maxInside = stream.GetAttrInt("maxInside");
  return row;
}

}  // namespace

int CFLCUQueryPersonCountResponse::DecodeBody(const char* text, CFLCUQueryPersonCountResponse* answer, int length) {
  if (text == nullptr || answer == nullptr || length <= 0) return -1;
  answer->m_personList.clear();
  try {
    // Loaded by its length: a body kept in a message need not end in a NUL.
    XmlStream stream;
    stream.loadString(std::string_view(text, static_cast<size_t>(length)));
    stream.EnterNode("PersonInfo");
    // "count" only opens the gate: with count="1" and three "Person" elements, three rows are
    // read.
    if (stream.GetAttrInt("count") > 0 && stream.HasChild("Person")) {
      stream.EnterNode("Person");
      // EnterNode already stands on the first "Person", so that row is read before moving on.
      do {
        answer->m_personList.push_back(ReadPerson(stream));
      } while (stream.NextNode("Person"));
    }
  } catch (const orb::DStr& error) {
    std::printf("decode failed, err=%s.\n", error.c_str());
    return -2;
  } catch (...) {
    std::printf("decode failed.\n");
    return -3;
  }
  return 0;
}
