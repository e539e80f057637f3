/*
 * Builds, starts and stops the modules of one entity and hands out its functional interfaces.
 * Constant tables drive the work: the constructor makes a module per row, Init starts them in one
 * order, and Uninit stops them in another with the FTP release and the socket engine's stop in
 * between. Modules reach the entity and each other through an environment object that forwards to
 * it, so engine, timers and device trees have to outlive them. The FTP module is the exception,
 * shared by the whole process and counted per entity. Creation and destruction of an entity are
 * bracketed by DStartup and DCleanup.
 */
#include "modules/manager/qovra_entity_impl.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <new>
#include <utility>

#include "base/d_logger.h"
#include "base/d_startup.h"
#include "base/d_str.h"
#include "base/d_timer_mgr.h"
#include "core/qovra_alarm_impl.h"
#include "core/qovra_bay_impl.h"
#include "core/qovra_extra_impl.h"
#include "core/qovra_gbt28181_impl.h"
#include "core/qovra_general_impl.h"
#include "core/qovra_intelligent_impl.h"
#include "core/qovra_module_capabilities.h"
#include "core/qovra_pec_impl.h"
#include "core/qovra_playback_impl.h"
#include "core/qovra_ptz_impl.h"
#include "core/qovra_real_impl.h"
#include "core/qovra_server_info_impl.h"
#include "core/qovra_server_module_factory.h"
#include "core/qovra_talk_impl.h"
#include "core/qovra_tv_wall_impl.h"
#include "devicegroup/channel_info.h"
#include "modules/ads/ads_client_mdl.h"
#include "modules/callback/msg_callback_module.h"
#include "modules/cms/cms_client_mdl.h"
#include "modules/dms/dms_client_mdl.h"
#include "modules/extra/extra_module.h"
#include "modules/ftp/ftp_client_comm_mdl.h"
#include "modules/manager/server_mgr_mdl.h"
#include "modules/media/transit_module.h"
#include "modules/pcs/pcs_client_mdl.h"
#include "modules/pes/pes_client_mdl.h"
#include "netengine/d_net_engine.h"
#include "platform/critical_section.h"
#include "toolkit/tool_kit_impl.h"

namespace Qovra {

namespace {

constexpr char kLogModule[] = "QOVRAEntity";

// Worker name of the process-wide FTP module.
constexpr const char* kFtpName = CFtpClientCommMdl::kQueueName;

// Unit types of the device tree.
constexpr int32_t kUnitEncoder = 1;
constexpr int32_t kDeviceOnline = 1;

// The lock covers factory and user as a pair, so a call never combines a new factory with the
// previous user pointer.
struct FactorySlot {
  platform::CriticalSection lock;
  QOVRAEntityImpl::ModuleFactory factory = nullptr;
  void* user = nullptr;
};

// A function-local static is built on first use and only once, even when several threads come
// first together.
FactorySlot& Factory() {
  static FactorySlot slot;
  return slot;
}

// The FTP module is one per process and shared by every entity. It lives
// until the last entity that uses it is gone, so that a second instance
// keeps the FTP configuration learned at its login. It belongs to no single
// entity: its entity pointer is null.
class FtpModuleHolder {
 public:
  static FtpModuleHolder& Get() {
    static FtpModuleHolder holder;
    return holder;
  }

