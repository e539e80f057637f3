/*
 * Reads and writes HTTP, SIP and RTSP text messages. CreatePDU picks a request or a response from
 * the first line and calls Decode, which finds the end of the head, has ParseHead read the start
 * line and ParseHeaders the rest, then copies the body. Encode goes the other way through
 * EncodeHead, EncodeHeaders and EncodeExtHeader. The HTTP_HEADER_FIELDS list drives reset, lookup
 * and encoding alike, so a field added there takes part in all three. When m_framed describes the
 * same head, decoding reuses its line positions and values instead of searching again.
 */
#include "protocol/http_common.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "base/d_wipe.h"
#include "protocol/cfl_number.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

using protocol::CopyCut;
using protocol::EqualsIgnoreCase;
using protocol::FieldView;
using protocol::HasLineBreak;
using protocol::HTTPTextWriter;
using protocol::StartsWith;
using protocol::TrimBlanks;

namespace {

// Header names and values are cut to this many characters before trimming.
constexpr size_t kHeaderPartMax = 127;
// Extension lines reach ParseExtHeader cut to this many characters.
constexpr size_t kExtLineMax = 255;
constexpr size_t kReasonMax = sizeof(HTTPResponse::m_reason) - 1;

std::string_view Cut(std::string_view text, size_t max) { return text.substr(0, max); }

// One row per request method, in the order the decoder tries them: the name
// a start line begins with, the code, the protocol the name implies (0 keeps
// the current one) and the protocol text the encoder writes (empty: the
// method has no start line of its own).
struct MethodRow {
  std::string_view name;
  int32_t code;
  int32_t protocol;
  std::string_view encodeProtocol;
};

constexpr std::string_view kHttp11 = "HTTP/1.1";
constexpr std::string_view kSip20 = "SIP/2.0";
constexpr std::string_view kRtsp10 = "RTSP/1.0";

// The first matching prefix wins, so GET_PARAMETER must stand before GET; the other way round,
// "GET_PARAMETER * RTSP/1.0" would be read as a GET. DELETE, CONNECT and TRACE share one code and
// have no protocol text, which keeps them out of FindMethodByCode.
constexpr MethodRow kMethods[] = {
    {"POST", kHTTPMethodPost, 0, kHttp11},
    {"GET_PARAMETER", kHTTPMethodGetParameter, kHTTPProtocolRtsp, kRtsp10},
    {"GET", kHTTPMethodGet, 0, kHttp11},
    {"PUT", kHTTPMethodPut, 0, kHttp11},
    {"DELETE", kHTTPMethodOther, 0, {}},
    {"CONNECT", kHTTPMethodOther, 0, {}},
    {"TRACE", kHTTPMethodOther, 0, {}},
    {"INVITE", kHTTPMethodInvite, kHTTPProtocolSip, kSip20},
    {"ACK", kHTTPMethodAck, kHTTPProtocolSip, kSip20},
    {"BYE", kHTTPMethodBye, kHTTPProtocolSip, kSip20},
    {"INFO", kHTTPMethodInfo, kHTTPProtocolSip, kSip20},
    {"REGISTER", kHTTPMethodRegister, kHTTPProtocolSip, kSip20},
    {"OPTIONS", kHTTPMethodOptions, kHTTPProtocolRtsp, kRtsp10},
    {"DESCRIBE", kHTTPMethodDescribe, kHTTPProtocolRtsp, kRtsp10},
    {"ANNOUNCE", kHTTPMethodAnnounce, kHTTPProtocolRtsp, kRtsp10},
    {"SETUP", kHTTPMethodSetup, kHTTPProtocolRtsp, kRtsp10},
    {"PLAY", kHTTPMethodPlay, kHTTPProtocolRtsp, kRtsp10},
    {"PAUSE", kHTTPMethodPause, kHTTPProtocolRtsp, kRtsp10},
    {"TEARDOWN", kHTTPMethodTeardown, kHTTPProtocolRtsp, kRtsp10},
    {"SET_PARAMETER", kHTTPMethodSetParameter, kHTTPProtocolRtsp, kRtsp10},
    {"REDIRECT", kHTTPMethodRedirect, kHTTPProtocolRtsp, kRtsp10},
    {"RECORD", kHTTPMethodRecord, kHTTPProtocolRtsp, kRtsp10},
};

const MethodRow* FindMethodByPrefix(std::string_view line) {
  for (const MethodRow& row : kMethods) {
    if (StartsWith(line, row.name)) return &row;
  }
  return nullptr;
}

// Null for a code without a start line to write; HTTPRequest::EncodeHead then writes the headers
// alone.
const MethodRow* FindMethodByCode(int32_t code) {
  for (const MethodRow& row : kMethods) {
    if (row.code == code && !row.encodeProtocol.empty()) return &row;
  }
  return nullptr;
}

// The known headers, reachable by name for the decoder.
enum class HeaderKind : uint8_t { kText, kNumber, kContentLength, kContentType };

// The offset counts from the start of HTTPHeaderFields. The width of a text field is its whole
// array, terminator included.
struct HeaderRow {
  std::string_view name;
  HeaderKind kind;
  uint16_t offset;
  uint16_t width;
};

// Content-Length and Content-Type are added by hand because they are not stored like the listed
// fields: one is read strictly, the other sets a code as well as a text.
constexpr HeaderRow kHeaderRows[] = {
#define HTTP_ROW_TEXT(member, wire, width) \
  {wire, HeaderKind::kText, offsetof(HTTPHeaderFields, member), width},
#define HTTP_ROW_NUMBER(member, wire, reset) \
  {wire, HeaderKind::kNumber, offsetof(HTTPHeaderFields, member), sizeof(int32_t)},
    HTTP_HEADER_FIELDS(HTTP_ROW_TEXT, HTTP_ROW_NUMBER)
#undef HTTP_ROW_TEXT
#undef HTTP_ROW_NUMBER
    {"Content-Length", HeaderKind::kContentLength, offsetof(HTTPHeaderFields, m_contentLength),
     sizeof(int32_t)},
    {"Content-Type", HeaderKind::kContentType, offsetof(HTTPHeaderFields, m_contentTypeText),
     sizeof(HTTPHeaderFields::m_contentTypeText)},
};

constexpr size_t kHeaderRowCount = sizeof(kHeaderRows) / sizeof(kHeaderRows[0]);

// Raise this when a longer header name is added; BuildHeaderIndex would pass over that name and
// the assertion on the row count would stop the build. The compare in FindHeader is written for
// three words, 24 bytes.
constexpr size_t kLongestHeaderName = 24;
constexpr size_t kNameWords = (kLongestHeaderName + 7) / 8;

// A header name as words for a case-insensitive compare: the name in lower
// case, and a mask with the case bit (0x20) of each letter, so that
// (text | mask) == lower holds exactly when text equals the name ignoring
// case (a non-letter such as '-' must match as it is).
struct HeaderKey {
  uint64_t lower[kNameWords] = {};
  uint64_t mask[kNameWords] = {};
};

// Byte i of the name goes to word i / 8 at bit 8 * (i % 8). In "Content-Type" the '-' is byte 7,
// the top byte of word 0 with no mask, and the 'T' is byte 8, stored as 't' in the lowest byte of
// word 1 with mask 0x20.
constexpr HeaderKey BuildKey(std::string_view name) {
  HeaderKey key;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const uint64_t byte = static_cast<uint8_t>(letter ? protocol::AsciiLower(c) : c);
    key.lower[i / 8] |= byte << (8 * (i % 8));
    if (letter) key.mask[i / 8] |= uint64_t(0x20) << (8 * (i % 8));
  }
  return key;
}

