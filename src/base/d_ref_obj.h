// Intrusive reference counting: the base of every object shared between
// threads or handed from one owner to the next, the interface base whose
// counts land on the containing object, and the one smart pointer over these
// and over any other object that counts itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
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

// Whether T counts itself through AddRef() and Release() members, as the
// media runtime's objects (AX_IAddRefAble) and the protocol messages do.
template <class T, class = void>
struct DCountsItself : std::false_type {};
template <class T>
struct DCountsItself<T, std::void_t<decltype(std::declval<T&>().AddRef()),
                                    decltype(std::declval<T&>().Release())>> : std::true_type {};

// Whether T has one owner to count on: T derives from DRefInterface along
// one path. An object with several interface bases (a module of many roles)
// is counted as the DRefObj it is.
template <class T, class = void>
struct DHasOneOwner : std::false_type {};
template <class T>
struct DHasOneOwner<T, std::void_t<decltype(std::declval<const T&>().GetOwner())>>
    : std::is_base_of<DRefInterface, T> {};

// Holds one reference to a T (null allowed). T derives from DRefInterface, in
// which case the counts go to the interface's owner; from DRefObj; or counts
// itself through AddRef() and Release() members. A DRef variable is not
// locked: one thread at a time, or under its container's lock.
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
  // Takes over other's reference, as the move constructor does.
  template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  DRef(DRef<U>&& other) noexcept : m_ptr(other.m_ptr) {
    other.m_ptr = nullptr;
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
  template <class U>
  friend class DRef;

  // Checked where a count is taken, not at the declaration, so that a DRef
  // of a class only declared so far can be a member.
  static constexpr bool IsInterface() { return DHasOneOwner<T>::value; }
  static void CheckKind() {
    static_assert(IsInterface() || std::is_base_of<DRefObj, T>::value || DCountsItself<T>::value,
                  "DRef holds a DRefInterface, a DRefObj, or an object with AddRef() and Release()");
  }
  static void AddRefOf(T* ptr) {
    CheckKind();
    if (ptr == nullptr) return;
    if constexpr (IsInterface()) {
      if (const DRefObj* owner = ptr->GetOwner()) owner->AddRef();
    } else if constexpr (std::is_base_of<DRefObj, T>::value) {
      static_cast<const DRefObj*>(ptr)->AddRef();
    } else {
      ptr->AddRef();
    }
  }
  static void ReleaseOf(T* ptr) {
    CheckKind();
    if (ptr == nullptr) return;
    if constexpr (IsInterface()) {
      if (const DRefObj* owner = ptr->GetOwner()) owner->Release();
    } else if constexpr (std::is_base_of<DRefObj, T>::value) {
      static_cast<const DRefObj*>(ptr)->Release();
    } else {
      ptr->Release();
    }
  }

  T* m_ptr = nullptr;
};

// A new T (made with new (std::nothrow)) held by the returned reference, or a
// null reference when there is no memory. Every kind starts at count 0 (a
// DRefObj, an AX_IAddRefAble, a protocol message), so the returned reference
// is the object's first and only one. A DRefInterface made alone must be its
// own owner (a DRefObj that sets itself as owner in its constructor):
// otherwise nothing would ever destroy it.
template <class T, class... Args>
DRef<T> DMakeRef(Args&&... args) {
  static_assert(!std::is_base_of<DRefInterface, T>::value || std::is_base_of<DRefObj, T>::value,
                "an interface made alone counts on itself: derive it from DRefObj too");
  return DRef<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

}  // namespace orb
