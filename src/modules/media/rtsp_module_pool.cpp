#include "modules/media/rtsp_module_pool.h"

#include <cstring>
#include <new>

namespace Qovra {

std::atomic<int32_t> RtspModulePool::s_nextModuleId{0};

RtspModulePool::RtspRef RtspModulePool::Create(int32_t transport) {
  const int32_t id = ++s_nextModuleId;
  RtspRef module(new (std::nothrow) CRTSPClientCommMdl(m_env, id, transport, kOneModulePerSession));
  if (!module) return nullptr;
  orb::DScopedLock lock(m_lock);
  m_modules[id] = module;
  return module;
}

RtspModulePool::RtspRef RtspModulePool::Get(int32_t id) const {
  orb::DScopedLock lock(m_lock);
  auto it = m_modules.find(id);
  return it != m_modules.end() ? it->second : nullptr;
}

void RtspModulePool::Delete(int32_t id) {
  RtspRef module;
  {
    orb::DScopedLock lock(m_lock);
    auto it = m_modules.find(id);
    if (it == m_modules.end()) return;
    module = it->second;
    m_modules.erase(it);
  }
  module->Stop();
}

std::vector<RtspModulePool::RtspRef> RtspModulePool::FindByServer(const MediaUrlAddrs& a) const {
  std::vector<RtspRef> found;
  orb::DScopedLock lock(m_lock);
  for (const auto& entry : m_modules) {
    CRTSPClientCommMdl* m = entry.second.Get();
    if (std::strcmp(m->GetFirstHost(), a.hosts[0]) != 0) continue;
    if (m->IsSameServer(a.ports[0], a.hosts[1], a.ports[1], a.hosts[2], a.ports[2], a.hosts[3],
                        a.ports[3])) {
      found.push_back(entry.second);
    }
  }
  return found;
}

size_t RtspModulePool::Count() const {
  orb::DScopedLock lock(m_lock);
  return m_modules.size();
}

void RtspModulePool::StartAll() {
  std::vector<RtspRef> modules;
  {
    orb::DScopedLock lock(m_lock);
    for (auto& entry : m_modules) modules.push_back(entry.second);
  }
  for (RtspRef& module : modules) module->Start();
}

void RtspModulePool::StopAll() {
  // Every session is unbound while its module can still be found: a close
  // retried on the owner's worker meanwhile finds no module once the pool
  // is emptied, takes its session as done and frees it, so a module still
  // bound then would go on delivering frames into the freed session.
  std::vector<RtspRef> bound;
  {
    orb::DScopedLock lock(m_lock);
    for (auto& entry : m_modules) bound.push_back(entry.second);
  }
  for (RtspRef& module : bound) module->UnbindRtpSession();
  std::map<int32_t, RtspRef> modules;
  {
    orb::DScopedLock lock(m_lock);
    modules.swap(m_modules);
  }
  for (auto& entry : modules) {
    entry.second->UnbindRtpSession();
    entry.second->Stop();
  }
}

}  // namespace Qovra
