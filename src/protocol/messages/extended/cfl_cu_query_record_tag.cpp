#include "protocol/messages/extended/cfl_cu_query_record_tag.h"

#include <pugixml.hpp>

#include "protocol/cfl_number.h"
#include "protocol/text_scan.h"

int CFLCUQueryRecordTagResponse::DecodeBody(const char* text, int32_t length) {
  m_tags.clear();
  if (text == nullptr || length < 0) return -1;
  pugi::xml_document doc;
  if (!doc.load_buffer(text, static_cast<size_t>(length), pugi::parse_default, pugi::encoding_utf8)) return -1;
  for (pugi::xml_node node : doc.children("RecordTag")) {
    CFLRecordTagInfo tag;
    tag.tagid = protocol::ParseSigned32(node.attribute("tagid").value());
    protocol::CopyCut(tag.cameraId, node.attribute("cameraId").value());
    tag.source = protocol::ParseSigned32(node.attribute("source").value());
    tag.tagtime = protocol::ParseSigned64(node.attribute("tagtime").value());
    protocol::CopyCut(tag.subject, node.attribute("subject").value());
    protocol::CopyCut(tag.content, node.attribute("content").value());
    tag.ownerid = protocol::ParseSigned32(node.attribute("ownerid").value());
    tag.ownertime = protocol::ParseSigned64(node.attribute("ownertime").value());
    protocol::CopyCut(tag.picURL, node.attribute("picURL").value());
    m_tags.push_back(tag);
  }
  return 0;
}
