// "funReportRunningStat" (126): a server's running statistics, as a large
// message whose parameters are
//   <Params><info><id/><type/><time/><format/></info></Params>
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_large_message.h"

// Fills and reads the parameters of a large message through the XmlStream handed to it. Each
// method enters "info", handles the same four items and leaves the node again, so the caller gets
// the stream back at the level where it passed it in.
class CFLReportRunningStatRequest final : public CFLLargeRequest<126> {
 public:
  int32_t m_statId = 0;  // "id"
  int32_t m_type = 0;
  uint32_t m_time = 0;
  int32_t m_format = 0;

  int EncodeParams(XmlStream& stream) override {
    stream.AddNode("info");
    stream.SetItemInt("id", m_statId);
    stream.SetItemInt("type", m_type);
    stream.SetItemUInt("time", m_time);
    stream.SetItemInt("format", m_format);
    stream.PopNode();
    // No other value is returned, so a failure can only surface as an exception from the stream.
    return 0;
  }
  int DecodeParams(XmlStream& stream) override {
    stream.EnterNode("info");
    m_statId = stream.GetItemInt("id");
    m_type = stream.GetItemInt("type");
    m_time = stream.GetItemUInt("time");
    m_format = stream.GetItemInt("format");
    stream.PopNode();
    return 0;
  }
};

class CFLReportRunningStatResponse final : public CFLStrictResultResponse<126> {};
