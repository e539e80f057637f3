/*
 * Fills m_walls from the TV-wall document: CFLAttributeList::Read finds the entries and the lambda
 * stores the attributes of each. A caller that wants only the newest list clears m_walls first,
 * since entries are appended.
 */
#include "protocol/messages/extended/cfl_cu_get_tv_wall_list.h"

#include "protocol/cfl_number.h"
#include "protocol/messages/extended/cfl_attribute_list.h"
#include "protocol/text_scan.h"

int CFLCuGetTVWallListResponse::DecodeBody(const char* text, int32_t length) {
  return CFLAttributeList::Read(text, length, "TVWallList", "TVWallInfo", m_walls,
                                [](XmlStream& stream, CFLTVWallInfo& wall) {
                                  wall.dbid = protocol::ParseUnsigned32(stream.getAttrValue("dbid"));
                                  protocol::CopyCut(wall.name, stream.getAttrValue("name"));
                                  // A coding of more than 63 characters is stored cut and no
                                  // longer equals the full one.
                                  protocol::CopyCut(wall.orgCode, stream.getAttrValue("orgCode"));
                                  wall.stat = stream.GetAttrInt("stat");
                                  wall.right = stream.GetAttrInt("right");
                                });
}
