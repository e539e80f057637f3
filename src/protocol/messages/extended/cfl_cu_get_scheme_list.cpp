/*
 * Fills m_schemes from the scheme document. CFLAttributeList::Read walks the entries and the
 * lambda moves one entry's attributes into a CFLSchemeInfo. The vector is not cleared here, so a
 * repeated call adds to the earlier entries.
 */
#include "protocol/messages/extended/cfl_cu_get_scheme_list.h"

#include "protocol/cfl_number.h"
#include "protocol/messages/extended/cfl_attribute_list.h"
#include "protocol/text_scan.h"

int CFLCuGetSchemeListResponse::DecodeBody(const char* text, int32_t length) {
  // The document element is named first, the entry second: "SchemeList" is one scheme here, not
  // the list.
  return CFLAttributeList::Read(text, length, "Scheme", "SchemeList", m_schemes,
                                [](XmlStream& stream, CFLSchemeInfo& scheme) {
                                  scheme.dbid = protocol::ParseUnsigned32(stream.getAttrValue("dbid"));
                                  protocol::CopyCut(scheme.schemename, stream.getAttrValue("schemename"));
                                  scheme.templateid = protocol::ParseUnsigned32(stream.getAttrValue("templateid"));
                                  protocol::CopyCut(scheme.desc, stream.getAttrValue("desc"));
                                  scheme.status = stream.GetAttrInt("status");
                                });
}
