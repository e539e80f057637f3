// The base of the general, real-video, playback, PTZ and alarm interfaces:
// the functional-interface base plus the entity's services those interfaces
// use, and one step that builds, fills and sends a request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/qovra_func_base.h"
#include "core/qovra_interface_entity.h"

namespace Qovra {

template <class I>
class QOVRAFuncSender : public QOVRAFuncBaseImp<I> {
 public:
  explicit QOVRAFuncSender(IQOVRAInterfaceEntity* entity)
      : QOVRAFuncBaseImp<I>(entity), m_services(entity) {}

 protected:
  using typename QOVRAFuncBaseImp<I>::SendRule;

  // Builds the body of cmdId as Body, lets fill write its fields (fill
  // returns false when it cannot, and nothing is sent), then sends it to
  // the module of targetType. The sequence, or -1 when nothing was sent.
  template <class Body, class Fill>
  int32_t Send(int32_t cmdId, int32_t targetType, Fill&& fill,
               SendRule rule = QOVRAFuncBaseImp<I>::kPlatformOnly) {
    Body* body = nullptr;
    orb::DRef<QOVRAMessage> msg = QOVRAFuncBaseImp<I>::NewRequest(cmdId, body);
    if (!msg || !std::forward<Fill>(fill)(*body)) return -1;
    return this->SendRequest(msg.Get(), m_services->GetModuleQueue(targetType), rule);
  }

  // Under create type 1 only (the one that sends): the delivery state of
  // the media session of kind, before the request that changes it is posted.
  void MarkMediaSession(int32_t kind, int32_t sessionId, int32_t state) {
    if (this->m_entity->GetCreateType() != IQOVRAFuncEntity::kCreateTypePlatform) return;
    m_services->SetMediaSessionState(kind, sessionId, state);
  }

  IQOVRAInterfaceEntity* const m_services;
};

}  // namespace Qovra
