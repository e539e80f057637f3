// The alarm-configuration document: a client's local alarm settings (notice
// file per alarm type, sound loop and flashing, alarm levels by time of day,
// the devices of each linkage rule), as one "AlarmConfig" XML document read
// from and written to a file or a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "toolkit/i_xml_base.h"

// The notice of one alarm type.
struct NoticeInfo {
  int32_t id = 0;      // the alarm type; the table key is given separately
  std::string note;    // kept with the entry, never written to the document
  std::string file;    // the notice file
};

// One device of a linkage rule.
struct LinkContentInfo {
  std::string deviceid;
  std::string devicename;
  int32_t autoopen = 0;  // action rules: "autoopen"; video rules: the preset ("prepoint")
  int32_t staytime = 0;
};

// One period of the day and its alarm level.
struct TimePeriodInfo {
  int32_t beginhour;
  int32_t beginmin;
  int32_t beginsec;
  int32_t endhour;
  int32_t endmin;
  int32_t endsec;
  int32_t level;
};

namespace QovraToolKit {

using NoticeMap = std::map<int32_t, NoticeInfo>;
using LinkContentList = std::list<LinkContentInfo>;

// Result codes of the document.
enum AlarmConfigResult : int32_t {
  kAlarmConfigFileError = 1,        // file not loaded or not saved
  kAlarmConfigMissing = 2,          // "AlarmConfig" missing, or a null buffer
  kAlarmConfigNotWellFormed = 3,    // buffer text not well-formed
  kAlarmConfigMissingAttribute = 4,
  kAlarmConfigPresent = 5,          // entry already present
  kAlarmConfigAbsent = 6,           // entry absent
  kAlarmConfigBufferTooSmall = 7,   // SaveBuffer cut the text
};

class IXMLAlarmConfig : public IXMLBase {
 public:
  // Parses the writable text in place (its bytes are overwritten; size is
  // bounded by its first NUL). 0, kAlarmConfigNotWellFormed, or the reading
  // result.
  virtual int32_t LoadBuffer(char* text, int32_t size) = 0;
  // The document text into buffer: at most capacity - 1 bytes and a NUL. 0
  // with count = the text's length; kAlarmConfigBufferTooSmall when cut, with
  // count = the length the whole text needs (without NUL);
  // kAlarmConfigMissing for a null buffer or count.
  virtual int32_t SaveBuffer(char* buffer, int32_t capacity, int32_t* count) = 0;

  // The rule's list becomes a copy of items (the rule is created when absent).
  virtual void SetLinkAction(int32_t rule_id, LinkContentList items) = 0;
  // Appends the rule's items to the caller's list. 0; -1 when the rule is
  // absent or items is null.
  virtual int32_t GetLinkAction(int32_t rule_id, LinkContentList* items) const = 0;
  virtual void SetLinkVideo(int32_t rule_id, LinkContentList items) = 0;
  virtual int32_t GetLinkVideo(int32_t rule_id, LinkContentList* items) const = 0;

  // 0; kAlarmConfigPresent when the type already has an entry.
  virtual int32_t AddNotice(int32_t type, NoticeInfo info) = 0;
  // 0; kAlarmConfigAbsent.
  virtual int32_t DeleteNotice(int32_t type) = 0;
  // Replaces the whole record. 0; kAlarmConfigAbsent (also for a null info).
  virtual int32_t ModifyNotice(int32_t type, const NoticeInfo* info) = 0;
  // Copies only the file text into the caller's record. 0; kAlarmConfigAbsent
  // (also for a null info).
  virtual int32_t GetNotice(int32_t type, NoticeInfo* info) const = 0;
  // Copies every entry into the caller's map, keeping the caller's others.
  virtual void GetNotices(NoticeMap* notices) const = 0;
  virtual void ClearNotices() = 0;

  virtual bool GetPlaySoundLoop() const = 0;
  virtual void SetPlaySoundLoop(bool loop) = 0;
  virtual bool GetAlarmAlwaysFlash() const = 0;
  virtual void SetAlarmAlwaysFlash(bool flash) = 0;