  // A new user; the first one builds and starts the module. False when it
  // cannot be built.
  bool Acquire(orb::DRef<QOVRAModule> (*make)(int32_t)) {
    // Held while the module is built and started, so two entities in Init at once cannot each make
    // one. MakeFtpModule takes the factory lock inside this one; code that needs both has to keep
    // that order.
    platform::ScopedLock guard(m_lock);
    if (!m_module) {
      // Kept in a local until it runs: on failure m_module stays null and the count unchanged, so
      // a later Acquire tries again from the start.
      orb::DRef<QOVRAModule> module = make(kModuleFtp);
      if (!module) return false;
      module->SetThreadName(kFtpName);
      // A module that does not run would refuse every FTP request for good.
      if (module->Start() != orb::DMessageQueue::kOk) return false;
      m_module = std::move(module);
    }
    ++m_users;
    return true;
  }
  // The last user stops and releases the module.
  void Release() {
    // The reference is moved out under the lock and the module stopped outside it, so callers of
    // Module() need not wait for the stop; they get null from the move on.
    orb::DRef<QOVRAModule> last;
    {
      platform::ScopedLock guard(m_lock);
      // With two users the first release leaves 1 and returns, the second reaches 0 and goes on.
      // The test for 0 keeps an unmatched release from driving the count negative.
      if (m_users == 0 || --m_users != 0) return;
      last = std::move(m_module);
    }
    last->Stop();
    last->ClearMessages();
  }
  // The pointer carries no reference, so it is good only while some entity still counts as a user;
  // null before the first Acquire and after the last Release.
  QOVRAModule* Module() {
    platform::ScopedLock guard(m_lock);
    return m_module.Get();
  }

 private:
  platform::CriticalSection m_lock;
  orb::DRef<QOVRAModule> m_module QOVRA_GUARDED_BY(m_lock);
  int32_t m_users QOVRA_GUARDED_BY(m_lock) = 0;
};

// The module a test's factory makes for moduleType, or null.
orb::DRef<QOVRAModule> MadeByFactory(int32_t moduleType, QOVRAModuleEnv* env) {
  // The factory runs with the lock held, so SetModuleFactory waits until a running call is over.
  // Null, from no factory or from the factory itself, makes the callers fall back to the library's
  // module.
  platform::ScopedLock guard(Factory().lock);
  if (Factory().factory == nullptr) return nullptr;
  return Factory().factory(moduleType, env, Factory().user);
}

// The process-wide FTP module: the test's, or the library's own.
orb::DRef<QOVRAModule> MakeFtpModule(int32_t moduleType) {
  if (orb::DRef<QOVRAModule> made = MadeByFactory(moduleType, nullptr)) return made;
  return orb::DMakeRef<CFtpClientCommMdl>();
}

// The device, alarm and power-environment server modules of this build, by
// server type. A type without a maker has no module: the server manager
// answers its commands as for a server it cannot reach.
class EntityServerModules final : public ServerModuleFactory {
 public:
  using Maker = orb::DRef<QOVRAModule> (*)(QOVRAModuleEnv* env, const char* serverId,
                                           uint32_t userId);
  struct MakerRow {
    int32_t serverType;
    Maker make;
  };

  explicit EntityServerModules(QOVRAModuleEnv* env) : m_env(env) {}

  // The first row of the type that has a maker wins; null tells the caller that this type has no
  // module.
  orb::DRef<QOVRAModule> MakeServerModule(int32_t serverType, const char* serverId,
                                          uint32_t userId) override {
    for (const MakerRow& row : kMakers) {
      if (row.serverType == serverType && row.make != nullptr) {
        return row.make(m_env, serverId, userId);
      }
    }
    return nullptr;
  }

 private:
  // A device-server module names its user in the requests it sends.
  static orb::DRef<QOVRAModule> MakeDms(QOVRAModuleEnv* env, const char* serverId, uint32_t userId) {
    // The name is read from the CMS module at the moment the server module is made, and is empty
    // without that module. The local DStr keeps the text alive for the call below.
    auto* user = env != nullptr ? env->GetCapability<CmsSessionUser>(kModuleCms) : nullptr;
    const orb::DStr name = user != nullptr ? user->CmsUserName() : orb::DStr();
    return MakeDmsClientModule(env, serverId, userId, name.c_str());
  }

  static constexpr MakerRow kMakers[] = {
      {kServerTypeDms, &MakeDms},
      {kServerTypeAds, &MakeAdsClientModule},
      {kServerTypePes, &MakePesClientModule},
  };
  QOVRAModuleEnv* const m_env;
};

// What the modules get of their entity; the entity outlives its modules.
class EntityModuleEnv final : public QOVRAModuleEnv {
 public:
  explicit EntityModuleEnv(QOVRAEntityImpl* entity) : m_entity(entity) {}

