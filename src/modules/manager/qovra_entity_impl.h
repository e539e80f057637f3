// The entity behind one instance of the C interface: the two device-group
// models, the tool kit, the modules, the socket engine, the timer manager,
// the functional interfaces and the request sequence counter. Modules reach
// each other, the timer manager, the engine and the models through it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/d_ref_obj.h"
#include "base/d_scoped_lock.h"
#include "core/qovra_codes.h"
#include "core/qovra_entity.h"
#include "core/qovra_interface_entity.h"
#include "core/qovra_module.h"
#include "core/qovra_module_env.h"
#include "devicegroup/dgroup_parser.h"

namespace orb {
class DNetEngine;
class DTimerMgr;
}  // namespace orb

namespace QovraToolKit {
class ToolKitImpl;
}

namespace Qovra {

class MsgCallbackModule;

class QOVRAEntityImpl : public IQOVRAEntity, public IQOVRAInterfaceEntity {
 public:
  // The value the PTZ lock request carries; renewed by every login.
  static constexpr int32_t kPtzLockValue = 5;
  // What the engine is started with.
  static constexpr int32_t kEngineSockets = 2048;
  static constexpr int32_t kEngineWorkers = 4;

  // Builds the module of a QOVRAModuleType (1 CMS, 2 PCS, 5 transit, 7 FTP,
  // 9 server manager, 10 extra) in place of the library's own, or returns
  // null to keep the library's. env is null for the process-wide FTP
  // module. For tests; set before any entity exists.
  using ModuleFactory = orb::DRef<QOVRAModule> (*)(int32_t moduleType, QOVRAModuleEnv* env,
                                                   void* user);
  static void SetModuleFactory(ModuleFactory factory, void* user);
  // The interface slots: one per QOVRAFuncType.
#define QOVRA_FUNC_TYPE_COUNT(value, name) +1
  static constexpr int32_t kFuncTypeCount = 0 QOVRA_FUNC_TYPE_TABLE(QOVRA_FUNC_TYPE_COUNT);
#undef QOVRA_FUNC_TYPE_COUNT

  explicit QOVRAEntityImpl(int32_t createType);
  // Runs Uninit, then frees the interfaces, the modules, the engine, the
  // timer manager and the models.
  ~QOVRAEntityImpl() override;
  QOVRAEntityImpl(const QOVRAEntityImpl&) = delete;
  QOVRAEntityImpl& operator=(const QOVRAEntityImpl&) = delete;

  // IQOVRAEntity.
  int32_t Init() override;
  int32_t Uninit() override;
  IQOVRAFuncBase* GetFuncInterface(int32_t type) override;
  int32_t SetState(int32_t state) override;
  bool IsDeliveringMedia() const override;

  // The channel check before a stream or picture is opened: 0 passed; 48
  // empty id; 10 not in the main tree or a unit type outside 1..8; 8 the
  // rights share no bit with mask (-1 skips the check); 11 the device is not
  // online while online is required. Any thread.
  int32_t GetChannelInfo(const char* channelId, int32_t mask, bool online);

  // IQOVRAFuncEntity and IQOVRAInterfaceEntity.
  int32_t NextRequestSeq() override;
  int32_t GetCreateType() const override { return m_createType; }
  bool IsCmsLoggedIn() const override;
  orb::DMessageQueue* GetCallbackQueue() override;
  int32_t RegisterCallback(int32_t type, QOVRACoreCallback cb, void* user) override;
  int32_t UnregisterCallback(int32_t type, QOVRACoreCallback cb, void* user) override;
  orb::DMessageQueue* GetModuleQueue(int32_t moduleType) override;
  DGP::DGroupParser* GetMainGroupParser() override { return &m_mainTree; }
  bool GetEncoderChannelRights(const char* channelId, uint64_t* rights) override;
  bool SetMediaSessionState(int32_t kind, int32_t sessionId, int32_t state) override;
  int32_t GetPtzLockValue() const override { return m_ptzLockValue.load(); }

  // For the modules.
  void SetPtzLockValue(int32_t value) { m_ptzLockValue.store(value); }
  DGP::DGroupParser* GetOrgTree() { return &m_orgTree; }
  orb::DNetEngine* GetNetEngine() const { return m_engine.get(); }
  orb::DTimerMgr* GetTimerMgr() const { return m_timerMgr.get(); }
  QovraToolKit::ToolKitImpl* GetToolKit() const { return m_toolKit.get(); }
  int32_t GetState() const { return m_state.load(); }
  // The module of a type (the FTP module is the process-wide one); null
  // when there is none.
  QOVRAModule* GetModule(int32_t moduleType) const;
  // What the modules get of the entity.
  QOVRAModuleEnv* GetModuleEnv() const { return m_moduleEnv.get(); }

 private:
  // Uninit's step between the modules that stop before the socket engine
  // and those that stop after it.
  void ReleaseFtpAndStopEngine();

  DGP::DGroupParser m_orgTree;
  std::atomic<int32_t> m_ptzLockValue{kPtzLockValue};
  std::unique_ptr<QovraToolKit::ToolKitImpl> m_toolKit;
  std::unique_ptr<QOVRAModuleEnv> m_moduleEnv;
  // The modules in the order of the module table, one per row.
  std::vector<orb::DRef<QOVRAModule>> m_modules;
  MsgCallbackModule* m_callback = nullptr;  // one of m_modules
  // The interfaces in QOVRAFuncType order (index type - 1), published once.
  std::array<std::atomic<IQOVRAFuncBase*>, kFuncTypeCount> m_interfaces{};
  std::array<std::unique_ptr<IQOVRAFuncBase>, kFuncTypeCount> m_ownedInterfaces;
  orb::DCriticalSection m_interfaceLock;
  std::atomic<int32_t> m_seq{0};
  std::unique_ptr<orb::DNetEngine> m_engine;
  std::unique_ptr<orb::DTimerMgr> m_timerMgr;
  DGP::DGroupParser m_mainTree;
  const int32_t m_createType;
  std::atomic<int32_t> m_state{0};
  // This entity holds a user of the process-wide FTP module.
  bool m_ftpUser = false;
  bool m_uninitDone = false;
};

// Starts the base library, then builds the entity ("crate QOVRAEntity %p").
// Null when memory runs out.
std::unique_ptr<IQOVRAEntity> CreateQOVRAEntity(int32_t createType);
// Destroys the entity ("release QOVRAEntity %p"), then lowers the base
// library's start-up count.
void DestroyQOVRAEntity(std::unique_ptr<IQOVRAEntity> entity);

}  // namespace Qovra
