// "cuGetOrgByID" (1030): a department by its coding. "vrpi" carries a list
// of five-value items, each "v3|v1|v2|v4|v5|,", in at most 255 characters.
// A client unit's messages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/cfl_message_shape.h"
#include "protocol/cfl_unit_name_table.h"

class CFLCUGetOrgByIDRequest final : public CFLMessageRequest {
  using Self = CFLCUGetOrgByIDRequest;

 public:
  static constexpr uint32_t kOperation = 1030;
  static constexpr uint32_t kAlsoServes = 1030;
  // The list text's room.
  static constexpr size_t kMaxListText = 255;

  // Values 1 to 5 of an item, in record order.
  using Item = std::array<int32_t, 5>;

  CFLCUGetOrgByIDRequest() : CFLMessageRequest(kOperation) { CFLMessage::m_unit = kCFLUnitClient; }

  char m_encode[32] = {};
  char m_root_encode[32] = {};
  std::vector<Item> m_vrpi;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_encode>("encode"),
      CFLFieldOf<&Self::m_root_encode>("root_encode"),
  };

  // Request URI and the pairs "encode", "root_encode", "vrpi". The list
  // holds the whole items that fit in 255 characters; the items after
  // them are not sent (never a cut item, which would run into the next).
  // 0, kCFLBadArgument or -1 as the form codec.
  int Encode() override;
  // The form codec's steps; "vrpi" is parsed from its first 255
  // characters into whole items (an item of fewer than five values is
  // dropped). The bytes used, or -1.
  int Decode(const char* text, int32_t length) override;

  // The list text of the items.
  static std::string ListText(const std::vector<Item>& items);
  // The items of a list text.
  static std::vector<Item> ParseList(std::string_view text);
};

class CFLCUGetOrgByIDResponse final : public CFLFramingResponse<1030> {
 public:
  CFLCUGetOrgByIDResponse() { CFLMessage::m_unit = kCFLUnitClient; }
};
