/*
 * Carries alarm settings between in-memory tables and an "AlarmConfig" XML tree. Both loads end in
 * ParseDocument, which hands each section to its reader by element name, and both saves start from
 * BuildDocument, which writes the sections in a fixed order. Reading merges into what the object
 * already holds: notices and rules are overwritten key by key, while the period list is replaced.
 * Action and video rules share one reader and one writer that differ only in the table and the
 * names passed in.
 */
#include "toolkit/xml_alarm_config.h"

#include <cstring>

#include "devicegroup/dgp_xml_value.h"
#include "toolkit/xml_text_io.h"

namespace QovraToolKit {
namespace {

using DGP::ReadInt32;

bool IsElement(const pugi::xml_node& node) { return node.type() == pugi::node_element; }

bool IsNamed(const pugi::xml_node& node, const char* name) {
  return IsElement(node) && std::strcmp(node.name(), name) == 0;
}

// Reads each named attribute into its int; false when one is missing (the
// ones before it are already read).
struct IntField {
  const char* name;
  int32_t* value;
};
template <size_t N>
bool ReadIntFields(const pugi::xml_node& element, const IntField (&fields)[N]) {
  for (const IntField& field : fields) {
    const pugi::xml_attribute attribute = element.attribute(field.name);
    if (!attribute) return false;
    *field.value = ReadInt32(attribute.value());
  }
  return true;
}

// A period's attributes, in the order they are written.
struct PeriodFields {
  // The table holds pointers into p, so it is usable only while p lives. Reading and writing both
  // go through it, which keeps the attribute names the same in the two directions.
  explicit PeriodFields(TimePeriodInfo& p)
      : fields{{"beginhour", &p.beginhour}, {"beginmin", &p.beginmin}, {"beginsec", &p.beginsec},
               {"endhour", &p.endhour},     {"endmin", &p.endmin},     {"endsec", &p.endsec},
               {"level", &p.level}} {}
  IntField fields[7];
};

}  // namespace

int32_t XMLAlarmConfigParser::LoadFile(const char* path) {
  if (path == nullptr) return kAlarmConfigFileError;
  pugi::xml_document doc;
  if (!doc.load_file(path)) return kAlarmConfigFileError;
  return ParseDocument(doc);
}

int32_t XMLAlarmConfigParser::SaveFile(const char* path) {
  if (path == nullptr) return kAlarmConfigFileError;
  pugi::xml_document doc;
  BuildDocument(doc);
  return doc.save_file(path, "\t", pugi::format_indent, pugi::encoding_utf8) ? 0
                                                                             : kAlarmConfigFileError;
}

int32_t XMLAlarmConfigParser::LoadBuffer(char* text, int32_t size) {
  pugi::xml_document doc;
  // A negative size is refused before the cast, which would turn -1 into the largest size_t.
  if (size < 0 || !LoadInPlace(doc, text, static_cast<size_t>(size))) return kAlarmConfigNotWellFormed;
  return ParseDocument(doc);
}

int32_t XMLAlarmConfigParser::SaveBuffer(char* buffer, int32_t capacity, int32_t* count) {
  if (buffer == nullptr || count == nullptr) return kAlarmConfigMissing;
  pugi::xml_document doc;
  BuildDocument(doc);
  // A zero or negative capacity becomes no room at all, and the length test below then reports the
  // buffer as too small.
  const size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 0;
  const size_t length = PrintInto(doc, buffer, room);
  *count = static_cast<int32_t>(length);
  // Equality counts as cut because the closing NUL needs a byte too: a text of 100 bytes fits a
  // capacity of 101 but not one of 100.
  return length >= room ? kAlarmConfigBufferTooSmall : 0;
}

int32_t XMLAlarmConfigParser::AppendRule(const RuleMap& rules, int32_t rule_id,
                                         LinkContentList* items) {
  const auto it = rules.find(rule_id);
  if (it == rules.end() || items == nullptr) return -1;
  // Items go behind those the caller's list already has, so a second call with the same list
  // repeats them.
  items->insert(items->end(), it->second.begin(), it->second.end());
  return 0;
}

void XMLAlarmConfigParser::SetLinkAction(int32_t rule_id, LinkContentList items) {
  // An empty list still creates the rule: GetLinkAction then returns 0 and appends nothing, but
  // BuildRules leaves the rule out of the document.
  m_actions[rule_id] = std::move(items);
}

int32_t XMLAlarmConfigParser::GetLinkAction(int32_t rule_id, LinkContentList* items) const {
  return AppendRule(m_actions, rule_id, items);
}

void XMLAlarmConfigParser::SetLinkVideo(int32_t rule_id, LinkContentList items) {
  m_videos[rule_id] = std::move(items);
}

int32_t XMLAlarmConfigParser::GetLinkVideo(int32_t rule_id, LinkContentList* items) const {
  return AppendRule(m_videos, rule_id, items);
}

int32_t XMLAlarmConfigParser::AddNotice(int32_t type, NoticeInfo info) {
  // emplace leaves an existing entry untouched, so changing one takes ModifyNotice. The key is
  // type alone; info.id is stored without being compared with it.
  return m_notices.emplace(type, std::move(info)).second ? 0 : kAlarmConfigPresent;
}

int32_t XMLAlarmConfigParser::DeleteNotice(int32_t type) {
  return m_notices.erase(type) > 0 ? 0 : kAlarmConfigAbsent;
}

int32_t XMLAlarmConfigParser::ModifyNotice(int32_t type, const NoticeInfo* info) {
  const auto it = m_notices.find(type);
  if (it == m_notices.end() || info == nullptr) return kAlarmConfigAbsent;
  // The record's id and note are replaced along with its file, while the key under which it is
  // stored stays type.
  it->second = *info;
  return 0;
}

int32_t XMLAlarmConfigParser::GetNotice(int32_t type, NoticeInfo* info) const {
  const auto it = m_notices.find(type);
  if (it == m_notices.end() || info == nullptr) return kAlarmConfigAbsent;
  // The caller's id and note keep the values they had before the call.
  info->file = it->second.file;
  return 0;
}

void XMLAlarmConfigParser::GetNotices(NoticeMap* notices) const {
  if (notices == nullptr) return;
  // An entry the caller already holds under the same type is overwritten.
  for (const auto& [type, info] : m_notices) (*notices)[type] = info;
}

void XMLAlarmConfigParser::ClearNotices() { m_notices.clear(); }

void XMLAlarmConfigParser::AddPeriod(const TimePeriodInfo* period) {
  if (period != nullptr) m_periods.push_back(*period);
}

int32_t XMLAlarmConfigParser::GetPeriods(std::vector<TimePeriodInfo>* periods) const {
  if (periods == nullptr) return -1;
  *periods = m_periods;
  return 0;
}

int32_t XMLAlarmConfigParser::ParseDocument(const pugi::xml_node& doc) {
  const pugi::xml_node root = doc.child("AlarmConfig");
  if (!root) return kAlarmConfigMissing;
  // Sections may come in any order and may repeat, each one being applied in turn. Elements with
  // other names leave result at 0 and are passed over, as are comments and text.
  for (pugi::xml_node section = root.first_child(); section; section = section.next_sibling()) {
    int32_t result = 0;
    if (IsNamed(section, "Notice")) {
      result = ParseNotice(section);
    } else if (IsNamed(section, "Other")) {
      result = ParseOther(section);
    } else if (IsNamed(section, "LinkAction")) {
      result = ParseLinkAction(section);
    } else if (IsNamed(section, "LinkVideo")) {
      result = ParseLinkVideo(section);
    }
    if (result != 0) return result;
  }
  return 0;
}

int32_t XMLAlarmConfigParser::ParseNotice(const pugi::xml_node& element) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (!IsNamed(child, "AlarmType")) continue;
    const pugi::xml_attribute id = child.attribute("id");
    const pugi::xml_attribute file = child.attribute("file");
    // Only presence is tested, so an empty file attribute is accepted and stored as an empty name.
    if (!id || !file) return kAlarmConfigMissingAttribute;
    const int32_t type = ReadInt32(id.value());
    // Assignment replaces the whole entry: a type listed twice keeps the last file, and a note
    // held from before is emptied, since the document carries none.
    m_notices[type] = NoticeInfo{type, std::string(), file.value()};
  }
  return 0;
}

