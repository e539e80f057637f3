#include "protocol/messages/extended/cfl_cu_save_scheme_file.h"

#include <cstring>
#include <new>
#include <string>

#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"

void CFLCUSaveSchemeFileRequest::SetData(const char* data, int32_t length) {
  m_data.reset();
  m_dataLength = 0;
  if (data == nullptr || length <= 0) return;
  m_data.reset(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
  if (!m_data) return;
  std::memcpy(m_data.get(), data, static_cast<size_t>(length));
  m_data[length] = '\0';
  m_dataLength = static_cast<uint32_t>(length);
}

int CFLCUSaveSchemeFileRequest::EncodeBody() {
  // The fields before the document are bounded (860 characters at most).
  char head[1024];
  protocol::HTTPTextWriter pairs(head, sizeof(head));
  const int result = CFLFieldCodec::AppendPairs(*this, kFields, pairs);
  if (result != kCFLOk) return result;
  pairs.Append("&count=").AppendUnsigned(m_dataLength).Append("&data=");
  if (!pairs.Ok()) return kCFLFailed;
  const size_t length = pairs.Length() + m_dataLength;
  std::unique_ptr<char[]> body(new (std::nothrow) char[length + 1]);
  if (!body) return kCFLFailed;
  std::memcpy(body.get(), head, pairs.Length());
  if (m_dataLength > 0) std::memcpy(body.get() + pairs.Length(), m_data.get(), m_dataLength);
  body[length] = '\0';
  m_body = std::move(body);
  m_bodyLength = static_cast<uint32_t>(length);
  return kCFLOk;
}
