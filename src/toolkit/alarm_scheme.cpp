/*
 * Creates and looks up the parts of an alarm scheme. The scheme's elements are counted and shared
 * with the caller through Append, while device entries and time windows have one owner and are
 * handed out as plain pointers.
 */
#include "toolkit/alarm_scheme.h"

#include <algorithm>

namespace {

template <class T>
void Append(std::vector<orb::DRef<T>>& list, orb::DRef<T>& out, uint64_t scheme_id) {
  const orb::DRef<T> element(new T(scheme_id));
  list.push_back(element);
  // Set last, so if push_back throws, out keeps what it held.
  out = element;
}

}  // namespace

bool AlarmObject::HasChannel(int32_t number) const {
  return std::find(m_channels.begin(), m_channels.end(), number) != m_channels.end();
}

bool AlarmObject::HasInput(int32_t number) const {
  return std::find(m_inputs.begin(), m_inputs.end(), number) != m_inputs.end();
}

AlarmObject* AlarmEnable::FindObject(const std::string& device_id) const {
  const auto it = m_objects.find(device_id);
  return it == m_objects.end() ? nullptr : it->second.get();
}

AlarmObject* AlarmEnable::AddObject(const std::string& device_id) {
  std::unique_ptr<AlarmObject>& slot = m_objects[device_id];
  // Assigning frees an earlier entry of this id, so pointers to it from FindObject or AddObject
  // become invalid.
  slot = std::make_unique<AlarmObject>(device_id);
  return slot.get();
}

AlarmTime* AlarmPeriod::AddTime(std::unique_ptr<AlarmTime> time) {
  if (!time) return nullptr;
  // Each window has its own allocation, so pointers returned earlier survive the vector growing.
  m_times.push_back(std::move(time));
  return m_times.back().get();
}

AlarmTime* AlarmPeriod::GetTimeAt(int32_t position) const {
  if (position < 0 || position >= GetTimeCount()) return nullptr;
  return m_times[static_cast<size_t>(position)].get();
}

void AlarmScheme::AddAlarmEnable(orb::DRef<AlarmEnable>& out, uint64_t scheme_id) {
  Append(m_enables, out, scheme_id);
}

void AlarmScheme::AddAlarmPeriod(orb::DRef<AlarmPeriod>& out, uint64_t scheme_id) {
  Append(m_periods, out, scheme_id);
}

void AlarmScheme::AddAlarmLink(orb::DRef<AlarmLink>& out, uint64_t scheme_id) {
  Append(m_links, out, scheme_id);
}

void AlarmScheme::AddAlarmMetadata(orb::DRef<AlarmMetadata>& out, uint64_t scheme_id) {
  Append(m_metadata, out, scheme_id);
}