  // Appends a copy to the period list (nothing for null).
  virtual void AddPeriod(const TimePeriodInfo* period) = 0;
  // The caller's vector becomes a copy of the period list. 0; -1 for null.
  virtual int32_t GetPeriods(std::vector<TimePeriodInfo>* periods) const = 0;
  virtual void SetDefaultLevel(int32_t level) = 0;
  virtual int32_t GetDefaultLevel() const = 0;
  virtual void SetDivide(int32_t divide) = 0;
  virtual int32_t GetDivide() const = 0;
};

// Reading applies each section as it goes: the first missing attribute ends
// the read with its result and keeps what was read before it. Nothing is ever
// emptied by a read except the period list a "TimePeriod" replaces. The
// section operations are virtual so that a derived class can replace one.
class XMLAlarmConfigParser : public IXMLAlarmConfig {
 public:
  int32_t GetType() const override { return kXMLAlarmConfig; }
  // 0, kAlarmConfigFileError (not opened or not well-formed), or the reading
  // result.
  int32_t LoadFile(const char* path) override;
  // Writes the document (mode "wb"). 0; kAlarmConfigFileError.
  int32_t SaveFile(const char* path) override;
  int32_t LoadBuffer(char* text, int32_t size) override;
  int32_t SaveBuffer(char* buffer, int32_t capacity, int32_t* count) override;

  void SetLinkAction(int32_t rule_id, LinkContentList items) override;
  int32_t GetLinkAction(int32_t rule_id, LinkContentList* items) const override;
  void SetLinkVideo(int32_t rule_id, LinkContentList items) override;
  int32_t GetLinkVideo(int32_t rule_id, LinkContentList* items) const override;

  int32_t AddNotice(int32_t type, NoticeInfo info) override;
  int32_t DeleteNotice(int32_t type) override;
  int32_t ModifyNotice(int32_t type, const NoticeInfo* info) override;
  int32_t GetNotice(int32_t type, NoticeInfo* info) const override;
  void GetNotices(NoticeMap* notices) const override;
  void ClearNotices() override;

  bool GetPlaySoundLoop() const override { return m_playSoundLoop; }
  void SetPlaySoundLoop(bool loop) override { m_playSoundLoop = loop; }
  bool GetAlarmAlwaysFlash() const override { return m_alarmAlwaysFlash; }
  void SetAlarmAlwaysFlash(bool flash) override { m_alarmAlwaysFlash = flash; }

  void AddPeriod(const TimePeriodInfo* period) override;
  int32_t GetPeriods(std::vector<TimePeriodInfo>* periods) const override;
  void SetDefaultLevel(int32_t level) override { m_defaultLevel = level; }
  int32_t GetDefaultLevel() const override { return m_defaultLevel; }
  void SetDivide(int32_t divide) override { m_divide = divide; }
  int32_t GetDivide() const override { return m_divide; }

  // Reads the "AlarmConfig" root of a parsed document: its sections in
  // document order, stopping at the first that fails. kAlarmConfigMissing
  // without the root.
  virtual int32_t ParseDocument(const pugi::xml_node& doc);
  virtual int32_t ParseNotice(const pugi::xml_node& element);
  // A faulty "TimePeriod" inside does not fail this section.
  virtual int32_t ParseOther(const pugi::xml_node& element);
  virtual int32_t ParseLinkAction(const pugi::xml_node& element);
  virtual int32_t ParseLinkVideo(const pugi::xml_node& element);
  virtual int32_t ParseTimePeriod(const pugi::xml_node& element);

  // The declaration, the root and its four sections into an empty document.
  virtual int32_t BuildDocument(pugi::xml_node doc);
  virtual int32_t BuildNotice(pugi::xml_node root);
  virtual int32_t BuildOther(pugi::xml_node root);
  virtual int32_t BuildLinkAction(pugi::xml_node root);
  virtual int32_t BuildLinkVideo(pugi::xml_node root);
  virtual int32_t BuildTimePeriod(pugi::xml_node other);

 private:
  using RuleMap = std::map<int32_t, LinkContentList>;

  // GetLinkAction and GetLinkVideo on their table.
  static int32_t AppendRule(const RuleMap& rules, int32_t rule_id, LinkContentList* items);
  // A "LinkAction" or "LinkVideo" section: value_name is the attribute the
  // rule kind keeps in LinkContentInfo::autoopen.
  static int32_t ParseRules(const pugi::xml_node& element, const char* value_name, RuleMap& rules);
  static void BuildRules(pugi::xml_node section, const char* rule_name, const char* value_name,
                         const RuleMap& rules);

  NoticeMap m_notices;
  RuleMap m_actions;
  RuleMap m_videos;
  std::vector<TimePeriodInfo> m_periods;
  bool m_playSoundLoop = false;
  bool m_alarmAlwaysFlash = false;
  int32_t m_defaultLevel = 0;
  int32_t m_divide = 0;
};

}  // namespace QovraToolKit
