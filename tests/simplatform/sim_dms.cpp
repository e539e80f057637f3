/*
 * Answers client commands by operation code and builds messages that are pushed to logged-in
 * connections. OnCommand sends option requests to AnswerOption, may turn a PTZ arrange request
 * into a refusal, and gives the rest the plain answer. The setters store the device status and the
 * lock holder, which the answers read later; both sides take RecordLock(), and it is released
 * before an answer is sent. Pushes go through PushToLoggedIn, which is given a function that
 * builds and sends a message for one connection.
 */
#include "simplatform/sim_dms.h"

#include "base/d_ref_obj.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/text_scan.h"
#include "protocol/messages/client/cfl_cu_connect_to_dms.h"
#include "protocol/messages/client/cfl_cu_ptz_arrange.h"
#include "protocol/messages/client/cfl_cu_ptz_notify.h"
#include "protocol/messages/extended/cfl_option_message.h"

namespace simplatform {

SimDms::SimDms() : SimSessionServer("simDms", kOpLogin) {}

// Stops while this class is still whole: once its destructor has finished, its members are gone
// and virtual calls no longer reach OnCommand or FillLoginAnswer.
SimDms::~SimDms() { Stop(); }

void SimDms::SetDeviceStatus(const std::map<std::string, std::string>& values) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_deviceStatus = values;
}

void SimDms::SetLockHolder(const std::string& holder, uint8_t level) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_lockHolder = holder;
  m_lockLevel = level;
}

void SimDms::FillLoginAnswer(CFLMessageResponse& answer) {
  if (auto* login = CFLMessageCast<CFLCUConnectToDMSResponse>(&answer)) login->m_session = Session();
}

void SimDms::OnCommand(int32_t connection, CFLMessage& request, std::string_view) {
  if (request.m_operation == kOpOption) {
    AnswerOption(connection, request);
    return;
  }
  if (request.m_operation == kOpPtzArrange) {
    std::string holder;
    uint8_t level = 0;
    {
      // Holder and level are copied under one lock so that they belong together, and the inner
      // block frees it before the answer is built and sent.
      std::lock_guard<std::mutex> lock(RecordLock());
      holder = m_lockHolder;
      level = m_lockLevel;
    }
    orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
    auto* refused = CFLMessageCast<CFLCUPtzArrangeResponse>(answer.Get());
    // With no holder the answer goes out as CreateResponse made it.
    if (refused != nullptr && !holder.empty()) {
      refused->Http().m_status = kLockedStatus;
      protocol::CopyCut(refused->m_clientname, holder);
      refused->m_level = level;
    }
    if (answer) Answer(connection, request, *answer);
    return;
  }
  AnswerPlain(connection, request);
}

void SimDms::AnswerOption(int32_t connection, CFLMessage& request) {
  auto* asked = CFLMessageCast<CFLOptionRequest>(&request);
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  auto* response = CFLMessageCast<CFLOptionResponse>(answer.Get());
  if (asked == nullptr || asked->Option() == nullptr || response == nullptr ||
      response->Option() == nullptr) {
    return;
  }
  const std::string name = asked->Option()->m_name;
  CFLOption& out = *response->Option();
  if (name == "DeviceStatusInfo") {
    out.m_name = name;
    std::lock_guard<std::mutex> lock(RecordLock());
    for (const auto& entry : m_deviceStatus) out.Set(entry.first.c_str(), entry.second.c_str());
    out.Set("DevId", asked->Option()->Get("DevId"));
  } else if (name == "QueryAlarmInEnableStatus" || name == "AlarmInEnable" ||
             name == "AlarmInDisable") {
    // The device reports the input's state after the command.
    out.m_name = name == "AlarmInDisable" ? "AlarmInDisableReport" : "AlarmInEnableReport";
    out.Set("DevId", asked->Option()->Get("DevId"));
    out.Set("Channel", asked->Option()->Get("Channel"));
  }
  // A name that matched no branch still gets an answer, with the option as CreateResponse made it.
  Answer(connection, request, *response);
}

int SimDms::PushPtzNotify(const std::string& channelId, uint32_t channel, const std::string& client,
                          uint8_t level, uint32_t msgType) {
  // Captures by value: the function builds a separate message for each connection it is called
  // with and holds no reference to the arguments.
  return PushToLoggedIn([=](int32_t connection) {
    CFLCUPtzNotifyRequest push;
    StampPush(push);
    protocol::CopyCut(push.m_id, channelId);
    push.m_channelno = channel;
    protocol::CopyCut(push.m_clientname, client);
    push.m_level = level;
    push.m_msgtype = msgType;
    Send(connection, push);
  });
}

int SimDms::PushOption(const std::string& name, const std::map<std::string, std::string>& values) {
  return PushToLoggedIn([this, name, values](int32_t connection) {
    CFLOptionRequest push;
    if (push.Option() == nullptr) return;
    StampPush(push);
    push.Option()->m_name = name;
    for (const auto& entry : values) push.Option()->Set(entry.first.c_str(), entry.second.c_str());
    Send(connection, push);
  });
}

}  // namespace simplatform
