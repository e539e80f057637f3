// The client of the central management server ("cmsClient"): logs the user
// in and out, keeps the session alive with heartbeats, notices the loss of
// the connection and logs in again by itself, carries the library's
// requests to the server, and fills the device trees from the server's
// organisation and device documents. Its rows on the server-client base;
// the families are collaborators (cms_session.h, cms_tree_loader.h,
// cms_owner_file.h, cms_server_requests.h, cms_server_lists.h,
// cms_time_sync.h, cms_record_requests.h, cms_media_requests.h,
// cms_scheme_requests.h, cms_server_status.h, cms_resource_requests.h).
#pragma once

#include <cstdint>

#include "core/qovra_module_capabilities.h"
#include "modules/cms/cms_media_requests.h"
#include "modules/cms/cms_owner_file.h"
#include "modules/cms/cms_record_requests.h"
#include "modules/cms/cms_scheme_requests.h"
#include "modules/cms/cms_resource_requests.h"
#include "modules/cms/cms_server_lists.h"
#include "modules/cms/cms_server_requests.h"
#include "modules/cms/cms_server_status.h"
#include "modules/cms/cms_session.h"
#include "modules/cms/cms_time_sync.h"
#include "modules/cms/cms_tree_loader.h"
#include "modules/server/server_client_module.h"

namespace Qovra {

class CMSClientMdl : public ServerClientModule,
                     public CmsLoginState,
                     public CmsSessionUser,
                     public ModuleShutdownNotice {
 public:
  static constexpr const char* kQueueName = "cmsClient";
  // The module name of its log lines.
  static constexpr const char* kLogModule = "CMSClientMdl";

  // env is not owned and outlives the module.
  explicit CMSClientMdl(QOVRAModuleEnv* env);

  // CmsLoginState, ModuleShutdownNotice.
  bool IsCmsLoggedIn() const override { return IsLoggedIn(); }
  uint32_t CmsUserId() const override { return m_session.UserId(); }
  orb::DStr CmsUserName() const override { return m_session.UserName(); }
  void BeginShutdown() override { m_session.BeginShutdown(); }

 protected:
  ~CMSClientMdl() override;

  void OnReconnectTick() override { m_session.OnReconnectTick(); }
  void OnConnectionLost(int32_t sid) override { m_session.OnConnectionLost(sid); }
  void OnStarting() override { m_session.OnStarting(); }
  void OnStopping() override { m_session.BeginShutdown(); }
  void OnNotice(QOVRAMessage* msg) override;

 private:
  CmsSession m_session{*this};
  CmsTreeLoader m_trees{*this};
  CmsOwnerFile m_files{*this};
  CmsServerLists m_lists{*this};
  CmsRecordRequests m_records{*this};
  CmsMediaRequests m_media{*this, m_records};
  CmsSchemeRequests m_schemes{*this, m_records};
  CmsTimeSync m_clock{*this};
  CmsServerStatus m_status{*this};
  CmsResourceRequests m_resources{*this, m_session};
  CmsServerRequests m_pushed{*this, m_lists, m_clock, m_schemes, m_status};
};

}  // namespace Qovra
