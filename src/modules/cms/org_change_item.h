// The items of an organisation-change notice: a ","-separated list whose
// items hold "$"-separated fields, counted from the end. The last field
// follows the last "$", the middle one lies between the last two, and the
// first is everything before them (the whole item when it has no "$").
#pragma once

#include <string_view>
#include <vector>

namespace Qovra {

struct OrgChangeItem {
  // Longest item, and longest department item, that a change may carry.
  static constexpr size_t kMaxItemLength = 511;
  static constexpr size_t kMaxDepartmentLength = 255;

  std::string_view first;
  std::string_view middle;
  std::string_view last;
  bool hasSeparator = false;
};

// The non-empty items of list, in order; views into list.
std::vector<std::string_view> SplitOrgChangeItems(std::string_view list);
// The fields of one item; views into item.
OrgChangeItem ParseOrgChangeItem(std::string_view item);

}  // namespace Qovra
