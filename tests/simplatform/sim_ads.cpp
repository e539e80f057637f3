/*
 * Answers alarm commands out of two configured numbers and pushes alarms to logged-in clients. The
 * setters and OnCommand share m_count and m_records under RecordLock(), so a new value takes
 * effect with the next command. PushAlarm builds one body up front and leaves the sending to
 * PushToLoggedIn, which runs it for each connection.
 */
#include "simplatform/sim_ads.h"

#include <algorithm>

#include "base/base64.h"
#include "base/d_ref_obj.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/http_codes.h"
#include "protocol/messages/client/cfl_cu_query_alarm_count.h"
#include "protocol/messages/client/cfl_report_alarm.h"

namespace simplatform {

SimAds::SimAds() : SimSessionServer("simAds", kOpLogin) {}

// Stops the server while OnCommand and the members it reads still exist; in the base destructor
// both would already be gone.
SimAds::~SimAds() { Stop(); }

void SimAds::SetAlarmCount(int32_t count) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_count = count;
}

void SimAds::SetAlarmRecords(int32_t records) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_records = records;
}

std::string SimAds::EncodeBlock(const std::string& bytes) {
  std::string text = orb::Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Same length as standard Base64: the bytes FF FF FF encode to "////" and leave as "----".
  std::replace(text.begin(), text.end(), '/', '-');
  return text;
}

void SimAds::OnCommand(int32_t connection, CFLMessage& request, std::string_view) {
  int32_t count = 0;
  int32_t records = 0;
  {
    // Both numbers are copied under one lock, then used without holding it while the answer is
    // built.
    std::lock_guard<std::mutex> lock(RecordLock());
    count = m_count;
    records = m_records;
  }
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (!answer) return;
  if (request.m_operation == kOpQueryAlarmCount) {
    if (auto* counted = CFLMessageCast<CFLCUQueryAlarmCountResponse>(answer.Get())) {
      counted->m_count = count;
    }
    Answer(connection, request, *answer);
  } else if (request.m_operation == kOpQueryAlarm) {
    // Texts without a NUL: the client must end them itself.
    Answer(connection, request, *answer,
           std::string(static_cast<size_t>(records) * kAlarmRecordSize, 'a'), kHTTPContentOctetStream);
  } else {
    Answer(connection, request, *answer);
  }
}

int SimAds::PushAlarm(const SimAlarm& alarm) {
  // picDataLen counts raw bytes, not encoded characters: a 3-byte picture gives picDataLen=3
  // beside 4 characters of picData. count is 1 only when data is not empty.
  const std::string body =
      "AlarmID=" + alarm.alarm_id + "&DeviceID=" + alarm.device_id + "&DeviceName=" +
      alarm.device_name + "&Channel=" + std::to_string(alarm.channel) +
      "&ChannelName=ch&Coding=001&Type=" + std::to_string(alarm.type) +
      "&Status=1&Time=" + std::to_string(alarm.time) + "&DeviceType=1&AlarmLevel=16&Message=" +
      alarm.message + "&count=" + std::to_string(alarm.data.empty() ? 0 : 1) +
      "&data=" + EncodeBlock(alarm.data) + "&picDataLen=" + std::to_string(alarm.picture.size()) +
      "&picData=" + EncodeBlock(alarm.picture);
  return PushToLoggedIn([this, body](int32_t connection) {
    CFLReportAlarmRequest push;
    StampPush(push);
    Send(connection, push, body, kHTTPContentOctetStream);
  });
}

}  // namespace simplatform
