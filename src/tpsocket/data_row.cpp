#include "tpsocket/data_row.h"

#include <atomic>
#include <deque>

#include "platform/critical_section.h"

// Shared by the pool (one reference) and by every row it made (one each), so
// that it lives until both the pool and its last row are gone.
class DataRow::IdleList {
 public:
  explicit IdleList(int limit) : m_limit(limit) {}

  void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseRef() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  DataRow* Get() {
    {
      platform::ScopedLock guard(m_lock);
      if (!m_rows.empty()) {
        DataRow* row = m_rows.front();
        m_rows.pop_front();
        return row;
      }
    }
    AddRef();  // the new row's reference
    return new DataRow(this);
  }

  // May destroy this list (through the deleted row's reference), so nothing
  // touches a member after the delete.
  void Put(DataRow* row) {
    bool kept = false;
    {
      platform::ScopedLock guard(m_lock);
      if (!m_closed && static_cast<int>(m_rows.size()) < m_limit) {
        m_rows.push_back(row);
        kept = true;
      }
    }
    if (!kept) delete row;
  }

  // The pool is going: idle rows are deleted, late releases delete theirs.
  void Close() {
    std::deque<DataRow*> rows;
    {
      platform::ScopedLock guard(m_lock);
      m_closed = true;
      rows.swap(m_rows);
    }
    for (DataRow* row : rows) delete row;
  }

  int Count() {
    platform::ScopedLock guard(m_lock);
    return static_cast<int>(m_rows.size());
  }

 private:
  ~IdleList() = default;

  std::atomic<int> m_refs{1};
  // A leaf lock of its own: the list is never shared as a counted lock.
  platform::CriticalSection m_lock;
  std::deque<DataRow*> m_rows QOVRA_GUARDED_BY(m_lock);  // no references held
  const int m_limit;
  bool m_closed QOVRA_GUARDED_BY(m_lock) = false;
};

DataRow::~DataRow() {
  if (m_pool != nullptr) m_pool->ReleaseRef();
}

int DataRow::Release() {
  const int left = DecrementRef();
  if (left > 0) return left;
  if (m_pool == nullptr) {
    delete this;
    return 0;
  }
  m_partial = 0;
  m_pool->Put(this);
  return 0;
}

bool DataRow::BelongsTo(const DataRowPool& pool) const { return m_pool == pool.m_idle; }

DataRowPool::DataRowPool(int idle_limit) : m_idle(new DataRow::IdleList(idle_limit)) {}

DataRowPool::~DataRowPool() {
  m_idle->Close();
  m_idle->ReleaseRef();
}

DataRow* DataRowPool::Get() { return m_idle->Get(); }

int DataRowPool::Put(DataRow* row) {
  if (row == nullptr) return 0;
  if (row->m_pool == m_idle) {
    m_idle->Put(row);
  } else {
    delete row;  // not one of ours: the caller gives it up
  }
  return 0;
}

int DataRowPool::GetIdleCount() const { return m_idle->Count(); }
