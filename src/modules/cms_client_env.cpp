#include "modules/cms_client_env.h"

#include "modules/cms_client_mdl.h"
#include "modules/qovra_entity_impl.h"

namespace Qovra {

namespace {

class EntityCMSClientEnv final : public CMSClientEnv {
 public:
  explicit EntityCMSClientEnv(QOVRAEntityImpl* entity) : m_entity(entity) {}

  int32_t NextRequestSeq() override { return m_entity->NextRequestSeq(); }
  orb::DNetEngine* GetNetEngine() override { return m_entity->GetNetEngine(); }
  orb::DTimerMgr* GetTimerMgr() override { return m_entity->GetTimerMgr(); }
  DGP::DGroupParser* GetMainTree() override { return m_entity->GetMainGroupParser(); }
  DGP::DGroupParser* GetOrgTree() override { return m_entity->GetOrgTree(); }
  int32_t GetState() override { return m_entity->GetState(); }
  QOVRAModule* GetModule(int32_t moduleType) override { return m_entity->GetModule(moduleType); }

 private:
  QOVRAEntityImpl* const m_entity;
};

}  // namespace

std::unique_ptr<CMSClientEnv> MakeEntityCMSClientEnv(QOVRAEntityImpl* entity) {
  if (entity == nullptr) return nullptr;
  return std::make_unique<EntityCMSClientEnv>(entity);
}

// Here rather than beside the other constructor, so that a module built on
// a test's services does not pull the entity in.
CMSClientMdl::CMSClientMdl(QOVRAEntityImpl* entity)
    : CMSClientMdl(entity, MakeEntityCMSClientEnv(entity)) {}

}  // namespace Qovra
