// Which owner's host callback the current thread is running, so that a call
// the host makes back into the library from inside it can tell that it runs
// on the very thread it would have to stop or wait for.
#pragma once

namespace Qovra {

// Marks the current thread as inside a host callback of owner for its
// scope; scopes nest.
class HostCallScope {
 public:
  explicit HostCallScope(const void* owner) : m_previous(t_owner) { t_owner = owner; }
  ~HostCallScope() { t_owner = m_previous; }
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;

  // Any thread: true inside a host callback of owner (the innermost one).
  static bool IsInside(const void* owner) { return owner != nullptr && t_owner == owner; }

 private:
  static inline thread_local const void* t_owner = nullptr;
  const void* const m_previous;
};

}  // namespace Qovra
