// Channel ids and their order. A channel id joins the device id, the unit
// type, the unit index and the channel index with "$"; the device id may hold
// "$" itself, so ids are always taken apart from the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace orb {
class DStr;
}

namespace DGP {

// The order of channel ids, device ids and members: "$"-separated parts are
// compared left to right as decimal numbers of any length (so "12" and "012"
// are one key and channel 10 follows channel 9); parts of equal value are told
// apart by the text that follows their digits, a part without digits sorts
// before a numeric part of the same value, and when every common part is
// equal the id with fewer parts comes first. That keeps the numeric channel
// order and the "12" == "012" equivalence while distinct non-numeric or very
// long ids (national-standard ids have 20 digits) stay distinct, and it is a
// strict weak order for any texts.
struct ChnlIdLess {
  using is_transparent = void;

  bool operator()(std::string_view a, std::string_view b) const { return Compare(a, b) < 0; }

  // Negative, 0 or positive as a sorts before, with or after b.
  static int Compare(std::string_view a, std::string_view b);
};

// The place of key in an ordered table of texts (a map keyed by text or a
// set of texts): an iterator at the equivalent entry (second true) or at the
// insertion point. Documents list ids in order, so the last entry is tried
// first and an append costs one comparison.
inline const std::string& EntryKey(const std::string& entry) { return entry; }
template <class V>
const std::string& EntryKey(const std::pair<const std::string, V>& entry) {
  return entry.first;
}
template <class Table>
std::pair<typename Table::iterator, bool> SeekOrdered(Table& table, std::string_view key) {
  const auto& less = table.key_comp();
  if (!table.empty()) {
    const auto last = std::prev(table.end());
    if (less(EntryKey(*last), key)) return {table.end(), false};
    if (!less(key, EntryKey(*last))) return {last, true};
  }
  const auto it = table.lower_bound(key);
  return {it, it != table.end() && !less(key, EntryKey(*it))};
}

// Length of the device part of a channel id: the text before the third "$"
// from the end, or before the first "$" when the id has exactly two. False
// when the id has fewer than two "$".
bool FindDevIdLength(std::string_view id, size_t* length);

// The device id of a channel id into buffer (size bytes, NUL included). On
// failure false; when only the buffer was too small, size becomes the device
// id's length. The model's own callers pass 48 bytes (device ids of at most
// 47 characters).
bool GetDevIdFromChnlId(const char* id, char* buffer, int32_t& size);
// The same into a text, without a size limit; out is unchanged on failure.
bool GetDevIdFromChnlId(const char* id, orb::DStr& out);
bool GetDevIdFromChnlId(std::string_view id, std::string& out);

// The n-th "$" part counted from the end read as a number (atoi-style,
// saturating): 1 channel index, 2 unit index, 3 unit type. The last part
// reached may be the whole remaining text. False when n < 1 or the id has
// fewer than n - 1 "$"; out is then unchanged.
bool ParseChnlIdPart(int32_t& out, const char* id, int n);
bool ParseChnlIdPart(int32_t& out, std::string_view id, int n);

// Buffer size for device ids that the model accepts (47 characters + NUL).
constexpr int32_t kDevIdBufferSize = 48;

}  // namespace DGP
