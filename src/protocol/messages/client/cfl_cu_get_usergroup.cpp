/*
 * Writes and reads the list of group ids by hand, since a repeated element does not fit a table of
 * single fields. Encode builds the XML tree and passes it on to be placed in the message; Decode
 * takes the framing first and then walks the body.
 */
#include "protocol/messages/client/cfl_cu_get_usergroup.h"

#include <tinyxml.h>

#include "protocol/cfl_field_codec.h"
#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"
#include "protocol/messages/client/cfl_xml_body.h"

int CFLCUGetUsergroupResponse::Encode() {
  TiXmlDocument doc;
  TiXmlElement* root = CFLXmlBody::Start(doc);
  TiXmlNode* groups = root != nullptr ? root->InsertEndChild(TiXmlElement("groups")) : nullptr;
  if (groups == nullptr) return kCFLFailed;
  const uint32_t count = m_count < kMaxGroups ? m_count : kMaxGroups;
  for (uint32_t i = 0; i < count; ++i) {
    char digits[16];
    // One byte is kept back for the NUL; the largest id, 4294967295, needs only ten digits.
    protocol::HTTPTextWriter value(digits, sizeof(digits) - 1);
    value.AppendUnsigned(m_groupid[i]);
    TiXmlElement id("groupid");
    id.InsertEndChild(TiXmlText(digits));
    if (groups->InsertEndChild(id) == nullptr) return kCFLFailed;
  }
  return CFLXmlBody::Finish(*this, doc);
}

int CFLCUGetUsergroupResponse::Decode(const char* text, int32_t length) {
  const int used = DecodeFramingOnly(text, length);
  if (used < 0) return used;
  // Reset once the framing is accepted, so a body that fails to parse leaves no old ids counted.
  m_count = 0;
  TiXmlDocument doc;
  const TiXmlElement* root = CFLFieldCodec::ParseXmlBody(*this, doc);
  if (root == nullptr) return kCFLFailed;
  const TiXmlElement* groups = root->FirstChildElement("groups");
  if (groups == nullptr) return used;
  for (const TiXmlElement* id = groups->FirstChildElement("groupid"); id != nullptr && m_count < kMaxGroups;
       id = id->NextSiblingElement("groupid")) {
    const char* value = id->GetText();
    // An empty "groupid" still takes a slot, as id 0.
    m_groupid[m_count++] = value != nullptr ? protocol::ParseUnsigned32(value) : 0;
  }
  return used;
}
