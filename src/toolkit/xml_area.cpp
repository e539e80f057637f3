/*
 * Keeps four tables in memory, filled from XML texts by the readers and looked up or changed by
 * plain id-keyed calls, and prints XML from them or from the caller's arguments. Each reader
 * empties its table or point list, gets the root through LoadRoot and copies values out before its
 * local document goes away. Area infos have to be read before area positions, because reading the
 * infos drops every stored point. Relation edits also mark the device in m_changed, which selects
 * what BuildDeviceAreaRelations prints. The builders end in PrintBuilt, so length and truncation
 * are reported alike.
 */
#include "toolkit/xml_area.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "devicegroup/dgp_xml_value.h"
#include "toolkit/xml_text_io.h"

namespace QovraToolKit {
namespace {

using DGP::ReadInt32;

// The right elements of "ConfigOCX", in the order they are read.
struct RightRow {
  const char* element;
  // The key under which ParseRightConfig stores the enable value in m_rights.
  int32_t bit;
};
// Each row is a required element: ParseRightConfig fails at the first one the text lacks.
constexpr RightRow kRightRows[] = {
    {"LocalLimitSpeed", kRightLocalLimitSpeed}, {"AllowRunArea", kRightAllowRunArea},
    {"ForbidRunArea", kRightForbidRunArea},     {"LeaveArea", kRightLeaveArea},
    {"DestinationArea", kRightDestinationArea}, {"CrossOverSpeed", kRightCrossOverSpeed},
    {"Show", kRightShow},
};

// Room for the longest area id and its separator ("-2147483648$"): every id
// keeps its '$', so the server never reads two ids run together.
constexpr int32_t kAreaIdPieceSize = 16;

// Keeps text and other non-element nodes out of the sibling walks. Such a node has no attributes,
// so ParseAreaInfos would otherwise store it as area 0.
bool IsElement(const pugi::xml_node& node) { return node.type() == pugi::node_element; }

// A floating-point text as strtod reads it in the C locale (leading blanks,
// a sign, digits up to the first other character), whatever the process's
// locale; 0 when nothing reads.
double ReadDouble(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over here.
  if (*text == '+') ++text;
  double value = 0;
  const std::from_chars_result read =
      std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
  // A number outside the range of double also sets an error code and gives 0.
  return read.ec == std::errc() ? value : 0;
}

// "%g" in the C locale: six significant digits, the shortest form.
void AppendShortDouble(pugi::xml_node element, const char* name, double value) {
  // One byte is held back from to_chars for the NUL. With six significant digits 116.397428
  // becomes "116.397".
  char buf[32];
  const std::to_chars_result written =
      std::to_chars(buf, buf + sizeof(buf) - 1, value, std::chars_format::general, 6);
  *written.ptr = '\0';
  element.append_attribute(name).set_value(buf);
}

// The builders' common end: the text into the caller's buffer.
int32_t PrintBuilt(const pugi::xml_document& doc, char* buffer, int32_t capacity, int32_t* count) {
  const size_t room = capacity > 0 && buffer != nullptr ? static_cast<size_t>(capacity) : 0;
  const size_t length = PrintInto(doc, buffer, room);
  *count = static_cast<int32_t>(length);
  // The NUL needs a byte too, so a length equal to the room counts as cut: a text of 100 bytes
  // needs a capacity of 101. A null buffer or a capacity of 0 or less gives room 0 and thus always
  // this result, with count telling the size to allocate for.
  return length >= room ? kAreaBufferTooSmall : 0;
}

// Parses the caller's text in place and finds its root element: 0,
// kAreaNotWellFormed or kAreaMissingElement.
int32_t LoadRoot(pugi::xml_document& doc, char* text, int32_t size, const char* root_name,
                 pugi::xml_node& root) {
  // The parsed nodes point into the caller's text, so it must stay in place and unchanged while
  // doc is used.
  if (!LoadInPlace(doc, text, size > 0 ? static_cast<size_t>(size) : 0)) return kAreaNotWellFormed;
  root = doc.child(root_name);
  return root ? 0 : kAreaMissingElement;
}

// The documents' "count" gate: missing, empty or 0 means nothing follows.
bool CountsNone(const pugi::xml_node& root) { return ReadInt32(root.attribute("count").value()) == 0; }

}  // namespace

int32_t XMLArea::ParseAreaInfos(char* text, int32_t size) {
  m_areas.clear();
  pugi::xml_document doc;
  pugi::xml_node root;
  if (const int32_t result = LoadRoot(doc, text, size, "AreaInfos", root)) return result;
  if (CountsNone(root)) return 0;
  for (pugi::xml_node element = root.first_child(); element; element = element.next_sibling()) {
    if (!IsElement(element)) continue;
    const int32_t area_id = ReadInt32(element.attribute("areaid").value());
    // A repeated areaid lands on the same record, so the last element wins. A missing areatype is
    // stored as 0, not as the record's default of 1.
    AreaInfo& area = m_areas[area_id];
    area.areaid = area_id;
    area.areatype = ReadInt32(element.attribute("areatype").value());
    area.maxspeed = ReadInt32(element.attribute("maxspeed").value());
    area.carlimit = ReadInt32(element.attribute("carlimit").value());
    CopyCut(area.areaattr, sizeof(area.areaattr), element.attribute("areaattr").value());
    CopyCut(area.areaname, sizeof(area.areaname), element.attribute("areaname").value());
  }
  return 0;
}

int32_t XMLArea::ParseAreaPosition(int32_t area_id, char* text, int32_t size) {
  // The entry is made before parsing, so it exists even when the text fails. The reference stays
  // valid because nothing below changes m_areas.
  std::vector<AreaPoint>& points = m_areas[area_id].points;
  points.clear();
  pugi::xml_document doc;
  pugi::xml_node root;
  if (const int32_t result = LoadRoot(doc, text, size, "AreaPosition", root)) return result;
  // posCount only decides whether points are read at all; the number stored is that of the pos
  // elements found.
  if (ReadInt32(root.child("posCount").child_value()) == 0) return 0;
  for (pugi::xml_node pos = root.child("pos"); pos; pos = pos.next_sibling("pos")) {
    points.push_back(AreaPoint{ReadDouble(pos.attribute("dwLongitude").value()),
                               ReadDouble(pos.attribute("dwLatidude").value())});
  }
  return 0;
}

int32_t XMLArea::ParseDeviceAreaRelations(char* text, int32_t size) {
  m_relations.clear();
  pugi::xml_document doc;
  pugi::xml_node root;
  if (const int32_t result = LoadRoot(doc, text, size, "DeviceAreaRelations", root)) return result;
  if (CountsNone(root)) return 0;
  for (pugi::xml_node relation = root.first_child(); relation; relation = relation.next_sibling()) {
    if (!IsElement(relation)) continue;
    const int32_t area_type = ReadInt32(relation.attribute("areatype").value());
    const orb::DStr device_id = relation.attribute("deviceid").value();
    const char* piece = relation.attribute("areaids").value();
    // With areatype 2, "12$15$" stores 12 and 15 as type 2, while "12$15" stores just 12. A
    // relation without any '$' makes no entry for its device, and several relations for one device
    // add up.
    for (const char* end = std::strchr(piece, '$'); end != nullptr; end = std::strchr(piece, '$')) {
      m_relations[device_id][ReadInt32(piece, end)] = area_type;
      piece = end + 1;
    }
  }
  return 0;
}

int32_t XMLArea::ParseRightConfig(char* text, int32_t size) {
  m_rights.clear();
  pugi::xml_document doc;
  pugi::xml_node root;
  if (const int32_t result = LoadRoot(doc, text, size, "RightConfig", root)) return result;
  const pugi::xml_node config = root.child("area").child("ConfigOCX");
  if (!config) return kAreaMissingElement;
  // Rows are stored as they are read, so when LeaveArea is missing the three rights before it stay
  // in the table.
  for (const RightRow& row : kRightRows) {
    const pugi::xml_node right = config.child(row.element);
    if (!right) return kAreaMissingElement;
    const pugi::xml_attribute enable = right.attribute("enable");
    if (!enable) return kAreaMissingAttribute;
    m_rights[row.bit] = ReadInt32(enable.value());
  }
  return 0;
}

// The bit is looked up as a whole key, not as a mask: asking for 3 does not combine rights 1 and
// 2.
bool XMLArea::IsRightEnabled(int32_t bit) { return m_rights[bit] == 1; }

int32_t XMLArea::GetAreaInfo(int32_t area_id, AreaInfo* info) {
  // An unknown id in a filled table adds a default record, which has areatype 1 and so raises
  // GetAreaCountByType(1) by one.
  if (m_areas.empty() || info == nullptr) return -1;
  *info = m_areas[area_id];
  return 0;
}

int32_t XMLArea::SetAreaInfo(int32_t area_id, AreaInfo info) {
  // The record goes under area_id whatever info.areaid holds, and its points replace the stored
  // ones.
  m_areas[area_id] = std::move(info);
  return 0;
}

int32_t XMLArea::DeleteAreaInfo(int32_t area_id) {
  // Device relations that name this area stay in m_relations.
  m_areas.erase(area_id);
  return 0;
}

int32_t XMLArea::ModifyAreaInfo(int32_t area_id, AreaInfo info) {
  return SetAreaInfo(area_id, std::move(info));
}

int32_t XMLArea::GetAreaCountByType(int32_t area_type) const {
  int32_t count = 0;
  for (const auto& entry : m_areas) {
    if (entry.second.areatype == area_type) ++count;
  }
  return count;
}

bool XMLArea::FindAreaByName(orb::DStr name) const {
  for (const auto& entry : m_areas) {
    const AreaInfo& area = entry.second;
    // Names read from a text were cut to the field, so a longer one is found only in its cut form.
    // An empty name matches an area without a name.
    if (FieldText(area.areaname, sizeof(area.areaname)) == name.c_str()) return true;
  }
  return false;
}

int32_t XMLArea::SetDeviceAreas(orb::DStr device_id, AreaTypeMap areas) {
  m_relations[device_id] = std::move(areas);
  return 0;
}

int32_t XMLArea::DeleteDeviceAreas(orb::DStr device_id) {
  m_relations.erase(device_id);
  return 0;
}

int32_t XMLArea::SetDeviceAreaRelation(orb::DStr device_id, int32_t area_id, int32_t area_type) {
  m_relations[device_id][area_id] = area_type;
  // One type is kept per device, so a later change of another type replaces it.
  m_changed[device_id] = area_type;
  return 0;
}

int32_t XMLArea::MoveDeviceAreaRelation(orb::DStr device_id, int32_t area_id) {
  AreaTypeMap& areas = m_relations[device_id];
  const auto it = areas.find(area_id);
  if (it == areas.end()) return 0;
  // The type has to be read before the erase, which invalidates the iterator.
  m_changed[device_id] = it->second;
  areas.erase(it);
  return 0;
}

int32_t XMLArea::GetDeviceAreaCount(orb::DStr device_id) {
  return static_cast<int32_t>(m_relations[device_id].size());
}

int32_t XMLArea::BuildDeviceAreaRelations(char* buffer, int32_t capacity, int32_t* count) {
  // m_changed is not emptied by a build, so a call repeated with a larger buffer yields the same
  // text.
  if (count == nullptr || m_changed.empty()) return -1;
  pugi::xml_document doc;
  AppendCapitalDeclaration(doc);
  pugi::xml_node root = doc.append_child("DeviceAreaRelations");
  root.append_attribute("count").set_value(static_cast<int32_t>(m_changed.size()));
  for (const auto& [device_id, area_type] : m_changed) {
    std::string area_ids;
    // Looked up with find so that building adds no entry. A device whose relations were deleted
    // after a change is still written, with empty areaids.
    const auto areas = m_relations.find(device_id);
    if (areas != m_relations.end()) {
      for (const auto& [area_id, type] : areas->second) {
        // After setting area 12 with type 1 and then area 15 with type 2, the device is written
        // with areatype 2 and "15$" only.
        if (type != area_type) continue;
        char piece[kAreaIdPieceSize];
        orb::DSnprintf(piece, sizeof(piece), "%d$", area_id);
        area_ids += piece;
      }
    }
    pugi::xml_node relation = root.append_child("relation");
    relation.append_attribute("deviceid").set_value(device_id.c_str());
    relation.append_attribute("areatype").set_value(area_type);
    relation.append_attribute("areaids").set_value(area_ids.c_str());
  }
  return PrintBuilt(doc, buffer, capacity, count);
}

int32_t XMLArea::BuildAreaPosition(std::vector<AreaPoint> points, char* buffer, int32_t capacity,
                                   int32_t* count) {
  if (count == nullptr || points.empty()) return -1;
  pugi::xml_document doc;
  AppendCapitalDeclaration(doc);
  pugi::xml_node root = doc.append_child("AreaPosition");
  root.append_child("posCount").text().set(static_cast<int32_t>(points.size()));
  for (const AreaPoint& point : points) {
    pugi::xml_node pos = root.append_child("pos");
    // The attribute names, spelling included, must equal those ParseAreaPosition reads.
    AppendShortDouble(pos, "dwLongitude", point.longitude);
    AppendShortDouble(pos, "dwLatidude", point.latitude);
  }
  return PrintBuilt(doc, buffer, capacity, count);
}

int32_t XMLArea::BuildOsdConfig(orb::DStr device_id, orb::DStr osd, char* buffer, int32_t capacity,
                                int32_t* count) {
  if (count == nullptr) return -1;
  // One record more than the text holds, also when it ends on a record.
  const int32_t length = osd.GetLength();
  // 68 bytes give 3 records, the last one empty; an empty text gives 1.
  const int32_t records = length / kOsdRecordSize + 1;
  // 3 records give 1 channel, while 6 records give 2, the second holding only its ChannelNo.
  const int32_t channels = records / kOsdRecordsPerChannel + 1;
  struct Field {
    const char* name;
    int32_t value;
  };
  pugi::xml_document doc;
  AppendCapitalDeclaration(doc);
  pugi::xml_node device = doc.append_child("Config").append_child("Device");
  device.append_child("ID").text().set(device_id.c_str());
  for (int32_t c = 0; c < channels; ++c) {
    pugi::xml_node channel = device.append_child("Channel");
    channel.append_child("ChannelNo").text().set(c + 1);
    for (int32_t i = 0; i < kOsdRecordsPerChannel; ++i) {
      // Records are numbered across channels: the third of the second channel is 1 * 6 + 2 = 8 and
      // starts at byte 272.
      const int32_t record = c * kOsdRecordsPerChannel + i;
      if (record >= records) break;
      pugi::xml_node info = channel.append_child("OSDInfo");
      // Index restarts in each channel and runs from 2 to 7.
      const Field fields[] = {{"Index", i + 2}, {"FG", 0},      {"BG", 0},      {"TOP", 0},
                              {"Bottom", 0},    {"Left", 0},    {"Right", 0},   {"Preview", 1},
                              {"Encode", 1}};
      for (const Field& field : fields) info.append_child(field.name).text().set(field.value);
      // The record's text ends at its NUL, its 34th byte or the OSD text's end.
      const int32_t start = record * kOsdRecordSize;
      std::string name;
      // The extra record can start right at the text's end and then keeps an empty name. With 70
      // bytes, record 2 starts at 68 and at most 2 bytes are read.
      if (start < length) {
        const char* text = osd.c_str() + start;
        name.assign(text, strnlen(text, static_cast<size_t>(std::min(kOsdRecordSize, length - start))));
      }
      info.append_child("Name").text().set(name.c_str());
    }
  }
  return PrintBuilt(doc, buffer, capacity, count);
}

}  // namespace QovraToolKit
