/*
 * Converts the record list to an XML document and back through XmlStream, without the field tables
 * that the request uses. WriteEntry and ReadEntry mirror each other, so an attribute added to one
 * has to be added to the other. Encode builds the whole text in a string before it touches the
 * body, and Decode starts from the body that DecodeRaw has accepted. Exceptions raised while the
 * document is built or read end in these two methods as kCFLFailed.
 */
#include "protocol/messages/interserver/cfl_query_iscsi_running_record.h"

#include <string>

#include "protocol/cfl_number.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"
#include "protocol/xml_stream.h"

namespace {

constexpr char kRoot[] = "ISCSI";
constexpr char kEntry[] = "ISCSIList";

void WriteEntry(XmlStream& stream, const IscsiRunningRecord& record) {
  stream.AddNode(kEntry);
  // FieldView gives a view, which carries no terminator of its own; the std::string copy supplies
  // one for c_str().
  stream.setAttrValue("devid", std::string(protocol::FieldView(record.devid)).c_str());
  stream.SetAttrUInt("channelno", record.channelno);
  stream.SetAttrUInt("streamtype", record.streamtype);
  stream.SetAttrUInt("streamid", record.streamid);
  stream.SetAttrUInt("begintime", record.begintime);
  stream.SetAttrUInt("endtime", record.endtime);
  stream.setAttrValue("diskuuid", std::string(protocol::FieldView(record.diskuuid)).c_str());
  stream.setAttrValue("filename", std::string(protocol::FieldView(record.filename)).c_str());
  stream.SetAttrUInt("totalsize", record.totalsize);
  // Back to the root, so that the next entry becomes a sibling and not a child of this one.
  stream.PopNode();
}

uint32_t AttrUnsigned(const XmlStream& stream, const char* name) {
  return protocol::ParseUnsigned32(stream.getAttrValue(name));
}

IscsiRunningRecord ReadEntry(const XmlStream& stream) {
  IscsiRunningRecord record;
  protocol::CopyCut(record.devid, stream.getAttrValue("devid"));
  // Parsed as 32 bits, then cut to the low 16: "65537" is stored as 1.
  record.channelno = static_cast<uint16_t>(AttrUnsigned(stream, "channelno"));
  record.streamtype = static_cast<uint16_t>(AttrUnsigned(stream, "streamtype"));
  record.streamid = AttrUnsigned(stream, "streamid");
  record.begintime = AttrUnsigned(stream, "begintime");
  record.endtime = AttrUnsigned(stream, "endtime");
  protocol::CopyCut(record.diskuuid, stream.getAttrValue("diskuuid"));
  protocol::CopyCut(record.filename, stream.getAttrValue("filename"));
  record.totalsize = AttrUnsigned(stream, "totalsize");
  return record;
}

}  // namespace

int CFLQueryIscsiRunningRecordResponse::Encode() {
  std::string text;
  try {
    XmlStream stream;
    stream.Create("1.0", "UTF-8", "");
    stream.AddNode(kRoot);
    stream.SetCountAttr(m_count);
    for (const IscsiRunningRecord& record : m_records) WriteEntry(stream, record);
    stream.PopNode();
    stream.saveString(text);
  } catch (...) {
    return kCFLFailed;
  }
  HTTPCommon& http = Http();
  // The limit is one below kBodySize, so a document of exactly kBodySize characters already counts
  // as too long.
  protocol::HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize - 1);
  body.Append(text);
  return CFLFieldCodec::FinishBody(*this, body, kHTTPContentXml);
}

int CFLQueryIscsiRunningRecordResponse::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  try {
    XmlStream stream;
    stream.loadString(Http().BodyView());
    stream.EnterNode(kRoot);
    m_count = stream.GetAttrInt("count");
    if (stream.HasChild(kEntry)) {
      stream.EnterNode(kEntry);
      // The first entry is current after EnterNode, so it is read before NextNode moves on. No
      // PopNode follows, as nothing more is read from this local stream.
      do {
        m_records.push_back(ReadEntry(stream));
      } while (stream.NextNode(kEntry));
    }
  } catch (...) {
    // m_count may already be overwritten here, so the members are meaningful only after a result
    // of 0 or more.
    return kCFLFailed;
  }
  return used;
}
