/*
 * Writes the device-tree request as a form body and reads it back. Encode checks the ids before it
 * touches the message, writes the URI and the pairs, and leaves the finished body to
 * EncodePresetForm. Decode takes the framing first and then walks the pairs in body order. Both
 * size their id loop with ListedCount, so "count" has to stand before "devid" in the body.
 */
#include "protocol/messages/extended/cfl_cu_get_device_tree.h"

#include <string_view>

#include "protocol/cfl_field_codec.h"
#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

using protocol::HTTPTextWriter;

namespace {

constexpr char kIdSeparator = '$';

}  // namespace

// The scalar pairs; "devid" is read and written apart.
static constexpr CFLField kScalarFields[] = {
    CFLFieldOf<&CFLCUGetDeviceTreeRequest::m_id>("id"),
    CFLFieldOf<&CFLCUGetDeviceTreeRequest::m_compresstype>("compresstype"),
    CFLFieldOf<&CFLCUGetDeviceTreeRequest::m_count>("count"),
};

int32_t CFLCUGetDeviceTreeRequest::ListedCount() const {
  if (m_count <= 0) return 0;
  // m_count itself is not clamped: a count of 600 lists 500 ids while the pair still says 600.
  return m_count < kMaxDevices ? m_count : kMaxDevices;
}

int CFLCUGetDeviceTreeRequest::Encode() {
  const int32_t listed = ListedCount();
  for (int32_t i = 0; i < listed; ++i) {
    // A "$" inside an id would read back as two ids, and a "&" would end the pair early. Ids past
    // the listed count are not looked at.
    if (protocol::FieldView(m_devid[i]).find_first_of("$&\r\n") != std::string_view::npos) return kCFLBadArgument;
  }
  WriteUri();
  HTTPRequest& http = Http();
  HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  body.Append("id=").AppendUnsigned(m_id);
  body.Append("&compresstype=").AppendUnsigned(m_compresstype);
  body.Append("&count=").AppendUnsigned(static_cast<uint32_t>(m_count));
  body.Append("&devid=");
  for (int32_t i = 0; i < listed; ++i) {
    if (i > 0) body.Append(kIdSeparator);
    body.Append(protocol::FieldView(m_devid[i]));
  }
  if (!body.Ok()) {
    // Empties the body, so the part of the form already written does not stay behind as if it were
    // a message.
    http.SetBody("", 0);
    return kCFLFailed;
  }
  http.m_bodyLength = static_cast<int32_t>(body.Length());
  // The NUL lies just past the body and is not counted in m_bodyLength.
  http.m_body[http.m_bodyLength] = 0;
  return EncodePresetForm();
}

int CFLCUGetDeviceTreeRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  protocol::ForEachFormPair(Http().BodyView(), [this](std::string_view key, std::string_view value) {
    if (key != "devid") {
      for (const CFLField& field : kScalarFields) {
        if (field.key == key) CFLFieldCodec::StoreValue(*this, field, value);
      }
      return;
    }
    // The count read so far bounds the split.
    const int32_t listed = ListedCount();
    // With a count of 2, "a$b$c" fills the first two entries and "c" is ignored. With a count of
    // 3, "a$b" stops at the break and the third entry keeps what it held.
    for (int32_t i = 0; i < listed; ++i) {
      const size_t end = value.find(kIdSeparator);
      protocol::CopyCut(m_devid[i], value.substr(0, end));
      if (end == std::string_view::npos) break;
      value = value.substr(end + 1);
    }
  });
  return used;
}
