// The entry of a socket object's send queue and the pool that recycles it.
// A row points at the caller's bytes without copying them.
#pragma once

#include <deque>

#include "axapi/ax_i_add_ref_able.h"
#include "axapi/c_new_mutex.h"

class DataRowPool;

class DataRow : public AX_IAddRefAble {
 public:
  // Any thread. At count 0 a pooled row goes back to its pool (partly-written
  // flag cleared) instead of being deleted. Returns the new count, 0 then.
  int Release() override;

  // True when the row came from pool (and goes back to it).
  bool BelongsTo(const DataRowPool& pool) const;

  int m_len = 0;       // bytes still to be written
  int m_key = 0;       // the queueing caller's key (server client or peer)
  int m_socket = -1;   // the socket the row was queued for
  int m_sequence = 0;  // the number PushData returned for it
  int m_partial = 0;   // 1 once part of it went out on a TCP connection
  const char* m_data = nullptr;  // the caller's bytes, not owned

  // A row outside any pool: deleted at its last release.
  static DataRow* CreateUnpooled() { return new DataRow(nullptr); }

 private:
  friend class DataRowPool;
  class IdleList;

  explicit DataRow(IdleList* pool) : m_pool(pool) {}
  ~DataRow() override;

  IdleList* m_pool;
};

// Idle rows, first in first out, under a leaf lock, safe from any thread.
// The idle list outlives the pool while rows made by it exist, so a row
// released after its pool is gone is simply deleted.
class DataRowPool {
 public:
  static constexpr int kDefaultIdleLimit = 10000;

  explicit DataRowPool(int idle_limit = kDefaultIdleLimit);
  ~DataRowPool();
  DataRowPool(const DataRowPool&) = delete;
  DataRowPool& operator=(const DataRowPool&) = delete;

  // The oldest idle row, as its last user left it (count 0, flag 0), or a
  // new one. The caller takes the first reference and fills the fields.
  DataRow* Get();
  // Keeps the row when fewer than the limit are idle; deletes it otherwise.
  // Returns 0.
  int Put(DataRow* row);
  int GetIdleCount() const;

 private:
  friend class DataRow;
  DataRow::IdleList* m_idle;  // one reference held
};
