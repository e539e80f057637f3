/*
 * Answers environment queries from a table keyed by device type and sub-type, gives other commands
 * a plain answer, and pushes environment reports on demand. SetEnvEntries and AnswerEnvQuery share
 * the table under RecordLock(), so entries may change while the server runs.
 */
#include "simplatform/sim_pes.h"

#include "base/d_ref_obj.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_env.h"
#include "protocol/text_scan.h"

namespace simplatform {

SimPes::SimPes() : SimSessionServer("simPes", kOpLogin) {}

// Stopped before m_entries is destroyed, as a query still being answered would read it.
SimPes::~SimPes() { Stop(); }

void SimPes::SetEnvEntries(uint32_t devType, uint32_t subType,
                           const std::vector<SimEnvEntry>& entries) {
  std::lock_guard<std::mutex> lock(RecordLock());
  // Replaces the whole list of this pair; nothing is appended.
  m_entries[{devType, subType}] = entries;
}

void SimPes::OnCommand(int32_t connection, CFLMessage& request, std::string_view) {
  if (request.m_operation == kOpEnvQuery) {
    AnswerEnvQuery(connection, request);
    return;
  }
  // Door programs and alarm-host settings: recorded, answered 200.
  AnswerPlain(connection, request);
}

void SimPes::AnswerEnvQuery(int32_t connection, CFLMessage& request) {
  auto* ask = CFLMessageCast<CFLCUEnvQueryRequest>(&request);
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  auto* env = CFLMessageCast<CFLCUEnvQueryResponse>(answer.Get());
  // Nothing is sent if either message is of another type.
  if (ask == nullptr || env == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    auto it = m_entries.find({ask->m_devtype, ask->m_subType});
    // An unknown pair is no error: the list stays empty and is answered like that.
    if (it != m_entries.end()) {
      for (const SimEnvEntry& entry : it->second) {
        CFLEnvInfo info;
        info.m_dataType = 1;
        info.m_dataLen = entry.data_len;
        protocol::CopyCut(info.m_data, entry.data);
        env->m_envList.push_back(info);
      }
    }
  }
  // EncodeBody() fills m_largeBody, which the view below points into, so it must come first. A
  // failure sends no answer.
  if (env->EncodeBody() != 0) return;
  Answer(connection, request, *env,
         std::string_view(env->m_largeBody.get(), env->m_largeBodyLength), kHTTPContentOctetStream);
}

int SimPes::PushEnvReport(const std::string& id, uint32_t devType, uint32_t subType,
                          const std::string& message, int64_t time) {
  return PushToLoggedIn([=](int32_t connection) {
    CFLCUEnvReportRequest push;
    StampPush(push);
    protocol::CopyCut(push.m_id, id);
    push.m_devtype = devType;
    push.m_subType = subType;
    protocol::CopyCut(push.m_message, message);
    // Counts the bytes of the message argument, not of the field filled above.
    push.m_length = static_cast<uint32_t>(message.size());
    push.m_time = time;
    Send(connection, push);
  });
}

}  // namespace simplatform
