#include "core/internal_msgs.h"

namespace Qovra {

void NetPduMsg::SetData(const char* data, int32_t length) {
  DataBlock copy;
  if (data != nullptr && length > 0) copy.Assign(data, static_cast<uint32_t>(length));
  // The earlier copy goes only now, since data may lie in it.
  m_data.WipeAndClear();
  m_data = std::move(copy);
}

}  // namespace Qovra
