// The client's side of the map areas: fetches the areas, their positions,
// the device-area relations and the area rights from the management server
// through the CMS module and loads them into the tool kit's area document;
// sends added, modified and deleted areas and changed relations back; and
// passes the device OSD configuration on to the server manager.
//
// Each add or modify command carries its own area record (and an add its
// devices), so that concurrent edits from several host threads never mix.
#pragma once

#include <cstdint>

#include "core/qovra_module.h"
#include "core/qovra_module_capabilities.h"
#include "platform/critical_section.h"

namespace QovraToolKit {
class IXMLArea;
}

namespace Qovra {

class ExtraModule : public QOVRAModule, public ExtraAreaReader {
 public:
  explicit ExtraModule(QOVRAModuleEnv* env);

  // Owner. Takes the tool kit's area document, then starts the worker.
  int32_t Start() override;
  // Owner. Joins the worker first, then lets go of the area document, so
  // that no answer still queued meets a document that is gone.
  int32_t Stop() override;

  // ExtraAreaReader: any thread, under the area lock; empty results (empty
  // tables, 0, false, and -1 from GetAreaInfo) while the module is stopped.
  QovraToolKit::AreaMap GetAreaInfos() override;
  QovraToolKit::DeviceAreaMap GetDevAreaRelations() override;
  bool IsRightEnabled(int32_t bit) override;
  int32_t GetAreaInfo(int32_t areaId, AreaInfo* info) override;
  int32_t GetAreaCountByType(int32_t areaType) override;
  int32_t GetDevAreaCount(const orb::DStr& deviceId) override;
  bool IsAreaNameUsed(const orb::DStr& name) override;

 protected:
  ~ExtraModule() override;

  // Worker.
  int32_t DealWithOneRequest(QOVRAMessage* msg) override;
  int32_t DealWithOneResponse(QOVRAMessage* msg) override;

 private:
  struct RequestRow {
    int32_t cmdId;
    int32_t (ExtraModule::*handle)(QOVRAMessage* msg);
  };
  static const RequestRow kRequestRows[];

  // Request rows (worker): 0 once passed on or answered, else the reply.
  int32_t ForwardToCms(QOVRAMessage* msg);
  int32_t SendArea(QOVRAMessage* msg);
  int32_t UploadRelations(QOVRAMessage* msg);
  int32_t RelateDevice(QOVRAMessage* msg);
  int32_t UnrelateDevice(QOVRAMessage* msg);
  int32_t SendOsdConfig(QOVRAMessage* msg);

  // The good answer of a passed-on request, applied to the document under
  // the area lock: the reply code it is answered on with.
  int32_t ApplyAnswer(QOVRAMessage* msg);
  // A relation upload of the changed relations, posted to this module.
  void PostRelationUpload();
  int32_t Forward(QOVRAMessage* msg, int32_t moduleType);

  platform::CriticalSection m_areaLock;
  QovraToolKit::IXMLArea* m_area QOVRA_GUARDED_BY(m_areaLock) = nullptr;  // not owned
};

}  // namespace Qovra
