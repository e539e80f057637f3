/*
 * Turns the picture server's two pushed alarm messages into the flat records handed to the host,
 * one field at a time. Texts are cut to the destination array and numbers are cast to the record's
 * signed types; the checkpoint alarm's type is the one value translated, through a table. The two
 * fill functions share no state and have the same parameter shape, so the picture-server module
 * can pass either one as a function pointer. The caller resolves the channel id and owns the
 * record.
 */
#include "modules/pcs/pcs_alarm_records.h"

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
// The kinds follow no fixed offset from the types (55 gives 567, but 56 gives 327), so the pairs
// are listed one by one. Types 23 and 28 to 49 have no row. The search takes the first match, so
// row order matters only if a type were listed twice.
constexpr AlarmKindRow kAlarmKinds[] = {
    {21, 562}, {22, 563}, {24, 556}, {25, 565}, {26, 557}, {27, 558},
    {50, 559}, {51, 560}, {52, 561}, {53, 564}, {54, 566}, {55, 567},
    {56, 327}, {57, 582}, {58, 570}, {59, 583}, {60, 580},
};

// N is deduced from the destination array, so the limit follows the record's field when its size
// changes. A plain pointer as destination does not compile.
template <size_t N>
void Copy(char (&out)[N], const char* text) {
  orb::DStrCopy(out, text, static_cast<int32_t>(N));
}

// The six picture paths both pushed alarms carry.
template <class Alarm>
void CopyPicturePaths(const Alarm& alarm, char (&out)[kBayAlarmPictures][1024]) {
  // If kBayAlarmPictures grows, this list must grow with it: array elements without an initialiser
  // would be null pointers.
  const char* const paths[kBayAlarmPictures] = {alarm.m_img0Path, alarm.m_img1Path,
                                                alarm.m_img2Path, alarm.m_img3Path,
                                                alarm.m_img4Path, alarm.m_img5Path};
  // The index is kept, so an empty path does not shift the later ones: slot 3 holds m_img3Path
  // whatever slot 2 contains.
  for (int32_t i = 0; i < kBayAlarmPictures; ++i) Copy(out[i], paths[i]);
}

}  // namespace

// Type 21 stops at the first row and gives 562; type 23 runs to the end of the table and gives 0,
// which no row uses as a kind.
int32_t PcsAlarmKindOf(uint32_t type) {
  const auto* row = std::find_if(std::begin(kAlarmKinds), std::end(kAlarmKinds),
                                 [type](const AlarmKindRow& r) { return r.type == type; });
  return row != std::end(kAlarmKinds) ? row->kind : 0;
}

void FillDpAlarm(const CFLCUDpAlarmRequest& alarm, const std::string& channelId,
                 PicDpAlarmInfo* record) {
  // A 70-character id is cut to 62, a shorter one is taken whole. The temporary string lives until
  // the end of this statement, long enough for the copy.
  Copy(record->m_channelId, channelId.substr(0, kAlarmChannelIdLength).c_str());
  record->m_alarmTime = static_cast<int32_t>(alarm.m_alarmTime);
  Copy(record->m_ptsIp, alarm.m_ptsIp);
  Copy(record->m_ptsIpY, alarm.m_ptsIpy);
  record->m_picPort = static_cast<int32_t>(alarm.m_picPort);
  record->m_picPortY = static_cast<int32_t>(alarm.m_picPorty);
  // An alarm of an unlisted type is still filled completely, with kind 0.
  record->m_alarmKind = PcsAlarmKindOf(alarm.m_type);
  Copy(record->m_message, alarm.m_message);
  record->m_carNumColor = static_cast<int32_t>(alarm.m_carNumColor);
  record->m_carColor = static_cast<int32_t>(alarm.m_carColor);
  record->m_logo = static_cast<int32_t>(alarm.m_logo);
  record->m_wayNo = static_cast<int32_t>(alarm.m_wayNo);
  CopyPicturePaths(alarm, record->m_imgPath);
  record->m_picGroupStoreId = static_cast<int32_t>(alarm.m_picGroupStoreID);
  record->m_isNeedStore = static_cast<int32_t>(alarm.m_isNeedStore);
  record->m_isStored = static_cast<int32_t>(alarm.m_isStored);
  record->m_alarmLevel = static_cast<int32_t>(alarm.m_alarmLevel);
}

