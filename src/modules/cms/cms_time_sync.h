// The management-server client's clock synchronisation: the server drives a
// two-round "syncTime" exchange over the session, and when the host allowed
// it the client sets the machine's local clock by the measured offset,
// through the platform's set-local-time hook. All on the module's worker.
#pragma once

#include <cstdint>

#include "modules/server/server_client_module.h"

namespace Qovra {

class CmsTimeSync : public ServerClientFamily {
 public:
  // A step 3 counts only within this many seconds of its step 1.
  static constexpr int64_t kStepWindowSeconds = 60;
  // The years the clock may be set to.
  static constexpr int32_t kFirstYear = 1970;
  static constexpr int32_t kLastYear = 2035;

  using ServerClientFamily::ServerClientFamily;

  // Row of SetSyncTimeMsg (10): the host's permission; answered 0.
  int32_t HandleSetSyncTime(QOVRAMessage* msg);
  // The server's "syncTime" (137): answered with the next step, or step 4
  // (the client will not follow) without permission.
  int32_t OnSyncTimeRequest(CFLMessage* request);

  // Moves the local clock by offset seconds: the hook's result (non-zero
  // when set, 0 when the platform refused), -1 for a date outside
  // kFirstYear..kLastYear.
  static int32_t SetLocalClock(int64_t offsetSeconds);
  // The offset of one exchange: server and local times at steps 1 and 3.
  static int64_t OffsetOf(int64_t s1, int64_t l1, int64_t s3, int64_t l3) {
    return ((s3 - s1) + (l3 - l1)) / 4 + ((s1 + s3) - (l1 + l3)) / 2;
  }

 private:
  bool m_permitted = false;
  // The step 1 of the exchange under way, on connection m_stepSid.
  bool m_haveStep1 = false;
  int32_t m_stepSid = -1;
  int64_t m_s1 = 0;
  int64_t m_l1 = 0;
};

}  // namespace Qovra