// The rows grouped by name length, so a lookup compares only names of the
// length it looks for, each as at most three words.
struct HeaderIndex {
  // Names of length n take the places start[n] up to but not including start[n + 1]; rows and keys
  // run in parallel over those places. The two extra entries of start serve length 0 and the end
  // of the longest length.
  uint8_t rows[kHeaderRowCount] = {};
  uint8_t start[kLongestHeaderName + 2] = {};
  HeaderKey keys[kHeaderRowCount] = {};
};

// One pass over the table per length, so names of equal length keep their table order. Places and
// row numbers are held in 8 bits; a table of 256 rows or more fails the assertion below.
constexpr HeaderIndex BuildHeaderIndex() {
  HeaderIndex index;
  size_t at = 0;
  for (size_t length = 0; length <= kLongestHeaderName; ++length) {
    index.start[length] = static_cast<uint8_t>(at);
    for (size_t row = 0; row < kHeaderRowCount; ++row) {
      if (kHeaderRows[row].name.size() == length) {
        index.keys[at] = BuildKey(kHeaderRows[row].name);
        index.rows[at++] = static_cast<uint8_t>(row);
      }
    }
  }
  index.start[kLongestHeaderName + 1] = static_cast<uint8_t>(at);
  return index;
}
constexpr HeaderIndex kHeaderIndex = BuildHeaderIndex();
static_assert(kHeaderIndex.start[kLongestHeaderName + 1] == kHeaderRowCount, "every header name is indexed");

