/*
 * Writes and reads the two parameter nodes of an alarm recording request: first a list of
 * recordings, then the alarm that caused them. WriteEntry and ReadEntry handle one list entry and
 * have to keep the same item names and signedness. The methods move a cursor in the shared stream,
 * so each node entered has to be left before the next one is opened.
 */
#include "protocol/messages/interserver/cfl_start_alarm_record.h"

#include "protocol/text_scan.h"

namespace {

constexpr char kList[] = "RecList";
constexpr char kEntry[] = "RecInfo";
constexpr char kAlarm[] = "Msg";

void WriteEntry(XmlStream& stream, const AlarmRecInfo& entry) {
  stream.AddNode(kEntry);
  stream.SetItemInt("PlanId", entry.PlanId);
  stream.SetItemInt("PreRecord", entry.PreRecord);
  stream.SetItemInt("RecTime", entry.RecTime);
  // Device is a fixed array; the temporary string gives c_str() a terminated text.
  stream.set_string("Device", std::string(protocol::FieldView(entry.Device)).c_str());
  stream.SetItemInt("Channel", entry.Channel);
  stream.SetItemInt("Stream", entry.Stream);
  stream.SetItemUInt("StreamId", entry.StreamId);
  stream.PopNode();
}

AlarmRecInfo ReadEntry(const XmlStream& stream) {
  AlarmRecInfo entry;
  entry.PlanId = stream.GetItemInt("PlanId");
  entry.PreRecord = stream.GetItemInt("PreRecord");
  entry.RecTime = stream.GetItemInt("RecTime");
  protocol::CopyCut(entry.Device, stream.GetItemString("Device"));
  entry.Channel = stream.GetItemInt("Channel");
  entry.Stream = stream.GetItemInt("Stream");
  entry.StreamId = stream.GetItemUInt("StreamId");
  return entry;
}

}  // namespace

int CFLFUNStartAlarmRecordRequest::EncodeParams(XmlStream& stream) {
  // Written even when m_recList is empty, because DecodeParams enters this node without asking
  // whether it exists.
  stream.AddNode(kList);
  for (const AlarmRecInfo& entry : m_recList) WriteEntry(stream, entry);
  stream.PopNode();
  stream.AddNode(kAlarm);
  stream.set_string("Detail", std::string(protocol::FieldView(m_Detail)).c_str());
  stream.set_string("DeviceID", m_DeviceID.c_str());
  stream.SetItemUInt("Channel", m_Channel);
  stream.SetItemUInt("Type", m_Type);
  stream.SetItemUInt("Status", m_Status);
  // SetTime takes no item name here; GetTime is its counterpart when reading.
  stream.SetTime(m_Time);
  stream.SetItemUInt("DeviceType", m_DeviceType);
  stream.SetItemUInt("AlarmLevel", m_AlarmLevel);
  stream.set_string("Message", m_Message.c_str());
  stream.PopNode();
  return 0;
}

int CFLFUNStartAlarmRecordRequest::DecodeParams(XmlStream& stream) {
  stream.EnterNode(kList);
  // An empty list is what the writer sends for no entries.
  if (stream.HasChild(kEntry)) {
    stream.EnterNode(kEntry);
    do {
      // Entries are added to what the list already holds, so decoding into a used message keeps
      // the earlier ones.
      m_recList.push_back(ReadEntry(stream));
    } while (stream.NextNode(kEntry));
    // Siblings share one parent, so a single pop returns to the list after any number of entries.
    // It belongs inside the condition: with no entry entered, it would leave the list itself, and
    // the pop below would go one level too far.
    stream.PopNode();
  }
  stream.PopNode();
  stream.EnterNode(kAlarm);
  // Detail is a fixed array and longer text is cut to fit, whereas DeviceID and Message are
  // strings and take the whole text.
  protocol::CopyCut(m_Detail, stream.GetItemString("Detail"));
  m_DeviceID = stream.GetItemString("DeviceID");
  m_Channel = stream.GetItemUInt("Channel");
  m_Type = stream.GetItemUInt("Type");
  m_Status = stream.GetItemUInt("Status");
  m_Time = stream.GetTime();
  m_DeviceType = stream.GetItemUInt("DeviceType");
  m_AlarmLevel = stream.GetItemUInt("AlarmLevel");
  m_Message = stream.GetItemString("Message");
  stream.PopNode();
  return 0;
}
