// The fields that the pushed traffic alarms ("cuDpAlarm", "cuWantedAlarm")
// share, in the two runs their forms put around their own: kAlarmHead
// first, kAlarmTail last. The picture paths keep 255 characters when read.
// "isNeedStore" starts at 1.
#pragma once

#include "protocol/cfl_message_shape.h"

template <class Derived, uint32_t Operation>
class CFLTrafficAlarmForm : public CFLFormRequest<Derived, Operation> {
  using Alarm = CFLTrafficAlarmForm;

 public:
  static constexpr uint32_t kPathKept = 255;

  uint32_t m_channelno = 0;  // the checkpoint channel of the device
  char m_id[64] = {};        // the device
  uint32_t m_type = 0;
  uint8_t m_status = 0;
  char m_ptsIp[64] = {};
  char m_ptsIpy[64] = {};
  char m_img0Path[1024] = {};
  char m_img1Path[1024] = {};
  char m_img2Path[1024] = {};
  char m_img3Path[1024] = {};
  char m_img4Path[1024] = {};
  char m_img5Path[1024] = {};
  uint32_t m_picGroupStoreID = 0;
  uint32_t m_isNeedStore = 1;
  uint32_t m_isStored = 0;
  uint32_t m_alarmLevel = 0;
  uint32_t m_alarmTime = 0;
  uint32_t m_devtype = 0;
  char m_message[4096] = {};
  uint32_t m_picPort = 0;
  uint32_t m_picPorty = 0;

  static constexpr CFLField kAlarmHead[] = {
      CFLFieldOf<&Alarm::m_type>("type"),
      CFLFieldOf<&Alarm::m_status>("status"),
      CFLFieldOf<&Alarm::m_channelno>("channelno"),
      CFLFieldOf<&Alarm::m_alarmLevel>("alarmLevel"),
      CFLFieldOf<&Alarm::m_alarmTime>("alarmTime"),
      CFLFieldOf<&Alarm::m_devtype>("devtype"),
      CFLFieldOf<&Alarm::m_id>("id"),
      CFLFieldOf<&Alarm::m_ptsIp>("ptsIp"),
      CFLFieldOf<&Alarm::m_ptsIpy>("ptsIpy"),
  };
  static constexpr CFLField kAlarmTail[] = {
      CFLCutTextFieldOf<&Alarm::m_img0Path, kPathKept>("img0Path"),
      CFLCutTextFieldOf<&Alarm::m_img1Path, kPathKept>("img1Path"),
      CFLCutTextFieldOf<&Alarm::m_img2Path, kPathKept>("img2Path"),
      CFLCutTextFieldOf<&Alarm::m_img3Path, kPathKept>("img3Path"),
      CFLCutTextFieldOf<&Alarm::m_img4Path, kPathKept>("img4Path"),
      CFLCutTextFieldOf<&Alarm::m_img5Path, kPathKept>("img5Path"),
      CFLFieldOf<&Alarm::m_picPort>("picPort"),
      CFLFieldOf<&Alarm::m_picPorty>("picPorty"),
      CFLFieldOf<&Alarm::m_message>("message"),
  };
};
