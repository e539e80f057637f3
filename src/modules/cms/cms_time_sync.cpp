#include "modules/cms/cms_time_sync.h"

#include "base/d_logger.h"
#include "base/d_ref_obj.h"
#include "core/general_msgs.h"
#include "platform/clock.h"
#include "protocol/messages/interserver/cfl_sync_time.h"

namespace Qovra {

namespace {

constexpr uint32_t kStepStart = 1;
constexpr uint32_t kStepMeasure = 3;
// The answer that tells the server the client will not follow.
constexpr uint32_t kStepRefused = 4;

int64_t LocalNowSeconds() { return platform::UnixTimeMs() / 1000; }

}  // namespace

int32_t CmsTimeSync::HandleSetSyncTime(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<SetSyncTimeMsg>();
  if (body == nullptr) return kReplyNoBody;
  m_permitted = body->m_allow;
  if (!m_permitted) m_haveStep1 = false;
  QOVRAMessage::Response(msg, kReplyOk);
  return 0;
}

int32_t CmsTimeSync::OnSyncTimeRequest(CFLMessage* request) {
  auto* sync = CFLMessageCast<CFLSyncTimeRequest>(request);
  if (sync == nullptr) return -1;
  // The local time of the arrival: read before the answer goes, so the
  // time spent answering is not counted as the server's.
  const int64_t local = LocalNowSeconds();
  CFLMessageResponse* made = CFLMessage::CreateResponse(*request);
  auto* answer = made != nullptr ? CFLMessageCast<CFLSyncTimeResponse>(made) : nullptr;
  orb::DRef<CFLMessage> hold(made);
  if (answer == nullptr) return -1;
  answer->m_step = m_permitted ? sync->m_step + 1 : kStepRefused;
  m_module.SendPdu(answer);
  if (!m_permitted) return -1;

  const int32_t sid = m_module.GetSid();
  if (sync->m_step == kStepStart) {
    m_haveStep1 = true;
    m_stepSid = sid;
    m_s1 = sync->m_time;
    m_l1 = local;
    return 0;
  }
  if (sync->m_step != kStepMeasure) return 0;
  // A step 1 of another connection, or from long ago, would put hours into
  // the offset.
  const bool fresh = m_haveStep1 && m_stepSid == sid && local >= m_l1 &&
                     local - m_l1 <= kStepWindowSeconds;
  const int64_t s1 = m_s1;
  const int64_t l1 = m_l1;
  m_haveStep1 = false;
  if (!fresh) {
    ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl syncTime step 3 without its step 1, clock kept");
    return -1;
  }
  const int64_t offset = OffsetOf(s1, l1, sync->m_time, local);
  const int32_t set = SetLocalClock(offset);
  ORB_LOG_INFO(m_module.LogName(), "CMSClientMdl syncTime offset %lld s: %d",
               static_cast<long long>(offset), set);
  return 0;
}

int32_t CmsTimeSync::SetLocalClock(int64_t offsetSeconds) {
  const int64_t targetMs = platform::UnixTimeMs() + offsetSeconds * 1000;
  platform::SystemTime target{};
  platform::UnixMsToLocalTime(targetMs, &target);
  if (targetMs < 0 || target.year < kFirstYear || target.year > kLastYear) return -1;
  target.millisecond = 0;
  return platform::SetLocalTime(target);
}

}  // namespace Qovra
