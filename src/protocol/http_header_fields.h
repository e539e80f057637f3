// The known header fields of the HTTP-style text message, declared once. The
// encoder writes them in the order of HTTP_HEADER_FIELDS (after the
// Content-Length and Content-Type lines); the decoder finds them by name,
// ignoring case. Text headers are skipped by the encoder when empty, numeric
// headers when 0 or less.
#pragma once

#include <cstdint>

// TEXT(member, wire name, width in bytes) and NUMBER(member, wire name,
// reset value), in encoding order. Session is wide because RTSP servers
// hand out long ids (a cut id names another session): room for an id of
// 1024 characters and its parameters.
#define HTTP_HEADER_FIELDS(TEXT, NUMBER)                     \
  TEXT(m_from, "From", 64)                                   \
  TEXT(m_to, "To", 64)                                       \
  TEXT(m_callId, "Call-ID", 64)                              \
  TEXT(m_contact, "Contact", 64)                             \
  TEXT(m_cseq, "CSeq", 64)                                   \
  NUMBER(m_maxForwards, "Max-Forwards", -1)                  \
  TEXT(m_date, "Date", 64)                                   \
  TEXT(m_xClientAddress, "X-Client-Address", 64)             \
  TEXT(m_xTransactionId, "X-Transaction-ID", 64)             \
  TEXT(m_via, "Via", 128)                                    \
  TEXT(m_server, "Server", 64)                               \
  TEXT(m_setCookie, "Set-Cookie", 64)                        \
  TEXT(m_cookie, "Cookie", 64)                               \
  TEXT(m_host, "Host", 64)                                   \
  TEXT(m_accept, "Accept", 128)                              \
  TEXT(m_userAgent, "User-Agent", 64)                        \
  TEXT(m_acceptEncoding, "Accept-Encoding", 64)              \
  TEXT(m_acceptLanguage, "Accept-Language", 64)              \
  TEXT(m_allow, "Allow", 64)                                 \
  TEXT(m_conference, "Conference", 64)                       \
  TEXT(m_connection, "Connection", 64)                       \
  TEXT(m_contentBase, "Content-Base", 64)                    \
  TEXT(m_contentEncoding, "Content-Encoding", 64)            \
  TEXT(m_contentLanguage, "Content-Language", 64)            \
  TEXT(m_range, "Range", 64)                                 \
  TEXT(m_rtpInfo, "RTP-Info", 64)                            \
  TEXT(m_session, "Session", 1152)                           \
  TEXT(m_timestamp, "Timestamp", 64)                         \
  TEXT(m_transport, "Transport", 128)                        \
  TEXT(m_wwwAuthenticate, "WWW-Authenticate", 64)            \
  TEXT(m_scale, "Scale", 64)                                 \
  TEXT(m_speed, "Speed", 64)                                 \
  TEXT(m_unsupported, "Unsupported", 64)                     \
  TEXT(m_lastModified, "Last-Modified", 64)                  \
  TEXT(m_vary, "Vary", 64)                                   \
  TEXT(m_expires, "Expires", 64)                             \
  NUMBER(m_bandwidth, "Bandwidth", -1)                       \
  NUMBER(m_blocksize, "Blocksize", -1)                       \
  TEXT(m_cacheControl, "Cache-Control", 32)                  \
  TEXT(m_xAcceptRetransmit, "x-Accept-Retransmit", 32)       \
  TEXT(m_xAcceptDynamicRate, "x-Accept-Dynamic-Rate", 4)     \
  TEXT(m_xDynamicRate, "x-Dynamic-Rate", 16)                 \
  TEXT(m_public, "Public", 64)                               \
  NUMBER(m_token, "Token", 0)

// The header values of one text message. A plain record, so the decoder can
// reach a field from its table row by offset.
struct HTTPHeaderFields {
#define HTTP_DECLARE_TEXT(member, wire, width) char member[width];
#define HTTP_DECLARE_NUMBER(member, wire, reset) int32_t member;
  HTTP_HEADER_FIELDS(HTTP_DECLARE_TEXT, HTTP_DECLARE_NUMBER)
#undef HTTP_DECLARE_TEXT
#undef HTTP_DECLARE_NUMBER
  // "Content-Length": always written; the decoder reads it strictly (digits
  // only) since it frames the stream.
  int32_t m_contentLength;
  // "Content-Type" as an `HTTPContentType` code, and as text: the decoder
  // keeps the received value; the encoder writes the text for code 0, and
  // for code -1 when it is not empty.
  int32_t m_contentType;
  char m_contentTypeText[64];
};
