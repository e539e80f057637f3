// The login of the end-to-end tests: the simulated management server's one
// account on loopback.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qovra/qovra.h"

namespace integration_test {

// QOVRA_Login to 127.0.0.1:port as user/password; its result.
inline int32_t LoginToSim(int32_t handle, int32_t port, int32_t timeoutMs, const char* user = "demo",
                          const char* password = "demo") {
  QOVRALoginInfo info{};
  std::snprintf(info.ip, sizeof(info.ip), "%s", "127.0.0.1");
  info.port = port;
  std::snprintf(info.user, sizeof(info.user), "%s", user);
  std::snprintf(info.password, sizeof(info.password), "%s", password);
  return QOVRA_Login(handle, &info, timeoutMs);
}

}  // namespace integration_test
