/*
 * Builds the library's modules, starts and stops them in a fixed order, and gives callers the
 * function interfaces, module queues and channel checks. The constructor creates the modules, Init
 * starts them, and Uninit, which the destructor also calls, stops them. A factory set beforehand
 * can supply modules other than the callback module in place of the built-in classes. That factory
 * and the FTP module belong to the process rather than to one entity, each behind its own lock.
 */
#include "modules/qovra_entity_impl.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "base/d_logger.h"
#include "base/d_startup.h"
#include "base/d_str.h"
#include "base/d_timer_mgr.h"
#include "core/qovra_alarm_impl.h"
#include "core/qovra_general_impl.h"
#include "core/qovra_playback_impl.h"
#include "core/qovra_ptz_impl.h"
#include "core/qovra_real_impl.h"
#include "devicegroup/channel_info.h"
#include "modules/cms_client_mdl.h"
#include "modules/msg_callback_module.h"
#include "netengine/d_net_engine.h"
#include "toolkit/tool_kit_impl.h"

namespace Qovra {

namespace {

constexpr char kLogModule[] = "QOVRAEntity";

// Worker names of the modules (the extra module's worker has none).
constexpr char kTransitName[] = "transitMdl";
constexpr char kCmsName[] = "cmsClient";
constexpr char kPcsName[] = "pcsClient";
constexpr char kServerMgrName[] = "serverMgr";
constexpr char kFtpName[] = "FtpCommMdl";

// Unit types of the device tree.
constexpr int32_t kUnitEncoder = 1;
constexpr int32_t kDeviceOnline = 1;

struct FactorySlot {
  std::mutex lock;
  QOVRAEntityImpl::ModuleFactory factory = nullptr;
  void* user = nullptr;
};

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
    // Held while the module is built and started, so that two entities initialised at once cannot
    // each make one.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_module) {
      orb::DRef<QOVRAModule> module = make(kModuleFtp);
      if (!module) return false;
      module->SetThreadName(kFtpName);
      // A module that does not run would refuse every FTP request for good.
      if (module->Start() != orb::DMessageQueue::kOk) return false;
      // Stored after a successful start only: after a failure the holder stays empty and the next
      // Acquire tries afresh. The failed caller is not counted and must not call Release.
      m_module = std::move(module);
    }
    ++m_users;
    return true;
  }
  // The last user stops and releases the module.
  void Release() {
    orb::DRef<QOVRAModule> last;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // With two users the first Release leaves 1 and returns; the second reaches 0 and goes on. A
      // call without a user changes nothing.
      if (m_users == 0 || --m_users != 0) return;
      last = std::move(m_module);
    }
    // Stop runs outside the lock, because it may wait for a worker and Module() takes the same
    // lock.
    last->Stop();
    last->ClearMessages();
  }
  // The pointer carries no reference: it holds as long as some entity is still a user. Null while
  // there is none.
  QOVRAModule* Module() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_module.Get();
  }

 private:
  std::mutex m_lock;
  orb::DRef<QOVRAModule> m_module;  // guarded by m_lock
  int32_t m_users = 0;              // guarded by m_lock
};

// The library's own module of a type: a module on the base, which answers
// every request "not handled" until the module of that type is built.
orb::DRef<QOVRAModule> MakeBaseModule(int32_t moduleType, QOVRAEntityImpl* entity) {
  {
    std::lock_guard<std::mutex> guard(Factory().lock);
    // The factory runs under this lock, which is not recursive, so it must not call
    // SetModuleFactory. When it returns null, the built-in class below is used. For the FTP module
    // it gets a null entity.
    if (Factory().factory != nullptr) {
      orb::DRef<QOVRAModule> made = Factory().factory(moduleType, entity, Factory().user);
      if (made) return made;
    }
  }
  if (moduleType == kModuleCms && entity != nullptr) {
    return orb::DRef<QOVRAModule>(new (std::nothrow) CMSClientMdl(entity));
  }
  return orb::DRef<QOVRAModule>(new (std::nothrow) QOVRAModule(moduleType, entity));
}

