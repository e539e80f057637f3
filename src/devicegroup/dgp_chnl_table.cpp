#include "devicegroup/dgp_chnl_table.h"

#include <algorithm>

#include "devicegroup/chnl_id_less.h"

namespace DGP {

std::pair<size_t, bool> DGPChnlTable::Seek(std::string_view id) const {
  if (m_entries.empty()) return {0, false};
  const int last = ChnlIdLess::Compare(m_entries.back()->GetId(), id);
  if (last < 0) return {m_entries.size(), false};
  if (last == 0) return {m_entries.size() - 1, true};
  const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                   [](const orb::DRef<DGPChnl>& entry, std::string_view key) {
                                     return ChnlIdLess::Compare(entry->GetId(), key) < 0;
                                   });
  const size_t index = static_cast<size_t>(it - m_entries.begin());
  return {index, it != m_entries.end() && ChnlIdLess::Compare(id, (*it)->GetId()) == 0};
}

DGPChnl* DGPChnlTable::Find(std::string_view id) const {
  // A unit's channels are mostly numbered 1..n or 0..n-1: try the entry the
  // channel index points at before searching.
  int32_t channel_index = 0;
  if (ParseChnlIdPart(channel_index, id, 1) && channel_index >= 0) {
    for (size_t guess : {static_cast<size_t>(channel_index) - 1, static_cast<size_t>(channel_index)}) {
      if (guess < m_entries.size() && ChnlIdLess::Compare(m_entries[guess]->GetId(), id) == 0) {
        return m_entries[guess].Get();
      }
    }
  }
  const auto [index, found] = Seek(id);
  return found ? m_entries[index].Get() : nullptr;
}

bool DGPChnlTable::Insert(const orb::DRef<DGPChnl>& chnl) {
  const auto [index, found] = Seek(chnl->GetId());
  if (found) return false;
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(index), chnl);
  return true;
}

bool DGPChnlTable::Erase(std::string_view id) {
  const auto [index, found] = Seek(id);
  if (!found) return false;
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

}  // namespace DGP
