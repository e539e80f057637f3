// The entity as the C interface sees it: the object that owns and starts
// everything behind one instance, and hands out its functional interfaces.
#pragma once

#include <cstdint>

#include "core/qovra_func_base.h"

namespace Qovra {

class IQOVRAEntity {
 public:
  virtual ~IQOVRAEntity() = default;

  // Host thread: starts the tool kit, the socket engine and the modules.
  // 0, or -1 when a part failed to start (call Uninit then).
  virtual int32_t Init() = 0;
  // Host thread: stops everything Init started, in reverse dependency
  // order. 0; a second call does nothing.
  virtual int32_t Uninit() = 0;
  // Any thread. The interface of a QOVRAFuncType (1..13), made on first
  // use; null for another type or one this build does not have. The entity
  // owns it.
  virtual IQOVRAFuncBase* GetFuncInterface(int32_t type) = 0;
  // State 1 makes both device trees keep channel ids whole. 0.
  virtual int32_t SetState(int32_t state) = 0;
  // Any thread: true while the calling thread runs one of this entity's
  // host media data callbacks (a thread Uninit would have to stop).
  virtual bool IsDeliveringMedia() const = 0;
};

}  // namespace Qovra
