#include "core/internal_msgs.h"

namespace Qovra {

void NetPduMsg::SetData(const char* data, int32_t length) {
  if (data == nullptr || length < 1) {
    m_data.Clear();
    return;
  }
  // Assign frees the earlier copy only after copying, so data may lie in it.
  m_data.Assign(data, static_cast<uint32_t>(length));
}

}  // namespace Qovra
