// Holds one reference on a counted message (or any AX_IAddRefAble).
#pragma once

#include <utility>

template <class T>
class CFLRef {
 public:
  CFLRef() = default;
  // Takes a reference on the object (null allowed).
  explicit CFLRef(T* object) : m_object(object) {
    if (m_object != nullptr) m_object->AddRef();
  }
  CFLRef(const CFLRef& other) : CFLRef(other.m_object) {}
  CFLRef(CFLRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  CFLRef& operator=(CFLRef other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~CFLRef() { Reset(); }

  // Gives the reference back (the object may be destroyed).
  void Reset() {
    if (m_object != nullptr) std::exchange(m_object, nullptr)->Release();
  }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};