  int32_t NextRequestSeq() override { return m_entity->NextRequestSeq(); }
  orb::DNetEngine* GetNetEngine() override { return m_entity->GetNetEngine(); }
  orb::DTimerMgr* GetTimerMgr() override { return m_entity->GetTimerMgr(); }
  DGP::DGroupParser* GetMainTree() override { return m_entity->GetMainGroupParser(); }
  DGP::DGroupParser* GetOrgTree() override { return m_entity->GetOrgTree(); }
  int32_t GetState() override { return m_entity->GetState(); }
  QOVRAModule* GetModule(int32_t moduleType) override { return m_entity->GetModule(moduleType); }
  // Answered by the environment's own member; the other getters pass the question to the entity.
  ServerModuleFactory* GetServerModuleFactory() override { return &m_serverModules; }
  QovraToolKit::IToolKitEntity* GetToolKit() override { return m_entity->GetToolKit(); }

 private:
  QOVRAEntityImpl* const m_entity;
  // Only the address is stored while the environment is still being constructed; it is used later,
  // when a server module is asked for.
  EntityServerModules m_serverModules{this};
};

// One module of the entity: its worker's name (null: the worker's own), its
// place in Init's starts and Uninit's stops, and how it is built.
struct ModuleRow {
  // A row's position matters as well: the module made from row i is kept at m_modules[i].
  int32_t type;
  const char* workerName;
  int32_t startOrder;
  int32_t stopOrder;
  orb::DRef<QOVRAModule> (*make)(QOVRAEntityImpl& entity);
};

// Does not ask the test factory, unlike the other makers: the entity casts this module to
// MsgCallbackModule without a check, which a substitute of another class would break.
orb::DRef<QOVRAModule> MakeCallbackModule(QOVRAEntityImpl& entity) {
  return orb::DMakeRef<MsgCallbackModule>(entity.GetModuleEnv(), entity.GetOrgTree(),
                                         entity.GetMainGroupParser());
}

// The transit module's view of its entity.
class EntityTransitEnv final : public TransitEnv {
 public:
  explicit EntityTransitEnv(QOVRAEntityImpl* entity) : m_entity(entity) {}
  int32_t CheckChannel(const char* cameraId, int32_t mask, bool online) override {
    return m_entity->GetChannelInfo(cameraId, mask, online);
  }
  bool HasChannel(const char* cameraId) override {
    return m_entity->GetMainGroupParser()->GetImp()->HasChannel(cameraId);
  }
  bool IsCmsLoggedIn() override { return m_entity->IsCmsLoggedIn(); }
  int32_t GetCameraType(const char* cameraId) override {
    DGP::EncChannelInfo info;
    // -1 stands for a channel the main tree does not have.
    if (m_entity->GetMainGroupParser()->GetImp()->GetChannelInfo(cameraId, &info) != 0) return -1;
    return info.m_cameraType;
  }
  bool GetDeviceId(const char* cameraId, orb::DStr* deviceId) override {
    return m_entity->GetMainGroupParser()->GetDevIdByChnlId(orb::DStr(cameraId), *deviceId) == 0;
  }