orb::DRef<QOVRAModule> MakeFtpModule(int32_t moduleType) {
  return MakeBaseModule(moduleType, nullptr);
}

// Null is allowed: a module whose allocation failed stays null, and Uninit still passes it here.
void StopModule(QOVRAModule* module) {
  if (module != nullptr) module->Stop();
}

// The channel record class of a unit type, for the channel check.
std::unique_ptr<DGP::ChannelInfo> RecordOfUnitType(int32_t unitType, bool checkpoint) {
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
  const char* dollars[3] = {nullptr, nullptr, nullptr};
  for (const char* p = channelId; *p != '\0'; ++p) {
    if (*p != '$') continue;
    dollars[0] = dollars[1];
    dollars[1] = dollars[2];
    dollars[2] = p;
  }
  // Counting from the end tolerates a "$" inside the device id: "a$b$7$0$3" gives 7. Fewer than
  // three separators give 0, for which there is no record class, so the channel is reported
  // unknown.
  if (dollars[0] == nullptr) return 0;
  return std::atoi(dollars[0] + 1);
}

}  // namespace

void QOVRAEntityImpl::SetModuleFactory(ModuleFactory factory, void* user) {
  // Affects modules made from now on. An entity makes its own in the constructor, so the factory
  // has to be set before that.
  std::lock_guard<std::mutex> guard(Factory().lock);
  Factory().factory = factory;
  Factory().user = user;
}

QOVRAEntityImpl::QOVRAEntityImpl(int32_t createType)
    : m_engine(std::make_unique<orb::DNetEngine>(orb::DNetEngine::kModeIocp)),
      m_timerMgr(std::make_unique<orb::DTimerMgr>()),
      m_createType(createType) {
  // The modules receive this entity while it is still being built: until its turn comes, a module
  // not yet made reads as null in GetModule.
  m_cms = MakeModule(kModuleCms);
  m_pcs = MakeModule(kModulePcs);
  m_serverMgr = MakeModule(kModuleServerMgr);
  m_transit = MakeModule(kModuleTransit);
  m_callback = new (std::nothrow) MsgCallbackModule(this, &m_orgTree, &m_mainTree);
  m_extra = MakeModule(kModuleExtra);
  for (int32_t type : {kFuncGeneral, kFuncReal, kFuncPtz, kFuncPlayback, kFuncTalk,
                       kFuncIntelligent, kFuncAlarm, kFuncTvWall, kFuncExtra_M, kFuncPec,
                       kFuncGbt28181, kFuncServerInfo}) {
    GetFuncInterface(type);
  }
}

QOVRAEntityImpl::~QOVRAEntityImpl() {
  // Stops the workers first, so that none still runs when the interfaces and modules below go
  // away.
  Uninit();
  for (auto& slot : m_interfaces) slot.store(nullptr);
  for (auto& owned : m_ownedInterfaces) owned.reset();
  // Messages still listed may hold references to other modules.
  for (QOVRAModule* module : {m_pcs.Get(), m_serverMgr.Get(),
                              static_cast<QOVRAModule*>(m_callback.Get()), m_transit.Get(),
                              m_cms.Get(), m_extra.Get()}) {
    if (module != nullptr) module->ClearMessages();
  }
  m_cms = nullptr;
  m_pcs = nullptr;
  m_serverMgr = nullptr;
  m_transit = nullptr;
  m_callback = nullptr;
  m_extra = nullptr;
  // The engine and the timers go after the module references, so that a module destroyed above can
  // still use them.
  m_engine.reset();
  m_timerMgr.reset();  // joins the timer thread
}

orb::DRef<QOVRAModule> QOVRAEntityImpl::MakeModule(int32_t moduleType) {
  return MakeBaseModule(moduleType, this);
}

bool QOVRAEntityImpl::StartModule(QOVRAModule* module, const char* name) {
  if (module == nullptr) return false;
  if (name != nullptr) module->SetThreadName(name);
  return module->Start() == orb::DMessageQueue::kOk;
}

