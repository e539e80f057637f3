// The handle through which the entity and every caller reach a device-group
// model.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "devicegroup/dgp_imp.h"

namespace orb {
class DStr;
}

namespace DGP {

class DGroupParser {
 public:
  DGroupParser();
  virtual ~DGroupParser();
  DGroupParser(const DGroupParser&) = delete;
  DGroupParser& operator=(const DGroupParser&) = delete;

  // The model; every query takes its lock.
  DGPImp* GetImp() const { return m_imp.get(); }

  // The model's GetDepDeviceId; out is the empty text when nothing is found.
  int32_t GetDepDeviceId(const char* coding, int32_t position, orb::DStr& out);
  // The device id a channel id names. With the strip flag set (the default)
  // every id with enough "$" is cut (0), others pass unchanged (-1); with it
  // clear only ids of channels the model holds are cut and every other id
  // passes unchanged as a device id (0). out may be id itself.
  int32_t GetDevIdByChnlId(const orb::DStr& id, orb::DStr& out);

  // Any thread, without the model's lock.
  void SetStrip(bool strip) { m_strip.store(strip, std::memory_order_relaxed); }
  bool GetStrip() const { return m_strip.load(std::memory_order_relaxed); }

 private:
  std::unique_ptr<DGPImp> m_imp;
  std::atomic<bool> m_strip{true};
};

}  // namespace DGP
