/*
 * Moves an AlarmScheme to and from an "Alarm" XML document. A file or buffer is parsed by pugixml,
 * passes through ParseLoaded and reaches ReadDocument, which gives each known element to a reader
 * that adds to the scheme. Writing runs the other way: BuildDocument selects sections by mask and
 * fills a tree, which is then saved or printed. Readers apply data as they go, so a failed read
 * leaves the earlier part in the scheme. A null m_scheme makes reading fail, but writing still
 * yields a bare root.
 */
#include "toolkit/xml_alarm_parser.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/d_str.h"
#include "devicegroup/dgp_xml_value.h"
#include "toolkit/alarm_scheme.h"
#include "toolkit/xml_text_io.h"

namespace {

using DGP::ReadInt32;

bool IsNamed(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// Scheme ids read as _strtoui64 reads base 10 (a leading '-' wraps).
uint64_t ReadSchemeID(const char* text) { return std::strtoull(text, nullptr, 10); }

// child_value takes the first text or CDATA child only, and gives an empty string when the element
// has none.
std::string TextOf(const pugi::xml_node& element) { return element.child_value(); }

// pugixml gives an empty string for an absent attribute, so absent and empty look alike here.
// Attributes that must be present are fetched and tested directly instead.
std::string AttrText(const pugi::xml_node& element, const char* name) {
  return element.attribute(name).value();
}

// Signed 32-bit fields are written as their unsigned bit pattern.
void SetUnsigned(pugi::xml_node element, const char* name, int32_t value) {
  // Sixteen bytes hold the longest result, the ten digits of 4294967295 (written for -1), and the
  // NUL.
  char buf[16];
  orb::DSnprintf(buf, sizeof(buf), "%u", static_cast<uint32_t>(value));
  element.append_attribute(name).set_value(buf);
}

void SetSchemeID(pugi::xml_node element, uint64_t scheme_id) {
  // The largest 64-bit value has 20 digits, so 24 bytes are enough with the NUL.
  char buf[24];
  orb::DSnprintf(buf, sizeof(buf), "%" PRIu64, scheme_id);
  element.append_attribute("schemeID").set_value(buf);
}

// The child is appended even when the text is empty, so an empty entry still has its own element
// and is met again on reading.
void AppendTextChild(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

void AppendTime(pugi::xml_node parent, const char* name, int32_t h, int32_t m, int32_t s) {
  char buf[48];
  // The precision pads each part to at least two digits, so 8, 5, 0 gives "08:05:00". It does not
  // limit the width: three parts of 11 characters, two colons and a NUL take 36 of the 48 bytes.
  orb::DSnprintf(buf, sizeof(buf), "%.2d:%.2d:%.2d", h, m, s);
  parent.append_child(name).text().set(buf);
}

int32_t ReadMetadata(AlarmScheme& scheme, const pugi::xml_node& element) {
  const pugi::xml_attribute id = element.attribute("schemeID");
  if (!id) return kAlarmMissingAttribute;
  orb::DRef<AlarmMetadata> metadata;
  // The entry is requested from the scheme before templateID is checked, so a missing templateID
  // is reported after this step has already taken place. Only a missing schemeID ends the read
  // before the scheme is touched.
  scheme.AddAlarmMetadata(metadata, ReadSchemeID(id.value()));
  const pugi::xml_attribute template_id = element.attribute("templateID");
  if (!template_id) return kAlarmMissingAttribute;
  metadata->SetTemplateID(ReadInt32(template_id.value()));
  metadata->SetToDomain(AttrText(element, "toDomain"));
  metadata->SetSchemeName(AttrText(element, "schemeName"));
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    // Each "Other" element adds one text, in document order; elements with other names are
    // ignored.
    if (IsNamed(child, "Other")) metadata->AddOther(TextOf(child));
  }
  return 0;
}

int32_t ReadPeriod(AlarmScheme& scheme, const pugi::xml_node& element) {
  const pugi::xml_attribute id = element.attribute("schemeID");
  if (!id) return kAlarmMissingAttribute;
  orb::DRef<AlarmPeriod> period;
  scheme.AddAlarmPeriod(period, ReadSchemeID(id.value()));
  period->SetToDomain(AttrText(element, "toDomain"));
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (!IsNamed(child, "Time")) continue;
    const pugi::xml_attribute time_id = child.attribute("id");
    // The id is needed to construct the time, so it is checked first; times read before a faulty
    // one stay in the period.
    if (!time_id) return kAlarmMissingAttribute;
    // Ownership passes to the period, and the returned pointer is borrowed to fill in the parts.
    // The parts may come in any order, and one that is left out keeps the value the constructor
    // gave it.
    AlarmTime* time = period->AddTime(std::make_unique<AlarmTime>(ReadInt32(time_id.value())));
    for (pugi::xml_node part = child.first_child(); part; part = part.next_sibling()) {
      if (IsNamed(part, "BeginTime")) {
        ParseAlarmTime(part.child_value(), time->m_beginHour, time->m_beginMinute, time->m_beginSecond);
      } else if (IsNamed(part, "EndTime")) {
        ParseAlarmTime(part.child_value(), time->m_endHour, time->m_endMinute, time->m_endSecond);
      } else if (IsNamed(part, "AlarmGrade")) {
        time->m_grade = ReadInt32(part.child_value());
      }
    }
  }
  return 0;
}

int32_t ReadLink(AlarmScheme& scheme, const pugi::xml_node& element) {
  const pugi::xml_attribute id = element.attribute("schemeID");
  if (!id) return kAlarmMissingAttribute;
  orb::DRef<AlarmLink> link;
  scheme.AddAlarmLink(link, ReadSchemeID(id.value()));
  const pugi::xml_attribute rule_id = element.attribute("ruleID");
  // A link must carry a ruleID, whereas ReadEnable accepts an element without one.
  if (!rule_id) return kAlarmMissingAttribute;
  link->SetRuleID(ReadInt32(rule_id.value()));
  link->SetToDomain(AttrText(element, "toDomain"));
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (IsNamed(child, "Todo")) link->AddTodo(TextOf(child));
  }
  return 0;
}

