#include "devicegroup/dgp_dev_id_index.h"

#include <cstring>
#include <utility>

namespace DGP {

uint64_t DGPDevIdIndex::Hash(std::string_view id) {
  // FNV-1a, then a multiply-shift mix so that the low bits used as the slot
  // depend on every byte.
  uint64_t h = 14695981039346656037ull;
  for (const char c : id) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  h ^= h >> 32;
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

size_t DGPDevIdIndex::Probe(std::string_view id, uint64_t hash) const {
  const size_t mask = m_slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.key == nullptr) return i;
    if (slot.hash == hash && slot.length == id.size() && std::memcmp(slot.key, id.data(), id.size()) == 0) {
      return i;
    }
  }
}

DGPDevice* DGPDevIdIndex::Find(std::string_view id) const {
  if (m_count == 0) return nullptr;
  return m_slots[Probe(id, Hash(id))].device;
}

void DGPDevIdIndex::Insert(std::string_view id, DGPDevice* device) {
  if ((m_count + 1) * 2 > m_slots.size()) Grow();
  const uint64_t hash = Hash(id);
  Slot& slot = m_slots[Probe(id, hash)];
  if (slot.key != nullptr) return;
  // A key pointer is never null, also for an empty id.
  slot = Slot{id.data() != nullptr ? id.data() : "", id.size(), hash, device};
  ++m_count;
}

void DGPDevIdIndex::Erase(std::string_view id) {
  if (m_count == 0) return;
  const size_t mask = m_slots.size() - 1;
  size_t hole = Probe(id, Hash(id));
  if (m_slots[hole].key == nullptr) return;
  // Backward shift: move up each later entry of the run whose home slot
  // does not lie between the hole and itself, so no search stops early.
  for (size_t i = (hole + 1) & mask; m_slots[i].key != nullptr; i = (i + 1) & mask) {
    const size_t home = m_slots[i].hash & mask;
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    m_slots[hole] = m_slots[i];
    hole = i;
  }
  m_slots[hole] = Slot{};
  --m_count;
}

void DGPDevIdIndex::Clear() {
  m_slots.clear();
  m_count = 0;
}

void DGPDevIdIndex::Grow() {
  std::vector<Slot> old = std::move(m_slots);
  m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const size_t mask = m_slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.key == nullptr) continue;
    size_t i = slot.hash & mask;
    while (m_slots[i].key != nullptr) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
}

}  // namespace DGP
