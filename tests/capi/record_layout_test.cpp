// The public records have the same layout in C and C++, and the offsets the
// header documents.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "capi/c_host.h"
#include "qovra/qovra.h"

namespace {

#define X(rec, field) {#rec "." #field, sizeof(rec), offsetof(rec, field)},
const QovraFieldLayout kCppLayouts[] = {
#include "capi/record_layouts.inc"
};
#undef X

TEST(RecordLayout, CAndCppAgree) {
  size_t count = 0;
  const QovraFieldLayout* c = QovraCFieldLayouts(&count);
  ASSERT_EQ(sizeof kCppLayouts / sizeof kCppLayouts[0], count);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(std::string(kCppLayouts[i].name), c[i].name);
    EXPECT_EQ(kCppLayouts[i].record_size, c[i].record_size) << c[i].name;
    EXPECT_EQ(kCppLayouts[i].offset, c[i].offset) << c[i].name;
  }
}

// Records with pointers: the 32-bit offsets of the fields before the first
// pointer hold everywhere; after it they follow the pointer size.
TEST(RecordLayout, PointerRecordsFollowThePointerSize) {
  constexpr size_t p = sizeof(void*);
  EXPECT_EQ(128u, offsetof(QOVRAGroupInfo, sub_dep_count));
  EXPECT_EQ(p == 4 ? 132u : 136u, offsetof(QOVRAGroupInfo, deps));
  EXPECT_EQ(p == 4 ? 72u : 80u, sizeof(QOVRAChannelsInfo));
  EXPECT_EQ(p == 4 ? 76u : 80u, offsetof(QOVRARecordList, items));
  EXPECT_EQ(p == 4 ? 8u : 16u, sizeof(QOVRAAlarmEnableInfo));
  EXPECT_EQ(p == 4 ? 12u : 16u, sizeof(QOVRAAlarmList));
}

}  // namespace