int32_t ReadTypes(AlarmEnable& enable, const pugi::xml_node& types) {
  for (pugi::xml_node entry = types.first_child(); entry; entry = entry.next_sibling()) {
    if (!IsNamed(entry, "AlarmType")) continue;
    const pugi::xml_attribute type = entry.attribute("type");
    const pugi::xml_attribute base_type = entry.attribute("baseType");
    if (!type || !base_type) return kAlarmMissingAttribute;
    const int32_t alarm_type = ReadInt32(type.value());
    // Type 0 is refused with the same result as a missing attribute. Types listed before it have
    // already been set.
    if (alarm_type == 0) return kAlarmMissingAttribute;
    enable.SetBaseType(alarm_type, base_type.value());
  }
  return 0;
}

int32_t ReadNumbers(AlarmObject& object, const pugi::xml_node& device) {
  for (pugi::xml_node entry = device.first_child(); entry; entry = entry.next_sibling()) {
    // One flag is enough to tell the two kinds apart, since whatever is neither "Input" nor
    // "Channel" is skipped on the next line.
    const bool input = IsNamed(entry, "Input");
    if (!input && !IsNamed(entry, "Channel")) continue;
    const pugi::xml_attribute num = entry.attribute("num");
    if (!num) return kAlarmMissingAttribute;
    if (input) {
      object.AddInput(ReadInt32(num.value()));
    } else {
      object.AddChannel(ReadInt32(num.value()));
    }
  }
  return 0;
}

