#include "protocol/messages/client/cfl_document_form.h"

#include <cstring>
#include <new>

#include "protocol/cfl_result.h"
#include "protocol/http_common.h"
#include "protocol/http_text_writer.h"

void CFLDocumentForm::SetData(CFLMessage& message, const char* text, uint32_t length) {
  message.m_data.reset();
  message.m_dataSize = 0;
  if (text == nullptr || length == 0) return;
  // Without memory the length stays set and no document is held, which
  // EncodeBody refuses rather than send the pairs without it.
  message.m_dataSize = length;
  message.m_data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
  if (!message.m_data) return;
  std::memcpy(message.m_data.get(), text, length);
  message.m_data[length] = 0;
}

int CFLDocumentForm::Build(CFLMessage& message, CFLFieldList fields, const char* key) {
  if (!message.m_data && message.m_dataSize != 0) return kCFLFailed;
  // The pairs are bounded by the fields' widths; the document by its length.
  char pairs[HTTPCommon::kBodySize];
  protocol::HTTPTextWriter out(pairs, sizeof(pairs));
  const int written = CFLFieldCodec::AppendPairs(message, fields, out);
  if (written != kCFLOk) return written;
  if (fields.size() != 0) out.Append('&');
  out.Append(key).Append('=');
  if (!out.Ok()) return kCFLFailed;
  const size_t length = out.Length() + message.m_dataSize;
  std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[length + 1]);
  if (!body) return kCFLFailed;
  std::memcpy(body.get(), pairs, out.Length());
  if (message.m_dataSize != 0) std::memcpy(body.get() + out.Length(), message.m_data.get(), message.m_dataSize);
  body[length] = 0;
  message.m_data2 = std::move(body);
  message.m_data2Size = static_cast<uint32_t>(length);
  return kCFLOk;
}
