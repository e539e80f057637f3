#include "core/internal_msgs.h"

namespace Qovra {

void NetPduMsg::SetData(const char* data, int32_t length) {
  m_data.Clear();
  if (data == nullptr || length < 1) return;
  m_data.Assign(data, static_cast<uint32_t>(length));
}

}  // namespace Qovra
