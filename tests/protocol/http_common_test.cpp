/*
 * Checks the text that HTTPRequest and HTTPResponse write, what they read back, and how CreatePDU
 * picks one of the two from received bytes. Encoding is compared as whole strings, which fixes the
 * order of the header lines as well as their content. Decoding goes through a buffer of exactly
 * the text's size, so the length given is the sole bound the decoder has. The return values matter
 * as much as the fields: a caller steps through a stream by them, so the tests cover partial
 * bodies, bodies above 8192 bytes and input that is no message. RTSP, SIP and HTTP share the same
 * classes and differ in the start line.
 */
#include "protocol/http_common.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/d_ref_obj.h"

namespace {

// Suits messages whose body was written with the head. For a body that is left out, m_outputLength
// still counts it, so this would take in bytes that Encode did not write.
std::string Output(const HTTPCommon& message) { return std::string(message.m_output, message.m_outputLength); }

// Decodes from a heap block of exactly the text's size, so that ASan sees
// any read past the length the decoder was given.
int DecodeExact(HTTPCommon& message, const std::string& text) {
  // The block has no terminating zero and is freed on return, so the decoder must stop at the
  // length given, and the message must hold copies and no pointers into the text.
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  return message.Decode(exact.get(), static_cast<int32_t>(text.size()));
}

// Collects the lines the decoder has no field for. Each arrives whole, with its name, and is
// copied because the pointer belongs to the caller.
class RecordingRequest : public HTTPRequest {
 public:
  int ParseExtHeader(const char* line) override {
    lines.emplace_back(line);
    return 0;
  }
  std::vector<std::string> lines;
};

// Without a method there is no start line, and Content-Length is written even when it is 0.
TEST(HTTPEncode, FreshRequestIsOnlyContentLength) {
  HTTPRequest request;
  ASSERT_NE(request.Encode(), nullptr);
  EXPECT_EQ(Output(request), "Content-Length: 0\r\n\r\n");

  request.m_method = kHTTPMethodPost;
  ASSERT_NE(request.Encode(), nullptr);
  // The two spaces are the empty URI between method and protocol; an empty URI is not an error.
  EXPECT_EQ(Output(request), "POST  HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
}

TEST(HTTPEncode, EveryHeaderInItsFixedOrder) {
  HTTPRequest r;
  // The method decides the protocol here: SETUP gives RTSP/1.0, while POST above gives HTTP/1.1.
  r.m_method = kHTTPMethodSetup;
  std::snprintf(r.m_uri, sizeof(r.m_uri), "rtsp://h/a");
  r.m_contentType = kHTTPContentSdp;
  r.SetBody("v=0", 3);
// sizeof takes the size of the field itself, so the macro works for array members alone and cuts
// text that is too long.
#define SET(field, value) std::snprintf(r.field, sizeof(r.field), "%s", value)
  SET(m_from, "f");
  SET(m_to, "t");
  SET(m_callId, "ci");
  SET(m_contact, "co");
  SET(m_cseq, "7");
  r.m_maxForwards = 70;
  SET(m_date, "d");
  SET(m_xClientAddress, "xc");
  SET(m_xTransactionId, "xt");
  SET(m_via, "v");
  SET(m_server, "s");
  SET(m_setCookie, "sc");
  SET(m_cookie, "ck");
  SET(m_host, "h");
  SET(m_accept, "a");
  SET(m_userAgent, "ua");
  SET(m_acceptEncoding, "ae");
  SET(m_acceptLanguage, "al");
  SET(m_allow, "aw");
  SET(m_conference, "cf");
  SET(m_connection, "cn");
  SET(m_contentBase, "cb");
  SET(m_contentEncoding, "ce");
  SET(m_contentLanguage, "cl");
  SET(m_range, "npt=0-");
  SET(m_rtpInfo, "ri");
  SET(m_session, "12");
  SET(m_timestamp, "ts");
  SET(m_transport, "RTP/AVP");
  SET(m_wwwAuthenticate, "wa");
  SET(m_scale, "1.0");
  SET(m_speed, "2.0");
  SET(m_unsupported, "un");
  SET(m_lastModified, "lm");
  SET(m_vary, "va");
  SET(m_expires, "ex");
  r.m_bandwidth = 100;
  r.m_blocksize = 200;
  SET(m_cacheControl, "cc");
  SET(m_xAcceptRetransmit, "ar");
  SET(m_xAcceptDynamicRate, "1");
  SET(m_xDynamicRate, "dr");
  SET(m_public, "pu");
  r.m_token = 9;
#undef SET
  ASSERT_NE(r.Encode(), nullptr);
  // The text is written out in full so that a moved, renamed or missing header line fails the
  // test. Content-Length and Content-Type lead, and the body follows the blank line directly.
  EXPECT_EQ(Output(r),
            "SETUP rtsp://h/a RTSP/1.0\r\n"
            "Content-Length: 3\r\n"
            "Content-Type: application/sdp\r\n"
            "From: f\r\nTo: t\r\nCall-ID: ci\r\nContact: co\r\nCSeq: 7\r\nMax-Forwards: 70\r\n"
            "Date: d\r\nX-Client-Address: xc\r\nX-Transaction-ID: xt\r\nVia: v\r\nServer: s\r\n"
            "Set-Cookie: sc\r\nCookie: ck\r\nHost: h\r\nAccept: a\r\nUser-Agent: ua\r\n"
            "Accept-Encoding: ae\r\nAccept-Language: al\r\nAllow: aw\r\nConference: cf\r\n"
            "Connection: cn\r\nContent-Base: cb\r\nContent-Encoding: ce\r\nContent-Language: cl\r\n"
            "Range: npt=0-\r\nRTP-Info: ri\r\nSession: 12\r\nTimestamp: ts\r\nTransport: RTP/AVP\r\n"
            "WWW-Authenticate: wa\r\nScale: 1.0\r\nSpeed: 2.0\r\nUnsupported: un\r\n"
            "Last-Modified: lm\r\nVary: va\r\nExpires: ex\r\n"
            "Bandwidth: 100\r\nBlocksize: 200\r\n"
            "Cache-Control: cc\r\nx-Accept-Retransmit: ar\r\nx-Accept-Dynamic-Rate: 1\r\n"
            "x-Dynamic-Rate: dr\r\nPublic: pu\r\n"
            "Token: 9\r\n"
            "\r\n"
            "v=0");

  // Numbers of 0 or less and empty texts write no line.
  HTTPRequest quiet;
  quiet.m_method = kHTTPMethodOptions;
  std::snprintf(quiet.m_uri, sizeof(quiet.m_uri), "*");
  quiet.m_maxForwards = 0;
  quiet.m_bandwidth = -1;
  quiet.m_token = 0;
  std::snprintf(quiet.m_cseq, sizeof(quiet.m_cseq), "2");
  ASSERT_NE(quiet.Encode(), nullptr);
  // Content-Length is the exception to the rule: it is written at 0, since a reader needs it to
  // know that no body follows.
  EXPECT_EQ(Output(quiet), "OPTIONS * RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 2\r\n\r\n");
}

TEST(HTTPEncode, BodyFollowsTheHeadAndLargeBodiesAreLeftOut) {
  HTTPRequest r;
  r.m_contentType = kHTTPContentOctetStream;
  ASSERT_EQ(r.SetBody("a=1", 3), 0);
  ASSERT_NE(r.Encode(), nullptr);
  EXPECT_EQ(Output(r), "Content-Length: 3\r\nContent-Type: application/octet-stream\r\n\r\na=1");

  HTTPRequest big;
  // Sets the length without giving a body, as a caller does who sends the large body apart.
  big.m_contentLength = 10000;
  ASSERT_NE(big.Encode(), nullptr);
  const std::string head = "Content-Length: 10000\r\n\r\n";
  // Compares the head alone, because the 10000 body bytes behind it were not written.
  EXPECT_EQ(std::string(big.m_output, head.size()), head);
  // The length covers head and body: 25 + 10000 = 10025. The sender finds the size of the head by
  // taking the body length off again.
  EXPECT_EQ(big.m_outputLength, static_cast<int32_t>(head.size()) + 10000);
}

TEST(HTTPEncode, ContentTypeCodesAndCustomText) {
  // A known code beats the text, and a code of none or an unlisted one such as 17 falls back to
  // it. An empty text then writes no line for none, but custom writes its line even when empty.
  struct Case {
    int32_t code;
    const char* text;
    const char* line;  // null: no Content-Type line
  } cases[] = {
      {kHTTPContentXml, "ignored", "Content-Type: text/xml\r\n"},
      {kHTTPContentJpeg, "", "Content-Type: image/jpeg\r\n"},
      {kHTTPContentNone, "", nullptr},
      {kHTTPContentNone, "application/x-www-form-urlencoded;charset=UTF-8",
       "Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"},
      {kHTTPContentCustom, "my/type", "Content-Type: my/type\r\n"},
      {kHTTPContentCustom, "", "Content-Type: \r\n"},
      {17, "other", "Content-Type: other\r\n"},
  };
  for (const Case& c : cases) {
    HTTPRequest r;
    r.m_contentType = c.code;
    std::snprintf(r.m_contentTypeText, sizeof(r.m_contentTypeText), "%s", c.text);
    ASSERT_NE(r.Encode(), nullptr);
    // A null line becomes an empty string here, so the expected head goes straight from
    // Content-Length to the blank line.
    const std::string expected = std::string("Content-Length: 0\r\n") + (c.line ? c.line : "") + "\r\n";
    EXPECT_EQ(Output(r), expected) << "code " << c.code;
  }
}

TEST(HTTPEncode, StatusLineByProtocol) {
  HTTPResponse ok;
  ASSERT_NE(ok.Encode(), nullptr);
  EXPECT_EQ(Output(ok), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");

  HTTPResponse rtsp;
  // An answer has no method to derive the protocol from, so the field decides between HTTP/1.1 and
  // RTSP/1.0.
  rtsp.m_protocol = kHTTPProtocolRtsp;
  rtsp.m_status = 454;
  std::snprintf(rtsp.m_reason, sizeof(rtsp.m_reason), "Session Not Found");
  ASSERT_NE(rtsp.Encode(), nullptr);
  EXPECT_EQ(Output(rtsp), "RTSP/1.0 454 Session Not Found\r\nContent-Length: 0\r\n\r\n");
}

// A CR or LF inside a value would end its line early and turn the rest into a header of its own:
// "1\r\nX: y" as a session would add a line X. Encode must refuse instead of cutting or escaping.
TEST(HTTPEncode, RefusesWhatWouldCorruptTheWire) {
  struct Case {
    const char* name;
    // Starts from a fresh, valid answer and damages one thing, so a refusal can have no other
    // cause. The lambdas capture nothing, which lets them convert to a plain function pointer.
    void (*spoil)(HTTPResponse&);
  } cases[] = {
      {"CR in a header", [](HTTPResponse& r) { std::snprintf(r.m_session, sizeof(r.m_session), "1\r\nX: y"); }},
      {"LF in a header", [](HTTPResponse& r) { std::snprintf(r.m_transport, sizeof(r.m_transport), "a\nb"); }},
      {"LF in the URI", [](HTTPResponse& r) { std::snprintf(r.m_uri, sizeof(r.m_uri), "/a\nHost: evil"); }},
      {"CR in the reason", [](HTTPResponse& r) { std::snprintf(r.m_reason, sizeof(r.m_reason), "OK\r"); }},
      {"CR in a custom type",
       [](HTTPResponse& r) {
         r.m_contentType = kHTTPContentCustom;
         std::snprintf(r.m_contentTypeText, sizeof(r.m_contentTypeText), "a\rb");
       }},
      {"negative length", [](HTTPResponse& r) { r.m_contentLength = -5; }},
      {"head and body over the output area",
       [](HTTPResponse& r) {
         // Every text header full (a head of about 2.7 KB) and a body just
         // below 8192 bytes.
#define FILL_TEXT(member, wire, width) \
  std::memset(r.member, 'x', width - 1);  \
  r.member[width - 1] = '\0';
// The numeric headers expand to nothing; the text headers alone are enough to fill the head.
#define SKIP_NUMBER(member, wire, reset)
         // Runs FILL_TEXT over the library's own header list, so a text header added there is
         // filled here too. Each field gets width - 1 characters and its zero.
         HTTP_HEADER_FIELDS(FILL_TEXT, SKIP_NUMBER)
#undef FILL_TEXT
#undef SKIP_NUMBER
         std::memset(r.m_body, 'b', 8191);
         // 8191 keeps the body on the path where it is written behind the head; from 8192 on it
         // would be left out and the sum of about 10.9 KB would not arise.
         r.m_contentLength = 8191;
       }},
  };
  for (const Case& c : cases) {
    HTTPResponse r;
    c.spoil(r);
    EXPECT_EQ(r.Encode(), nullptr) << c.name;
    // Besides the null result, the length must be 0, so a caller who looks at the length alone has
    // nothing to send.
    EXPECT_EQ(r.m_outputLength, 0) << c.name;
  }
}

TEST(HTTPEncode, LongRequestLineIsKeptWhole) {
  HTTPRequest r;
  r.m_method = kHTTPMethodPlay;
  // 16 characters of address and 1007 of fill make 1023, the longest text a field of 1024 bytes
  // can hold.
  std::string uri = "rtsp://10.0.0.1/" + std::string(1007, 'p');
  std::snprintf(r.m_uri, sizeof(r.m_uri), "%s", uri.c_str());
  // Makes sure snprintf did not cut the URI; otherwise the comparison below would test a shorter
  // line than intended.
  ASSERT_EQ(std::strlen(r.m_uri), 1023u);
  ASSERT_NE(r.Encode(), nullptr);
  EXPECT_EQ(Output(r), "PLAY " + uri + " RTSP/1.0\r\nContent-Length: 0\r\n\r\n");
}

TEST(HTTPEncode, SetBodyBounds) {
  HTTPRequest r;
  // One byte more than allowed, so the call that is too long still points at real memory.
  std::vector<char> bytes(8193, 'z');
  EXPECT_EQ(r.SetBody(bytes.data(), 8192), 0);
  EXPECT_EQ(r.m_bodyLength, 8192);
  // The zero behind a full body means that m_body has room for 8193 bytes; text readers of the
  // body depend on it.
  EXPECT_EQ(r.m_body[8192], 0);
  EXPECT_EQ(r.SetBody(bytes.data(), 8193), -1);
  EXPECT_EQ(r.SetBody(nullptr, 3), -2);
  // Both failed calls leave the body of the first call in place.
  EXPECT_EQ(r.m_bodyLength, 8192);
}

// GET_PARAMETER comes next to GET because one name begins with the other, so a match by prefix
// would get it wrong. DELETE is accepted as "other", while FETCH is refused.
TEST(HTTPDecode, StartLines) {
  struct Case {
    const char* line;
    int result;
    int32_t method;
    int32_t protocol;
    const char* uri;
  } cases[] = {
      {"GET_PARAMETER rtsp://h/a RTSP/1.0", 0, kHTTPMethodGetParameter, kHTTPProtocolRtsp, "rtsp://h/a"},
      {"GET /x HTTP/1.1", 0, kHTTPMethodGet, kHTTPProtocolHttp, "/x"},
      {"POST http://10.0.0.1:80/cuLogin HTTP/1.1", 0, kHTTPMethodPost, kHTTPProtocolHttp,
       "http://10.0.0.1:80/cuLogin"},
      {"SETUP rtsp://h/a/trackID=1 RTSP/1.0", 0, kHTTPMethodSetup, kHTTPProtocolRtsp, "rtsp://h/a/trackID=1"},
      {"INVITE sip:a@b SIP/2.0", 0, kHTTPMethodInvite, kHTTPProtocolSip, "sip:a@b"},
      {"DELETE /r HTTP/1.1", 0, kHTTPMethodOther, kHTTPProtocolHttp, "/r"},
      {"FETCH /r HTTP/1.1", HTTPCommon::kDecodeBadStartLine, kHTTPMethodUnrecognised, kHTTPProtocolHttp, ""},
  };
  for (const Case& c : cases) {
    HTTPRequest r;
    const std::string text = std::string(c.line) + "\r\nCSeq: 4\r\n\r\n";
    const int result = DecodeExact(r, text);
    // Success returns the number of bytes taken, here the whole text, and failure one of the
    // decode codes.
    EXPECT_EQ(result, c.result == 0 ? static_cast<int>(text.size()) : c.result) << c.line;
    EXPECT_EQ(r.m_method, c.method) << c.line;
    EXPECT_EQ(r.m_protocol, c.protocol) << c.line;
    EXPECT_STREQ(r.m_uri, c.uri) << c.line;
    // The empty CSeq of the refused line shows that decoding stops at the start line and does not
    // go on to the headers.
    EXPECT_STREQ(r.m_cseq, c.result == 0 ? "4" : "") << c.line;
  }
}

TEST(HTTPDecode, NoHead) {
  // The first text lacks the blank line, the second begins with one, so its head is empty, and the
  // third has no bytes at all. The good request behind the leading blank line is not searched for.
  for (const std::string text : {"GET / HTTP/1.1\r\nCSeq: 1\r\n", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", ""}) {
    HTTPRequest r;
    EXPECT_EQ(DecodeExact(r, text), HTTPCommon::kDecodeNoHead);
  }
  // A blank line just past the length given does not count.
  const std::string text = "GET / HTTP/1.1\r\nCSeq: 1\r\n\r\n";
  HTTPRequest r;
  // Withholds the last line feed, which is still present in memory. A decoder that searched up to
  // the terminating zero would find the blank line and wrongly succeed.
  EXPECT_EQ(r.Decode(text.data(), static_cast<int32_t>(text.size()) - 1), HTTPCommon::kDecodeNoHead);
}

TEST(HTTPDecode, RtspRequestAndAnswer) {
  HTTPRequest options;
  const std::string request = "OPTIONS * RTSP/1.0\r\nCSeq: 7\r\n\r\n";
  EXPECT_EQ(DecodeExact(options, request), static_cast<int>(request.size()));
  EXPECT_EQ(options.m_method, kHTTPMethodOptions);
  EXPECT_EQ(options.m_protocol, kHTTPProtocolRtsp);
  EXPECT_STREQ(options.m_uri, "*");
  EXPECT_STREQ(options.m_cseq, "7");

  HTTPResponse answer;
  const std::string text = "RTSP/1.0 454 Session Not Found\r\nCSeq: 8\r\n\r\n";
  EXPECT_EQ(DecodeExact(answer, text), static_cast<int>(text.size()));
  EXPECT_EQ(answer.m_protocol, kHTTPProtocolRtsp);
  EXPECT_EQ(answer.m_status, 454);
  // The reason runs to the end of the line, so its spaces are kept.
  EXPECT_STREQ(answer.m_reason, "Session Not Found");
}

TEST(HTTPDecode, HeaderNamesValuesAndExtensionLines) {
  RecordingRequest r;
  const std::string text =
      "POST /a HTTP/1.1\r\n"
      "content-length: 2\r\n"
      "Content-Type: TEXT/XML\r\n"
      "Session: first\r\n"
      "session:   second  \r\n"
      "no colon here\r\n"
      "X-Custom : value\r\n"
      "Max-Forwards: 12abc\r\n"
      "\r\n"
      "ab";
  EXPECT_EQ(DecodeExact(r, text), static_cast<int>(text.size()));
  EXPECT_EQ(r.m_contentLength, 2);
  // The name matches in any letter case, but the value does not: TEXT/XML gets no code and is kept
  // as text, while text/xml below gets the XML code.
  EXPECT_EQ(r.m_contentType, kHTTPContentNone);
  EXPECT_STREQ(r.m_contentTypeText, "TEXT/XML");
  // Of two lines with the same name the later one stays, with the blanks around its value removed.
  EXPECT_STREQ(r.m_session, "second");
  // Reading stops at the first non-digit, so 12abc gives 12. Content-Length is stricter and fails
  // the whole message for the same value.
  EXPECT_EQ(r.m_maxForwards, 12);
  // The blank before the colon is still there: these lines are passed on as they came, and one
  // without a colon is no error.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"no colon here", "X-Custom : value"}));
  EXPECT_EQ(r.BodyView(), "ab");

  HTTPResponse xml;
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n";
  EXPECT_GT(DecodeExact(xml, answer), 0);
  EXPECT_EQ(xml.m_contentType, kHTTPContentXml);
}

// The first three names differ from the known ones in letter case alone. The others are near
// misses, with '_' for '-', a character too many or one too few, and must end up as extension
// lines.
TEST(HTTPDecode, HeaderNamesMatchInAnyCaseAndOnlyThemselves) {
  RecordingRequest r;
  const std::string text =
      "GET / HTTP/1.1\r\n"
      "X-CLIENT-ADDRESS: 10.0.0.7\r\n"
      "X-ACCEPT-dynamic-RATE: 1\r\n"
      "wWw-AuThEnTiCaTe: basic\r\n"
      "Call_ID: not a call id\r\n"
      "Cseq1: not a cseq\r\n"
      "Content-Lengthy: 99\r\n"
      "Via-: not a via\r\n"
      "X-Dynamic-Rate\x01: 5\r\n"
      "X-Client-Addres: short\r\n"
      "\r\n";
  EXPECT_EQ(DecodeExact(r, text), static_cast<int>(text.size()));
  EXPECT_STREQ(r.m_xClientAddress, "10.0.0.7");
  EXPECT_STREQ(r.m_xAcceptDynamicRate, "1");
  EXPECT_STREQ(r.m_wwwAuthenticate, "basic");
  EXPECT_STREQ(r.m_callId, "");
  EXPECT_STREQ(r.m_cseq, "");
  // "Content-Lengthy" must not count as the length, or the decoder would look for 99 body bytes.
  EXPECT_EQ(r.m_contentLength, 0);
  EXPECT_STREQ(r.m_via, "");
  EXPECT_STREQ(r.m_xDynamicRate, "");
  EXPECT_EQ(r.lines, (std::vector<std::string>{"Call_ID: not a call id", "Cseq1: not a cseq", "Content-Lengthy: 99",
                                                "Via-: not a via", "X-Dynamic-Rate\x01: 5",
                                                "X-Client-Addres: short"}));
}

TEST(HTTPDecode, TextHeadersAreCutToTheirField) {
  HTTPRequest r;
  const std::string text = "GET / HTTP/1.1\r\nCache-Control: " + std::string(100, 'c') +
                           "\r\nx-Accept-Dynamic-Rate: 12345\r\n\r\n";
  EXPECT_GT(DecodeExact(r, text), 0);
  // 31 characters plus the zero fill a field of 32 bytes, and the 3 kept from "12345" fill one of
  // 4. The cut is silent: decoding still succeeds.
  EXPECT_EQ(std::string(r.m_cacheControl), std::string(31, 'c'));
  EXPECT_STREQ(r.m_xAcceptDynamicRate, "123");
}

TEST(HTTPDecode, BodyIsBoundedByWhatArrivedAndBySize) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n";
  HTTPResponse partial;
  // A body that has not fully arrived is no error. The result counts the 5 bytes present, and the
  // caller has to compare the body length with Content-Length to see that 15 are still to come.
  EXPECT_EQ(DecodeExact(partial, head + "12345"), static_cast<int>(head.size()) + 5);
  EXPECT_EQ(partial.m_bodyLength, 5);

  const std::string bigHead = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";
  HTTPResponse big;
  // All 10000 bytes are there, but 8192 are stored and the result counts just those, so 1808 bytes
  // lie between it and the end of the message.
  EXPECT_EQ(DecodeExact(big, bigHead + std::string(10000, 'q')), static_cast<int>(bigHead.size()) + 8192);
  EXPECT_EQ(big.m_bodyLength, 8192);
}

TEST(HTTPDecode, ContentLengthMustBePlainDigits) {
  // 4294967296 is 2 to the power of 32 and would become 0 in a 32-bit number, which would pass the
  // body off as the next message. Signs and an empty value are refused too.
  for (const char* value : {"12abc", "-5", "+5", "", "99999999999", "4294967296"}) {
    HTTPResponse r;
    const std::string text = std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + value + "\r\n\r\n";
    // The result is the bad start line code although the start line is good; callers cannot tell
    // the two causes apart by it.
    EXPECT_EQ(DecodeExact(r, text), HTTPCommon::kDecodeBadStartLine) << value;
  }
}

TEST(HTTPCreatePDU, PicksTheKindFromTheFirstLine) {
  const std::string answer =
      "RTSP/1.0 200 OK\r\n"
      "CSeq: 3\r\n"
      "Session: 12345678;timeout=60\r\n"
      "Transport: RTP/AVP;unicast;client_port=4588-4589;server_port=6970-6971\r\n"
      "\r\n"
      "PLAY";  // the start of the next PDU
  // A value that no length can have, so the check below proves that CreatePDU wrote it.
  int32_t used = -7;
  orb::DRef<HTTPCommon> pdu(HTTPCommon::CreatePDU(answer.data(), static_cast<int32_t>(answer.size()), &used));
  ASSERT_TRUE(pdu);
  // Leaves out the 4 bytes of "PLAY", so the caller's next call begins at the next PDU.
  EXPECT_EQ(used, static_cast<int32_t>(answer.size()) - 4);
  EXPECT_EQ(pdu->m_kind, HTTPCommon::kKindResponse);
  // m_kind tells which class stands behind the pointer, which is why a static_cast will do.
  auto* response = static_cast<HTTPResponse*>(pdu.Get());
  EXPECT_EQ(response->m_status, 200);
  EXPECT_STREQ(response->m_cseq, "3");
  EXPECT_STREQ(response->m_session, "12345678;timeout=60");
  EXPECT_STREQ(response->m_transport, "RTP/AVP;unicast;client_port=4588-4589;server_port=6970-6971");

  const std::string request = "TEARDOWN rtsp://h/a RTSP/1.0\r\nCSeq: 9\r\n\r\n";
  orb::DRef<HTTPCommon> teardown(HTTPCommon::CreatePDU(request.data(), static_cast<int32_t>(request.size()), &used));
  ASSERT_TRUE(teardown);
  EXPECT_EQ(teardown->m_kind, HTTPCommon::kKindRequest);
  EXPECT_EQ(teardown->m_method, kHTTPMethodTeardown);

  // Set back to the marker: for bytes that begin neither a request nor an answer the result is
  // null and the length stays untouched.
  used = -7;
  const std::string other = "$\x00\x00\x10rtp";
  EXPECT_EQ(HTTPCommon::CreatePDU(other.data(), static_cast<int32_t>(other.size()), &used), nullptr);
  EXPECT_EQ(used, -7);
}

TEST(HTTPCreatePDU, IncompleteAndLargeBodies) {
  const std::string head = "RTSP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n";
  const std::string partial = head + "12345";
  int32_t used = 0;
  // Also null, but this time the length is written: the head and the 5 bytes present. A caller
  // must go by the pointer and not step ahead by this number.
  EXPECT_EQ(HTTPCommon::CreatePDU(partial.data(), static_cast<int32_t>(partial.size()), &used), nullptr);
  EXPECT_EQ(used, static_cast<int32_t>(head.size()) + 5);

  // A body over 8192 bytes that has fully arrived is stepped over, not
  // waited for forever.
  const std::string bigHead = "RTSP/1.0 200 OK\r\nContent-Length: 9000\r\n\r\n";
  const std::string big = bigHead + std::string(9000, 's') + "RTSP";
  orb::DRef<HTTPCommon> pdu(HTTPCommon::CreatePDU(big.data(), static_cast<int32_t>(big.size()), &used));
  ASSERT_TRUE(pdu);
  // The step covers the whole message, 9000 body bytes, although 8192 are stored. Decode by itself
  // would have returned the head plus 8192, in the middle of the body.
  EXPECT_EQ(used, static_cast<int32_t>(bigHead.size()) + 9000);
  EXPECT_EQ(pdu->m_bodyLength, 8192);

  // 8500 is more than the 8192 that can be stored but less than the 9000 announced. Whether a
  // message is complete must go by the bytes that arrived, not by a full body area.
  const std::string bigPartial = bigHead + std::string(8500, 's');
  EXPECT_EQ(HTTPCommon::CreatePDU(bigPartial.data(), static_cast<int32_t>(bigPartial.size()), &used), nullptr);
}

TEST(HTTPRoundTrip, EncodedRtspRequestReadsBack) {
  HTTPRequest setup;
  setup.m_method = kHTTPMethodSetup;
  std::snprintf(setup.m_uri, sizeof(setup.m_uri), "rtsp://10.0.0.9:554/live/1");
  std::snprintf(setup.m_cseq, sizeof(setup.m_cseq), "2");
  std::snprintf(setup.m_transport, sizeof(setup.m_transport), "RTP/AVP/TCP;unicast;interleaved=0-1");
  ASSERT_NE(setup.Encode(), nullptr);
  const std::string first = Output(setup);
  // Encoding again must start the output afresh; text added behind the first result would make the
  // two differ.
  ASSERT_NE(setup.Encode(), nullptr);
  EXPECT_EQ(Output(setup), first);
  EXPECT_EQ(first,
            "SETUP rtsp://10.0.0.9:554/live/1 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 2\r\n"
            "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");

  HTTPRequest back;
  // Decoding takes exactly the bytes that Encode wrote, so encoded messages can follow one another
  // on a stream with no gap.
  EXPECT_EQ(DecodeExact(back, first), static_cast<int>(first.size()));
  EXPECT_EQ(back.m_method, kHTTPMethodSetup);
  EXPECT_STREQ(back.m_uri, setup.m_uri);
  EXPECT_STREQ(back.m_transport, setup.m_transport);
}

}  // namespace
