/*
 * Keeps ordered sets of sockets and implements a select call on top of poll. SocketSelect gathers
 * the three sets into one entry list, sorts it and merges duplicates, polls once, and then filters
 * each set against the results. The filtering relies on the list still being sorted by socket.
 */
#include "platform/socket_set.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace platform {

bool SocketSet::Add(SocketHandle s) {
  // Refusing duplicates means a socket counts at most once per set in SocketSelect's total.
  if (s < 0 || m_count >= kSocketSetCapacity || Contains(s)) return false;
  m_sockets[m_count++] = s;
  return true;
}

void SocketSet::Remove(SocketHandle s) {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_sockets[i] != s) continue;
    // Closes the gap by moving the later sockets down one place, which preserves their order.
    std::copy(m_sockets + i + 1, m_sockets + m_count, m_sockets + i);
    --m_count;
    return;
  }
}

bool SocketSet::Contains(SocketHandle s) const {
  return std::find(m_sockets, m_sockets + m_count, s) != m_sockets + m_count;
}

namespace {

// A hang-up makes a socket readable but not writable, while a pending error shows in all three
// sets.
constexpr int16_t kReadReady = kPollIn | kPollHup | kPollErr;
constexpr int16_t kWriteReady = kPollOut | kPollErr;
constexpr int16_t kExceptReady = kPollErr;

int32_t TimeoutMs(const SelectTimeout* timeout) {
  if (timeout == nullptr) return -1;
  if (timeout->seconds < 0 || timeout->microseconds < 0) return 0;
  // Widened to 64 bits before multiplying, since 3000 seconds in microseconds already exceeds an
  // int32_t.
  const int64_t us = static_cast<int64_t>(timeout->seconds) * 1000000 + timeout->microseconds;
  // Rounds up so that a short wait does not become a mere look: 1 microsecond gives 1 ms, and 1500
  // give 2.
  const int64_t ms = (us + 999) / 1000;
  return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

void AddEntries(const SocketSet* set, int16_t events, std::vector<SocketPollEntry>* entries) {
  if (set == nullptr) return;
  for (int32_t i = 0; i < set->Count(); ++i) entries->push_back({set->At(i), events, 0});
}

// Keeps the set's sockets whose entry shows one of ready; returns how many.
int32_t KeepReady(SocketSet* set, const std::vector<SocketPollEntry>& entries, int16_t ready) {
  if (set == nullptr) return 0;
  set->Filter([&entries, ready](SocketHandle s) {
    // The binary search needs entries sorted with one entry per socket, as SocketSelect leaves
    // them.
    auto it = std::lower_bound(entries.begin(), entries.end(), s,
                               [](const SocketPollEntry& e, SocketHandle h) { return e.socket < h; });
    return it != entries.end() && it->socket == s && (it->revents & ready) != 0;
  });
  return set->Count();
}

}  // namespace

int32_t SocketSelect(SocketSet* read, SocketSet* write, SocketSet* except,
                     const SelectTimeout* timeout) {
  // One poll entry per socket, with the events of every set it is in. The
  // vector is the thread's own, so a select allocates nothing after warm-up.
  thread_local std::vector<SocketPollEntry> entries;
  // Drops the entries of the previous call but keeps the vector's capacity.
  entries.clear();
  AddEntries(read, kPollIn, &entries);
  AddEntries(write, kPollOut, &entries);
  AddEntries(except, 0, &entries);  // errors are always reported
  if (entries.empty()) return -kWsaEInval;
  std::sort(entries.begin(), entries.end(),
            [](const SocketPollEntry& a, const SocketPollEntry& b) { return a.socket < b.socket; });
  // Merges in place, with merged counting the finished entries. Reading {5, 7} and writing {7}
  // sorts to 5, 7, 7 and ends as 5 with kPollIn and 7 with kPollIn | kPollOut.
  size_t merged = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (merged > 0 && entries[merged - 1].socket == entries[i].socket) {
      entries[merged - 1].events |= entries[i].events;
    } else {
      entries[merged++] = entries[i];
    }
  }
  entries.resize(merged);

  const int32_t r = SocketPoll(entries.data(), static_cast<int32_t>(entries.size()),
                               TimeoutMs(timeout));
  if (r < 0) return r;
  // Runs before any filtering, so a closed socket yields an error with all three sets unchanged.
  for (const SocketPollEntry& e : entries) {
    if ((e.revents & kPollInvalid) != 0) return -kWsaENotSock;
  }
  return KeepReady(read, entries, kReadReady) + KeepReady(write, entries, kWriteReady) +
         KeepReady(except, entries, kExceptReady);
}

}  // namespace platform
