#include "protocol/messages/client/cfl_cu_vehicle.h"

#include <utility>

#include "protocol/cfl_field_codec.h"
#include "protocol/cfl_result.h"
#include "protocol/text_scan.h"

namespace {

using Plan = CFLCUModifyPathPlanRequest;
constexpr size_t kScalars = 13;
constexpr size_t kPointKeys = 4;
constexpr size_t kListFields = kPointKeys * Plan::kPoints;

constexpr const char* kPassKeys[kPointKeys] = {"passLogi", "passLati", "passLongitude", "passLatitude"};
constexpr const char* kNopassKeys[kPointKeys] = {"nopassLogi", "nopassLati", "nopassLongitude", "nopassLatitude"};

template <bool kPass, size_t kPoint, size_t kMember>
void* PointAt(CFLMessage& message) {
  CFLPathPoint& point = (kPass ? static_cast<Plan&>(message).m_pass : static_cast<Plan&>(message).m_nopass)[kPoint];
  if constexpr (kMember == 0) return &point.m_logi;
  if constexpr (kMember == 1) return &point.m_lati;
  if constexpr (kMember == 2) return &point.m_longitude;
  return &point.m_latitude;
}

// The J-th key of a point list: point J / 4, member J % 4.
template <bool kPass, size_t J>
constexpr CFLField PointField() {
  constexpr size_t member = J % kPointKeys;
  constexpr CFLFieldKind kind = member < 2 ? CFLFieldKind::kI8 : CFLFieldKind::kDouble;
  return CFLField{(kPass ? kPassKeys : kNopassKeys)[member], kind, 0, 0, &PointAt<kPass, J / kPointKeys, member>};
}

template <class Sequence>
struct PlanTable;
template <size_t... J>
struct PlanTable<std::index_sequence<J...>> {
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Plan::m_id>("id"),
      CFLFieldOf<&Plan::m_phoneNum>("phoneNum"),
      CFLFieldOf<&Plan::m_msgTime>("msgTime"),
      CFLFieldOf<&Plan::m_msgType>("msgType"),
      CFLFieldOf<&Plan::m_smsContext>("smsContext"),
      CFLFieldOf<&Plan::m_stLogi>("stLogi"),
      CFLFieldOf<&Plan::m_stLati>("stLati"),
      CFLFieldOf<&Plan::m_stLongitude>("stLongitude"),
      CFLFieldOf<&Plan::m_stLatitude>("stLatitude"),
      CFLFieldOf<&Plan::m_flag>("flag"),
      CFLFieldOf<&Plan::m_navigationType>("navigationType"),
      CFLFieldOf<&Plan::m_address>("address"),
      CFLFieldOf<&Plan::m_navigationMode>("navigationMode"),
      PointField<true, J>()...,
      PointField<false, J>()...,
  };
};
using Table = PlanTable<std::make_index_sequence<kListFields>>;
static_assert(sizeof(Table::kFields) / sizeof(CFLField) == kScalars + 2 * kListFields, "13 scalars, 2 x 5 points");

// Index of key among a point's keys, or kPointKeys.
size_t PointKey(const char* const (&keys)[kPointKeys], std::string_view key) {
  for (size_t i = 0; i < kPointKeys; ++i) {
    if (key == keys[i]) return i;
  }
  return kPointKeys;
}

}  // namespace

const CFLFieldList CFLCUModifyPathPlanRequest::kFields = Table::kFields;

int CFLCUModifyPathPlanRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  const CFLField* const fields = Table::kFields;
  size_t pass = 0;
  size_t nopass = 0;
  protocol::ForEachFormPair(Http().BodyView(), [&](std::string_view key, std::string_view value) {
    for (size_t i = 0; i < kScalars; ++i) {
      if (key == fields[i].key) {
        CFLFieldCodec::StoreValue(*this, fields[i], value);
        return;
      }
    }
    size_t* cursor = &pass;
    size_t first = kScalars;
    size_t member = PointKey(kPassKeys, key);
    if (member == kPointKeys) {
      cursor = &nopass;
      first = kScalars + kListFields;
      member = PointKey(kNopassKeys, key);
    }
    if (member == kPointKeys || *cursor >= static_cast<size_t>(kPoints)) return;
    CFLFieldCodec::StoreValue(*this, fields[first + *cursor * kPointKeys + member], value);
    if (member == kPointKeys - 1) ++*cursor;
  });
  return used;
}
