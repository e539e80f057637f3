#include "capi/instance_map.h"

#include <atomic>
#include <new>
#include <utility>

InstanceCall::InstanceCall(CPDLLQovra* instance) : m_instance(instance) {}

InstanceCall::InstanceCall(InstanceCall&& other) noexcept
    : m_instance(std::move(other.m_instance)) {}

InstanceCall::~InstanceCall() {
  if (m_instance) m_instance->LeaveCall();
}

InstanceMap& InstanceMap::Get() {
  // Never destroyed: instances a host leaves behind at exit are not torn
  // down while other process-wide objects are already gone.
  alignas(InstanceMap) static unsigned char storage[sizeof(InstanceMap)];
  static InstanceMap* const map = new (storage) InstanceMap();
  return *map;
}

int32_t InstanceMap::NextHandle() {
  static std::atomic<int32_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void InstanceMap::Insert(int32_t handle, CPDLLQovra* instance) {
  InstanceMap& map = Get();
  platform::ScopedLock lock(map.m_lock);
  map.m_instances[handle] = instance;
}

orb::DRef<CPDLLQovra> InstanceMap::Remove(int32_t handle) {
  InstanceMap& map = Get();
  platform::ScopedLock lock(map.m_lock);
  auto it = map.m_instances.find(handle);
  if (it == map.m_instances.end()) return nullptr;
  orb::DRef<CPDLLQovra> instance = std::move(it->second);
  map.m_instances.erase(it);
  return instance;
}

InstanceCall InstanceMap::FindInstance(int32_t handle) {
  InstanceMap& map = Get();
  platform::ScopedLock lock(map.m_lock);
  auto it = map.m_instances.find(handle);
  // The call is entered under the map's lock: once Remove has run, no new
  // call can reach the instance, so the destroyer knows every call to wait
  // for.
  if (it == map.m_instances.end() || !it->second->EnterCall()) return InstanceCall();
  return InstanceCall(it->second.Get());
}

int32_t InstanceMap::Size() {
  InstanceMap& map = Get();
  platform::ScopedLock lock(map.m_lock);
  return static_cast<int32_t>(map.m_instances.size());
}
