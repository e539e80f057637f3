// A unit's table of channels, ordered by DGP::ChnlIdLess on their ids: a
// sorted array of references (channels of one unit arrive in order, so
// building it is a run of appends, and a position is reached at once).
// Entries that arrive out of order wait in a small sorted side run that is
// merged in when it grows, so a document in any order costs no more than
// n * sqrt(n) moves rather than n * n.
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

  // What a search for an id found: the channel, or for a new id past the
  // last entry, the size the table had then.
  struct Lookup {
    DGPChnl* chnl = nullptr;
    size_t append_at = kNoAppend;
  };

  // The channel whose id is equivalent to id, or null (no reference taken).
  DGPChnl* Find(std::string_view id) const { return Locate(id).chnl; }
  Lookup Locate(std::string_view id) const;
  // Adds the channel under its id; false, table unchanged, when an
  // equivalent id is there already.
  bool Insert(const orb::DRef<DGPChnl>& chnl);
  // The same for a channel whose id lookup names (the result of Locate for
  // it): appended without comparing when the table is as lookup saw it.
  bool Insert(orb::DRef<DGPChnl> chnl, const Lookup& lookup);
  // Removes the entry equivalent to id; false when there is none.
  bool Erase(std::string_view id);
  // Room for n entries (a unit states its channel count).
  void Reserve(size_t n) { m_entries.reserve(n); }
  // Null outside 0..size-1.
  DGPChnl* At(size_t position) const {
    Settle();
    return position < m_entries.size() ? m_entries[position].Get() : nullptr;
  }

  size_t size() const { return m_entries.size() + m_pending.size(); }
  bool empty() const { return size() == 0; }
  Entries::const_iterator begin() const {
    Settle();
    return m_entries.begin();
  }
  Entries::const_iterator end() const {
    Settle();
    return m_entries.end();
  }
  // Merges the side run into the main one (positions and iteration need
  // one run; the unit does it after each element, so that later reads
  // change nothing). Const: it changes no content, only where entries are
  // kept.
  void Settle() const;

 private:
  static constexpr size_t kNoAppend = static_cast<size_t>(-1);

  // The index of the entry of run equivalent to id (second true) or of the
  // first entry after it.
  static std::pair<size_t, bool> Seek(const Entries& run, std::string_view id);
  mutable Entries m_entries;  // sorted
  mutable Entries m_pending;  // sorted; ids that m_entries does not hold
};

}  // namespace DGP