// The lookup is little-endian in how it packs bytes into words.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "header keys are packed little-endian");

const HeaderRow* FindHeader(std::string_view name) {
  // The bound protects both the start array and the copy into the 24 bytes of words.
  if (name.empty() || name.size() > kLongestHeaderName) return nullptr;
  const size_t first = kHeaderIndex.start[name.size()];
  const size_t end = kHeaderIndex.start[name.size() + 1];
  if (first == end) return nullptr;
  // Bytes after the name must be zero, as they are in the keys; a shorter name would otherwise
  // never compare equal.
  uint64_t words[kNameWords] = {};
  std::memcpy(words, name.data(), name.size());
  static_assert(kNameWords == 3, "the compare below reads three words");
  for (size_t i = first; i < end; ++i) {
    const HeaderKey& key = kHeaderIndex.keys[i];
    // A word differs where any bit is left after the exclusive or. For 'T', 0x54 | 0x20 gives
    // 0x74, the stored 't'; for 't' the OR changes nothing.
    const uint64_t differ = ((words[0] | key.mask[0]) ^ key.lower[0]) | ((words[1] | key.mask[1]) ^ key.lower[1]) |
                            ((words[2] | key.mask[2]) ^ key.lower[2]);
    if (differ == 0) return &kHeaderRows[kHeaderIndex.rows[i]];
  }
  return nullptr;
}

// The texts of the content type codes kHTTPContentXml to kHTTPContentJpeg.
constexpr std::string_view kContentTypeTexts[] = {
    "text/xml", "application/sdp", "application/http", "text/html", "application/octet-stream", "image/jpeg",
};
static_assert(kHTTPContentXml == 1 && kHTTPContentJpeg == 6, "the content type texts follow the codes");

// The code of a Content-Type text (compared whole, case counting), or none.
int32_t ContentTypeCode(std::string_view value) {
  // A parameter makes the text a different one: "text/html; charset=utf-8" yields
  // kHTTPContentNone, and ReadContentType keeps the text itself so that it can be written again.
  for (int32_t code = kHTTPContentXml; code <= kHTTPContentJpeg; ++code) {
    if (value == kContentTypeTexts[code - kHTTPContentXml]) return code;
  }
  return kHTTPContentNone;
}

// Leading decimal digits, saturating at the int32 maximum (no sign).
int32_t ParseDigits(std::string_view text) {
  // 64 bits leave room for one more digit on the largest accepted value, 21474836479 at most,
  // before the check. "2147483648" gives 2147483647, and a text that starts without a digit gives
  // 0.
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

// The first line of a text (up to its first CR), trimmed.
std::string_view FirstLine(std::string_view text) { return TrimBlanks(text.substr(0, text.find('\r'))); }

}  // namespace

std::string_view HTTPContentTypeText(int32_t code) {
  if (code < kHTTPContentXml || code > kHTTPContentJpeg) return {};
  return kContentTypeTexts[code - kHTTPContentXml];
}

std::string_view HTTPProtocolText(int32_t code) {
  switch (code) {
    case kHTTPProtocolHttp: return kHttp11;
    case kHTTPProtocolSip: return kSip20;
    case kHTTPProtocolRtsp: return kRtsp10;
    default: return {};
  }
}

HTTPCommon::HTTPCommon(int32_t kind) : m_kind(kind) { Reset(); }

