#include <cstdint>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "devicegroup/dgp_dev_id_index.h"

namespace {

// Stand-ins for devices: the index only stores and returns the pointers.
DGP::DGPDevice* Tag(uintptr_t n) { return reinterpret_cast<DGP::DGPDevice*>(n * 16 + 16); }

// Random inserts and erases over a small id space (long probe runs, erases
// inside them and across the table's end) checked against an ordered map.
TEST(DevIdIndex, AgreesWithAMapThroughInsertsAndErases) {
  std::map<std::string, DGP::DGPDevice*> oracle;  // also keeps the id texts alive
  DGP::DGPDevIdIndex index;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, 299);
  for (int step = 0; step < 20000; ++step) {
    const std::string id = pick(rng) == 0 ? std::string() : "dev" + std::to_string(pick(rng));
    const auto it = oracle.find(id);
    if (it == oracle.end()) {
      const auto added = oracle.emplace(id, Tag(static_cast<uintptr_t>(step))).first;
      index.Insert(added->first, added->second);
    } else if (step % 3 != 0) {
      index.Erase(it->first);
      oracle.erase(it);
    }
    ASSERT_EQ(index.size(), oracle.size());
    if (step % 500 == 0) {
      for (int n = 0; n < 300; ++n) {
        const std::string probe = "dev" + std::to_string(n);
        const auto want = oracle.find(probe);
        EXPECT_EQ(index.Find(probe), want == oracle.end() ? nullptr : want->second) << probe;
      }
    }
  }
  for (const auto& [id, device] : oracle) EXPECT_EQ(index.Find(id), device) << id;
  EXPECT_EQ(index.Find("absent"), nullptr);
  index.Clear();
  EXPECT_EQ(index.Find(oracle.begin()->first), nullptr);
}

}  // namespace
