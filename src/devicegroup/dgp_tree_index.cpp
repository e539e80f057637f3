/*
 * Keeps two counted maps, one of device ids and one of department codings, in which an entry lasts
 * until its count falls to zero. Adding raises the count and removing lowers it, so the two must
 * be paired for the entries to match the tree. An iterator to the device entry last added spares
 * the map search for runs of the same id.
 */
#include "devicegroup/dgp_tree_index.h"

#include "base/d_str.h"

namespace DGP {

DGPTreeIndex::DGPTreeIndex() : m_last(m_devIds.end()) {}

void DGPTreeIndex::AddDevId(std::string_view id) {
  // Compares the exact text; an id that is merely equivalent under ChnlIdLess goes on to the
  // search below.
  if (m_last != m_devIds.end() && m_last->first == id) {
    ++m_last->second;
    return;
  }
  auto [it, found] = SeekOrdered(m_devIds, id);
  if (!found) it = m_devIds.emplace_hint(it, std::string(id), 0);
  ++it->second;
  m_last = it;
}

void DGPTreeIndex::RemoveDevId(std::string_view id) {
  const auto it = m_devIds.find(id);
  if (it == m_devIds.end()) return;
  if (--it->second > 0) return;
  // Must come before the erase, which would leave m_last dangling for the next AddDevId.
  if (it == m_last) m_last = m_devIds.end();
  m_devIds.erase(it);
}

bool DGPTreeIndex::HasDevId(std::string_view id) const { return m_devIds.find(id) != m_devIds.end(); }

int32_t DGPTreeIndex::CopyDevIds(orb::DStr* array, int32_t capacity) const {
  int32_t n = 0;
  for (auto it = m_devIds.begin(); it != m_devIds.end() && n < capacity; ++it, ++n) {
    array[n].Assign(it->first.c_str(), static_cast<int32_t>(it->first.size()));
  }
  return n;
}

const std::string* DGPTreeIndex::GetDevIdAt(int32_t position) const {
  if (position < 0 || position >= GetDevIdCount()) return nullptr;
  auto it = m_devIds.begin();
  std::advance(it, position);
  return &it->first;
}

void DGPTreeIndex::AddCoding(std::string_view coding) {
  auto it = m_codings.find(coding);
  if (it == m_codings.end()) it = m_codings.emplace(std::string(coding), 0).first;
  ++it->second;
}

void DGPTreeIndex::RemoveCoding(std::string_view coding) {
  const auto it = m_codings.find(coding);
  if (it != m_codings.end() && --it->second <= 0) m_codings.erase(it);
}

bool DGPTreeIndex::MayHoldCoding(std::string_view coding) const {
  return m_codings.find(coding) != m_codings.end();
}

void DGPTreeIndex::Clear() {
  m_devIds.clear();
  m_last = m_devIds.end();
  m_codings.clear();
}

}  // namespace DGP
