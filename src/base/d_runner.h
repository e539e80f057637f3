// A thread that runs a member function of its owner: once (mode 1; the
// function holds its own loop and polls the runner's state) or as the step of
// DThread::Run (mode 2).
#pragma once

#include <cstdint>

#include "base/d_thread.h"

namespace orb {

template <class T>
class DRunner : public DThread {
 public:
  using Function = int32_t (T::*)(DThread* runner);
  enum Mode : int32_t { kModeOnce = 1, kModeLoop = 2 };

  DRunner() = default;
  DRunner(T* object, Function function, int32_t mode = kModeOnce) {
    Bind(object, function, mode);
  }
  // Stops here, while the bound members still exist.
  ~DRunner() override { DThread::Stop(); }

  // Owner, while idle.
  void Bind(T* object, Function function, int32_t mode = kModeOnce) {
    m_object = object;
    m_function = function;
    m_mode = mode;
  }

  // -1 without a bound function or with an unknown mode.
  int32_t Run() override {
    if (m_object == nullptr || m_function == nullptr) return -1;
    if (m_mode == kModeOnce) return (m_object->*m_function)(this);
    if (m_mode == kModeLoop) return DThread::Run();
    return -1;
  }
  int32_t Process() override {
    if (m_object == nullptr || m_function == nullptr) return -1;
    return (m_object->*m_function)(this);
  }

 private:
  Function m_function = nullptr;
  T* m_object = nullptr;
  int32_t m_mode = kModeOnce;
};

}  // namespace orb