int32_t ReadObjects(AlarmEnable& enable, const pugi::xml_node& objects) {
  for (pugi::xml_node entry = objects.first_child(); entry; entry = entry.next_sibling()) {
    if (IsNamed(entry, "Device")) {
      const pugi::xml_attribute id = entry.attribute("id");
      if (!id) return kAlarmMissingAttribute;
      // A device id met again extends the object already there: two "Device" elements with id "A",
      // one holding input 1 and the other channel 2, end as one object with both.
      AlarmObject* object = enable.FindObject(id.value());
      if (object == nullptr) object = enable.AddObject(id.value());
      // The object is already part of the enable entry at this point, so a missing "num" leaves it
      // there with the numbers read so far.
      if (const int32_t result = ReadNumbers(*object, entry)) return result;
    } else if (IsNamed(entry, "Department")) {
      const pugi::xml_attribute coding = entry.attribute("coding");
      if (!coding) return kAlarmMissingAttribute;
      enable.AddDepartment(coding.value());
    }
  }
  return 0;
}

int32_t ReadEnable(AlarmScheme& scheme, const pugi::xml_node& element) {
  const pugi::xml_attribute id = element.attribute("schemeID");
  if (!id) return kAlarmMissingAttribute;
  orb::DRef<AlarmEnable> enable;
  scheme.AddAlarmEnable(enable, ReadSchemeID(id.value()));
  // ruleID is optional here; without it SetRuleID is not called and the entry keeps the rule it
  // had.
  if (const pugi::xml_attribute rule_id = element.attribute("ruleID")) {
    enable->SetRuleID(ReadInt32(rule_id.value()));
  }
  enable->SetToDomain(AttrText(element, "toDomain"));
  // "Type" and "Object" may come in either order and may repeat, each adding to the same entry.
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    int32_t result = 0;
    if (IsNamed(child, "Type")) {
      result = ReadTypes(*enable, child);
    } else if (IsNamed(child, "Object")) {
      result = ReadObjects(*enable, child);
    }
    if (result != 0) return result;
  }
  return 0;
}

void WriteMetadata(pugi::xml_node root, const AlarmMetadata& metadata) {
  pugi::xml_node element = root.append_child("AlarmMetadata");
  SetSchemeID(element, metadata.GetSchemeID());
  SetUnsigned(element, "templateID", metadata.GetTemplateID());
  element.append_attribute("toDomain").set_value(metadata.GetToDomain().c_str());
  element.append_attribute("schemeName").set_value(metadata.GetSchemeName().c_str());
  for (const std::string& other : metadata.GetOther()) AppendTextChild(element, "Other", other);
}

void WritePeriod(pugi::xml_node root, const AlarmPeriod& period) {
  pugi::xml_node element = root.append_child("AlarmPeriod");
  SetSchemeID(element, period.GetSchemeID());
  element.append_attribute("toDomain").set_value(period.GetToDomain().c_str());
  for (int32_t i = 0; i < period.GetTimeCount(); ++i) {
    const AlarmTime& time = *period.GetTimeAt(i);
    pugi::xml_node entry = element.append_child("Time");
    SetUnsigned(entry, "id", time.m_id);
    AppendTime(entry, "BeginTime", time.m_beginHour, time.m_beginMinute, time.m_beginSecond);
    AppendTime(entry, "EndTime", time.m_endHour, time.m_endMinute, time.m_endSecond);
    char grade[16];
    // The grade is written as its unsigned bit pattern, like the attributes SetUnsigned writes,
    // but as element text.
    orb::DSnprintf(grade, sizeof(grade), "%u", static_cast<uint32_t>(time.m_grade));
    entry.append_child("AlarmGrade").text().set(grade);
  }
}

void WriteLink(pugi::xml_node root, const AlarmLink& link) {
  pugi::xml_node element = root.append_child("AlarmLink");
  SetSchemeID(element, link.GetSchemeID());
  SetUnsigned(element, "ruleID", link.GetRuleID());
  element.append_attribute("toDomain").set_value(link.GetToDomain().c_str());
  for (const std::string& todo : link.GetTodo()) AppendTextChild(element, "Todo", todo);
}

