// The device manager's hash of device ids: open addressing with linear
// probing over a power-of-two table, so that a lookup is one hash and a few
// adjacent slots, and building it allocates only the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace DGP {

class DGPDevice;

// Ids are compared by bytes. The texts of the ids inserted are not copied:
// each must stay valid and unchanged while its entry is in the index.
class DGPDevIdIndex {
 public:
  // The device under id, or null.
  DGPDevice* Find(std::string_view id) const;
  // Adds an id that the index does not hold.
  void Insert(std::string_view id, DGPDevice* device);
  // Removes the id's entry, if any.
  void Erase(std::string_view id);
  void Clear();
  size_t size() const { return m_count; }

 private:
  struct Slot {
    const char* key = nullptr;  // null: free
    size_t length = 0;
    uint64_t hash = 0;
    DGPDevice* device = nullptr;
  };

  static uint64_t Hash(std::string_view id);
  // The slot holding id, or the free slot where a search for it ends.
  size_t Probe(std::string_view id, uint64_t hash) const;
  void Grow();

  std::vector<Slot> m_slots;  // size 0 or a power of two, at most half full
  size_t m_count = 0;
};

}  // namespace DGP
