#include "devicegroup/dgp_chnl_table.h"

#include <algorithm>

#include "devicegroup/chnl_id_less.h"

namespace DGP {

namespace {

bool EntryLess(const orb::DRef<DGPChnl>& a, const orb::DRef<DGPChnl>& b) {
  return ChnlIdLess::Compare(a->GetId(), b->GetId()) < 0;
}

// Below this size an out-of-order entry goes straight into the main run.
constexpr size_t kDirectInsertSize = 64;

// The side run is merged in once it holds more than about the square root
// of the main run's size.
size_t PendingLimit(size_t entries) {
  size_t limit = kDirectInsertSize;
  while (limit * limit < entries) limit *= 2;
  return limit;
}

}  // namespace

std::pair<size_t, bool> DGPChnlTable::Seek(const Entries& run, std::string_view id) {
  if (run.empty()) return {0, false};
  const int last = ChnlIdLess::Compare(run.back()->GetId(), id);
  if (last < 0) return {run.size(), false};
  if (last == 0) return {run.size() - 1, true};
  const auto it = std::lower_bound(run.begin(), run.end(), id,
                                   [](const orb::DRef<DGPChnl>& entry, std::string_view key) {
                                     return ChnlIdLess::Compare(entry->GetId(), key) < 0;
                                   });
  const size_t index = static_cast<size_t>(it - run.begin());
  return {index, it != run.end() && ChnlIdLess::Compare(id, (*it)->GetId()) == 0};
}

void DGPChnlTable::Settle() const {
  if (m_pending.empty()) return;
  // From the back: each side entry finds its place by binary search (id
  // comparisons cost far more than moves), and the entries after it move
  // once to their final place.
  size_t read = m_entries.size();
  size_t write = read + m_pending.size();
  m_entries.resize(write);
  for (size_t k = m_pending.size(); k-- > 0;) {
    const auto first = m_entries.begin();
    const size_t place = static_cast<size_t>(
        std::lower_bound(first, first + static_cast<std::ptrdiff_t>(read), m_pending[k], EntryLess) - first);
    std::move_backward(first + static_cast<std::ptrdiff_t>(place), first + static_cast<std::ptrdiff_t>(read),
                       first + static_cast<std::ptrdiff_t>(write));
    write -= read - place;
    read = place;
    m_entries[--write] = std::move(m_pending[k]);
  }
  m_pending.clear();
}

DGPChnlTable::Lookup DGPChnlTable::Locate(std::string_view id) const {
  if (m_entries.empty() && m_pending.empty()) return Lookup{nullptr, 0};
  // A unit's channels are mostly numbered 1..n or 0..n-1: try the entry the
  // channel index points at before searching.
  int32_t channel_index = 0;
  if (ParseChnlIdPart(channel_index, id, 1) && channel_index >= 0) {
    for (size_t guess : {static_cast<size_t>(channel_index) - 1, static_cast<size_t>(channel_index)}) {
      if (guess < m_entries.size() && ChnlIdLess::Compare(m_entries[guess]->GetId(), id) == 0) {
        return Lookup{m_entries[guess].Get()};
      }
    }
  }
  // A document lists a unit's channels in order: an id past the last entry
  // is new, found in one comparison.
  if (m_pending.empty() &&
      (m_entries.empty() || ChnlIdLess::Compare(m_entries.back()->GetId(), id) < 0)) {
    return Lookup{nullptr, m_entries.size()};
  }
  const auto [index, found] = Seek(m_entries, id);
  if (found) return Lookup{m_entries[index].Get()};
  const auto [pending, in_pending] = Seek(m_pending, id);
  return Lookup{in_pending ? m_pending[pending].Get() : nullptr};
}

bool DGPChnlTable::Insert(orb::DRef<DGPChnl> chnl, const Lookup& lookup) {
  if (lookup.append_at != kNoAppend && lookup.append_at == m_entries.size() && m_pending.empty()) {
    m_entries.push_back(std::move(chnl));
    return true;
  }
  return Insert(chnl);
}

bool DGPChnlTable::Insert(const orb::DRef<DGPChnl>& chnl) {
  const std::string_view id = chnl->GetId();
  const auto [index, found] = Seek(m_entries, id);
  if (found) return false;
  const auto [pending, in_pending] = Seek(m_pending, id);
  if (in_pending) return false;
  if (index == m_entries.size()) {
    m_entries.push_back(chnl);
  } else if (m_entries.size() < kDirectInsertSize) {
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(index), chnl);
  } else {
    m_pending.insert(m_pending.begin() + static_cast<std::ptrdiff_t>(pending), chnl);
    if (m_pending.size() > PendingLimit(m_entries.size())) Settle();
  }
  return true;
}

bool DGPChnlTable::Erase(std::string_view id) {
  const auto [index, found] = Seek(m_entries, id);
  if (found) {
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }
  const auto [pending, in_pending] = Seek(m_pending, id);
  if (!in_pending) return false;
  m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(pending));
  return true;
}

}  // namespace DGP
