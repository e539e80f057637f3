/*
 * Tests the alarm scheme as an in-memory store. Adding an element creates it, hands it back
 * through the caller's reference and keeps a second reference in the scheme's list. The cases run
 * from the defaults of new elements, through the device objects of an enable, to an element that
 * outlives its scheme.
 */
#include <gtest/gtest.h>

#include "toolkit/alarm_scheme.h"

namespace {

TEST(AlarmScheme, NewElementsAndLists) {
  AlarmScheme scheme;
  EXPECT_TRUE(scheme.GetEnables().empty());
  EXPECT_TRUE(scheme.GetPeriods().empty());
  EXPECT_TRUE(scheme.GetLinks().empty());
  EXPECT_TRUE(scheme.GetMetadata().empty());

  orb::DRef<AlarmEnable> enable;
  // The reference goes in empty and comes back pointing at the new element.
  scheme.AddAlarmEnable(enable, 7);
  ASSERT_EQ(scheme.GetEnables().size(), 1u);
  EXPECT_EQ(scheme.GetEnables()[0], enable);
  EXPECT_EQ(enable->GetRefCount(), 2);  // the list's and ours
  EXPECT_EQ(enable->GetSchemeID(), 7u);
  EXPECT_EQ(enable->GetRuleID(), 0);
  EXPECT_TRUE(enable->GetToDomain().empty());
  EXPECT_TRUE(enable->GetAlarmTypes().empty());
  EXPECT_TRUE(enable->GetObjects().empty());
  EXPECT_TRUE(enable->GetDepartments().empty());

  orb::DRef<AlarmPeriod> first;
  orb::DRef<AlarmPeriod> second;
  scheme.AddAlarmPeriod(first, 1);
  scheme.AddAlarmPeriod(second, 2);
  ASSERT_EQ(scheme.GetPeriods().size(), 2u);
  EXPECT_EQ(scheme.GetPeriods()[0], first);
  EXPECT_EQ(scheme.GetPeriods()[1], second);
  // The period takes over the AlarmTime; the plain pointer is good only while the period holds it.
  AlarmTime* time = first->AddTime(std::make_unique<AlarmTime>(4));
  EXPECT_EQ(time->m_id, 4);
  EXPECT_EQ(time->m_grade, 1);
  EXPECT_EQ(time->m_endSecond, 0);
  EXPECT_EQ(first->GetTimeAt(0), time);
  // An index past the end gives null.
  EXPECT_EQ(first->GetTimeAt(1), nullptr);
}

TEST(AlarmScheme, ObjectsOfAnEnable) {
  AlarmScheme scheme;
  orb::DRef<AlarmEnable> enable;
  scheme.AddAlarmEnable(enable, 1);
  EXPECT_EQ(enable->FindObject("dev"), nullptr);
  AlarmObject* object = enable->AddObject("dev");
  EXPECT_EQ(enable->FindObject("dev"), object);
  object->AddInput(3);
  // Repeats are kept: adding 3 twice gives two inputs.
  object->AddInput(3);
  EXPECT_TRUE(object->HasInput(3));
  EXPECT_FALSE(object->HasChannel(3));  // only in the input list
  EXPECT_EQ(object->GetInputs().size(), 2u);
  // Replacing frees the old entry (LSan) and starts empty.
  AlarmObject* replaced = enable->AddObject("dev");
  // The old object pointer dangles from here on.
  EXPECT_TRUE(replaced->GetInputs().empty());
  EXPECT_EQ(enable->FindObject("dev"), replaced);
}

TEST(AlarmScheme, ElementOutlivesTheScheme) {
  orb::DRef<AlarmLink> link;
  {
    AlarmScheme scheme;
    scheme.AddAlarmLink(link, 9);
    link->AddTodo("call");
  }
  // The scheme dropped its reference, so the count falls from 2 to 1.
  EXPECT_EQ(link->GetRefCount(), 1);
  EXPECT_EQ(link->GetTodo().at(0), "call");
}

}  // namespace
