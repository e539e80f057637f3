// Intrusive reference counting: the base of every object shared between
// threads or handed from one owner to the next, the interface base whose
// counts land on the containing object, and the one smart pointer over both.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace orb {

// A new object has count 0: whoever keeps it past the current call takes a
// reference at once. The release that brings the count to 0 destroys the
// object on the releasing thread.
class DRefObj {
 public:
  // Any thread. Returns the new count.
  int32_t AddRef() const { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Any thread. Returns the new count; at 0 the object is destroyed.
  int32_t Release() const {
    const int32_t left = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) const_cast<DRefObj*>(this)->Destroy();
    return left;
  }
  // A snapshot, for tests and diagnostics only.
  int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

  // Deletes the object. Classes that recycle their objects override it.
  virtual void Destroy() { delete this; }
  // Destroys obj; a null obj is nothing to destroy.
  static void Destroy(DRefObj* obj) {
    if (obj != nullptr) obj->Destroy();
  }

 protected:
  DRefObj() = default;
  // A copy is a new object: it starts with its own count of 0.
  DRefObj(const DRefObj&) : m_refCount(0) {}
  DRefObj& operator=(const DRefObj&) { return *this; }
  virtual ~DRefObj() = default;

 private:
  mutable std::atomic<int32_t> m_refCount{0};
};

// A callback interface that lives inside a DRefObj: references taken on the
// interface count on that owner, so a reference keeps the whole object alive.
class DRefInterface {
 public:
  virtual ~DRefInterface() = default;

  DRefObj* GetOwner() const { return m_owner; }
  // The containing object, set by its constructor to itself.
  void SetOwner(DRefObj* owner) { m_owner = owner; }

 protected:
  explicit DRefInterface(DRefObj* owner = nullptr) : m_owner(owner) {}
  DRefInterface(const DRefInterface&) = default;
  DRefInterface& operator=(const DRefInterface&) = default;

 private:
  DRefObj* m_owner;
};

// Holds one reference to a T (null allowed). T derives from DRefObj, or from
// DRefInterface, in which case the counts go to the interface's owner. A DRef
// variable is not locked: one thread at a time, or under its container's lock.
template <class T>
class DRef {
 public:
  DRef() = default;
  DRef(std::nullptr_t) {}
  DRef(T* ptr) : m_ptr(ptr) { AddRefOf(m_ptr); }
  DRef(const DRef& other) : m_ptr(other.m_ptr) { AddRefOf(m_ptr); }
  DRef(DRef&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  DRef(const DRef<U>& other) : m_ptr(other.Get()) {
    AddRefOf(m_ptr);
  }
  ~DRef() { Release(); }

  // The new object is referenced before the old one is released, so
  // re-pointing to an object kept alive only by the old one (p = p->next) is
  // safe; assigning the held pointer changes nothing.
  DRef& operator=(T* ptr) {
    if (ptr == m_ptr) return *this;
    AddRefOf(ptr);
    T* old = m_ptr;
    m_ptr = ptr;
    ReleaseOf(old);
    return *this;
  }
  DRef& operator=(const DRef& other) { return *this = other.m_ptr; }
  DRef& operator=(DRef&& other) noexcept {
    if (this != &other) {
      T* old = m_ptr;
      m_ptr = other.m_ptr;
      other.m_ptr = nullptr;
      ReleaseOf(old);
    }
    return *this;
  }
  DRef& operator=(std::nullptr_t) {
    Release();
    return *this;
  }

  // Releases the held object (when any) and clears the pointer.
  void Release() {
    T* old = m_ptr;
    m_ptr = nullptr;
    ReleaseOf(old);
  }

  T* Get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  void Swap(DRef& other) noexcept { std::swap(m_ptr, other.m_ptr); }

  friend bool operator==(const DRef& a, const DRef& b) { return a.m_ptr == b.m_ptr; }
  friend bool operator!=(const DRef& a, const DRef& b) { return a.m_ptr != b.m_ptr; }
  friend bool operator==(const DRef& a, const T* b) { return a.m_ptr == b; }
  friend bool operator!=(const DRef& a, const T* b) { return a.m_ptr != b; }
  friend bool operator==(const DRef& a, std::nullptr_t) { return a.m_ptr == nullptr; }
  friend bool operator!=(const DRef& a, std::nullptr_t) { return a.m_ptr != nullptr; }

 private:
  static const DRefObj* CountedOf(T* ptr) {
    if constexpr (std::is_base_of<DRefInterface, T>::value) {
      return ptr->GetOwner();
    } else {
      static_assert(std::is_base_of<DRefObj, T>::value,
                    "DRef holds a DRefObj or a DRefInterface");
      return ptr;
    }
  }
  static void AddRefOf(T* ptr) {
    if (ptr == nullptr) return;
    if (const DRefObj* counted = CountedOf(ptr)) counted->AddRef();
  }
  static void ReleaseOf(T* ptr) {
    if (ptr == nullptr) return;
    if (const DRefObj* counted = CountedOf(ptr)) counted->Release();
  }

  T* m_ptr = nullptr;
};

}  // namespace orb
