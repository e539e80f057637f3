/*
 * Drops one reference; a negative count is logged and still returned.
 */
#include "rtp/rtp_packet_base.h"

#include "base/d_logger.h"

int CRTPPacketBase::DecrementAndCheck() {
  const int left = DecrementRef();
  if (left < 0) ORB_MEDIA_LOG_DEBUG("error, _ref %d < 0", left);
  return left;
}
