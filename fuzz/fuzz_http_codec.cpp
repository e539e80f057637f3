// The HTTP-style text codec on peer bytes: both decoders, the PDU factory
// of the RTSP client, and the encoder on whatever the decoders stored.
#include <cstddef>
#include <cstdint>

#include "base/d_ref_obj.h"
#include "protocol/http_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const int32_t length = static_cast<int32_t>(size);

  HTTPRequest request;
  if (request.Decode(text, length) > 0) request.Encode();
  HTTPResponse response;
  if (response.Decode(text, length) > 0) response.Encode();

  int32_t used = 0;
  orb::DRef<HTTPCommon> pdu(HTTPCommon::CreatePDU(text, length, &used));
  if (pdu && (used <= 0 || used > length)) __builtin_trap();
  return 0;
}
