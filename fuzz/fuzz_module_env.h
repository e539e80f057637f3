// What the module harnesses share: the module's world for one input (fresh
// trees with a given document merged in, a sequence counter, no socket
// engine, no timers, no other modules), and one module of a class for the
// whole run on a world that lives as long as the process (the module keeps
// a pointer to it).
#pragma once

#include <cstdint>
#include <memory>

#include "base/d_message_queue.h"
#include "base/d_ref_obj.h"
#include "core/qovra_module_env.h"
#include "devicegroup/dgroup_parser.h"
#include "fuzz_check.h"

namespace fuzz {

class ModuleEnv : public Qovra::QOVRAModuleEnv {
 public:
  explicit ModuleEnv(const char* tree) : m_tree(tree) { Reset(0, true, 0); }

  int32_t NextRequestSeq() override { return ++m_seq; }
  orb::DNetEngine* GetNetEngine() override { return nullptr; }
  orb::DTimerMgr* GetTimerMgr() override { return nullptr; }
  DGP::DGroupParser* GetMainTree() override { return m_main.get(); }
  DGP::DGroupParser* GetOrgTree() override { return m_org.get(); }
  int32_t GetState() override { return m_state; }
  Qovra::QOVRAModule* GetModule(int32_t) override { return nullptr; }

  // Fresh trees, the main one holding the document; every input then
  // encodes the same sequence numbers, from lastSeq + 1 on.
  void Reset(int32_t state, bool strip, int32_t lastSeq) {
    m_main = std::make_unique<DGP::DGroupParser>();
    m_org = std::make_unique<DGP::DGroupParser>();
    Check(Merge(*m_main->GetImp(), m_tree, false) == 0);
    m_main->SetStrip(strip);
    m_state = state;
    m_seq = lastSeq;
  }

 private:
  const char* const m_tree;
  std::unique_ptr<DGP::DGroupParser> m_main;
  std::unique_ptr<DGP::DGroupParser> m_org;
  int32_t m_state = 0;
  int32_t m_seq = 0;
};

template <class Module>
struct ModuleHarness {
  ModuleEnv* env;
  Module* module;
  orb::DRef<orb::DMessageQueue> hold;

  // The run's harness; tree is the document of every input's main tree.
  static ModuleHarness& Get(const char* tree) {
    static ModuleHarness harness = [tree] {
      auto* env = new ModuleEnv(tree);
      auto* module = new Module(env);
      return ModuleHarness{env, module, orb::DRef<orb::DMessageQueue>(module)};
    }();
    return harness;
  }
};

}  // namespace fuzz
