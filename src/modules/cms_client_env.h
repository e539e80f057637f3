// What the management-server client uses of its entity: the request
// sequence counter, the socket engine, the timer manager, the two device
// trees, the entity state and the other modules. Behind an interface so the
// module can run against a test's own set.
#pragma once

#include <cstdint>
#include <memory>

namespace orb {
class DMessageQueue;
class DNetEngine;
class DTimerMgr;
}  // namespace orb

namespace DGP {
class DGroupParser;
}

namespace Qovra {

class QOVRAEntityImpl;
class QOVRAModule;

class CMSClientEnv {
 public:
  virtual ~CMSClientEnv() = default;

  // Any thread. The next value of the request sequence counter.
  virtual int32_t NextRequestSeq() = 0;
  virtual orb::DNetEngine* GetNetEngine() = 0;
  virtual orb::DTimerMgr* GetTimerMgr() = 0;
  // The main tree (every lookup) and the organisation snapshot; never null.
  virtual DGP::DGroupParser* GetMainTree() = 0;
  virtual DGP::DGroupParser* GetOrgTree() = 0;
  // 0: device trees in parts of 500 ids; 1: one "DeviceTree" request.
  virtual int32_t GetState() = 0;
  // The module of a QOVRAModuleType, or null when there is none.
  virtual QOVRAModule* GetModule(int32_t moduleType) = 0;
};

// The set of an entity; the entity outlives the module.
std::unique_ptr<CMSClientEnv> MakeEntityCMSClientEnv(QOVRAEntityImpl* entity);

}  // namespace Qovra
