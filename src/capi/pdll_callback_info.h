// The delivery records that the core callback posts to an instance's
// delivery queue: one small counted message per answer or notice, handled on
// the delivery thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/d_message.h"

// Message ids of the delivery records (the delivery queue dispatches on them).
enum PDLLMessageId : int32_t {
  kPDLLCallbackInfo = 1,
  kPDLLCallbackPlaybackInfo = 6,
  kPDLLReportAlarmInfo = 7,
  kPDLLDeviceChangeInfo = 8,
  kPDLLStartedProbe = 9,  // the delivery thread runs
};

// An answer: wakes the caller waiting on the sequence, or, when nobody
// waits, may become a status callback.
class PDLLCallbackInfo : public orb::DMessage {
 public:
  PDLLCallbackInfo() : orb::DMessage(kPDLLCallbackInfo) {}

  int32_t m_sequence = 0;
  int32_t m_result = 0;
  int32_t m_cmdId = 0;
  // Set by the delivery queue when the record was held back once for a
  // caller still registering its wait; the second pass treats it as having
  // no waiter.
  bool m_deferred = false;

 protected:
  explicit PDLLCallbackInfo(int32_t msgId) : orb::DMessage(msgId) {}
};

// A page of a record query, or a preset answer. A final page wakes the
// caller of the query that began the series (its first sequence); a page
// that is not final asks for the next one from the end time of its last
// record.
class PDLLCallbackPlaybackInfo : public PDLLCallbackInfo {
 public:
  PDLLCallbackPlaybackInfo() : PDLLCallbackInfo(kPDLLCallbackPlaybackInfo) {}

  std::string m_cameraId;
  bool m_final = true;
  int32_t m_source = 0;
  int32_t m_recordType = 0;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
};

// A reported alarm, with its own copies of the texts and blocks; valid for
// the host only during its callback.
class PDLLReportAlarmInfo : public PDLLCallbackInfo {
 public:
  PDLLReportAlarmInfo() : PDLLCallbackInfo(kPDLLReportAlarmInfo) {}

  char m_channelId[64] = {0};
  char m_deviceName[256] = {0};
  char m_channelName[256] = {0};
  int32_t m_alarmType = 0;
  int32_t m_status = 0;
  int64_t m_alarmTime = 0;
  int32_t m_deviceType = 0;
  char m_coding[64] = {0};
  int32_t m_alarmLevel = 0;
  char m_message[4096] = {0};
  char m_alarmId[128] = {0};
  std::vector<uint8_t> m_data;
  std::vector<uint8_t> m_picture;
};

// A device-tree change for the host's device-change callback.
class PDLLDeviceChangeInfo : public orb::DMessage {
 public:
  PDLLDeviceChangeInfo() : orb::DMessage(kPDLLDeviceChangeInfo) {}

  int32_t m_changeType = 0;
  char m_text1[64] = {0};
  char m_text2[128] = {0};
  char m_text3[128] = {0};
};

// Posted by the delivery queue to itself when it starts: handling it shows
// that the delivery thread runs.
class PDLLStartedProbe : public orb::DMessage {
 public:
  PDLLStartedProbe() : orb::DMessage(kPDLLStartedProbe) {}
};