void FillWantedAlarm(const CFLCUWantedAlarmRequest& alarm, const std::string& channelId,
                     PicWantedAlarmInfo* record) {
  Copy(record->m_channelId, channelId.substr(0, kAlarmChannelIdLength).c_str());
  Copy(record->m_ptsIp, alarm.m_ptsIp);
  Copy(record->m_ptsIpY, alarm.m_ptsIpy);
  record->m_picPort = static_cast<int32_t>(alarm.m_picPort);
  record->m_picPortY = static_cast<int32_t>(alarm.m_picPorty);
  Copy(record->m_optOrg, alarm.m_optOrg);
  Copy(record->m_captureOrg, alarm.m_captureOrg);
  // Some message members are spelled differently from the record's, here m_opteUser and below
  // m_optAlart and m_carnoTypeName, so these assignments are what pairs them.
  Copy(record->m_optUser, alarm.m_opteUser);
  record->m_optAlert = static_cast<int32_t>(alarm.m_optAlart);
  record->m_optLevel = static_cast<int32_t>(alarm.m_optLevel);
  record->m_optState = static_cast<int32_t>(alarm.m_optState);
  record->m_optType = static_cast<int32_t>(alarm.m_optType);
  // Both dates are carried in 64 bits, while the alarm time at the end is cast to 32.
  record->m_beginDate = static_cast<int64_t>(alarm.m_beginDate);
  record->m_endDate = static_cast<int64_t>(alarm.m_endDate);
  record->m_carType = static_cast<int32_t>(alarm.m_carType);
  Copy(record->m_carTypeName, alarm.m_carTypeName);
  Copy(record->m_carNum, alarm.m_carNum);
  record->m_carNumColor = static_cast<int32_t>(alarm.m_carNumColor);
  Copy(record->m_carLicenName, alarm.m_carLicenName);
  record->m_carNumType = static_cast<int32_t>(alarm.m_carNumType);
  Copy(record->m_carNoTypeName, alarm.m_carnoTypeName);
  record->m_carColor = static_cast<int32_t>(alarm.m_carColor);
  Copy(record->m_carPower, alarm.m_carPower);
  record->m_carLen = static_cast<int32_t>(alarm.m_carLen);
  Copy(record->m_frameNo, alarm.m_frameNo);
  record->m_bckColor = static_cast<int32_t>(alarm.m_bckColor);
  Copy(record->m_identify, alarm.m_identify);
  Copy(record->m_ownName, alarm.m_ownName);
  Copy(record->m_ownAddr, alarm.m_ownAddr);
  Copy(record->m_ownPhone, alarm.m_ownPhone);
  Copy(record->m_optNote, alarm.m_optNote);
  Copy(record->m_orderlyPhone, alarm.m_orderlyPhone);
  Copy(record->m_linkMan, alarm.m_linkMan);
  Copy(record->m_linkmanPhone, alarm.m_linkmanPhone);
  Copy(record->m_oriUrl, alarm.m_oriUrl);
  CopyPicturePaths(alarm, record->m_imgPath);
  record->m_picGroupStoreId = static_cast<int32_t>(alarm.m_picGroupStoreID);
  record->m_isNeedStore = static_cast<int32_t>(alarm.m_isNeedStore);
  record->m_isStored = static_cast<int32_t>(alarm.m_isStored);
  record->m_logo = static_cast<int32_t>(alarm.m_logo);
  record->m_alarmLevel = static_cast<int32_t>(alarm.m_alarmLevel);
  record->m_alarmTime = static_cast<int32_t>(alarm.m_alarmTime);
}

}  // namespace Qovra