 private:
  QOVRAEntityImpl* const m_entity;
};

orb::DRef<QOVRAModule> MakeTransitModule(QOVRAEntityImpl& entity) {
  // A null result, here or from another maker, stays in the module list and makes Init fail when
  // it comes to that row.
  if (orb::DRef<QOVRAModule> made = MadeByFactory(kModuleTransit, entity.GetModuleEnv())) return made;
  return orb::DRef<QOVRAModule>(new (std::nothrow) TransitModule(
      entity.GetModuleEnv(), std::unique_ptr<TransitEnv>(new EntityTransitEnv(&entity))));
}

// The module of kType: the test's, or the library's own Module.
template <int32_t kType, class Module>
orb::DRef<QOVRAModule> MakeModuleOf(QOVRAEntityImpl& entity) {
  if (orb::DRef<QOVRAModule> made = MadeByFactory(kType, entity.GetModuleEnv())) return made;
  return orb::DMakeRef<Module>(entity.GetModuleEnv());
}

// The stops run in stopOrder; between kFtpAndEngineStopOrder - 1 and it the
// entity lets go of the FTP module and stops the socket engine, so that the
// modules stopped before see their sockets end and the ones after none.
constexpr int32_t kFtpAndEngineStopOrder = 6;

// The stops run PCS, server manager, callback, transit, CMS; then the FTP module is released and
// the engine stopped; the extra module comes last with order 7. Number 6 belongs to that middle
// step and no row may take it.
constexpr ModuleRow kModuleRows[] = {
    // type, worker, start, stop, factory
    {kModuleCallback, MsgCallbackModule::kQueueName, 1, 3, &MakeCallbackModule},
    {kModuleTransit, TransitModule::kQueueName, 2, 4, &MakeTransitModule},
    {kModuleCms, CMSClientMdl::kQueueName, 3, 5, &MakeModuleOf<kModuleCms, CMSClientMdl>},
    {kModulePcs, PCSClientMdl::kQueueName, 4, 1, &MakeModuleOf<kModulePcs, PCSClientMdl>},
    {kModuleServerMgr, "serverMgr", 5, 2, &MakeModuleOf<kModuleServerMgr, ServerMgrMdl>},
    {kModuleExtra, nullptr, 6, 7, &MakeModuleOf<kModuleExtra, ExtraModule>},
};
constexpr size_t kModuleCount = std::size(kModuleRows);

// Each row is compared with the whole table, itself included, so an order number that occurs once
// counts exactly 1. Gaps are allowed, as the 6 in the stop orders shows.
constexpr bool OrdersArePermutations() {
  for (const ModuleRow& a : kModuleRows) {
    int32_t sameStart = 0;
    int32_t sameStop = 0;
    for (const ModuleRow& b : kModuleRows) {
      sameStart += a.startOrder == b.startOrder;
      sameStop += a.stopOrder == b.stopOrder;
    }
    if (sameStart != 1 || sameStop != 1 || a.stopOrder == kFtpAndEngineStopOrder) return false;
  }
  return true;
}
static_assert(OrdersArePermutations(), "each start and stop step names one module");

// The row indices in start or stop order.
template <class Key>
std::array<size_t, kModuleCount> RowsBy(Key key) {
  // Sorts indices and leaves the constant table alone, so each index also finds the module in
  // m_modules. The stop order comes out as rows 3, 4, 0, 1, 2, 5. The sort is not stable, which is
  // no matter while the orders are distinct.
  std::array<size_t, kModuleCount> order{};
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return key(kModuleRows[a]) < key(kModuleRows[b]); });
  return order;
}

// The functional interfaces this build has, how each is created, and
// whether the entity creates it at once (the others on first request).
struct InterfaceRow {
  int32_t type;
  IQOVRAFuncBase* (*create)(IQOVRAInterfaceEntity* entity);
  bool atConstruction;
};

template <class Interface>
IQOVRAFuncBase* CreateInterface(IQOVRAInterfaceEntity* entity) {
  // For rows created at once the entity's own constructor is still running: its modules are
  // already built, but not started, and the tool kit comes only with Init.
  return new (std::nothrow) Interface(entity);
}

// Only kFuncBay waits for its first request. A new type needs a row here and a matching
// kFuncTypeCount, or the check below stops the build.
constexpr InterfaceRow kInterfaceRows[] = {
    {kFuncGeneral, &CreateInterface<QOVRAGeneral>, true},
    {kFuncReal, &CreateInterface<QOVRAReal>, true},
    {kFuncPtz, &CreateInterface<QOVRAPtz>, true},
    {kFuncPlayback, &CreateInterface<QOVRAPlayback>, true},
    {kFuncTalk, &CreateInterface<QOVRATalk>, true},
    {kFuncIntelligent, &CreateInterface<QOVRAIntelligent>, true},
    {kFuncAlarm, &CreateInterface<QOVRAAlarm>, true},
    {kFuncBay, &CreateInterface<QOVRABay>, false},
    {kFuncTvWall, &CreateInterface<QOVRATvWall>, true},
    {kFuncExtra_M, &CreateInterface<QOVRAExtra_M>, true},
    {kFuncPec, &CreateInterface<QOVRAPec>, true},
    {kFuncGbt28181, &CreateInterface<QOVRAGbt28181>, true},
    {kFuncServerInfo, &CreateInterface<QOVRAServerInfo>, true},
};