HTTPCommon::~HTTPCommon() {
  orb::DProbeRelease(m_body, sizeof(m_body));
  orb::DProbeRelease(m_output, sizeof(m_output));
}

void HTTPCommon::Reset() {
// Text fields are emptied by their first byte alone; the old bytes behind it remain, so readers
// have to stop at the terminator.
#define HTTP_RESET_TEXT(member, wire, width) member[0] = '\0';
#define HTTP_RESET_NUMBER(member, wire, reset) member = reset;
  HTTP_HEADER_FIELDS(HTTP_RESET_TEXT, HTTP_RESET_NUMBER)
#undef HTTP_RESET_TEXT
#undef HTTP_RESET_NUMBER
  m_contentLength = 0;
  m_contentType = kHTTPContentNone;
  m_contentTypeText[0] = '\0';
  m_method = kHTTPMethodNone;
  m_uri[0] = '\0';
  m_body[0] = 0;
  m_output[0] = '\0';
  m_bodyLength = 0;
  m_outputLength = 0;
  m_protocol = kHTTPProtocolHttp;
}

// Returns -2 for null data, even with length 0, and -1 for a length out of range. The zeros go
// after the data, so m_body needs kBodyTerminatorRun bytes beyond kBodySize. m_contentLength is
// not touched; Encode goes by that field, not by m_bodyLength.
int HTTPCommon::SetBody(const void* data, int32_t length) {
  if (data == nullptr) return -2;
  if (length < 0 || length > kBodySize) return -1;
  if (length > 0) std::memcpy(m_body, data, static_cast<size_t>(length));
  std::memset(m_body + length, 0, kBodyTerminatorRun);
  m_bodyLength = length;
  return 0;
}

char* HTTPCommon::Encode() {
  m_outputLength = 0;
  // A zero length means the body is measured as text, up to its first zero byte. A body that
  // contains zero bytes needs m_contentLength set beforehand. The measured value stays in the
  // field, so a later Encode does not measure again.
  if (m_contentLength == 0) {
    m_contentLength = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(m_body), kBodySize));
  }
  HTTPTextWriter out(m_output, kOutputSize);
  // A line break in the URI would end the start line early and let the rest pass as headers. On
  // each refusal m_outputLength stays 0.
  if (m_contentLength < 0 || HasLineBreak(FieldView(m_uri)) || EncodeHead(out) != 0) return nullptr;
  out.Append("\r\n");
  if (!out.Ok()) return nullptr;
  const int32_t head = static_cast<int32_t>(out.Length());
  // A body of kLargeBodyThreshold bytes or more is not copied. m_outputLength below still counts
  // it, so it can exceed what m_output holds, and the sender has to supply those bytes itself.
  if (m_contentLength > 0 && m_contentLength < kLargeBodyThreshold) {
    if (m_contentLength > kOutputSize - head) return nullptr;
    std::memcpy(m_output + head, m_body, static_cast<size_t>(m_contentLength));
  }
  m_outputLength = head + m_contentLength;
  return m_output;
}

int HTTPCommon::EncodeHeaders(HTTPTextWriter& out) {
  out.Append("Content-Length: ").AppendSigned(m_contentLength).Append("\r\n");
  const std::string_view typeText = HTTPContentTypeText(m_contentType);
  // A code with a known text wins over the custom text. Code 0, or a higher unknown one, writes
  // the custom text even when it is empty; a negative code writes it only when there is one.
  if (!typeText.empty()) {
    out.Append("Content-Type: ").Append(typeText).Append("\r\n");
  } else if (m_contentType >= 0 || m_contentTypeText[0] != '\0') {
    if (HasLineBreak(FieldView(m_contentTypeText))) return -1;
    out.Append("Content-Type: ").Append(FieldView(m_contentTypeText)).Append("\r\n");
  }
  // The fields are written before the flag is looked at. That does no harm to the result, since
  // Encode returns null and leaves the output length at 0.
  bool refused = false;
#define HTTP_ENCODE_TEXT(member, wire, width)                    \
  if (member[0] != '\0') {                                       \
    const std::string_view value = FieldView(member);             \
    refused = refused || HasLineBreak(value);                    \
    out.Append(wire ": ").Append(value).Append("\r\n");          \
  }
// Zero and negative numbers are not sent, so a header whose value is 0 cannot be written through
// this list.
#define HTTP_ENCODE_NUMBER(member, wire, reset) \
  if (member > 0) out.Append(wire ": ").AppendSigned(member).Append("\r\n");
  HTTP_HEADER_FIELDS(HTTP_ENCODE_TEXT, HTTP_ENCODE_NUMBER)
#undef HTTP_ENCODE_TEXT
#undef HTTP_ENCODE_NUMBER
  if (refused) return -1;
  if (EncodeExtHeader(out) != 0) return -1;
  return out.Ok() ? 0 : -1;
}

