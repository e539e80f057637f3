#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/tool_kit_impl.h"
#include "toolkit/xml_pre_point.h"

namespace {

using QovraToolKit::IXMLBase;
using QovraToolKit::ToolKitImpl;

TEST(ToolKit, DocumentsByType) {
  ToolKitImpl kit;
  EXPECT_EQ(kit.Init(), 0);
  for (int32_t type : {0, 6, -1, 1 << 30}) EXPECT_EQ(kit.GetXMLObject(type), nullptr) << type;
  IXMLBase* pre_point = kit.GetXMLObject(QovraToolKit::kXMLPrePoint);
  ASSERT_NE(pre_point, nullptr);
  EXPECT_EQ(pre_point->GetType(), QovraToolKit::kXMLPrePoint);
  EXPECT_NE(dynamic_cast<QovraToolKit::IXMLPrePoint*>(pre_point), nullptr);
  EXPECT_EQ(kit.GetXMLObject(QovraToolKit::kXMLPrePoint), pre_point);
  EXPECT_EQ(kit.Uninit(), 0);
  EXPECT_EQ(kit.GetXMLObject(QovraToolKit::kXMLPrePoint), pre_point);  // only destruction releases
}

TEST(ToolKit, DestroyWithoutRequests) {
  auto kit = std::make_unique<ToolKitImpl>();
  kit->Init();
  kit->Uninit();
  kit.reset();
  SUCCEED();
}

// The first requests race: every thread gets the one document (TSan checks
// the unlocked fast path).
TEST(ToolKit, FirstRequestsRace) {
  ToolKitImpl kit;
  std::atomic<bool> go{false};
  std::vector<IXMLBase*> seen(16, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = kit.GetXMLObject(QovraToolKit::kXMLPrePoint);
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  const std::set<IXMLBase*> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), 1u);
  EXPECT_NE(*distinct.begin(), nullptr);
}

}  // namespace
