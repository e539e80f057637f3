// The process-wide map from handle to instance behind the exported functions,
// and the scope of one exported call on an instance.
#pragma once

#include <cstdint>
#include <map>

#include "base/d_ref_obj.h"
#include "capi/cpdll_qovra.h"
#include "platform/critical_section.h"

class InstanceMap;

// One exported call on one instance: holds a reference to the instance and
// counts as a call in progress, so that QOVRA_Destroy on another thread waits
// for it instead of freeing the instance under it. Empty when the handle was
// not found.
class InstanceCall {
 public:
  InstanceCall() = default;
  ~InstanceCall();
  InstanceCall(InstanceCall&& other) noexcept;
  InstanceCall& operator=(InstanceCall&&) = delete;
  InstanceCall(const InstanceCall&) = delete;
  InstanceCall& operator=(const InstanceCall&) = delete;

  explicit operator bool() const { return static_cast<bool>(m_instance); }
  CPDLLQovra& operator*() const { return *m_instance; }
  CPDLLQovra* operator->() const { return m_instance.Get(); }

 private:
  friend class InstanceMap;
  explicit InstanceCall(CPDLLQovra* instance);

  orb::DRef<CPDLLQovra> m_instance;
};

// Handles are positive, handed out from 1 upwards by one process-wide counter
// and never reused. All members may be called from any thread; the map's lock
// is held only for the lookup itself.
class InstanceMap {
 public:
  // The next handle (atomic increment; the first is 1).
  static int32_t NextHandle();
  // Adds the instance under its handle; the map keeps a reference.
  static void Insert(int32_t handle, CPDLLQovra* instance);
  // Takes the instance out of the map (later lookups fail) and hands the
  // map's reference to the caller; null when the handle is unknown.
  static orb::DRef<CPDLLQovra> Remove(int32_t handle);
  // The instance of the handle with one call entered, or an empty call when
  // the handle is unknown or its instance is shutting down.
  static InstanceCall FindInstance(int32_t handle);
  // The number of instances in the map.
  static int32_t Size();

 private:
  InstanceMap() = default;
  static InstanceMap& Get();

  platform::CriticalSection m_lock;
  std::map<int32_t, orb::DRef<CPDLLQovra>> m_instances QOVRA_GUARDED_BY(m_lock);
};