void WriteEnable(pugi::xml_node root, const AlarmEnable& enable) {
  pugi::xml_node element = root.append_child("AlarmEnable");
  SetSchemeID(element, enable.GetSchemeID());
  SetUnsigned(element, "ruleID", enable.GetRuleID());
  element.append_attribute("toDomain").set_value(enable.GetToDomain().c_str());
  // The "Type" and "Object" elements are written even when they have nothing to hold.
  pugi::xml_node types = element.append_child("Type");
  for (const auto& [type, base_type] : enable.GetAlarmTypes()) {
    pugi::xml_node entry = types.append_child("AlarmType");
    SetUnsigned(entry, "type", type);
    entry.append_attribute("baseType").set_value(base_type.c_str());
  }
  pugi::xml_node objects = element.append_child("Object");
  for (const auto& [id, object] : enable.GetObjects()) {
    pugi::xml_node device = objects.append_child("Device");
    device.append_attribute("id").set_value(id.c_str());
    // Inputs are written before channels, so a device read with the two kinds mixed is written
    // back grouped.
    for (int32_t num : object->GetInputs()) SetUnsigned(device.append_child("Input"), "num", num);
    for (int32_t num : object->GetChannels()) SetUnsigned(device.append_child("Channel"), "num", num);
  }
  // Departments share the "Object" element with the devices and follow them, which is where
  // ReadObjects looks for both.
  for (const std::string& coding : enable.GetDepartments()) {
    objects.append_child("Department").append_attribute("coding").set_value(coding.c_str());
  }
}

}  // namespace

// A part the text leaves out reads 0: "8:30" is 8:30:00 and "12" is
// 12:00:00. The fields start cleared on purpose, so that no value of an
// earlier time read into the same fields is carried into a shorter text.
void ParseAlarmTime(const char* text, int32_t& hour, int32_t& minute, int32_t& second) {
  hour = minute = second = 0;
  // Nothing stands before a leading colon, and the rest is then not read either: ":30" gives
  // 0:00:00.
  if (text == nullptr || *text == ':') return;
  hour = ReadInt32(text);
  const char* first = std::strchr(text, ':');
  if (first == nullptr) return;
  // Comparing the first and last colon tells whether seconds are present. In "08:05:09" they are
  // at offsets 2 and 5, so the minute is read from "05:09" and the second from "09". In "8:30"
  // they are the same colon and the second stays 0.
  const char* last = std::strrchr(text, ':');
  minute = ReadInt32(first + 1);
  if (last != first) second = ReadInt32(last + 1);
}

int32_t XMLAlarmParser::ReadDocument(const pugi::xml_document& doc) {
  const pugi::xml_node root = doc.child("Alarm");
  if (!root) return kAlarmNoDocument;
  // A missing scheme gives the same result as a missing root, so callers cannot tell the two apart
  // by the code.
  if (m_scheme == nullptr) return kAlarmNoDocument;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    int32_t result = 0;
    if (IsNamed(child, "AlarmEnable")) {
      result = ReadEnable(*m_scheme, child);
    } else if (IsNamed(child, "AlarmPeriod")) {
      result = ReadPeriod(*m_scheme, child);
    } else if (IsNamed(child, "AlarmLink")) {
      result = ReadLink(*m_scheme, child);
    } else if (IsNamed(child, "AlarmMetadata")) {
      result = ReadMetadata(*m_scheme, child);
    }
    // The first failing element ends the read; those after it are not looked at, and unknown
    // elements count as success.
    if (result != 0) return result;
  }
  return 0;
}