int32_t XMLAlarmConfigParser::ParseOther(const pugi::xml_node& element) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    // The element name picks the flag to fill, so both switches share the value check below the
    // chain.
    bool* flag = nullptr;
    if (IsNamed(child, "PlaySoundLoop")) {
      flag = &m_playSoundLoop;
    } else if (IsNamed(child, "AlarmAlwaysFlash")) {
      flag = &m_alarmAlwaysFlash;
    } else if (IsNamed(child, "TimePeriod")) {
      ParseTimePeriod(child);  // its fault does not fail the section
      continue;
    } else {
      continue;
    }
    const pugi::xml_attribute value = child.attribute("value");
    if (!value) return kAlarmConfigMissingAttribute;
    *flag = ReadInt32(value.value()) != 0;
  }
  return 0;
}

int32_t XMLAlarmConfigParser::ParseTimePeriod(const pugi::xml_node& element) {
  // The default level is stored as soon as it is found. If "divide" is then missing, the new level
  // stays while the old divide and the old periods are kept.
  if (!ReadIntFields(element, {IntField{"defaultlevel", &m_defaultLevel},
                               IntField{"divide", &m_divide}})) {
    return kAlarmConfigMissingAttribute;
  }
  // The old periods go only once both attributes have been read. A fault in the third period after
  // this point leaves the first two in the list.
  m_periods.clear();
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    // Every child element counts as a period, whatever its name; BuildTimePeriod writes them as
    // "Period".
    if (!IsElement(child)) continue;
    // The fields are read into a local record, so a period lacking an attribute never reaches the
    // list half filled.
    TimePeriodInfo period{};
    if (!ReadIntFields(child, PeriodFields(period).fields)) return kAlarmConfigMissingAttribute;
    m_periods.push_back(period);
  }
  return 0;
}

