// A unit's table of channels, ordered by DGP::ChnlIdLess on their ids: a
// sorted array of references (channels of one unit arrive in order, so
// building it is a run of appends, and a position is reached at once).
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "base/d_ref_obj.h"
#include "devicegroup/dgp_chnl.h"

namespace DGP {

// A channel in a table keeps its id, or one equivalent under ChnlIdLess: the
// order follows the ids.
class DGPChnlTable {
 public:
  using Entries = std::vector<orb::DRef<DGPChnl>>;

  // The channel whose id is equivalent to id, or null (no reference taken).
  DGPChnl* Find(std::string_view id) const;
  // Adds the channel under its id; false, table unchanged, when an
  // equivalent id is there already.
  bool Insert(const orb::DRef<DGPChnl>& chnl);
  // Removes the entry equivalent to id; false when there is none.
  bool Erase(std::string_view id);
  // Room for n entries (a unit states its channel count).
  void Reserve(size_t n) { m_entries.reserve(n); }
  // Null outside 0..size-1.
  DGPChnl* At(size_t position) const { return position < m_entries.size() ? m_entries[position].Get() : nullptr; }

  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  Entries::const_iterator begin() const { return m_entries.begin(); }
  Entries::const_iterator end() const { return m_entries.end(); }

 private:
  // The index of the entry equivalent to id (second true) or of the first
  // entry after it.
  std::pair<size_t, bool> Seek(std::string_view id) const;

  Entries m_entries;
};

}  // namespace DGP
