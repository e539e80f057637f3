// The fixed-size HTTP-style text message under every platform protocol
// message and every RTSP PDU: start line, the known header fields, a body of
// at most 8192 bytes and the 9216-byte output area that Encode fills.
//
// Encoding refuses what would corrupt the wire instead of sending it cut: a
// CR or LF in any header text, the URI or the reason; a negative
// Content-Length; a head that overflows the output area; a head plus a body
// below 8192 bytes that together exceed it. Decoding reads the caller's
// bytes in place, bounded by their length, and never writes into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "axapi/ax_i_add_ref_able.h"
#include "protocol/http_codes.h"
#include "protocol/http_header_fields.h"

namespace protocol {
class HTTPTextWriter;
struct HeadLines;
}

class HTTPCommon : public AX_IAddRefAble, public HTTPHeaderFields {
 public:
  static constexpr int32_t kBodySize = 8192;
  static constexpr int32_t kOutputSize = 9216;
  static constexpr int32_t kUriSize = 1024;
  // A Content-Length from this size on is sent and received apart from the
  // output area: the encoder writes the head only, the stream parser gathers
  // the body in its large buffer.
  static constexpr int32_t kLargeBodyThreshold = 8192;

  // Decoder results beside the bytes used.
  static constexpr int kDecodeBadStartLine = -1;
  static constexpr int kDecodeNoHead = -100;
  // ParseHead of a request whose method is not known.
  static constexpr int kParseUnknownMethod = -101;

  // Shows the body and output areas to the release probe (base/d_wipe.h):
  // the messages that carry secrets wipe them before this runs.
  ~HTTPCommon() override;

  // Every field to its reset value (kind, status and reason untouched).
  void Reset();
  // Copies length bytes into the body and sets the body length; a NUL
  // follows them in the body's spare byte. 0; -2 for null data; -1 for a
  // length outside 0..8192. Content-Length is not touched.
  int SetBody(const void* data, int32_t length);
  // Encodes the whole message into the output area. Returns the area, or
  // null when the message is refused (see the top of this file); the output
  // length then reads 0. A Content-Length of 0 becomes the length of the
  // body text; a body of 8192 bytes or more is left for the sender to send
  // after the head, and the output length still counts it.
  char* Encode();
  // Reads a received message: the head (up to the first blank line) and at
  // most min(rest, Content-Length, 8192) body bytes. Returns head + body
  // bytes used; kDecodeNoHead when there is no blank line (or one at offset
  // 0); kDecodeBadStartLine when the start line, or a Content-Length that is
  // not plain digits, is refused. A short body is not an error here: the
  // callers compare the body length with Content-Length.
  int Decode(const char* text, int32_t length);

  // Builds a request or a response from the text at the front of a buffer
  // (the RTSP client's receive path) and decodes it. Null, *used untouched,
  // when the first line is neither a request nor a status line; null with
  // *used = the decode result when that is negative, or with *used = bytes
  // so far when the body has not fully arrived. A body over 8192 bytes that
  // has fully arrived gives the PDU with its first 8192 body bytes and
  // *used = head + Content-Length, so the caller can step over it. The new
  // object has count 0; the caller releases it.
  static HTTPCommon* CreatePDU(const char* text, int32_t length, int32_t* used);

  // Virtual steps, overridable by the messages built on this one.
  // Reads the start line and then the headers. 0, or a negative code.
  virtual int ParseHead(std::string_view head) = 0;
  // Writes the start or status line, then the headers. 0, or -1 when refused.
  virtual int EncodeHead(protocol::HTTPTextWriter& out) = 0;
  // Receives each trimmed header line (at most 255 characters) that no
  // known header takes. The result is not looked at.
  virtual int ParseExtHeader(const char* line);
  // Appends extension header lines after the known ones. 0, or -1 to refuse.
  virtual int EncodeExtHeader(protocol::HTTPTextWriter& out);

  // Reads the header lines of a head (its first line is skipped). 0, or
  // kDecodeBadStartLine for a Content-Length that is not plain digits.
  int ParseHeaders(std::string_view head);
  // The framing facts of a head, read by the rules of ParseHeaders without
  // a message object: the Content-Length (0 when absent), and each line no
  // known header takes that holds "CFL_Asynch" (the correlation line),
  // passed to visitExt. False when Content-Length is not plain digits.
  static bool ScanHeaders(std::string_view head, int32_t* contentLength,
                          void (*visitExt)(void* context, const char* line), void* context);
  // Appends the header lines in their fixed order, then the extension lines.
  int EncodeHeaders(protocol::HTTPTextWriter& out);

  int32_t m_method;  // `HTTPMethod`
  char m_uri[kUriSize];
  // The body and a run of spare bytes: a decoded or set body of up to 8192
  // bytes is followed by kBodyTerminatorRun NULs, so the XML parser can read
  // it in place (see ParseTiXmlText). Write it through SetBody, or keep a NUL
  // after the text.
  static constexpr int32_t kBodyTerminatorRun = 8;
  uint8_t m_body[kBodySize + kBodyTerminatorRun];
  char m_output[kOutputSize];
  int32_t m_bodyLength;
  int32_t m_outputLength;
  int32_t m_kind;      // 1 request, 2 response
  int32_t m_protocol;  // `HTTPProtocol`

  static constexpr int32_t kKindRequest = 1;
  static constexpr int32_t kKindResponse = 2;

  // The body as text (m_bodyLength bytes).
  std::string_view BodyView() const {
    return std::string_view(reinterpret_cast<const char*>(m_body), static_cast<size_t>(m_bodyLength));
  }

 protected:
  explicit HTTPCommon(int32_t kind);

  // What a framer has already read of a text before a decode of it: the
  // head's lines (their text is the one Decode is given when lines->text is
  // that text); the Content-Length line (lengthLine, an index into them, or
  // -1), which it read as contentLength; a line it found to begin with
  // "Content-Type:" (typeLine, or -1); and one extension line (readLine,
  // or -1; a line no known header takes) that it has read itself, which
  // takeReadLine(context) takes in place of ParseExtHeader.
  struct FramedHead {
    const protocol::HeadLines* lines = nullptr;
    int32_t lengthLine = -1;
    int32_t contentLength = 0;
    int32_t typeLine = -1;
    int32_t readLine = -1;
    void (*takeReadLine)(void* context) = nullptr;
    void* context = nullptr;
  };

 private:
  friend class CFLMessageFactory;
  // Set by the message factory around one class decode of a text whose head
  // it has already framed, so Decode need not search the head again.
  const FramedHead* m_framed = nullptr;
  // The framed head when it is that of head.
  const FramedHead* FramedFor(std::string_view head) const;

 protected:
  // The start line of a head (up to its first CR), trimmed.
  std::string_view StartLine(std::string_view head) const;

 private:
  // Takes a Content-Type value: its code and its text.
  void ReadContentType(std::string_view value);
};

class HTTPRequest : public HTTPCommon {
 public:
  HTTPRequest();
  ~HTTPRequest() override = default;

  int ParseHead(std::string_view head) override;
  int EncodeHead(protocol::HTTPTextWriter& out) override;
};

class HTTPResponse : public HTTPCommon {
 public:
  HTTPResponse();
  ~HTTPResponse() override = default;

  int ParseHead(std::string_view head) override;
  int EncodeHead(protocol::HTTPTextWriter& out) override;

  int32_t m_status;
  char m_reason[64];
};