int32_t XMLAlarmConfigParser::ParseLinkAction(const pugi::xml_node& element) {
  return ParseRules(element, "autoopen", m_actions);
}

int32_t XMLAlarmConfigParser::ParseLinkVideo(const pugi::xml_node& element) {
  return ParseRules(element, "prepoint", m_videos);
}

int32_t XMLAlarmConfigParser::ParseRules(const pugi::xml_node& element, const char* value_name,
                                         RuleMap& rules) {
  for (pugi::xml_node rule = element.first_child(); rule; rule = rule.next_sibling()) {
    // Neither the rule elements nor the items inside them are checked by name; the attributes they
    // carry decide whether they are accepted.
    if (!IsElement(rule)) continue;
    const pugi::xml_attribute rule_id = rule.attribute("ruleID");
    if (!rule_id) return kAlarmConfigMissingAttribute;
    // Items are gathered here and reach the table only when the whole rule has been read. A rule
    // with a faulty item therefore leaves any earlier list under its ruleID as it was, while the
    // rules before it are already stored.
    LinkContentList items;
    for (pugi::xml_node item = rule.first_child(); item; item = item.next_sibling()) {
      if (!IsElement(item)) continue;
      const pugi::xml_attribute deviceid = item.attribute("deviceid");
      const pugi::xml_attribute devicename = item.attribute("devicename");
      const pugi::xml_attribute staytime = item.attribute("staytime");
      const pugi::xml_attribute value = item.attribute(value_name);
      if (!deviceid || !devicename || !staytime || !value) return kAlarmConfigMissingAttribute;
      // The initialiser follows the member order of LinkContentInfo, so the kind-specific value
      // comes before staytime, unlike the order in which the attributes are fetched above.
      items.push_back(LinkContentInfo{deviceid.value(), devicename.value(), ReadInt32(value.value()),
                                      ReadInt32(staytime.value())});
    }
    // The list replaces the one stored under this ruleID and is not joined to it: if rule 7
    // appears twice, the second list wins.
    rules[ReadInt32(rule_id.value())] = std::move(items);
  }
  return 0;
}