// The two extension hooks do nothing here. A class overriding the encoder appends whole lines
// after the known headers; a nonzero return makes Encode give up.
int HTTPCommon::EncodeExtHeader(HTTPTextWriter&) { return 0; }

// ParseHeaders calls this once per line it cannot place and does not look at the return value.
int HTTPCommon::ParseExtHeader(const char*) { return 0; }

// Returns the bytes used, head plus copied body, or a negative code. A head of 40 bytes with
// Content-Length 10 and 6 body bytes present returns 46 and sets m_bodyLength to 6; CreatePDU
// recognises the missing bytes by comparing the two lengths.
int HTTPCommon::Decode(const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return kDecodeNoHead;
  const std::string_view all(text, static_cast<size_t>(length));
  size_t blank;
  const protocol::HeadLines* framed = m_framed != nullptr ? m_framed->lines : nullptr;
  // The framer's head length counts only for this very text, and the blank line must really be
  // there. A length above 4 keeps blank from being 0.
  if (framed != nullptr && text == framed->text && framed->headLength > 4 && framed->headLength <= length &&
      std::memcmp(text + framed->headLength - 4, "\r\n\r\n", 4) == 0) {
    blank = static_cast<size_t>(framed->headLength - 4);
  } else {
    blank = protocol::FindBlankLine(all);
  }
  // A blank line at position 0 leaves no start line to read.
  if (blank == std::string_view::npos || blank == 0) return kDecodeNoHead;
  const int32_t head = static_cast<int32_t>(blank + 4);
  // The head is passed with its closing blank line, because FramedFor compares the full size with
  // the framer's head length. Any nonzero result, a bad Content-Length included, becomes
  // kDecodeBadStartLine.
  if (ParseHead(all.substr(0, static_cast<size_t>(head))) != 0) return kDecodeBadStartLine;
  if (m_contentLength <= 0) return head;
  // The smallest of the bytes present, the bytes announced and the room in m_body.
  int32_t n = length - head;
  if (n > m_contentLength) n = m_contentLength;
  if (n > kBodySize) n = kBodySize;
  if (n > 0) std::memcpy(m_body, text + head, static_cast<size_t>(n));
  std::memset(m_body + n, 0, kBodyTerminatorRun);
  m_bodyLength = n;
  return head + n;
}

