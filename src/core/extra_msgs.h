// Bodies of the map-area, GPS-state and OSD commands (1002 to 1016).
#pragma once

#include <cstdint>
#include <vector>

#include "base/d_str.h"
#include "core/data_block.h"
#include "core/qovra_cb_message.h"
#include "toolkit/xml_area.h"

namespace Qovra {

class AskForAreaInfoMsg : public QOVRACBMessage {
 public:
  DataBlock m_data;  // out: the area list document
};

class AskForDevAreaRelationMsg : public QOVRACBMessage {
 public:
  DataBlock m_data;  // out: the device-area relation document
};

class AskForAreaPointsMsg : public QOVRACBMessage {
 public:
  int32_t m_areaId = 0;
  DataBlock m_data;  // out: the area position document
};

class AskForAreaRightsMsg : public QOVRACBMessage {
 public:
  DataBlock m_data;  // out: the right configuration document
};

class AskForLastGpsStatusMsg : public QOVRACBMessage {
 public:
  DataBlock m_data;  // out, as the server sends it
};

class AskForLastDevStatusMsg : public QOVRACBMessage {
 public:
  DataBlock m_data;  // out, as the server sends it
};

// The area record travels in the command (the interface fills it), so that
// edits from several threads never mix; the extra module builds the
// position document from its points.
class AddAreaMsg : public QOVRACBMessage {
 public:
  int32_t m_areaId = 0;
  int32_t m_areaType = 1;
  char m_attr[32] = {};
  char m_name[64] = {};
  int32_t m_maxSpeed = 0;
  int32_t m_carLimit = 0;
  std::vector<AreaPoint> m_points;
  // An add: the devices to relate to the new area once it has its id.
  std::vector<orb::DStr> m_deviceIds;
  DataBlock m_positions;  // the area position document
};

class DelAreaMsg : public QOVRACBMessage {
 public:
  int32_t m_areaId = 0;
};

// As AddAreaMsg, for the area of m_areaId. The interface sends no points:
// when m_points is empty the extra module fills it from the area's stored
// outline, so that a modify never sends or stores an area without its
// polygon.
class ModAreaMsg : public AddAreaMsg {};

class UploadRelationMsg : public QOVRACBMessage {
 public:
  DataBlock m_data;  // the relation document of the changed devices
};

// 1012 and 1013 change the relation table at once; the extra module answers
// 0 once applied, so that a waiting caller hears of it.
class AddAreaInDevMsg : public QOVRACBMessage {
 public:
  orb::DStr m_deviceId;
  int32_t m_areaId = 0;
  int32_t m_areaType = 0;
};

class DelAreaInDevMsg : public QOVRACBMessage {
 public:
  orb::DStr m_deviceId;
  int32_t m_areaId = 0;
};

class NotifyAreaChangeMsg : public QOVRACBMessage {};
class NotifyRelationChangeMsg : public QOVRACBMessage {};

class SetDeviceOsdInfoMsg : public QOVRACBMessage {
 public:
  orb::DStr m_deviceId;
  orb::DStr m_osdText;
  DataBlock m_data;  // the OSD configuration document
};

}  // namespace Qovra