int32_t XMLAlarmConfigParser::BuildDocument(pugi::xml_node doc) {
  // An XML declaration has to be the first thing in the document, so it is appended before the
  // root.
  AppendCapitalDeclaration(doc);
  pugi::xml_node root = doc.append_child("AlarmConfig");
  BuildNotice(root);
  BuildOther(root);
  BuildLinkAction(root);
  BuildLinkVideo(root);
  return 0;
}

int32_t XMLAlarmConfigParser::BuildNotice(pugi::xml_node root) {
  pugi::xml_node notice = root.append_child("Notice");
  for (const auto& [type, info] : m_notices) {
    pugi::xml_node entry = notice.append_child("AlarmType");
    // The id written is the table key, not info.id, which AddNotice and ModifyNotice allow to
    // differ from it.
    entry.append_attribute("id").set_value(type);
    entry.append_attribute("file").set_value(info.file.c_str());
  }
  return 0;
}

int32_t XMLAlarmConfigParser::BuildOther(pugi::xml_node root) {
  pugi::xml_node other = root.append_child("Other");
  other.append_child("PlaySoundLoop").append_attribute("value").set_value(m_playSoundLoop ? 1 : 0);
  other.append_child("AlarmAlwaysFlash").append_attribute("value").set_value(m_alarmAlwaysFlash ? 1 : 0);
  BuildTimePeriod(other);
  return 0;
}

int32_t XMLAlarmConfigParser::BuildTimePeriod(pugi::xml_node other) {
  pugi::xml_node time_period = other.append_child("TimePeriod");
  time_period.append_attribute("defaultlevel").set_value(m_defaultLevel);
  time_period.append_attribute("divide").set_value(m_divide);
  // The period is copied because PeriodFields takes a non-const reference and the const
  // method-independent table would not bind to a const element.
  for (TimePeriodInfo period : m_periods) {
    pugi::xml_node element = time_period.append_child("Period");
    // The loop's range binds to a member of the temporary, which keeps the whole PeriodFields
    // alive until the loop ends.
    for (const IntField& field : PeriodFields(period).fields) {
      element.append_attribute(field.name).set_value(*field.value);
    }
  }
  return 0;
}

int32_t XMLAlarmConfigParser::BuildLinkAction(pugi::xml_node root) {
  BuildRules(root.append_child("LinkAction"), "Action", "autoopen", m_actions);
  return 0;
}

int32_t XMLAlarmConfigParser::BuildLinkVideo(pugi::xml_node root) {
  BuildRules(root.append_child("LinkVideo"), "Video", "prepoint", m_videos);
  return 0;
}

void XMLAlarmConfigParser::BuildRules(pugi::xml_node section, const char* rule_name,
                                      const char* value_name, const RuleMap& rules) {
  for (const auto& [rule_id, items] : rules) {
    // A rule without items is not written. After a save and a load into a fresh object, looking it
    // up gives -1 where it gave 0 before.
    if (items.empty()) continue;
    pugi::xml_node rule = section.append_child(rule_name);
    rule.append_attribute("ruleID").set_value(rule_id);
    for (const LinkContentInfo& item : items) {
      pugi::xml_node content = rule.append_child("Content");
      content.append_attribute("deviceid").set_value(item.deviceid.c_str());
      content.append_attribute("staytime").set_value(item.staytime);
      // autoopen goes out under the name the caller passed, "autoopen" for actions and "prepoint"
      // for videos, matching the names ParseRules is given.
      content.append_attribute(value_name).set_value(item.autoopen);
      content.append_attribute("devicename").set_value(item.devicename.c_str());
    }
  }
}

}  // namespace QovraToolKit
