// The tool kit's documents on outside text: the alarm-scheme document (read
// in place and from a copy, written back whole and into a short buffer) and
// the preset-point document. Written text must read back to itself once the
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
#include "toolkit/xml_alarm_parser.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  // The last byte picks the sections written; the whole input is the text.
  const int32_t mask = size > 0 ? (data[size - 1] & kAlarmSectionAll) : kAlarmSectionAll;
  FuzzAlarmScheme(text, size, mask);
  FuzzPrePoints(text, size);
  return 0;
}