namespace {

// One header line as the walks read it: onLine(line, colon, name, value),
// the line trimmed; name and value the trimmed texts before and after its
// first ':' (each cut to 127 characters first; empty without a ':').
template <typename OnLine>
void ReadHeaderLine(std::string_view text, OnLine&& onLine) {
  const std::string_view line = TrimBlanks(text);
  // Splitting at the first ':' leaves later ones in the value: "Host: a:80" gives "Host" and
  // "a:80".
  const size_t colon = protocol::FindChar(line, ':');
  if (colon == std::string_view::npos) {
    onLine(line, false, std::string_view(), std::string_view());
  } else {
    // Cutting comes before trimming, so leading blanks count toward the 127 characters.
    onLine(line, true, TrimBlanks(Cut(line.substr(0, colon), kHeaderPartMax)),
           TrimBlanks(Cut(line.substr(colon + 1), kHeaderPartMax)));
  }
}

// Walks the header lines of a head (its first line skipped; see
// ForEachHeadLine), or the lines a framer listed for it, handing each to
// onLine(line, colon, name, value) as ReadHeaderLine reads it; a listed
// line that takeRead(index) takes, one the framer has read, is not read.
template <typename OnLine, typename TakeRead>
void WalkHeaders(std::string_view head, const protocol::HeadLines* listed, OnLine&& onLine, TakeRead&& takeRead) {
  const char* const data = head.data();
  // Both offsets count from the start of the head, for the listed lines as for those
  // ForEachHeadLine finds.
  auto visit = [&](size_t start, size_t textEnd) {
    ReadHeaderLine(std::string_view(data + start, textEnd - start), onLine);
  };
  if (listed != nullptr) {
    for (int32_t i = 0; i < listed->count; ++i) {
      if (!takeRead(i)) visit(static_cast<size_t>(listed->start[i]), static_cast<size_t>(listed->textEnd[i]));
    }
    return;
  }
  protocol::ForEachHeadLine(head, visit);
}

// The value of a header line for a field wider than the usual cut: cut to
// max characters, then trimmed, as ReadHeaderLine does with its own bound.
std::string_view WideValue(std::string_view line, size_t max) {
  // The line must contain a ':'; ParseHeaders calls this only for a row found by name, which
  // implies one.
  const size_t colon = protocol::FindChar(line, ':');
  return TrimBlanks(Cut(line.substr(colon + 1), max));
}

// An extension line as ParseExtHeader receives it.
template <typename Ext>
void PassExtension(std::string_view line, Ext&& ext) {
  // The copy lives on the stack for the length of the call, so the receiver must not keep the
  // pointer.
  char copy[kExtLineMax + 1];
  CopyCut(copy, Cut(line, kExtLineMax));
  ext(static_cast<const char*>(copy));
}

// Refuses "", "+5", "12a" and "2147483648", and then leaves out as it was.
bool ReadContentLength(std::string_view value, int32_t* out) {
  return protocol::ParseStrictLength(value, std::numeric_limits<int32_t>::max(), out);
}

}  // namespace

void HTTPCommon::ReadContentType(std::string_view value) {
  m_contentType = ContentTypeCode(value);
  CopyCut(m_contentTypeText, value);
}

const HTTPCommon::FramedHead* HTTPCommon::FramedFor(std::string_view head) const {
  if (m_framed == nullptr || m_framed->lines == nullptr) return nullptr;
  const protocol::HeadLines& lines = *m_framed->lines;
  // Address and size must both match, so framing left from another text is ignored. A negative
  // count gives no line list, and the head is walked in the ordinary way.
  if (lines.text != head.data() || static_cast<size_t>(lines.headLength) != head.size() || lines.count < 0) {
    return nullptr;
  }
  return m_framed;
}

std::string_view HTTPCommon::StartLine(std::string_view head) const {
  const FramedHead* framed = FramedFor(head);
  if (framed == nullptr) return FirstLine(head);
  return TrimBlanks(head.substr(0, static_cast<size_t>(framed->lines->startLineEnd)));
}

