// The stream parser on a peer's byte stream, cut into chunks whose sizes
// the first bytes choose. Every delivered message is answered and encoded,
// as a server session would.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message.h"
#include "protocol/cfl_stream_parser.h"

namespace {

class Listener : public ICmdListener {
 public:
  void OnPdu(int32_t, int32_t, CFLMessage* message) override { Touch(message); }
  void OnLargePdu(int32_t, int32_t, CFLMessage* message, const char* body, int32_t length) override {
    if (body[length] != '\0') __builtin_trap();
    Touch(message);
  }
  void onError(int32_t, int32_t, int32_t code) override {
    if (code < 1 || code > 4) __builtin_trap();
  }

 private:
  static void Touch(CFLMessage* message) {
    message->Encode();
    if (message->GetMsgType() == CFLMessage::kMsgTypeRequest) {
      orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(*message));
      if (answer) answer->Encode();
    }
  }
};

}  // namespace

// The XML answer decoders report each parse error on the standard output;
// thousands of them per second would drown the fuzzer's own report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t chunk = 1 + (static_cast<size_t>(data[0]) << 8 | data[1]) % 4096;
  data += 2;
  size -= 2;
  Listener listener;
  CFLStreamParser parser(0, 0, &listener);
  for (size_t at = 0; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    parser.InputData(reinterpret_cast<const char*>(data + at), static_cast<int32_t>(n));
  }
  return 0;
}