int32_t QOVRAEntityImpl::Init() {
  ORB_LOG_INFO(kLogModule, "init");
  // Set before anything can fail. Init undoes nothing on failure, so Uninit, called directly or by
  // the destructor, must be able to stop what was already started.
  m_uninitDone = false;
  m_toolKit.reset(new (std::nothrow) QovraToolKit::ToolKitImpl());
  if (!m_toolKit) return -1;
  m_toolKit->Init();
  if (m_engine->Start() < 0) {
    ORB_LOG_ERROR(kLogModule, "socket engine failed to start");
    return -1;
  }
  // Ends at the first failure and leaves the later modules unstarted. The callback module is
  // first, so that its queue runs before the others can post to it.
  if (!StartModule(m_callback.Get(), MsgCallbackModule::kQueueName) ||
      !StartModule(m_transit.Get(), kTransitName) || !StartModule(m_cms.Get(), kCmsName) ||
      !StartModule(m_pcs.Get(), kPcsName) || !StartModule(m_serverMgr.Get(), kServerMgrName) ||
      !StartModule(m_extra.Get(), nullptr)) {
    ORB_LOG_ERROR(kLogModule, "a module failed to start");
    return -1;
  }
  // Keeps one entity to one count in the shared holder, even when Init is called twice.
  if (!m_ftpUser) {
    if (!FtpModuleHolder::Get().Acquire(&MakeFtpModule)) return -1;
    m_ftpUser = true;
  }
  return 0;
}

int32_t QOVRAEntityImpl::Uninit() {
  if (m_uninitDone) return 0;
  m_uninitDone = true;
  ORB_LOG_INFO(kLogModule, "uninit");
  // From here on the CMS client restarts none of the modules stopped next.
  if (auto* cms = dynamic_cast<CMSClientMdl*>(m_cms.Get())) cms->BeginShutdown();
  StopModule(m_pcs.Get());
  StopModule(m_serverMgr.Get());
  StopModule(m_callback.Get());
  StopModule(m_transit.Get());
  StopModule(m_cms.Get());
  if (m_ftpUser) {
    FtpModuleHolder::Get().Release();
    m_ftpUser = false;
  }
  m_engine->Stop();
  StopModule(m_extra.Get());
  if (m_toolKit) {
    m_toolKit->Uninit();
    m_toolKit.reset();
  }
  return 0;
}

IQOVRAFuncBase* QOVRAEntityImpl::GetFuncInterface(int32_t type) {
  if (type < 1 || type > kFuncTypeCount) return nullptr;
  std::atomic<IQOVRAFuncBase*>& slot = m_interfaces[static_cast<size_t>(type - 1)];
  // Reads without the lock. Acquire pairs with the release store below, so that a thread that sees
  // the pointer also sees the finished object.
  if (IQOVRAFuncBase* existing = slot.load(std::memory_order_acquire)) return existing;
  orb::DScopedLock lock(m_interfaceLock);
  if (IQOVRAFuncBase* existing = slot.load(std::memory_order_acquire)) return existing;
  std::unique_ptr<IQOVRAFuncBase> made;
  switch (type) {
    case kFuncGeneral:
      made.reset(new (std::nothrow) QOVRAGeneral(this));
      break;
    case kFuncReal:
      made.reset(new (std::nothrow) QOVRAReal(this));
      break;
    case kFuncPtz:
      made.reset(new (std::nothrow) QOVRAPtz(this));
      break;
    case kFuncPlayback:
      made.reset(new (std::nothrow) QOVRAPlayback(this));
      break;
    case kFuncAlarm:
      made.reset(new (std::nothrow) QOVRAAlarm(this));
      break;
    default:
      // The other interfaces are not part of this build.
      return nullptr;
  }
  if (!made) return nullptr;
  m_ownedInterfaces[static_cast<size_t>(type - 1)] = std::move(made);
  slot.store(m_ownedInterfaces[static_cast<size_t>(type - 1)].get(), std::memory_order_release);
  return slot.load(std::memory_order_relaxed);
}

int32_t QOVRAEntityImpl::SetState(int32_t state) {
  m_state.store(state);
  if (state == 1) {
    m_orgTree.SetStrip(false);
    m_mainTree.SetStrip(false);
  }
  return 0;
}

