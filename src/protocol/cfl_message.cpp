/*
 * Gives messages their common behaviour: memory from a per-thread block cache, the correlation
 * values that tie an answer to its request, and the encode and decode steps that concrete messages
 * are built from. A received text goes through the frame scan and then to the factory, which
 * builds the message. An answer is made from its request and takes over the request's correlation
 * values. Encoders fill in URI, content type and body first and run the framing last, because the
 * framing writes out what those fields hold by then. Decoders run the framing first and read the
 * fields from the body it leaves.
 */
#include "protocol/cfl_message.h"

#include <tinyxml.h>

#include <utility>

#include "protocol/cfl_asynch_header.h"
#include "protocol/cfl_field_codec.h"
#include "protocol/cfl_frame.h"
#include "protocol/cfl_message_factory.h"
#include "protocol/cfl_operation_table.h"
#include "protocol/cfl_result.h"
#include "protocol/cfl_unit_name_table.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

using protocol::CopyCut;
using protocol::FieldView;
using protocol::HTTPTextWriter;

namespace {

// Both tables bind the same text field. With the required one, a body that lacks the element fails
// to decode; with the optional one, the field keeps its value.
constexpr CFLField kUselessRequired[] = {CFLFieldOf<&CFLMessage::m_useless>("useless", kCFLFieldRequired)};
constexpr CFLField kUselessOptional[] = {CFLFieldOf<&CFLMessage::m_useless>("useless")};
// FirstValueWhenBodyHolds looks at this much of the text after the first "=".
constexpr size_t kUselessValueMax = 63;

// Sanitizers see each message's own heap block, so that a use after
// release is still caught.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CFL_MESSAGE_BLOCK_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CFL_MESSAGE_BLOCK_CACHE 0
#endif
#endif
#ifndef CFL_MESSAGE_BLOCK_CACHE
#define CFL_MESSAGE_BLOCK_CACHE 1
#endif

#if CFL_MESSAGE_BLOCK_CACHE
// The blocks of messages a thread dropped, by size. A message may be dropped
// on another thread than the one that made it; its block then serves that
// thread.
class BlockCache {
 public:
  ~BlockCache() {
    m_open = false;
    for (void*& block : m_blocks) {
      ::operator delete(block);
      block = nullptr;
    }
  }
  // Only an exact size matches, so a block never serves a larger or smaller class. The slot is
  // emptied as the block leaves, which gives the block a single owner. Null sends the caller to
  // the global heap.
  void* Take(size_t size) {
    if (!m_open) return nullptr;
    for (size_t i = 0; i < kSlots; ++i) {
      if (m_blocks[i] != nullptr && m_sizes[i] == size) return std::exchange(m_blocks[i], nullptr);
    }
    return nullptr;
  }
  // False leaves the block with the caller, who must free it. Nothing is evicted: once all eight
  // slots are taken, further blocks are refused until Take empties one.
  bool Keep(void* block, size_t size) {
    if (!m_open) return false;
    for (size_t i = 0; i < kSlots; ++i) {
      if (m_blocks[i] == nullptr) {
        m_blocks[i] = block;
        m_sizes[i] = size;
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr size_t kSlots = 8;
  void* m_blocks[kSlots] = {};
  size_t m_sizes[kSlots] = {};
  bool m_open = true;
};

// One cache per thread, so taking and keeping blocks needs no lock.
thread_local BlockCache t_blocks;
#endif

}  // namespace

void* CFLMessage::operator new(size_t size) {
#if CFL_MESSAGE_BLOCK_CACHE
  if (void* block = t_blocks.Take(size)) return block;
#endif
  return ::operator new(size);
}

void* CFLMessage::operator new(size_t size, const std::nothrow_t&) noexcept {
#if CFL_MESSAGE_BLOCK_CACHE
  if (void* block = t_blocks.Take(size)) return block;
#endif
  return ::operator new(size, std::nothrow);
}

// The block is filed under the size passed here, and a later new of that same size may get it back
// uncleared.
void CFLMessage::operator delete(void* block, size_t size) noexcept {
  if (block == nullptr) return;
#if CFL_MESSAGE_BLOCK_CACHE
  if (t_blocks.Keep(block, size)) return;
#else
  (void)size;
#endif
  ::operator delete(block);
}

// Runs when a constructor throws inside a nothrow new. No size is passed, so the block cannot be
// filed in the cache. Cached blocks also came from the global heap, so freeing it there is right
// either way.
void CFLMessage::operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

CFLMessage::CFLMessage(uint32_t operation) : m_operation(operation) { CopyCut(m_version, "1.0.0.0"); }

CFLMessage::~CFLMessage() = default;

int CFLMessage::Encode() { return EncodeFramingOnly(); }

int CFLMessage::Decode(const char* text, int32_t length) { return DecodeFramingOnly(text, length); }

// The line is parsed into a local header first, so a null or malformed line gives -1 and leaves
// the message unchanged.
int CFLMessage::ParseAsynchHeader(const char* line) {
  CFLAsynchHeader header;
  if (line == nullptr || !CFLAsynchHeader::Parse(line, &header)) return -1;
  ApplyAsynchHeader(header);
  return 0;
}

// A value the header did not carry keeps what the message already had.
void CFLMessage::ApplyAsynchHeader(const CFLAsynchHeader& header) {
  if (header.present & CFLAsynchHeader::kHasUnit) m_unit = header.unit;
  if (header.present & CFLAsynchHeader::kHasOperation) m_operation = header.operation;
  if (header.present & CFLAsynchHeader::kHasSession) m_session = header.session;
  if (header.present & CFLAsynchHeader::kHasSequence) m_sequence = header.sequence;
  if (header.present & CFLAsynchHeader::kHasId) m_id = header.id;
}

int CFLMessage::EncodeAsynchHeader(HTTPTextWriter& out) {
  CFLAsynchHeader::Write(out, OperationName(), m_session, m_sequence, CFLUnitName(m_unit), m_id);
  return 0;
}

const char* CFLMessage::OperationName() const { return CFLOperationName(m_operation); }

int CFLMessage::GetOperationName(char* out, size_t size) const {
  CopyCut(out, size, OperationName());
  return 0;
}

// An unknown name does not keep the old operation; it sets kCFLInvalidOperation.
void CFLMessage::SetOperationByName(std::string_view name) {
  const CFLOperationEntry* row = CFLFindOperationByName(name);
  m_operation = row != nullptr ? row->code : kCFLInvalidOperation;
}

int CFLMessage::GetUnitName(char* out, size_t size) const {
  CopyCut(out, size, CFLUnitName(m_unit));
  return 0;
}

void CFLMessage::SetUnitByName(std::string_view name) { m_unit = CFLUnitByName(name); }

int CFLMessage::EncodeFramingOnly() { return Http().Encode() != nullptr ? kCFLOk : kCFLFailed; }

// A short body is told apart from a failure only below kLargeBodyThreshold: there, 60 bytes of an
// announced 100 give kCFLShortBody. From the threshold on, the same shortfall counts as success,
// and the caller works with the part that arrived.
int CFLMessage::DecodeFramingOnly(const char* text, int32_t length) {
  const int used = Http().Decode(text, length);
  if (used < 0) return kCFLFailed;
  const HTTPCommon& http = Http();
  if (http.m_contentLength < HTTPCommon::kLargeBodyThreshold && http.m_bodyLength < http.m_contentLength) {
    return kCFLShortBody;
  }
  return used;
}

// Stricter than DecodeFramingOnly: a body shorter than announced fails whatever its size.
int CFLMessage::DecodeRaw(const char* text, int32_t length) {
  const int used = Http().Decode(text, length);
  if (used < 0 || Http().m_bodyLength < Http().m_contentLength) return kCFLFailed;
  return used;
}

// A short body is not reported here; the caller has to compare m_bodyLength with m_contentLength.
int CFLMessage::DecodeRawUnchecked(const char* text, int32_t length) { return Http().Decode(text, length); }

CFLMessageResponse* CFLMessage::CreateResponse(const CFLMessage& request) {
  const CFLOperationEntry* row = CFLFindOperationByCode(request.m_operation);
  CFLMessageResponse* response = nullptr;
  if (row != nullptr && row->createResponse != nullptr) response = row->createResponse();
  // The table's first row is the fallback when the operation has no row, no creator, or a creator
  // that returned null. That row must therefore have a creator. The answer still names the
  // request's operation, as it is copied below.
  if (response == nullptr) response = CFLOperationTable[0].createResponse();
  if (response == nullptr) return nullptr;
  CopyCut(response->m_version, FieldView(request.m_version));
  response->m_unit = request.m_unit;
  response->m_operation = request.m_operation;
  response->m_session = request.m_session;
  response->m_sequence = request.m_sequence;
  response->m_id = request.m_id;
  response->Http().m_status = 200;
  CopyCut(response->Http().m_reason, "OK");
  return response;
}

// used is set to kCFLFailed for a bad length, so the caller can give up on the stream. It is left
// untouched for a null or empty text, an incomplete head or a text that is no message, so preset
// it to tell these cases apart.
CFLMessage* CFLMessage::ParseMessage(const char* text, int32_t length, int32_t* used) {
  if (text == nullptr || length <= 0) return nullptr;
  CFLFrame frame;
  switch (CFLFrame::Scan(text, length, CFLFrame::kMaxContentLength, &frame)) {
    case CFLFrame::kOk:
      return CFLMessageFactory::Build(text, length, frame, used);
    case CFLFrame::kBadLength:
      if (used != nullptr) *used = kCFLFailed;
      return nullptr;
    default:
      return nullptr;
  }
}

CFLMessageRequest::CFLMessageRequest(uint32_t operation) : CFLMessage(operation) {
  BindText(&m_http);
  m_http.m_method = kHTTPMethodPost;
}

void CFLMessageRequest::WriteUri() {
  HTTPTextWriter uri(m_http.m_uri, HTTPCommon::kUriSize - 1);
  uri.Append("http://").Append(FieldView(m_host)).Append(':').AppendUnsigned(m_port).Append('/').Append(
      OperationName());
}

int CFLMessageRequest::EncodeUriFraming() {
  WriteUri();
  return EncodeFramingOnly();
}

int CFLMessageRequest::EncodePresetForm() {
  WriteUri();
  m_http.m_contentType = kHTTPContentOctetStream;
  // The body must already hold text: its length is counted up to the first NUL, or kBodySize if
  // there is none. A body of "a=1" gives 3.
  m_http.m_contentLength = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(m_http.m_body), HTTPCommon::kBodySize));
  return EncodeFramingOnly();
}

// For bodies that may hold NUL bytes: m_contentLength is not computed, so the caller sets it along
// with the body.
int CFLMessageRequest::EncodePresetBody() {
  WriteUri();
  m_http.m_contentType = kHTTPContentOctetStream;
  return EncodeFramingOnly();
}

int CFLMessageRequest::EncodeUselessOnly() { return CFLFieldCodec::EncodeForm(*this, kUselessOptional); }

// The word may stand anywhere in the body, while the value starts after the first "=", whichever
// key that belongs to, and does not stop at "&". For "useless", the body "x=1&useless=ok" gives
// "1&useless=ok". The result views the body and is valid only while the body stays unchanged.
bool CFLMessageRequest::FirstValueWhenBodyHolds(std::string_view word, std::string_view* value) const {
  const std::string_view body = m_http.BodyView();
  const size_t eq = body.find('=');
  if (body.find(word) == std::string_view::npos || eq == std::string_view::npos) return false;
  *value = protocol::TrimBlanks(body.substr(eq + 1, kUselessValueMax));
  return true;
}

int CFLMessageRequest::DecodeUselessOnly(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  std::string_view value;
  // A body without the word is no error: m_useless keeps its value and the bytes used are still
  // returned.
  if (FirstValueWhenBodyHolds("useless", &value)) CopyCut(m_useless, value);
  return used;
}

CFLMessageResponse::CFLMessageResponse(uint32_t operation) : CFLMessage(operation) { BindText(&m_http); }

int CFLMessageRequest::EncodeResultOnly() { return CFLFieldCodec::EncodeXml(*this, kUselessOptional); }

int CFLMessageRequest::DecodeResultOnly(const char* text, int32_t length) {
  return CFLFieldCodec::DecodeXml(*this, text, length, kUselessRequired);
}

int CFLMessageResponse::EncodeResultOnly() { return CFLFieldCodec::EncodeXml(*this, kUselessOptional); }

int CFLMessageResponse::DecodeResultOnly(const char* text, int32_t length) {
  return CFLFieldCodec::DecodeXml(*this, text, length, kUselessRequired);
}

// Accepts an answer without the "useless" element, though the body must still parse and have its
// root.
int CFLMessageResponse::DecodeResultLenient(const char* text, int32_t length) {
  return CFLFieldCodec::DecodeXml(*this, text, length, kUselessOptional);
}

int CFLMessageResponse::DecodeResultAwaiting(const char* text, int32_t length) {
  const int used = DecodeFramingOnly(text, length);
  // Passed on unchanged, so that the caller can tell kCFLShortBody, which more bytes may cure,
  // from kCFLFailed.
  if (used < 0) return used;
  // The document owns the element that root points to, so the fields are read before it goes out
  // of scope.
  TiXmlDocument doc;
  const TiXmlElement* root = CFLFieldCodec::ParseXmlBody(*this, doc);
  if (root == nullptr || !CFLFieldCodec::ReadXmlFields(*this, *root, kUselessRequired)) return kCFLFailed;
  return used;
}

// The caller has already written the XML and set m_contentLength; only the content type is added.
int CFLMessageResponse::EncodePresetBody() {
  m_http.m_contentType = kHTTPContentXml;
  return EncodeFramingOnly();
}
