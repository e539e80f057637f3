/*
 * Carries the department query as two table-driven pairs and a "vrpi" list handled by hand.
 * ListText and ParseList share kValueSlot, so one permutation serves both directions and a round
 * trip restores the record order. Encode appends the list after the table's pairs; Decode goes
 * over the body twice, once for each kind.
 */
#include "protocol/messages/extended/cfl_cu_get_org_by_id.h"

#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"
#include "protocol/http_common.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

namespace {

// Where the n-th value of an item's text goes in the item: the text
// carries value 3 first, then 1, 2, 4 and 5.
constexpr size_t kValueSlot[5] = {2, 0, 1, 3, 4};

}  // namespace

std::string CFLCUGetOrgByIDRequest::ListText(const std::vector<Item>& items) {
  std::string list;
  for (const Item& item : items) {
    std::string text;
    // The item {1, 2, 3, 4, 5} becomes "3|1|2|4|5|,".
    for (size_t slot : kValueSlot) text += std::to_string(item[slot]) + "|";
    text += ",";
    // Stops instead of skipping, so what is sent is an unbroken run from the front. At 11
    // characters an item, 23 items fit (253 characters).
    if (list.size() + text.size() > kMaxListText) break;
    list += text;
  }
  return list;
}

std::vector<CFLCUGetOrgByIDRequest::Item> CFLCUGetOrgByIDRequest::ParseList(std::string_view text) {
  // The cut may fall inside the last item; without its fifth "|" that item is never added.
  text = text.substr(0, kMaxListText);
  std::vector<Item> items;
  Item item{};
  size_t position = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|') {
      if (position < 5) item[kValueSlot[position]] = protocol::ParseSigned32(text.substr(start, i - start));
      if (++position == 5) {
        // The fifth "|" completes an item, so the last one counts even if its comma was cut off.
        items.push_back(item);
        item = Item{};
        position = 0;
      }
      start = i + 1;
    } else if (text[i] == ',') {
      // A comma drops an unfinished item: "7|8|,3|1|2|4|5|," gives only {1, 2, 3, 4, 5}.
      item = Item{};
      position = 0;
      start = i + 1;
    }
  }
  return items;
}

int CFLCUGetOrgByIDRequest::Encode() {
  WriteUri();
  HTTPCommon& http = Http();
  protocol::HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  const int result = CFLFieldCodec::AppendPairs(*this, kFields, body);
  if (result != kCFLOk) {
    http.m_bodyLength = 0;
    http.m_body[0] = 0;
    return result;
  }
  body.Append("&vrpi=").Append(ListText(m_vrpi));
  return CFLFieldCodec::FinishForm(*this, body);
}

int CFLCUGetOrgByIDRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  const std::string_view form = Http().BodyView();
  CFLFieldCodec::ReadFormPairs(*this, form, kFields);
  protocol::ForEachFormPair(form, [&](std::string_view key, std::string_view value) {
    if (key == "vrpi") m_vrpi = ParseList(value);
  });
  return used;
}
