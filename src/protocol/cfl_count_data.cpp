/*
 * Builds and reads a two-pair body whose second value is an opaque block. SetData followed by
 * EncodeBody makes the outgoing text; DecodeBody keeps a copy of the incoming text and cuts the
 * block out of it. Block and body are separate owned copies with their own lengths, so the views
 * handed out end when the next call replaces the copy behind them.
 */
#include "protocol/cfl_count_data.h"

#include <cstring>
#include <new>
#include <string>

#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"
#include "protocol/text_scan.h"

namespace {

// A NUL-terminated copy of text, or null without memory.
std::unique_ptr<char[]> CopyOf(std::string_view text) {
  std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size() + 1]);
  if (!copy) return copy;
  // An empty view may carry a null pointer, which memcpy must not be given even for 0 bytes.
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace

void CFLCountData::SetData(const char* data, int32_t length) {
  m_block.reset();
  m_blockLength = 0;
  m_count = 0;
  if (data == nullptr || length <= 0) return;
  m_block = CopyOf(std::string_view(data, static_cast<size_t>(length)));
  if (!m_block) return;
  m_blockLength = static_cast<uint32_t>(length);
  m_count = m_blockLength;
}

int CFLCountData::EncodeBody() {
  if (m_count != 0 && !m_block) return kCFLFailed;
  std::string body = "count=" + std::to_string(m_count) + "&data=";
  // Appended by length, so a NUL inside the block is sent too.
  body.append(Data().data(), Data().size());
  std::unique_ptr<char[]> copy = CopyOf(body);
  if (!copy) return kCFLFailed;
  m_body = std::move(copy);
  m_bodyLength = static_cast<uint32_t>(body.size());
  return kCFLOk;
}

int CFLCountData::DecodeBody(const char* text, int32_t length) {
  if (text == nullptr || length < 0) return kCFLFailed;
  const std::string_view received(text, static_cast<size_t>(length));
  m_body = CopyOf(received);
  m_bodyLength = m_body ? static_cast<uint32_t>(length) : 0;
  // The old block goes before parsing, so a body without a data pair leaves Data() empty.
  m_block.reset();
  m_blockLength = 0;
  if (!m_body) return kCFLFailed;
  const size_t amp = received.find('&');
  if (amp == std::string_view::npos || amp == 0) return kCFLFailed;
  // For "count=5&data=a&b=c" the cut is at index 7, giving "count=5" and "data=a&b=c"; each pair
  // is then split at its first "=", so the data is "a&b=c".
  const std::string_view pairs[] = {received.substr(0, amp), received.substr(amp + 1)};
  for (std::string_view pair : pairs) {
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = protocol::TrimBlanks(pair.substr(0, eq));
    std::string_view value = pair.substr(eq + 1);
    if (key == "count") {
      m_count = protocol::ParseUnsigned32(value);
    } else if (key == "data") {
      value = value.substr(0, strnlen(value.data(), value.size()));
      std::unique_ptr<char[]> block = CopyOf(value);
      if (!block) return kCFLFailed;
      m_block = std::move(block);
      m_blockLength = static_cast<uint32_t>(value.size());
    }
  }
  return kCFLOk;
}