int HTTPCommon::ParseHeaders(std::string_view head) {
  // The cast to HTTPHeaderFields comes first because the row offsets count from that base, not
  // from the whole object.
  char* fields = reinterpret_cast<char*>(static_cast<HTTPHeaderFields*>(this));
  const FramedHead* framed = FramedFor(head);
  bool ok = true;
  // WalkHeaders calls this only when it was given listed lines, which requires framed to be set,
  // so the pointer needs no check inside.
  auto takeRead = [this, framed, head](int32_t index) {
    if (index == framed->lengthLine) {
      m_contentLength = framed->contentLength;
      return true;
    }
    if (index == framed->typeLine) {
      // The line's name is "Content-Type" as it stands; only its value is
      // left to read, as ReadHeaderLine would cut and trim it.
      constexpr size_t kName = sizeof("Content-Type:") - 1;
      const protocol::HeadLines& lines = *framed->lines;
      const std::string_view line = TrimBlanks(
          head.substr(static_cast<size_t>(lines.start[index]),
                      static_cast<size_t>(lines.textEnd[index] - lines.start[index])));
      ReadContentType(TrimBlanks(Cut(line.substr(kName), kHeaderPartMax)));
      return true;
    }
    // A line the framer's owner has already read; the callback hands over that result in place of
    // a ParseExtHeader call.
    if (index == framed->readLine) {
      framed->takeReadLine(framed->context);
      return true;
    }
    return false;
  };
  WalkHeaders(head, framed != nullptr ? framed->lines : nullptr,
              [&](std::string_view line, bool colon, std::string_view name, std::string_view value) {
    // Lines without a ':' and lines with an unknown name both go to ParseExtHeader, cut to 255
    // characters.
    const HeaderRow* row = colon ? FindHeader(name) : nullptr;
    if (row == nullptr) {
      PassExtension(line, [this](const char* ext) { ParseExtHeader(ext); });
      return;
    }
    char* field = fields + row->offset;
    switch (row->kind) {
      case HeaderKind::kText:
        // An array of 128 holds the usual 127 characters and its terminator, so value is enough.
        // For one of 256, value may have been cut too early, and the line is read again with a
        // bound of 255.
        CopyCut(field, row->width, row->width > kHeaderPartMax + 1 ? WideValue(line, row->width - 1u) : value);
        break;
      case HeaderKind::kNumber: {
        const int32_t number = ParseDigits(value);
        // Copied as bytes, since field is a plain char pointer into the object.
        std::memcpy(field, &number, sizeof(number));
        break;
      }
      case HeaderKind::kContentLength:
        // The read stands before "&& ok" so that it runs even after an earlier failure; one bad
        // length still fails the whole head.
        ok = ReadContentLength(value, &m_contentLength) && ok;
        break;
      case HeaderKind::kContentType:
        ReadContentType(value);
        break;
    }
  }, takeRead);
  return ok ? 0 : kDecodeBadStartLine;
}

// A light reading of a head that fills no message: the content length goes to the caller, and
// lines that may hold the correlation header go to visitExt. Returns false when a Content-Length
// is malformed; the output then keeps the last good value, or 0.
bool HTTPCommon::ScanHeaders(std::string_view head, int32_t* contentLength,
                             void (*visitExt)(void* context, const char* line), void* context) {
  *contentLength = 0;
  bool ok = true;
  constexpr std::string_view kContentLength = "Content-Length";
  constexpr std::string_view kCorrelation = "CFL_Asynch";
  WalkHeaders(head, nullptr, [&](std::string_view line, bool colon, std::string_view name, std::string_view value) {
    if (colon && name.size() == kContentLength.size() && EqualsIgnoreCase(name, kContentLength)) {
      ok = ReadContentLength(value, contentLength) && ok;
      return;
    }
    // Only lines that no known header takes reach the visitor, as they
    // reach ParseExtHeader, and of them only those it reads.
    if (visitExt == nullptr) return;
    // The exact name goes through without a header lookup. Another line must be unknown as a
    // header and contain the text somewhere: "Foo: CFL_Asynch" is passed on, "Foo: bar" is not.
    if (!(colon && name == kCorrelation)) {
      if (colon && FindHeader(name) != nullptr) return;
      if (line.find(kCorrelation) == std::string_view::npos) return;
    }
    PassExtension(line, [&](const char* ext) { visitExt(context, ext); });
  }, [](int32_t) { return false; });
  return ok;
}

// Null when the first line is of no known kind, memory runs out, decoding fails or the body is
// incomplete. On an incomplete body *used still holds a positive count, so callers must test the
// pointer.
HTTPCommon* HTTPCommon::CreatePDU(const char* text, int32_t length, int32_t* used) {
  if (text == nullptr || length <= 0) return nullptr;
  const std::string_view line = FirstLine(std::string_view(text, static_cast<size_t>(length)));
  HTTPCommon* pdu = nullptr;
  const MethodRow* method = FindMethodByPrefix(line);
  // DELETE, CONNECT and TRACE match a row but get no object; they fall through to the final null.
  if (method != nullptr && method->code != kHTTPMethodOther) {
    pdu = new (std::nothrow) HTTPRequest();
  } else if (StartsWith(line, "HTTP") || StartsWith(line, "SIP") || StartsWith(line, "RTSP")) {
    pdu = new (std::nothrow) HTTPResponse();
  } else {
    return nullptr;
  }
  if (pdu == nullptr) return nullptr;
  const int result = pdu->Decode(text, length);
  if (used != nullptr) *used = result;
  if (result < 0) {
    pdu->Release();
    return nullptr;
  }
  // Either bytes are missing or the body is larger than m_body. The second case is accepted when
  // the text holds the whole body: with a head of 200 and a length of kBodySize + 100, *used
  // becomes kBodySize + 300. The object then has the first kBodySize bytes, and the rest must be
  // read from the text.
  if (pdu->m_contentLength > pdu->m_bodyLength) {
    const int32_t head = result - pdu->m_bodyLength;
    if (pdu->m_contentLength > kBodySize && pdu->m_contentLength <= length - head) {
      if (used != nullptr) *used = head + pdu->m_contentLength;
      return pdu;
    }
    pdu->Release();
    return nullptr;
  }
  return pdu;
}