// Every interface type has its row, each once, within the slots.
constexpr bool InterfaceRowsCoverTypes() {
  for (const InterfaceRow& a : kInterfaceRows) {
    if (a.type < 1 || a.type > QOVRAEntityImpl::kFuncTypeCount) return false;
    int32_t same = 0;
    for (const InterfaceRow& b : kInterfaceRows) same += a.type == b.type;
    if (same != 1) return false;
  }
  // The loop has shown the types to be distinct and within 1 to kFuncTypeCount; with as many rows
  // as types, none can then be left out.
  return std::size(kInterfaceRows) == static_cast<size_t>(QOVRAEntityImpl::kFuncTypeCount);
}
static_assert(InterfaceRowsCoverTypes(), "one row per interface type");

// The channel record class of a unit type, for the channel check.
std::unique_ptr<DGP::ChannelInfo> RecordOfUnitType(int32_t unitType, bool checkpoint) {
  // checkpoint matters for unit type 1 only. The caller turns the null for an unknown type into
  // kReplyChannelUnknown.
  switch (unitType) {
    case 1:
      if (checkpoint) return std::make_unique<DGP::BayChannelInfo>();
      return std::make_unique<DGP::EncChannelInfo>();
    case 2:
      return std::make_unique<DGP::DecChannelInfo>();
    case 3:
      return std::make_unique<DGP::AlarmInChannelInfo>();
    case 4:
      return std::make_unique<DGP::AlarmOutChannelInfo>();
    case 5:
      return std::make_unique<DGP::TvWallInChannelInfo>();
    case 6:
      return std::make_unique<DGP::TvWallOutChannelInfo>();
    case 7:
      return std::make_unique<DGP::DoorCtrlChannelInfo>();
    case 8:
      return std::make_unique<DGP::VoiceChannelInfo>();
    default:
      return nullptr;
  }
}

// The unit type of a channel id: the third "$" field from the end.
int32_t UnitTypeOf(const char* channelId) {
  // A window over the last three '$' seen, oldest first. For "1000001$1$0$3" it ends on all three,
  // and atoi reads "1$0$3" up to the next '$', giving 1. With fewer than three the oldest stays
  // null and the result is 0, which no record class has.
  const char* dollars[3] = {nullptr, nullptr, nullptr};
  for (const char* p = channelId; *p != '\0'; ++p) {
    if (*p != '$') continue;
    dollars[0] = dollars[1];
    dollars[1] = dollars[2];
    dollars[2] = p;
  }
  if (dollars[0] == nullptr) return 0;
  return std::atoi(dollars[0] + 1);
}

}  // namespace

void QOVRAEntityImpl::SetModuleFactory(ModuleFactory factory, void* user) {
  // Reaches only modules made afterwards: an entity's own modules are made in its constructor, the
  // shared FTP module in the Init that finds none. A null factory brings back the library's
  // modules.
  platform::ScopedLock guard(Factory().lock);
  Factory().factory = factory;
  Factory().user = user;
}

QOVRAEntityImpl::QOVRAEntityImpl(int32_t createType)
    : m_moduleEnv(std::make_unique<EntityModuleEnv>(this)),
      m_engine(std::make_unique<orb::DNetEngine>(orb::DNetEngine::kModeIocp)),
      m_timerMgr(std::make_unique<orb::DTimerMgr>()),
      m_createType(createType) {
  // Filled in row order, null results included, so that the same index serves both m_modules and
  // kModuleRows everywhere else.
  m_modules.reserve(kModuleCount);
  for (const ModuleRow& row : kModuleRows) m_modules.push_back(row.make(*this));
  for (size_t i = 0; i < kModuleCount; ++i) {
    if (kModuleRows[i].type == kModuleCallback) {
      // The cast is unchecked and relies on MakeCallbackModule building this very class.
      m_callback = static_cast<MsgCallbackModule*>(m_modules[i].Get());
    }
  }
  // Comes after the modules, so that an interface can already look them up while it is
  // constructed.
  for (const InterfaceRow& row : kInterfaceRows) {
    if (row.atConstruction) GetFuncInterface(row.type);
  }
}

