// The tool kit's documents on outside text: the alarm-scheme document (read
// in place and from a copy, written back whole and into a short buffer), the
// preset-point and alarm-configuration documents, the area readers and the
// linked-resource reader. Written text must read back to itself once the
// first write has normalised what it could not keep.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "devicegroup/pugi_xml_writers.h"
#include "fuzz_check.h"
#include "toolkit/alarm_scheme.h"
#include "toolkit/xml_alarm_config.h"
#include "toolkit/xml_alarm_parser.h"
#include "toolkit/xml_area.h"
#include "toolkit/xml_link_resource.h"
#include "toolkit/xml_pre_point.h"

namespace {

using fuzz::Check;

// The scheme's whole text; the buffer is sized from the length the parser asks for.
std::string WriteScheme(AlarmScheme& scheme, int32_t mask) {
  XMLAlarmParser parser(&scheme);
  int32_t length = 0;
  char probe[1];
  Check(parser.WriteBuffer(probe, 0, length, mask) == kAlarmBufferTooSmall);
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  int32_t written = -1;
  Check(parser.WriteBuffer(buffer.data(), static_cast<int32_t>(buffer.size()), written, mask) == 0);
  Check(written == length && buffer[static_cast<size_t>(length)] == '\0');
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string ReadAndWrite(const std::string& text, int32_t mask) {
  AlarmScheme scheme;
  XMLAlarmParser parser(&scheme);
  std::string copy = text;
  Check(parser.ParseBuffer(copy.data(), copy.size(), false) == 0);
  return WriteScheme(scheme, mask);
}

void FuzzAlarmScheme(const char* data, size_t size, int32_t mask) {
  AlarmScheme in_place;
  AlarmScheme copied;
  std::vector<char> buffer(data, data + size);
  const int32_t result = XMLAlarmParser(&in_place).ParseBuffer(buffer.data(), buffer.size(), true);
  buffer.assign(data, data + size);
  Check(XMLAlarmParser(&copied).ParseBuffer(buffer.data(), buffer.size(), false) == result);
  // A failed read keeps what it appended: that part is written too.
  const std::string first = WriteScheme(in_place, mask);
  Check(WriteScheme(copied, mask) == first);

  // A short buffer holds the text's start and a NUL, and asks for the rest.
  const size_t cut = first.size() / 2 + 1;
  std::vector<char> short_buffer(cut, 'x');
  int32_t needed = 0;
  Check(XMLAlarmParser(&copied).WriteBuffer(short_buffer.data(), static_cast<int32_t>(cut), needed,
                                            mask) == kAlarmBufferTooSmall);
  Check(needed == static_cast<int32_t>(first.size()));
  Check(short_buffer[cut - 1] == '\0' && std::memcmp(short_buffer.data(), first.data(), cut - 1) == 0);

  if (result != 0) return;
  const std::string second = ReadAndWrite(first, mask);
  Check(ReadAndWrite(second, mask) == second);
}

std::string PresetText(const QovraToolKit::XMLPrePoint& doc) {
  pugi::xml_document built;
  doc.BuildDocument(built);
  pugi::xml_string_writer writer;
  built.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
  return writer.take();
}

void FuzzPrePoints(const char* data, size_t size) {
  QovraToolKit::XMLPrePoint doc;
  if (doc.LoadBuffer(data, size) != 0) {
    Check(PresetText(doc) == PresetText(QovraToolKit::XMLPrePoint()));
    return;
  }
  const std::string first = PresetText(doc);
  QovraToolKit::XMLPrePoint again;
  Check(again.LoadBuffer(first.data(), first.size()) == 0);
  const std::string second = PresetText(again);
  QovraToolKit::XMLPrePoint third;
  Check(third.LoadBuffer(second.data(), second.size()) == 0);
  Check(PresetText(third) == second);
}

// The whole text, sized from the count a cut write reports.
std::string ConfigText(QovraToolKit::XMLAlarmConfigParser& doc) {
  char probe[1];
  int32_t needed = 0;
  Check(doc.SaveBuffer(probe, 1, &needed) == QovraToolKit::kAlarmConfigBufferTooSmall);
  Check(probe[0] == '\0');
  std::vector<char> buffer(static_cast<size_t>(needed) + 1);
  int32_t count = -1;
  Check(doc.SaveBuffer(buffer.data(), needed + 1, &count) == 0 && count == needed);
  return std::string(buffer.data(), static_cast<size_t>(count));
}

void FuzzAlarmConfig(const char* data, size_t size) {
  QovraToolKit::XMLAlarmConfigParser doc;
  std::vector<char> buffer(data, data + size);
  doc.LoadBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
  // Whatever was read before a failure is written whole and reads back.
  std::string first = ConfigText(doc);
  QovraToolKit::XMLAlarmConfigParser again;
  Check(again.LoadBuffer(first.data(), static_cast<int32_t>(first.size())) == 0);
  const std::string second = ConfigText(again);
  QovraToolKit::XMLAlarmConfigParser third;
  std::string copy = second;
  Check(third.LoadBuffer(copy.data(), static_cast<int32_t>(copy.size())) == 0);
  Check(ConfigText(third) == second);
}

// Each reader on its own copy; points read are written and read back.
void FuzzArea(const char* data, size_t size) {
  QovraToolKit::XMLArea doc;
  using Reader = int32_t (QovraToolKit::XMLArea::*)(char*, int32_t);
  for (Reader reader : {&QovraToolKit::XMLArea::ParseAreaInfos,
                        &QovraToolKit::XMLArea::ParseDeviceAreaRelations,
                        &QovraToolKit::XMLArea::ParseRightConfig}) {
    std::vector<char> buffer(data, data + size);
    (doc.*reader)(buffer.data(), static_cast<int32_t>(buffer.size()));
  }
  std::vector<char> buffer(data, data + size);
  doc.ParseAreaPosition(1, buffer.data(), static_cast<int32_t>(buffer.size()));
  AreaInfo area;
  Check(doc.GetAreaInfo(1, &area) == 0);
  if (!area.points.empty()) {
    int32_t needed = 0;
    Check(doc.BuildAreaPosition(area.points, nullptr, 0, &needed) == QovraToolKit::kAreaBufferTooSmall);
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    int32_t count = -1;
    Check(doc.BuildAreaPosition(area.points, text.data(), needed + 1, &count) == 0 && count == needed);
    Check(doc.ParseAreaPosition(2, text.data(), count) == 0);
    AreaInfo reread;
    Check(doc.GetAreaInfo(2, &reread) == 0 && reread.points.size() == area.points.size());
  }
  // Every device read is sent back with its areas of the type last set.
  for (const auto& [device_id, areas] : doc.GetDeviceAreaRelations()) {
    for (const auto& [area_id, type] : areas) doc.SetDeviceAreaRelation(device_id, area_id, type);
  }
  if (doc.GetRelationCount() > 0) {
    int32_t needed = 0;
    doc.BuildDeviceAreaRelations(nullptr, 0, &needed);
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    int32_t count = -1;
    Check(doc.BuildDeviceAreaRelations(text.data(), needed + 1, &count) == 0 && count == needed);
    QovraToolKit::XMLArea reread;
    Check(reread.ParseDeviceAreaRelations(text.data(), count) == 0);
  }
}

void FuzzLinkResource(const char* data, size_t size) {
  const std::string text(data, size);  // the reader takes a C text
  QovraToolKit::XMLLinkResource doc;
  std::vector<ResourceDeviceInfo> devices;
  Check(doc.ParseLinkResource(text.c_str(), &devices) == 0);
  orb::DStr first;
  Check(doc.BuildLinkResource(&devices, &first) == 0);
  std::vector<ResourceDeviceInfo> reread;
  Check(doc.ParseLinkResource(first.c_str(), &reread) == 0 && reread.size() == devices.size());
  orb::DStr second;
  Check(doc.BuildLinkResource(&reread, &second) == 0);
  Check(second == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  // The last byte picks the sections written; the whole input is the text.
  const int32_t mask = size > 0 ? (data[size - 1] & kAlarmSectionAll) : kAlarmSectionAll;
  FuzzAlarmScheme(text, size, mask);
  FuzzPrePoints(text, size);
  FuzzAlarmConfig(text, size);
  FuzzArea(text, size);
  FuzzLinkResource(text, size);
  return 0;
}
