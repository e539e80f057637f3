/*
 * Cuts a change list at commas and an item at its last two "$", copying nothing, so the caller's
 * text must outlive the results.
 */
#include "modules/cms/org_change_item.h"

namespace Qovra {

std::vector<std::string_view> SplitOrgChangeItems(std::string_view list) {
  std::vector<std::string_view> items;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

OrgChangeItem ParseOrgChangeItem(std::string_view item) {
  OrgChangeItem fields;
  const size_t last = item.rfind('$');
  if (last == std::string_view::npos) {
    fields.first = item;
    return fields;
  }
  fields.hasSeparator = true;
  fields.last = item.substr(last + 1);
  // When last is 0, last - 1 would wrap to npos and the search would find the same "$" again.
  const size_t middle = last == 0 ? std::string_view::npos : item.rfind('$', last - 1);
  if (middle == std::string_view::npos) {
    fields.first = item.substr(0, last);
    return fields;
  }
  // For "a$b$c$d", last is 5 and middle 3: this yields "c", and first becomes "a$b".
  fields.middle = item.substr(middle + 1, last - middle - 1);
  fields.first = item.substr(0, middle);
  return fields;
}

}  // namespace Qovra