void XMLAlarmParser::BuildDocument(pugi::xml_document& doc, int32_t mask) {
  // The mask is kept in the object, but the tests below use the argument.
  m_mask = mask;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  pugi::xml_node root = doc.append_child("Alarm");
  // The root is already in place, so without a scheme the output is an empty "Alarm" element, as
  // it is for a mask that selects no section.
  if (m_scheme == nullptr) return;
  // Each section has its own bit in the mask. The order of the output is fixed by these tests:
  // metadata, periods, links, then enables.
  if (mask & kAlarmSectionMetadata) {
    for (const auto& metadata : m_scheme->GetMetadata()) WriteMetadata(root, *metadata);
  }
  if (mask & kAlarmSectionPeriod) {
    for (const auto& period : m_scheme->GetPeriods()) WritePeriod(root, *period);
  }
  if (mask & kAlarmSectionLink) {
    for (const auto& link : m_scheme->GetLinks()) WriteLink(root, *link);
  }
  if (mask & kAlarmSectionEnable) {
    for (const auto& enable : m_scheme->GetEnables()) WriteEnable(root, *enable);
  }
}

// The caller supplies the code for a failed parse: ParseFile reports malformed text as
// kAlarmFileError, ParseBuffer as kAlarmNotWellFormed.
int32_t XMLAlarmParser::ParseLoaded(const pugi::xml_parse_result& parsed,
                                    const pugi::xml_document& doc, int32_t not_well_formed) {
  if (!parsed) return not_well_formed;
  return ReadDocument(doc);
}

int32_t XMLAlarmParser::ParseFile(const char* path) {
  if (path == nullptr) return kAlarmFileError;
  pugi::xml_document doc;
  // The load runs while the arguments are evaluated, and doc is passed by reference, so the tree
  // is filled before ParseLoaded reads it.
  return ParseLoaded(doc.load_file(path), doc, kAlarmFileError);
}

int32_t XMLAlarmParser::ParseBuffer(char* text, size_t length, bool in_place) {
  if (text == nullptr) return kAlarmNoDocument;
  // pugixml's in-place parser keeps the buffer's last byte aside and takes a
  // NUL where a tag needs that byte ("<A/\0>") for the buffer's end, so it
  // reads such a text as well-formed; its copying parser does not. A text
  // holding a NUL is therefore read from a copy in both modes.
  if (in_place && std::memchr(text, '\0', length) != nullptr) in_place = false;
  // When parsed in place, the tree's strings lie inside the caller's text, and the tree itself
  // ends with this call. Nothing that outlives the call may keep a pointer taken from it.
  pugi::xml_document doc;
  const pugi::xml_encoding encoding = QovraToolKit::EncodingFor(length);
  const pugi::xml_parse_result parsed =
      in_place ? doc.load_buffer_inplace(text, length, pugi::parse_default, encoding)
               : doc.load_buffer(text, length, pugi::parse_default, encoding);
  return ParseLoaded(parsed, doc, kAlarmNotWellFormed);
}

int32_t XMLAlarmParser::WriteFile(const char* path, int32_t mask) {
  if (path == nullptr) return kAlarmFileError;
  pugi::xml_document doc;
  BuildDocument(doc, mask);
  return doc.save_file(path, "\t", pugi::format_indent, pugi::encoding_utf8) ? 0 : kAlarmFileError;
}

int32_t XMLAlarmParser::WriteBuffer(char* buffer, int32_t size, int32_t& length, int32_t mask) {
  if (buffer == nullptr) return kAlarmNoDocument;
  pugi::xml_document doc;
  BuildDocument(doc, mask);
  // A negative size is treated as no room, where a plain cast would make it enormous.
  const size_t capacity = size > 0 ? static_cast<size_t>(size) : 0;
  const size_t written = QovraToolKit::PrintInto(doc, buffer, capacity);
  // The length is set even when the buffer is too small, but a null buffer returns before this
  // point and leaves it unchanged.
  length = static_cast<int32_t>(written);
  // The NUL needs a byte of its own: with a size of 200, a text of 199 bytes fits and one of 200
  // is reported as too small.
  return written >= capacity ? kAlarmBufferTooSmall : 0;
}
