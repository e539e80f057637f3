// The alarm scheme: which alarms the alarm server enables for which devices
// and departments, in which periods, with which linked actions and under
// which description. One scheme is used by one thread at a time; its
// elements are counted, so a caller may keep one past the scheme.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/d_ref_obj.h"

// One device's entry of an enable element: its channel and alarm-input
// numbers, each list in insertion order (duplicates are the caller's to
// avoid, with HasChannel and HasInput).
class AlarmObject {
 public:
  explicit AlarmObject(std::string id) : m_id(std::move(id)) {}

  bool HasChannel(int32_t number) const;
  bool HasInput(int32_t number) const;
  void AddChannel(int32_t number) { m_channels.push_back(number); }
  void AddInput(int32_t number) { m_inputs.push_back(number); }

  const std::string& GetId() const { return m_id; }
  const std::vector<int32_t>& GetChannels() const { return m_channels; }
  const std::vector<int32_t>& GetInputs() const { return m_inputs; }

 private:
  std::string m_id;
  std::vector<int32_t> m_channels;
  std::vector<int32_t> m_inputs;
};

class AlarmEnable : public orb::DRefObj {
 public:
  explicit AlarmEnable(uint64_t scheme_id) : m_schemeID(scheme_id) {}

  // The object entry of a device, or null.
  AlarmObject* FindObject(const std::string& device_id) const;
  // A new, empty entry under the id; one already there is replaced and freed
  // (look with FindObject first to keep it).
  AlarmObject* AddObject(const std::string& device_id);
  void AddDepartment(const std::string& coding) { m_departments.push_back(coding); }
  // Creates or overwrites the base type of an alarm type.
  void SetBaseType(int32_t alarm_type, const std::string& base_type) { m_alarmTypes[alarm_type] = base_type; }
  void SetRuleID(int32_t rule_id) { m_ruleID = rule_id; }
  void SetToDomain(const std::string& to_domain) { m_toDomain = to_domain; }

  uint64_t GetSchemeID() const { return m_schemeID; }
  int32_t GetRuleID() const { return m_ruleID; }
  const std::string& GetToDomain() const { return m_toDomain; }
  const std::map<int32_t, std::string>& GetAlarmTypes() const { return m_alarmTypes; }
  const std::map<std::string, std::unique_ptr<AlarmObject>>& GetObjects() const { return m_objects; }
  const std::vector<std::string>& GetDepartments() const { return m_departments; }

 protected:
  ~AlarmEnable() override = default;

 private:
  uint64_t m_schemeID;
  int32_t m_ruleID = 0;
  std::string m_toDomain;
  std::map<int32_t, std::string> m_alarmTypes;
  std::map<std::string, std::unique_ptr<AlarmObject>> m_objects;
  std::vector<std::string> m_departments;
};

// One time window of a period; times 0 and grade 1 when created.
struct AlarmTime {
  explicit AlarmTime(int32_t id) : m_id(id) {}

  int32_t m_id;
  int32_t m_beginHour = 0;
  int32_t m_beginMinute = 0;
  int32_t m_beginSecond = 0;
  int32_t m_endHour = 0;
  int32_t m_endMinute = 0;
  int32_t m_endSecond = 0;
  int32_t m_grade = 1;
};

class AlarmPeriod : public orb::DRefObj {
 public:
  explicit AlarmPeriod(uint64_t scheme_id) : m_schemeID(scheme_id) {}

  void SetToDomain(const std::string& to_domain) { m_toDomain = to_domain; }
  // The period takes the entry; returns it.
  AlarmTime* AddTime(std::unique_ptr<AlarmTime> time);
  int32_t GetTimeCount() const { return static_cast<int32_t>(m_times.size()); }
  // Null outside 0..count-1.
  AlarmTime* GetTimeAt(int32_t position) const;

  uint64_t GetSchemeID() const { return m_schemeID; }
  const std::string& GetToDomain() const { return m_toDomain; }

 protected:
  ~AlarmPeriod() override = default;

 private:
  uint64_t m_schemeID;
  std::string m_toDomain;
  std::vector<std::unique_ptr<AlarmTime>> m_times;
};

class AlarmLink : public orb::DRefObj {
 public:
  explicit AlarmLink(uint64_t scheme_id) : m_schemeID(scheme_id) {}

  void SetRuleID(int32_t rule_id) { m_ruleID = rule_id; }
  void SetToDomain(const std::string& to_domain) { m_toDomain = to_domain; }
  void AddTodo(const std::string& todo) { m_todo.push_back(todo); }
  int32_t GetTodoCount() const { return static_cast<int32_t>(m_todo.size()); }

  uint64_t GetSchemeID() const { return m_schemeID; }
  int32_t GetRuleID() const { return m_ruleID; }
  const std::string& GetToDomain() const { return m_toDomain; }
  const std::vector<std::string>& GetTodo() const { return m_todo; }

 protected:
  ~AlarmLink() override = default;

 private:
  uint64_t m_schemeID;
  int32_t m_ruleID = 0;
  std::string m_toDomain;
  std::vector<std::string> m_todo;
};

class AlarmMetadata : public orb::DRefObj {
 public:
  explicit AlarmMetadata(uint64_t scheme_id) : m_schemeID(scheme_id) {}

  void SetTemplateID(int32_t template_id) { m_templateID = template_id; }
  void SetToDomain(const std::string& to_domain) { m_toDomain = to_domain; }
  void SetSchemeName(const std::string& name) { m_schemeName = name; }
  void AddOther(const std::string& other) { m_other.push_back(other); }
  int32_t GetOtherCount() const { return static_cast<int32_t>(m_other.size()); }

  uint64_t GetSchemeID() const { return m_schemeID; }
  int32_t GetTemplateID() const { return m_templateID; }
  const std::string& GetToDomain() const { return m_toDomain; }
  const std::string& GetSchemeName() const { return m_schemeName; }
  const std::vector<std::string>& GetOther() const { return m_other; }

 protected:
  ~AlarmMetadata() override = default;

 private:
  uint64_t m_schemeID;
  int32_t m_templateID = 0;
  std::string m_toDomain;
  std::string m_schemeName;
  std::vector<std::string> m_other;
};

// Four lists of elements in insertion order. Each Add* appends a new element
// and hands it out through out as a second reference.
class AlarmScheme {
 public:
  AlarmScheme() = default;
  AlarmScheme(const AlarmScheme&) = delete;
  AlarmScheme& operator=(const AlarmScheme&) = delete;

  void AddAlarmEnable(orb::DRef<AlarmEnable>& out, uint64_t scheme_id);
  void AddAlarmPeriod(orb::DRef<AlarmPeriod>& out, uint64_t scheme_id);
  void AddAlarmLink(orb::DRef<AlarmLink>& out, uint64_t scheme_id);
  void AddAlarmMetadata(orb::DRef<AlarmMetadata>& out, uint64_t scheme_id);

  const std::vector<orb::DRef<AlarmEnable>>& GetEnables() const { return m_enables; }
  const std::vector<orb::DRef<AlarmPeriod>>& GetPeriods() const { return m_periods; }
  const std::vector<orb::DRef<AlarmLink>>& GetLinks() const { return m_links; }
  const std::vector<orb::DRef<AlarmMetadata>>& GetMetadata() const { return m_metadata; }

 private:
  std::vector<orb::DRef<AlarmPeriod>> m_periods;
  std::vector<orb::DRef<AlarmEnable>> m_enables;
  std::vector<orb::DRef<AlarmLink>> m_links;
  std::vector<orb::DRef<AlarmMetadata>> m_metadata;
};
