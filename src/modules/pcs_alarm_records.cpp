/*
 * Converts a decoded checkpoint alarm request into the record the host receives. FillDpAlarm takes
 * the channel id from its caller, not from the request, and has PcsAlarmKindOf map the request's
 * type number to an alarm kind through a fixed table. Text fields go through Copy, which is
 * bounded by the destination's size.
 */
#include "modules/pcs_alarm_records.h"

#include <algorithm>

#include "base/d_str.h"

namespace Qovra {

namespace {

// The channel id of an alarm record keeps one byte more free than its field.
constexpr size_t kAlarmChannelIdLength = 62;

struct AlarmKindRow {
  uint32_t type;
  int32_t kind;
};
// The kinds follow no formula (55 gives 567 but 56 gives 327), so each type needs its own row. The
// lookup is linear, so the rows may stand in any order.
constexpr AlarmKindRow kAlarmKinds[] = {
    {21, 562}, {22, 563}, {24, 556}, {25, 565}, {26, 557}, {27, 558},
    {50, 559}, {51, 560}, {52, 561}, {53, 564}, {54, 566}, {55, 567},
    {56, 327}, {57, 582}, {58, 570}, {59, 583}, {60, 580},
};

// N is deduced from the destination, so out has to be a real array; a pointer does not compile.
template <size_t N>
void Copy(char (&out)[N], const char* text) {
  orb::DStrCopy(out, text, static_cast<int32_t>(N));
}

}  // namespace

// A type without a row, such as 23, gives 0, and FillDpAlarm still fills the rest of the record.
int32_t PcsAlarmKindOf(uint32_t type) {
  const auto* row = std::find_if(std::begin(kAlarmKinds), std::end(kAlarmKinds),
                                 [type](const AlarmKindRow& r) { return r.type == type; });
  return row != std::end(kAlarmKinds) ? row->kind : 0;
}

void FillDpAlarm(const CFLCUDpAlarmRequest& alarm, const std::string& channelId,
                 PicDpAlarmInfo* record) {
  Copy(record->m_channelId, channelId.substr(0, kAlarmChannelIdLength).c_str());
  record->m_alarmTime = static_cast<int32_t>(alarm.m_alarmTime);
  Copy(record->m_ptsIp, alarm.m_ptsIp);
  Copy(record->m_ptsIpY, alarm.m_ptsIpy);
  record->m_picPort = static_cast<int32_t>(alarm.m_picPort);
  record->m_picPortY = static_cast<int32_t>(alarm.m_picPorty);
  record->m_alarmKind = PcsAlarmKindOf(alarm.m_type);
  Copy(record->m_message, alarm.m_message);
  record->m_carNumColor = static_cast<int32_t>(alarm.m_carNumColor);
  record->m_carColor = static_cast<int32_t>(alarm.m_carColor);
  record->m_logo = static_cast<int32_t>(alarm.m_logo);
  record->m_wayNo = static_cast<int32_t>(alarm.m_wayNo);
  // The position in this list is the picture's index in m_imgPath. If kBayAlarmPictures grew
  // without new entries here, the added slots would be null pointers.
  const char* const paths[kBayAlarmPictures] = {alarm.m_img0Path, alarm.m_img1Path,
                                                alarm.m_img2Path, alarm.m_img3Path,
                                                alarm.m_img4Path, alarm.m_img5Path};
  for (int32_t i = 0; i < kBayAlarmPictures; ++i) Copy(record->m_imgPath[i], paths[i]);
  record->m_picGroupStoreId = static_cast<int32_t>(alarm.m_picGroupStoreID);
  record->m_isNeedStore = static_cast<int32_t>(alarm.m_isNeedStore);
  record->m_isStored = static_cast<int32_t>(alarm.m_isStored);
  record->m_alarmLevel = static_cast<int32_t>(alarm.m_alarmLevel);
}

}  // namespace Qovra