HTTPRequest::HTTPRequest() : HTTPCommon(kKindRequest) {}

int HTTPRequest::ParseHead(std::string_view head) {
  const std::string_view line = StartLine(head);
  const MethodRow* method = FindMethodByPrefix(line);
  if (method == nullptr) {
    m_method = kHTTPMethodUnrecognised;
    return kParseUnknownMethod;
  }
  m_method = method->code;
  // The protocol follows from the method; the version text on the line is not read. A method with
  // protocol 0 leaves the current value.
  if (method->protocol != 0) m_protocol = method->protocol;
  // The blanks of a start line lie a few bytes apart: a plain loop finds
  // them sooner than a library search.
  const size_t blank = protocol::FindChar(line, ' ');
  std::string_view uri;
  if (blank != std::string_view::npos) {
    // "GET /a/b HTTP/1.1" leaves "/a/b HTTP/1.1" here and "/a/b" after the next cut. Without a
    // second blank the rest of the line is the URI.
    uri = line.substr(blank + 1);
    uri = uri.substr(0, protocol::FindChar(uri, ' '));
  }
  CopyCut(m_uri, uri);
  return ParseHeaders(head);
}

int HTTPRequest::EncodeHead(HTTPTextWriter& out) {
  const MethodRow* method = FindMethodByCode(m_method);
  if (method != nullptr) {
    out.Append(method->name).Append(' ').Append(FieldView(m_uri)).Append(' ').Append(method->encodeProtocol).Append("\r\n");
  }
  return EncodeHeaders(out);
}

HTTPResponse::HTTPResponse() : HTTPCommon(kKindResponse), m_status(200) { CopyCut(m_reason, "OK"); }

int HTTPResponse::ParseHead(std::string_view head) {
  const std::string_view line = StartLine(head);
  if (StartsWith(line, "HTTP")) {
    m_protocol = kHTTPProtocolHttp;
  } else if (StartsWith(line, "SIP")) {
    m_protocol = kHTTPProtocolSip;
  } else if (StartsWith(line, "RTSP")) {
    m_protocol = kHTTPProtocolRtsp;
  }
  // "HTTP/1.1 404 Not Found" leaves "404 Not Found" in rest, status 404 and reason "Not Found". A
  // line without blanks gives status 0 and an empty reason. An overlong number saturates, so
  // callers should test the status with IsHTTPStatusCode.
  std::string_view rest;
  const size_t first = protocol::FindChar(line, ' ');
  if (first != std::string_view::npos) rest = line.substr(first + 1);
  const size_t second = protocol::FindChar(rest, ' ');
  m_status = ParseDigits(rest.substr(0, second));
  CopyCut(m_reason, second == std::string_view::npos ? std::string_view() : Cut(rest.substr(second + 1), kReasonMax));
  return ParseHeaders(head);
}

int HTTPResponse::EncodeHead(HTTPTextWriter& out) {
  const std::string_view protocolText = HTTPProtocolText(m_protocol);
  if (!protocolText.empty()) {
    // The reason ends the status line, so a line break inside it would start a header line. An
    // unknown protocol code writes no status line and skips this check.
    if (HasLineBreak(FieldView(m_reason))) return -1;
    out.Append(protocolText).Append(' ').AppendSigned(m_status).Append(' ').Append(FieldView(m_reason)).Append("\r\n");
  }
  return EncodeHeaders(out);
}
