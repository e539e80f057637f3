/*
 * Follows reference-counted rows from DataRowPool::Get to their last Release, which either puts
 * the row back in its pool or deletes it. Get hands out a row with count zero, so a holder calls
 * AddRef before Release. GetIdleCount shows which of the two ends a row met.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/thread.h"
#include "tpsocket/data_row.h"

namespace {

TEST(DataRowPool, NewRowBelongsToPoolWithCountZero) {
  DataRowPool pool;
  DataRow* row = pool.Get();
  EXPECT_TRUE(row->BelongsTo(pool));
  EXPECT_EQ(0, row->GetRefCount());
  EXPECT_EQ(0, row->m_partial);
  row->AddRef();
  EXPECT_EQ(0, row->Release());
  EXPECT_EQ(1, pool.GetIdleCount());
}

TEST(DataRowPool, RowsComeBackFirstInFirstOutWithFlagCleared) {
  DataRowPool pool;
  DataRow* a = pool.Get();
  DataRow* b = pool.Get();
  a->AddRef();
  b->AddRef();
  a->m_partial = 1;
  a->m_key = 7;
  EXPECT_EQ(0, a->Release());
  EXPECT_EQ(0, b->Release());
  DataRow* first = pool.Get();
  EXPECT_EQ(a, first);
  EXPECT_EQ(0, first->m_partial);
  EXPECT_EQ(7, first->m_key);  // other fields as the last user left them
  EXPECT_EQ(b, pool.Get());
  // The row came from Get with count zero again, so it needs a reference before it can be released
  // back.
  first->AddRef();
  first->Release();
  DataRow* again = pool.Get();
  again->AddRef();
  again->Release();
  b->AddRef();
  b->Release();
}

TEST(DataRowPool, IdleLimitDeletesRowsBeyondIt) {
  DataRowPool pool;
  std::vector<DataRow*> rows;
  // The loop takes one row more than the limit and holds them all at once. Releasing each in turn
  // would reuse a single row and never fill the pool.
  for (int i = 0; i <= DataRowPool::kDefaultIdleLimit; ++i) {
    rows.push_back(pool.Get());
    rows.back()->AddRef();
  }
  for (DataRow* row : rows) row->Release();
  EXPECT_EQ(DataRowPool::kDefaultIdleLimit, pool.GetIdleCount());
}

TEST(DataRowPool, SharedReferenceKeepsRowOutOfPoolUntilLastRelease) {
  DataRowPool pool(4);
  DataRow* row = pool.Get();
  row->AddRef();
  // AddRef returns the new count, so the second holder sees 2.
  EXPECT_EQ(2, row->AddRef());
  EXPECT_EQ(1, row->Release());
  EXPECT_EQ(0, pool.GetIdleCount());
  EXPECT_EQ(0, row->Release());
  EXPECT_EQ(1, pool.GetIdleCount());
}

// A row someone still holds when the pool goes is deleted at its last
// release instead of being handed to the freed pool (ASan checks it).
TEST(DataRowPool, RowReleasedAfterPoolIsGoneIsDeleted) {
  DataRow* survivor;
  {
    DataRowPool pool;
    survivor = pool.Get();
    survivor->AddRef();
    DataRow* idle = pool.Get();
    idle->AddRef();
    idle->Release();
  }
  // Writing to the row shows that its memory outlived the pool.
  survivor->m_partial = 1;
  EXPECT_EQ(0, survivor->Release());
}

TEST(DataRow, UnpooledRowIsDeletedAtLastRelease) {
  DataRow* row = DataRow::CreateUnpooled();
  DataRowPool pool;
  EXPECT_FALSE(row->BelongsTo(pool));
  row->AddRef();
  EXPECT_EQ(0, row->Release());
  EXPECT_EQ(0, pool.GetIdleCount());
}

TEST(DataRowPool, GetAndReleaseFromManyThreads) {
  DataRowPool pool(64);
  platform::Thread threads[4];
  for (auto& t : threads) {
    t.Start([&pool] {
      for (int i = 0; i < 5000; ++i) {
        DataRow* row = pool.Get();
        row->AddRef();
        row->m_len = i;
        row->Release();
      }
    });
  }
  for (auto& t : threads) t.Join();
  // Each thread holds one row at a time, so four rows at most are in use together and no more than
  // four need to be created. The limit of 64 plays no part.
  EXPECT_LE(pool.GetIdleCount(), 4);
  EXPECT_GE(pool.GetIdleCount(), 1);
}

}  // namespace
