// What every module gets from the entity it runs in: the request sequence
// counter, the socket engine, the timer manager, the two device trees, the
// entity state and the other modules. Behind an interface, so that a module
// never includes the entity's header and runs against a test's own set.
#pragma once

#include <cstdint>

namespace orb {
class DNetEngine;
class DTimerMgr;
}  // namespace orb

namespace DGP {
class DGroupParser;
}

namespace Qovra {

class QOVRAModule;
class ServerModuleFactory;

class QOVRAModuleEnv {
 public:
  virtual ~QOVRAModuleEnv() = default;

  // Any thread. The next value of the request sequence counter.
  virtual int32_t NextRequestSeq() = 0;
  // Not owned; they outlive every module of the entity.
  virtual orb::DNetEngine* GetNetEngine() = 0;
  virtual orb::DTimerMgr* GetTimerMgr() = 0;
  // The main tree (every lookup) and the organisation snapshot; never null.
  virtual DGP::DGroupParser* GetMainTree() = 0;
  virtual DGP::DGroupParser* GetOrgTree() = 0;
  // 0: device trees in parts of 500 ids; 1: one "DeviceTree" request.
  virtual int32_t GetState() = 0;
  // Any thread. The module of a QOVRAModuleType, or null when there is none.
  virtual QOVRAModule* GetModule(int32_t moduleType) = 0;
  // Any thread. Makes the device, alarm and power-environment server
  // modules (qovra_server_module_factory.h); null where the environment
  // builds none.
  virtual ServerModuleFactory* GetServerModuleFactory() { return nullptr; }

  // The capability C that the module of moduleType offers, or null when it
  // has none (or there is no such module).
  template <class C>
  C* GetCapability(int32_t moduleType) {
    return dynamic_cast<C*>(GetModule(moduleType));
  }
};

}  // namespace Qovra