QOVRAEntityImpl::~QOVRAEntityImpl() {
  // Stops all workers before anything is taken apart, and returns at once if Uninit has already
  // been done.
  Uninit();
  // The published pointers go first, then the objects they point to, so that GetFuncInterface no
  // longer finds an interface that is being destroyed.
  for (auto& slot : m_interfaces) slot.store(nullptr);
  for (auto& owned : m_ownedInterfaces) owned.reset();
  // Messages still listed may hold references to other modules.
  for (const auto& module : m_modules) {
    if (module) module->ClearMessages();
  }
  m_callback = nullptr;
  for (auto& module : m_modules) module = nullptr;
  // Engine and timers follow the modules, which may use both through their environment for as long
  // as they exist.
  m_engine.reset();
  m_timerMgr.reset();  // joins the timer thread
}

int32_t QOVRAEntityImpl::Init() {
  ORB_LOG_INFO(kLogModule, "init");
  // Arms Uninit again before anything can fail, so that after a failed Init it still stops what
  // had been started.
  m_uninitDone = false;
  // Made anew each time, because Uninit destroys it.
  m_toolKit.reset(new (std::nothrow) QovraToolKit::ToolKitImpl());
  if (!m_toolKit) return -1;
  m_toolKit->Init();
  // The engine runs before the first module starts, so a worker can use sockets from its first
  // message on.
  if (m_engine->Start() < 0) {
    ORB_LOG_ERROR(kLogModule, "socket engine failed to start");
    return -1;
  }
  // A failure returns at once and leaves the modules started so far running; Uninit, at the latest
  // from the destructor, stops them.
  for (size_t i : RowsBy([](const ModuleRow& row) { return row.startOrder; })) {
    QOVRAModule* module = m_modules[i].Get();
    if (module == nullptr) {
      ORB_LOG_ERROR(kLogModule, "a module failed to start");
      return -1;
    }
    if (kModuleRows[i].workerName != nullptr) module->SetThreadName(kModuleRows[i].workerName);
    if (module->Start() != orb::DMessageQueue::kOk) {
      ORB_LOG_ERROR(kLogModule, "a module failed to start");
      return -1;
    }
  }
  // Counts this entity once, even if Init is called again without Uninit. The flag is set only
  // after Acquire has succeeded, so each Release matches an Acquire.
  if (!m_ftpUser) {
    if (!FtpModuleHolder::Get().Acquire(&MakeFtpModule)) return -1;
    m_ftpUser = true;
  }
  return 0;
}

int32_t QOVRAEntityImpl::Uninit() {
  if (m_uninitDone) return 0;
  // Set before the work, so a further call returns 0 without stopping anything twice, until Init
  // clears it.
  m_uninitDone = true;
  ORB_LOG_INFO(kLogModule, "uninit");
  // From here on no module stops or restarts another by itself.
  for (const auto& module : m_modules) {
    // All modules are told before the first one is stopped. The cast gives null for a module
    // without this interface and for an empty entry, and both are passed over.
    if (auto* notice = dynamic_cast<ModuleShutdownNotice*>(module.Get())) notice->BeginShutdown();
  }
  bool engineStopped = false;
  for (size_t i : RowsBy([](const ModuleRow& row) { return row.stopOrder; })) {
    // True for the first row behind step 6, currently the extra module with 7, and the flag keeps
    // it to one time. The call behind the loop covers a table in which no row has a higher number.
    if (!engineStopped && kModuleRows[i].stopOrder > kFtpAndEngineStopOrder) {
      ReleaseFtpAndStopEngine();
      engineStopped = true;
    }
    if (m_modules[i]) m_modules[i]->Stop();
  }
  if (!engineStopped) ReleaseFtpAndStopEngine();
  // Goes after the last module has stopped, since modules can reach the tool kit through their
  // environment.
  if (m_toolKit) {
    m_toolKit->Uninit();
    m_toolKit.reset();
  }
  return 0;
}

