// Queries whose answers are stored under a key (a camera, a channel) take
// turns per key: a second query of the same key would overwrite the first
// one's answer before its caller reads it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "platform/condition_variable.h"
#include "platform/critical_section.h"

class KeyedTurns {
 public:
  // Any thread. Waits up to timeoutMs (-1: without limit; any other value
  // as unsigned milliseconds) until no other caller holds key, then holds
  // it. False when the time ran out; else *leftMs is what remains of the
  // time-out (-1 stays -1).
  bool Take(const std::string& key, int32_t timeoutMs, int32_t* leftMs) {
    platform::ScopedLock lock(m_lock);
    // The waits call the check with m_lock held.
    auto isFree = [&]() QOVRA_NO_THREAD_SAFETY_ANALYSIS { return m_held.count(key) == 0; };
    *leftMs = timeoutMs;
    if (timeoutMs == -1) {
      m_freed.Wait(m_lock, isFree);
    } else {
      const int64_t left = m_freed.WaitForMs(m_lock, static_cast<uint32_t>(timeoutMs), isFree);
      if (left < 0) return false;
      *leftMs = static_cast<int32_t>(static_cast<uint32_t>(left));
    }
    m_held.insert(key);
    return true;
  }
  // Any thread: the holder lets the next caller of key go.
  void Give(const std::string& key) {
    platform::ScopedLock lock(m_lock);
    m_held.erase(key);
    m_freed.NotifyAll();
  }

  // Holds one key for a scope; empty when the turn did not come in time.
  class Turn {
   public:
    Turn(KeyedTurns& turns, std::string key, int32_t timeoutMs)
        : m_turns(turns), m_key(std::move(key)) {
      m_held = m_turns.Take(m_key, timeoutMs, &m_leftMs);
    }
    ~Turn() {
      if (m_held) m_turns.Give(m_key);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    explicit operator bool() const { return m_held; }
    // What is left of the caller's time-out for the query itself.
    int32_t LeftMs() const { return m_leftMs; }

   private:
    KeyedTurns& m_turns;
    const std::string m_key;
    bool m_held = false;
    int32_t m_leftMs = 0;
  };

 private:
  platform::CriticalSection m_lock;
  platform::ConditionVariable m_freed;
  std::set<std::string> m_held QOVRA_GUARDED_BY(m_lock);
};
