// The general interface (type 1): session and configuration requests of the
// management server, and the device-group model they load. Every request
// operation posts one command to the management-server module and returns
// its sequence, or -1 when nothing was sent.
#pragma once

#include <cstdint>

#include "core/qovra_func_base.h"

namespace DGP {
class DGroupParser;
}

namespace Qovra {

class IQOVRAGeneral : public IQOVRAFuncBase {
 public:
  // 2: connects and logs in. -1 for a null text or while logged in.
  virtual int32_t Login(const char* address, int32_t port, const char* user,
                        const char* password) = 0;
  // 3.
  virtual int32_t Logout() = 0;
  // 4: loads the organisation and device trees below coding (level -1: all).
  virtual int32_t GetGroup(const char* coding, int32_t flag, int32_t level) = 0;
  // The entity's main device-group model, without a request.
  virtual DGP::DGroupParser* GetDGroupParser() = 0;
  // 7 and 8: a user's file kept by the server. SaveOwnerFile sends length
  // bytes of data whole.
  virtual int32_t GetOwnerFile(const char* fileName) = 0;
  virtual int32_t SaveOwnerFile(const char* fileName, const char* data, uint32_t length,
                                int32_t type, uint32_t tvWallId, uint32_t taskId,
                                const char* description) = 0;
  // 9: type 0 asks for the electronic-map server.
  virtual int32_t GetConfigInfo(int32_t type) = 0;
  // 10: the permission to set the local clock from the server.
  virtual int32_t SetSyncTime(bool allow) = 0;
  // 11: an operation-log entry.
  virtual int32_t SaveOptLog(const char* channelId, int64_t time, int32_t type,
                             const char* message) = 0;
  // Does nothing: 0 for a null first argument, else -1.
  virtual int32_t NoOperation(const void* first, int32_t second) = 0;
  // 12: the user's menu rights.
  virtual int32_t GetMenuRight() = 0;
};

}  // namespace Qovra