void QOVRAEntityImpl::ReleaseFtpAndStopEngine() {
  // The flag is cleared with the release, so a later Uninit cannot give back a use that belongs to
  // another entity.
  if (m_ftpUser) {
    FtpModuleHolder::Get().Release();
    m_ftpUser = false;
  }
  m_engine->Stop();
}

IQOVRAFuncBase* QOVRAEntityImpl::GetFuncInterface(int32_t type) {
  if (type < 1 || type > kFuncTypeCount) return nullptr;
  std::atomic<IQOVRAFuncBase*>& slot = m_interfaces[static_cast<size_t>(type - 1)];
  // The quick path without the lock: this acquire pairs with the release store below, so a thread
  // that sees the pointer also sees the finished object.
  if (IQOVRAFuncBase* existing = slot.load(std::memory_order_acquire)) return existing;
  orb::DScopedLock lock(m_interfaceLock);
  // Looked up again under the lock, as another thread may have created the interface since the
  // first look; without this a type could be created twice.
  if (IQOVRAFuncBase* existing = slot.load(std::memory_order_acquire)) return existing;
  const InterfaceRow* row =
      std::find_if(std::begin(kInterfaceRows), std::end(kInterfaceRows),
                   [type](const InterfaceRow& r) { return r.type == type; });
  if (row == std::end(kInterfaceRows)) return nullptr;
  // Runs with m_interfaceLock held. If it fails, the slot stays null and the next request tries
  // again.
  std::unique_ptr<IQOVRAFuncBase> made(row->create(this));
  if (!made) return nullptr;
  // Ownership is settled before the pointer is published. Type 1 uses index 0.
  m_ownedInterfaces[static_cast<size_t>(type - 1)] = std::move(made);
  slot.store(m_ownedInterfaces[static_cast<size_t>(type - 1)].get(), std::memory_order_release);
  return slot.load(std::memory_order_relaxed);
}

int32_t QOVRAEntityImpl::SetState(int32_t state) {
  m_state.store(state);
  if (state == 1) {
    // State 1 switches stripping off in both trees; no other state touches the setting, so it is
    // not switched back on here.
    m_orgTree.SetStrip(false);
    m_mainTree.SetStrip(false);
  }
  return 0;
}

// The checks run in a fixed order and the first failure decides the reply: empty id, unknown
// channel, missing right, device offline. A channel that lacks the right is therefore reported so
// even when its device is offline.
int32_t QOVRAEntityImpl::GetChannelInfo(const char* channelId, int32_t mask, bool online) {
  if (channelId == nullptr || channelId[0] == '\0') return kReplyEmptyChannelId;
  DGP::DGPImp* tree = m_mainTree.GetImp();
  const int32_t unitType = UnitTypeOf(channelId);
  // An encoder channel may also be listed as a bay channel; it then needs the bay record and the
  // bay lookup, so this one flag chooses both.
  const bool checkpoint = unitType == kUnitEncoder && tree->HasBayChannel(channelId);
  std::unique_ptr<DGP::ChannelInfo> record = RecordOfUnitType(unitType, checkpoint);
  if (!record) return kReplyChannelUnknown;
  int32_t filled = -1;
  if (checkpoint) {
    const int32_t size = static_cast<int32_t>(sizeof(DGP::BayChannelInfo));
    filled = tree->GetBayChannelInfo(channelId, static_cast<DGP::BayChannelInfo*>(record.get()),
                                     &size);
  } else {
    filled = tree->GetChannelInfo(channelId, record.get());
  }
  if (filled != 0) return kReplyChannelUnknown;
  // -1 skips the rights check. Otherwise one common bit is enough: mask 6 passes with rights 4 and
  // fails with rights 1, and mask 0 always fails. The mask is sign-extended to 64 bits, so a
  // negative one also covers rights 32 to 63.
  if (mask != -1 && (static_cast<uint64_t>(static_cast<int64_t>(mask)) & record->m_rights) == 0)
    return kReplyNoRight;
  if (online) {
    int32_t status = 0;
    // A device whose status cannot be found is treated like one that is offline.
    if (tree->GetDeviceStatus(record->m_devId.c_str(), &status) != 0 || status != kDeviceOnline)
      return kReplyDeviceOffline;
  }
  return kReplyOk;
}

