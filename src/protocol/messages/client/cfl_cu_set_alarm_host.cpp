#include "protocol/messages/client/cfl_cu_set_alarm_host.h"

#include "protocol/text_scan.h"

int CFLCUSetAlarmHostRequest::EncodeParams(XmlStream& stream) {
  stream.AddNode("SetAlarmHost");
  stream.SetItemUInt("UserId", m_UserId);
  stream.set_string("DeviceId", std::string(protocol::FieldView(m_DeviceId)).c_str());
  stream.SetItemUInt("Type", m_Type);
  stream.SetItemUInt("StartTime", m_StartTime);
  stream.SetItemUInt("EndTime", m_EndTime);
  stream.PopNode();
  return 0;
}

int CFLCUSetAlarmHostRequest::DecodeParams(XmlStream& stream) {
  stream.EnterNode("SetAlarmHost");
  m_UserId = stream.GetItemUInt("UserId");
  stream.GetDeviceId(m_DeviceId);
  m_Type = stream.GetItemUInt("Type");
  m_StartTime = stream.GetItemUInt("StartTime");
  m_EndTime = stream.GetItemUInt("EndTime");
  stream.PopNode();
  return 0;
}
