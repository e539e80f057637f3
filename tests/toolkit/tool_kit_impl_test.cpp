/*
 * Tests the toolkit object that hands out one XML document per type number. Asking again, calling
 * Uninit or asking from sixteen threads at once must not lead to a second document for a type, and
 * numbers outside the known range give null.
 */
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/tool_kit_impl.h"
#include "toolkit/xml_alarm_config.h"
#include "toolkit/xml_area.h"
#include "toolkit/xml_cruise.h"
#include "toolkit/xml_link_resource.h"
#include "toolkit/xml_pre_point.h"

namespace {

using QovraToolKit::IXMLBase;
using QovraToolKit::ToolKitImpl;

TEST(ToolKit, DocumentsByType) {
  ToolKitImpl kit;
  EXPECT_EQ(kit.Init(), 0);
  // 0 and 6 lie just outside the valid range of 1 to 5.
  for (int32_t type : {0, 6, -1, 1 << 30}) EXPECT_EQ(kit.GetXMLObject(type), nullptr) << type;
  IXMLBase* pre_point = kit.GetXMLObject(QovraToolKit::kXMLPrePoint);
  ASSERT_NE(pre_point, nullptr);
  EXPECT_EQ(pre_point->GetType(), QovraToolKit::kXMLPrePoint);
  // GetType only returns a number; the cast proves that the object has the matching interface.
  EXPECT_NE(dynamic_cast<QovraToolKit::IXMLPrePoint*>(pre_point), nullptr);
  EXPECT_EQ(kit.GetXMLObject(QovraToolKit::kXMLPrePoint), pre_point);
  EXPECT_EQ(kit.Uninit(), 0);
  EXPECT_EQ(kit.GetXMLObject(QovraToolKit::kXMLPrePoint), pre_point);  // only destruction releases
}

// Every type has its document, behind its own interface.
TEST(ToolKit, EveryTypeHasItsDocument) {
  ToolKitImpl kit;
  std::set<IXMLBase*> documents;
  for (int32_t type = 1; type <= ToolKitImpl::kTypeCount; ++type) {
    IXMLBase* document = kit.GetXMLObject(type);
    ASSERT_NE(document, nullptr) << type;
    EXPECT_EQ(document->GetType(), type);
    documents.insert(document);
  }
  // The set drops repeated pointers, so five entries mean that no two types share a document.
  EXPECT_EQ(documents.size(), 5u);
  EXPECT_NE(dynamic_cast<QovraToolKit::IXMLAlarmConfig*>(kit.GetXMLObject(QovraToolKit::kXMLAlarmConfig)), nullptr);
  EXPECT_NE(dynamic_cast<QovraToolKit::IXMLCruise*>(kit.GetXMLObject(QovraToolKit::kXMLCruise)), nullptr);
  EXPECT_NE(dynamic_cast<QovraToolKit::IXMLArea*>(kit.GetXMLObject(QovraToolKit::kXMLArea)), nullptr);
  EXPECT_NE(dynamic_cast<QovraToolKit::IXMLinkResource*>(kit.GetXMLObject(QovraToolKit::kXMLLinkResource)),
            nullptr);
}

// The first requests race: every thread gets the one document (TSan checks
// the unlocked fast path).
TEST(ToolKit, FirstRequestsRace) {
  ToolKitImpl kit;
  std::atomic<bool> go{false};
  std::vector<IXMLBase*> seen(16, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own slot, so seen needs no lock.
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = kit.GetXMLObject(QovraToolKit::kXMLPrePoint);
    });
  }
  // The threads spin until now, so that their requests overlap instead of following the order of
  // creation.
  go = true;
  for (std::thread& t : threads) t.join();
  const std::set<IXMLBase*> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), 1u);
  // One distinct value would also come out if every thread got null.
  EXPECT_NE(*distinct.begin(), nullptr);
}

}  // namespace