int32_t QOVRAEntityImpl::NextRequestSeq() {
  // fetch_add gives the value before the addition, so the 1 is added again to return this call's
  // own number. The atomic step alone keeps concurrent callers apart; no other data depends on it,
  // hence the relaxed order.
  return m_seq.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool QOVRAEntityImpl::IsCmsLoggedIn() const {
  // The CMS module is asked each time and nothing is cached here; without that module the answer
  // is false.
  const auto* state = m_moduleEnv->GetCapability<CmsLoginState>(kModuleCms);
  return state != nullptr && state->IsCmsLoggedIn();
}

orb::DMessageQueue* QOVRAEntityImpl::GetCallbackQueue() { return m_callback; }

int32_t QOVRAEntityImpl::RegisterCallback(int32_t type, QOVRACoreCallback cb, void* user) {
  // -1 stands for an entity without its callback module; otherwise the result is the module's own.
  return m_callback ? m_callback->RegisterCallback(type, cb, user) : -1;
}

int32_t QOVRAEntityImpl::UnregisterCallback(int32_t type, QOVRACoreCallback cb, void* user) {
  return m_callback ? m_callback->UnregisterCallback(type, cb, user) : -1;
}

QOVRAModule* QOVRAEntityImpl::GetModule(int32_t moduleType) const {
  // The FTP module is not in m_modules. The holder answers for the whole process, so the module
  // can be one that another entity started.
  if (moduleType == kModuleFtp) return FtpModuleHolder::Get().Module();
  for (size_t i = 0; i < kModuleCount; ++i) {
    if (kModuleRows[i].type == moduleType) return m_modules[i].Get();
  }
  return nullptr;
}

orb::DMessageQueue* QOVRAEntityImpl::GetModuleQueue(int32_t moduleType) {
  return GetModule(moduleType);
}

bool QOVRAEntityImpl::GetEncoderChannelRights(const char* channelId, uint64_t* rights) {
  if (channelId == nullptr || rights == nullptr) return false;
  DGP::EncChannelInfo channel;
  // rights is written only when the channel was found; on false the caller's value is unchanged.
  if (m_mainTree.GetImp()->GetChannelInfo(channelId, &channel) != 0) return false;
  *rights = channel.m_rights;
  return true;
}

bool QOVRAEntityImpl::SetMediaSessionState(int32_t kind, int32_t sessionId, int32_t state) {
  auto* marker = m_moduleEnv->GetCapability<MediaSessionMarker>(kModuleTransit);
  // False means either that there is no transit module or that the module did not accept the
  // change.
  return marker != nullptr && marker->SetSessionState(kind, sessionId, state);
}

bool QOVRAEntityImpl::IsDeliveringMedia() const {
  auto* marker = m_moduleEnv->GetCapability<MediaSessionMarker>(kModuleTransit);
  // The answer concerns the calling thread only; another thread may get a different one at the
  // same moment.
  return marker != nullptr && marker->IsDeliveringOnThisThread();
}

std::unique_ptr<IQOVRAEntity> CreateQOVRAEntity(int32_t createType) {
  // Comes before the entity, whose constructor already builds the socket engine. If the allocation
  // fails it is undone here, as no DestroyQOVRAEntity will follow.
  orb::DStartup();
  std::unique_ptr<IQOVRAEntity> entity(new (std::nothrow) QOVRAEntityImpl(createType));
  if (!entity) {
    orb::DCleanup();
    return nullptr;
  }
  ORB_LOG_INFO(kLogModule, "crate QOVRAEntity %p", static_cast<void*>(entity.get()));
  return entity;
}

void DestroyQOVRAEntity(std::unique_ptr<IQOVRAEntity> entity) {
  ORB_LOG_INFO(kLogModule, "release QOVRAEntity %p", static_cast<void*>(entity.get()));
  // Destroyed explicitly before DCleanup: the parameter would otherwise live until the function
  // returns, and the entity's destructor still has the socket engine and the workers to stop.
  entity.reset();
  orb::DCleanup();
}

}  // namespace Qovra
