// What a model's department tree refers to, kept by its departments: the
// device-id index (device members, and the device part of channel members)
// and the codings present.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "devicegroup/chnl_id_less.h"

namespace orb {
class DStr;
}

namespace DGP {

class DGPTreeIndex {
 public:
  DGPTreeIndex();

  // One more listing of a device id; ids equivalent under ChnlIdLess are one
  // entry, which keeps the text that came first.
  void AddDevId(std::string_view id);
  // One listing less; the entry leaves with its last listing, so a device
  // that another department still lists stays.
  void RemoveDevId(std::string_view id);
  bool HasDevId(std::string_view id) const;
  int32_t GetDevIdCount() const { return static_cast<int32_t>(m_devIds.size()); }
  // Copies the ids in order into array[0..capacity); returns the number
  // copied. Entries past them are left as they were.
  int32_t CopyDevIds(orb::DStr* array, int32_t capacity) const;
  // The entry at a position in ChnlIdLess order, or null.
  const std::string* GetDevIdAt(int32_t position) const;

  void AddCoding(std::string_view coding);
  void RemoveCoding(std::string_view coding);
  // False when no department of the tree has that coding; a department search
  // then need not walk the tree.
  bool MayHoldCoding(std::string_view coding) const;

  // Forgets every entry.
  void Clear();

 private:
  using DevIdMap = std::map<std::string, int32_t, ChnlIdLess>;

  DevIdMap m_devIds;
  // Members arrive grouped by device: the last entry touched is tried first.
  DevIdMap::iterator m_last;
  std::map<std::string, int32_t, std::less<>> m_codings;
};

}  // namespace DGP
