/*
 * Carries presets as 36-byte records with no count of their own: Encode copies them out of
 * m_points, and Decode derives their number from the body length. Both cap it at kMaxPoints, the
 * size of that array.
 */
#include "protocol/messages/client/cfl_cu_query_point.h"

#include <algorithm>
#include <cstring>

#include "protocol/cfl_result.h"

int CFLCUQueryPointResponse::Encode() {
  // m_count can hold up to 255, past the 128 records of the array.
  const size_t count = std::min<size_t>(m_count, kMaxPoints);
  HTTPResponse& http = Http();
  const int32_t size = static_cast<int32_t>(count * kRecordSize);
  if (http.SetBody(m_points, size) != 0) return kCFLFailed;
  http.m_contentLength = size;
  http.m_contentType = kHTTPContentOctetStream;
  return EncodeFramingOnly();
}

int CFLCUQueryPointResponse::Decode(const char* text, int32_t length) {
  const int used = DecodeFramingOnly(text, length);
  if (used < 0) return used;
  const HTTPResponse& http = Http();
  // A Content-Length of 8192 or more leaves the rest of the body to the
  // stream parser; only the bytes held here are read.
  const size_t held =
      static_cast<size_t>(std::max(0, std::min(http.m_bodyLength, http.m_contentLength)));
  // A body of 100 bytes gives 100 / 36 = 2 records; the last 28 bytes are dropped.
  const size_t count = std::min(held / kRecordSize, kMaxPoints);
  std::memcpy(m_points, http.m_body, count * kRecordSize);
  for (size_t i = 0; i < count; ++i) {
    m_points[i].m_reserved[sizeof(m_points[i].m_reserved) - 1] = '\0';
    m_points[i].m_name[sizeof(m_points[i].m_name) - 1] = '\0';
  }
  m_count = static_cast<uint8_t>(count);
  return used;
}
