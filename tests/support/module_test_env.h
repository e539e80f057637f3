// The generic world of a module test: a running socket engine and timer
// manager (started by the test), the two device trees, a sequence counter,
// a recording callback queue and stand-ins for the picture-server client
// and the server manager, handed to the module under test through its
// environment interface.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/d_timer_mgr.h"
#include "core/qovra_message.h"
#include "core/qovra_module.h"
#include "core/qovra_module_capabilities.h"
#include "core/qovra_module_env.h"
#include "devicegroup/dgroup_parser.h"
#include "netengine/d_net_engine.h"

namespace qovra_test {

using Qovra::QOVRAMessage;

// Records every envelope its worker takes: the answers and notices that
// reach the callback module.
class RecordingQueue : public Qovra::QOVRAModule {
 public:
  explicit RecordingQueue(int32_t type) : Qovra::QOVRAModule(type, nullptr) {}

  int32_t OnMessage(orb::DMessage* msg) override {
    auto* envelope = dynamic_cast<QOVRAMessage*>(msg);
    if (envelope == nullptr || envelope->GetBody() == nullptr) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.emplace_back(envelope);
    m_cv.notify_all();
    return 0;
  }

  // Waits (at most 10 s) for a message of cmd and kind whose sequence is seq
  // (any sequence for seq < 0); null when none comes.
  orb::DRef<QOVRAMessage> WaitFor(int32_t cmd, int32_t kind, int32_t seq = -1,
                                  int32_t seconds = 10) {
    std::unique_lock<std::mutex> lock(m_mutex);
    orb::DRef<QOVRAMessage> found;
    m_cv.wait_for(lock, std::chrono::seconds(seconds), [&] {
      found = FindLocked(cmd, kind, seq);
      return found != nullptr;
    });
    return found;
  }
  size_t Count(int32_t cmd, int32_t kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& m : m_messages) {
      n += m->GetBody()->m_cmdId == cmd && m->GetBody()->m_kind == kind;
    }
    return n;
  }
  // Drops what was recorded: a message routed back here would keep the
  // queue alive.
  void Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
  }
  size_t CountSeq(int32_t cmd, int32_t kind, int32_t seq) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& m : m_messages) {
      const Qovra::QOVRACBMessage* body = m->GetBody();
      n += body->m_cmdId == cmd && body->m_kind == kind && body->m_seq == seq;
    }
    return n;
  }
  // The n-th message (0-based) of cmd and kind, waiting for it.
  orb::DRef<QOVRAMessage> WaitForNth(int32_t cmd, int32_t kind, size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    orb::DRef<QOVRAMessage> found;
    m_cv.wait_for(lock, std::chrono::seconds(10), [&] {
      size_t seen = 0;
      for (const auto& m : m_messages) {
        if (m->GetBody()->m_cmdId == cmd && m->GetBody()->m_kind == kind && seen++ == n) {
          found = m;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 protected:
  ~RecordingQueue() override { StopWorkers(); }

 private:
  orb::DRef<QOVRAMessage> FindLocked(int32_t cmd, int32_t kind, int32_t seq) {
    for (const auto& m : m_messages) {
      const Qovra::QOVRACBMessage* body = m->GetBody();
      if (body->m_cmdId == cmd && body->m_kind == kind && (seq < 0 || body->m_seq == seq)) {
        return m;
      }
    }
    return nullptr;
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<orb::DRef<QOVRAMessage>> m_messages;
};

// The picture-server client as the management client sees it: started and
// stopped around a lost connection, and told of completed loads when the
// platform has a picture server.
class FakePcsModule : public RecordingQueue, public Qovra::PcsPlatformState {
 public:
  FakePcsModule() : RecordingQueue(Qovra::kModulePcs) {}
  bool PlatformHasPcs() const override { return m_hasPcs.load(); }
  void SetHasPcs(bool has) { m_hasPcs.store(has); }

 private:
  std::atomic<bool> m_hasPcs{false};
};

// The FTP module as the management client sees it: it takes the FTP
// configurations the management server answers.
class FakeFtpModule : public RecordingQueue, public Qovra::FtpServerConfig {
 public:
  struct Config {
    uint32_t picType;
    std::string urlList;
    std::string userName;
    std::string password;
  };
  FakeFtpModule() : RecordingQueue(Qovra::kModuleFtp) {}
  int32_t SetFtpServer(uint32_t picType, const char* urlList, const char* userName,
                       const char* password) override {
    std::lock_guard<std::mutex> lock(m_configLock);
    m_configs.push_back({picType, urlList, userName, password});
    return 0;
  }
  std::vector<Config> Configs() {
    std::lock_guard<std::mutex> lock(m_configLock);
    return m_configs;
  }

 private:
  std::mutex m_configLock;
  std::vector<Config> m_configs;
};

// Stops a module a test started and checks that nothing else keeps it: the
// timers and the engine let go. A timer fire or a receive that was under
// way when Stop ran holds its reference until it returns, so the count is
// waited for (10 s at most). A notice the module posted to itself just
// before the stop stays listed and names the module on its route; the
// owner releases what is listed at final teardown, as the entity does.
inline void StopAndRelease(orb::DRef<Qovra::QOVRAModule>& holder) {
  if (!holder) return;
  holder->Stop();
  holder->ClearMessages();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (holder->GetRefCount() != 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(1, holder->GetRefCount());
  holder = nullptr;
}

class TestModuleEnv : public Qovra::QOVRAModuleEnv {
 public:
  struct World {
    orb::DNetEngine engine;
    orb::DTimerMgr timers;
    DGP::DGroupParser mainTree;
    DGP::DGroupParser orgTree;
    std::atomic<int32_t> seq{100};
    std::atomic<int32_t> state{0};
    orb::DRef<RecordingQueue> callback{new RecordingQueue(Qovra::kModuleCallback)};
    orb::DRef<FakePcsModule> pcs{new FakePcsModule()};
    orb::DRef<RecordingQueue> serverMgr{new RecordingQueue(Qovra::kModuleServerMgr)};
    // Not started by default; a test of its notices starts it.
    orb::DRef<RecordingQueue> transit{new RecordingQueue(Qovra::kModuleTransit)};
    orb::DRef<FakeFtpModule> ftp{new FakeFtpModule()};
  };

  explicit TestModuleEnv(World* world) : m_world(world) {}

  int32_t NextRequestSeq() override { return ++m_world->seq; }
  orb::DNetEngine* GetNetEngine() override { return &m_world->engine; }
  orb::DTimerMgr* GetTimerMgr() override { return &m_world->timers; }
  DGP::DGroupParser* GetMainTree() override { return &m_world->mainTree; }
  DGP::DGroupParser* GetOrgTree() override { return &m_world->orgTree; }
  int32_t GetState() override { return m_world->state.load(); }
  Qovra::QOVRAModule* GetModule(int32_t moduleType) override {
    switch (moduleType) {
      case Qovra::kModuleCallback:
        return m_world->callback.Get();
      case Qovra::kModulePcs:
        return m_world->pcs.Get();
      case Qovra::kModuleServerMgr:
        return m_world->serverMgr.Get();
      case Qovra::kModuleTransit:
        return m_world->transit.Get();
      case Qovra::kModuleFtp:
        return m_world->ftp.Get();
      default:
        return nullptr;
    }
  }

 private:
  World* m_world;
};

}  // namespace qovra_test
