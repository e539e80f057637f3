// The transit module's RTSP client modules, one per media session, by
// module id. The worker creates and deletes them; the host's talk send path
// and the diagnostics read the pool from their own threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "base/d_ref_obj.h"
#include "base/d_scoped_lock.h"
#include "modules/media/rtsp_client_comm_mdl.h"
#include "platform/thread_annotations.h"
#include "rtsp/rtsp_media_url.h"

namespace Qovra {

class QOVRAModuleEnv;

class RtspModulePool {
 public:
  using RtspRef = orb::DRef<CRTSPClientCommMdl>;
  static constexpr bool kOneModulePerSession = true;

  // env is not owned and outlives the pool.
  explicit RtspModulePool(QOVRAModuleEnv* env) : m_env(env) {}

  // Worker. A new module for that transport under a new id, not started;
  // null when it cannot be made.
  RtspRef Create(int32_t transport);
  // Any thread. The module with that id, or null.
  RtspRef Get(int32_t id) const;
  // Worker. Takes the module out and stops it.
  void Delete(int32_t id);
  // Worker. The modules whose four candidates are the URL's, in id order.
  std::vector<RtspRef> FindByServer(const MediaUrlAddrs& addrs) const;
  // Any thread (tests, diagnostics).
  size_t Count() const;
  // Owner. Starts every module.
  void StartAll();
  // Owner. Empties the pool, unbinding and stopping every module.
  void StopAll();

 private:
  QOVRAModuleEnv* const m_env;
  mutable orb::DCriticalSection m_lock;
  std::map<int32_t, RtspRef> m_modules QOVRA_GUARDED_BY(m_lock);

  static std::atomic<int32_t> s_nextModuleId;
};

}  // namespace Qovra
