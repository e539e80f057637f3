// Device and sub-department records: caller-owned copies filled by the model.
#pragma once

#include <cstdint>

#include "base/d_str.h"

namespace DGP {

// A device as the model hands it out. m_type is the flat device type of the
// device's type code; the two texts and three numbers in the middle are
// unused and stay as constructed. m_password is handed out in clear because
// the host needs it: never log a filled record.
class DeviceInfo {
 public:
  orb::DStr m_id;
  orb::DStr m_name;
  orb::DStr m_manufacturer;
  orb::DStr m_model;
  orb::DStr m_user;
  orb::DStr m_password;
  orb::DStr m_ip;
  int32_t m_type = 1;
  int32_t m_port = 0;
  orb::DStr m_reserveText1;
  orb::DStr m_reserveText2;
  int32_t m_reserve1 = 0;
  int32_t m_reserve2 = 0;
  int32_t m_reserve3 = 0;
  orb::DStr m_deviceCN;
  orb::DStr m_deviceSN;
  uint64_t m_rights = 0;
  orb::DStr m_deviceIp;
  int32_t m_devicePort = 0;
};

class DepInfo {
 public:
  orb::DStr m_coding;
  orb::DStr m_name;
  orb::DStr m_modifytime;
  orb::DStr m_sn;
};

}  // namespace DGP