// Hands out no channel data, just a code for the first check that fails: id, channel, right,
// device state.
int32_t QOVRAEntityImpl::GetChannelInfo(const char* channelId, int32_t mask, bool online) {
  if (channelId == nullptr || channelId[0] == '\0') return kReplyEmptyChannelId;
  DGP::DGPImp* tree = m_mainTree.GetImp();
  const int32_t unitType = UnitTypeOf(channelId);
  // Checkpoint channels share the encoder's unit type but have their own record and query, so the
  // tree is asked which one it is.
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
  // One shared bit is enough: mask 6 against rights 4 passes, against 8 it does not. A mask of -1
  // skips the check, while 0 can match no right and is refused.
  if (mask != -1 && (static_cast<uint64_t>(static_cast<int64_t>(mask)) & record->m_rights) == 0)
    return kReplyNoRight;
  if (online) {
    int32_t status = 0;
    if (tree->GetDeviceStatus(record->m_devId.c_str(), &status) != 0 || status != kDeviceOnline)
      return kReplyDeviceOffline;
  }
  return kReplyOk;
}

// fetch_add returns the old value: a counter at 7 gives 8. Relaxed order is enough, since the
// counter publishes no other data.
int32_t QOVRAEntityImpl::NextRequestSeq() {
  return m_seq.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool QOVRAEntityImpl::IsCmsLoggedIn() const {
  // A factory's module need not offer this interface; it then counts as not logged in, as does a
  // missing module.
  const auto* state = dynamic_cast<const CmsLoginState*>(m_cms.Get());
  return state != nullptr && state->IsCmsLoggedIn();
}

orb::DMessageQueue* QOVRAEntityImpl::GetCallbackQueue() { return m_callback.Get(); }

int32_t QOVRAEntityImpl::RegisterCallback(int32_t type, QOVRACoreCallback cb, void* user) {
  return m_callback ? m_callback->RegisterCallback(type, cb, user) : -1;
}

int32_t QOVRAEntityImpl::UnregisterCallback(int32_t type, QOVRACoreCallback cb, void* user) {
  return m_callback ? m_callback->UnregisterCallback(type, cb, user) : -1;
}

QOVRAModule* QOVRAEntityImpl::GetModule(int32_t moduleType) const {
  switch (moduleType) {
    case kModuleCallback:
      return m_callback.Get();
    case kModuleCms:
      return m_cms.Get();
    case kModulePcs:
      return m_pcs.Get();
    case kModuleTransit:
      return m_transit.Get();
    case kModuleServerMgr:
      return m_serverMgr.Get();
    case kModuleExtra:
      return m_extra.Get();
    case kModuleFtp:
      return FtpModuleHolder::Get().Module();
    default:
      return nullptr;
  }
}

orb::DMessageQueue* QOVRAEntityImpl::GetModuleQueue(int32_t moduleType) {
  return GetModule(moduleType);
}

bool QOVRAEntityImpl::GetEncoderChannelRights(const char* channelId, uint64_t* rights) {
  if (channelId == nullptr || rights == nullptr) return false;
  DGP::EncChannelInfo channel;
  if (m_mainTree.GetImp()->GetChannelInfo(channelId, &channel) != 0) return false;
  *rights = channel.m_rights;
  return true;
}

bool QOVRAEntityImpl::SetMediaSessionState(int32_t kind, int32_t sessionId, int32_t state) {
  auto* marker = dynamic_cast<MediaSessionMarker*>(m_transit.Get());
  return marker != nullptr && marker->SetSessionState(kind, sessionId, state);
}

std::unique_ptr<IQOVRAEntity> CreateQOVRAEntity(int32_t createType) {
  // Must precede the constructor, which creates the network engine. Each startup needs one
  // cleanup: here when the allocation fails, otherwise in DestroyQOVRAEntity, so an entity has to
  // be given back there and not just dropped.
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
  // Explicit, because the parameter would otherwise live until the function returns, after
  // DCleanup.
  entity.reset();
  orb::DCleanup();
}

}  // namespace Qovra
