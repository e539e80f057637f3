#include "protocol/messages/extended/cfl_get_dactylogram.h"

#include <tinyxml.h>

#include "protocol/cfl_result.h"

int CFLGetDactylogramResponse::Decode(const char* text, int32_t length) {
  const int used = DecodeFramingOnly(text, length);
  if (used < 0) return used;
  TiXmlDocument doc;
  const TiXmlElement* root = CFLFieldCodec::ParseXmlBody(*this, doc);
  if (root == nullptr || !CFLFieldCodec::ReadXmlFields(*this, *root, kFields)) return kCFLFailed;
  return used;
}
