/*
 * Drives the table-based message codec through whole HTTP texts. A message class lists its fields
 * in kFields; Encode turns them into a form or XML body behind a request or status line, and
 * Decode reads such a text back into the members. The first test classes here cover field kinds
 * and flags, while catalogue messages show the same routines in use. Decode returns the number of
 * bytes used or a negative code, and a failed Encode leaves no output. The 8192-byte body limit
 * shapes many of the numbers below.
 */
#include "protocol/cfl_field_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_client_messages.h"
#include "protocol/messages/extended/cfl_extended_messages.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

namespace {

// One field of every kind, declared the way catalogue classes are.
class KindsRequest final : public CFLFormRequest<KindsRequest, 0> {
 public:
  char m_text[8] = {};
  uint8_t m_u8 = 0;
  uint16_t m_u16 = 0;
  uint32_t m_u32 = 0;
  uint64_t m_u64 = 0;
  int8_t m_i8 = 0;
  int16_t m_i16 = 0;
  int32_t m_i32 = 0;
  int64_t m_i64 = 0;
  int64_t m_time = 0;
  float m_f = 0;
  double m_d = 0;

  // Table order is the order of the pairs in the encoded body, so moving an entry changes the text
  // expected in EveryKindTravelsInItsFormat.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_text>("text"), CFLFieldOf<&Self::m_u8>("u8"),   CFLFieldOf<&Self::m_u16>("u16"),
      CFLFieldOf<&Self::m_u32>("u32"),   CFLFieldOf<&Self::m_u64>("u64"), CFLFieldOf<&Self::m_i8>("i8"),
      CFLFieldOf<&Self::m_i16>("i16"),   CFLFieldOf<&Self::m_i32>("i32"), CFLFieldOf<&Self::m_i64>("i64"),
      CFLTimeFieldOf<&Self::m_time>("time"), CFLFieldOf<&Self::m_f>("f"), CFLFieldOf<&Self::m_d>("d"),
  };
};

// A small answer with one required element placed between two optional ones. That position lets
// the tests tell fields read before a missing count from those after it.
class ItemsResponse final : public CFLXmlResponse<ItemsResponse, 0> {
 public:
  char m_name[16] = {};
  uint32_t m_count = 0;
  uint8_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_name>("name"),
      CFLFieldOf<&Self::m_count>("count", kCFLFieldRequired),
      CFLFieldOf<&Self::m_level>("level"),
  };
};

// The 9000-byte array is larger than the 8192-byte body limit, so a text can fit its member and
// still not fit the body.
class BigTextRequest final : public CFLFormRequest<BigTextRequest, 0> {
 public:
  char m_text[9000] = {};
  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_text>("text")};
};

class BigTextResponse final : public CFLXmlResponse<BigTextResponse, 0> {
 public:
  char m_text[9000] = {};
  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_text>("text")};
};

// Fields whose values must be numbers of their width, in a body that ends
// with a separator.
class StrictRequest final : public CFLFormRequest<StrictRequest, 0> {
 public:
  static constexpr bool kEndsWithAmpersand = true;

  uint8_t m_u8 = 0;
  uint32_t m_u32 = 0;
  uint64_t m_u64 = 0;
  int64_t m_i64 = 0;
  char m_text[8] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_u8>("u8", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_u32>("u32", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_u64>("u64", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_i64>("i64", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_text>("text"),
  };
};

// Uses the stored length and not a terminator, so stray bytes after the message, or a zero inside
// it, would show up in a comparison.
std::string Output(CFLMessage& message) {
  return std::string(message.Http().m_output, message.Http().m_outputLength);
}

// A negative contentLength means the true body size. Passing another number makes the header
// disagree with the body, which is how the short-body cases are built.
std::string WithHead(const char* startLine, const std::string& body, int contentLength = -1) {
  return std::string(startLine) + "\r\nContent-Length: " +
         std::to_string(contentLength < 0 ? static_cast<int>(body.size()) : contentLength) + "\r\n\r\n" + body;
}

std::string Request(const std::string& body, int contentLength = -1) {
  return WithHead("POST /x HTTP/1.1", body, contentLength);
}

std::string Answer(const std::string& body, int contentLength = -1) {
  return WithHead("HTTP/1.1 200 OK", body, contentLength);
}

// Copies the text into a heap block of exactly its size, with no terminator. A decoder that reads
// past the given length then leaves the allocation, which a memory checker can report; passing
// text.data() would hide it behind the string's own terminator.
int DecodeText(CFLMessage& message, const std::string& text) {
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  return message.Decode(exact.get(), static_cast<int32_t>(text.size()));
}

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

TEST(CFLFormCodec, SingleKeyRequestGoldenAndRoundTrip) {
  CFLCULogoutRequest logout;
  std::snprintf(logout.m_host, sizeof(logout.m_host), "10.1.2.3");
  logout.m_port = 80;
  logout.m_id = 7;
  ASSERT_EQ(logout.Encode(), 0);
  const std::string golden =
      "POST http://10.1.2.3:80/cuLogout HTTP/1.1\r\n"
      "Content-Length: 4\r\n"
      "Content-Type: application/octet-stream\r\n"
      "CFL_Asynch:operation=cuLogout&session=0&sequence=0&unit=UnKnown&id=0\r\n"
      "\r\n"
      "id=7";
  EXPECT_EQ(Output(logout), golden);

  CFLCULogoutRequest back;
  EXPECT_EQ(DecodeText(back, golden), static_cast<int>(golden.size()));
  EXPECT_EQ(back.m_id, 7u);
  CFLCULogoutRequest cut;
  // Content-Length still says 4 but only "id=" is there, so the message is refused and not read as
  // an empty id.
  EXPECT_EQ(DecodeText(cut, golden.substr(0, golden.size() - 1)), -1);

  CFLHeartBeatRequest shuffled;
  // The pairs come in mixed order, with blanks around keys and values and one key that no field
  // has. Lookup is by trimmed key, and junk is passed over without an error.
  const std::string text = Request(" count = 3 &session=7&junk=1&expires= 60&capability =1");
  EXPECT_EQ(DecodeText(shuffled, text), static_cast<int>(text.size()));
  EXPECT_EQ(shuffled.m_expires, 60u);
  EXPECT_EQ(shuffled.m_capability, 1u);
  EXPECT_EQ(shuffled.m_session, 7u);
  EXPECT_EQ(shuffled.m_count, 3u);
}

TEST(CFLFormCodec, EveryKindTravelsInItsFormat) {
  KindsRequest k;
  std::snprintf(k.m_text, sizeof(k.m_text), "ab");
  k.m_u8 = 200;
  k.m_u16 = 65535;
  k.m_u32 = 4000000000u;
  k.m_u64 = std::numeric_limits<uint64_t>::max();
  k.m_i8 = -1;
  k.m_i16 = -2;
  k.m_i32 = -3;
  k.m_i64 = -4;
  // The value lies just above 32 bits to show that the writer keeps only the low 32: 2^32 + 5 goes
  // out as 5. The reader isn't limited in this way; NumberConversions reads 4294967295 into the
  // same field whole.
  k.m_time = (int64_t{1} << 32) + 5;
  k.m_f = 1.5f;
  k.m_d = 2.25;
  ASSERT_EQ(k.Encode(), 0);
  // The two narrow signed kinds are written as unsigned 32-bit numbers, so -1 in m_i8 becomes
  // 4294967295 and -2 in m_i16 becomes 4294967294, while m_i32 and m_i64 keep their sign. Reading
  // narrows them back to -1 and -2.
  const std::string body =
      "text=ab&u8=200&u16=65535&u32=4000000000&u64=18446744073709551615&i8=4294967295&i16=4294967294"
      "&i32=-3&i64=-4&time=5&f=1.500000&d=2.250000";
  EXPECT_EQ(std::string(k.Http().BodyView()), body);

  KindsRequest back;
  ASSERT_GT(DecodeText(back, Request(body)), 0);
  EXPECT_STREQ(back.m_text, "ab");
  EXPECT_EQ(back.m_u8, 200);
  EXPECT_EQ(back.m_u16, 65535);
  EXPECT_EQ(back.m_u32, 4000000000u);
  EXPECT_EQ(back.m_u64, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(back.m_i8, -1);
  EXPECT_EQ(back.m_i16, -2);
  EXPECT_EQ(back.m_i32, -3);
  EXPECT_EQ(back.m_i64, -4);
  EXPECT_EQ(back.m_time, 5);
  EXPECT_FLOAT_EQ(back.m_f, 1.5f);
  EXPECT_DOUBLE_EQ(back.m_d, 2.25);
}

TEST(CFLFormCodec, NumberConversions) {
  // Fields without the strict flag accept any text. Numbers are first held to 32 bits and then cut
  // to the field: u8=300 gives 300 - 256 = 44, and u16=99999999999 becomes 4294967295, whose low
  // 16 bits are 65535. Reading stops at the first character that isn't a digit, so 12abc is 12 and
  // abc is 0.
  struct Case {
    const char* pair;
    uint64_t u8, u16, u32, u64;
    int64_t i16, time;
  } cases[] = {
      // Fields start at 7; a case sets the ones its pair names.
      {"u32=-1", 7, 7, 4294967295u, 7, 7, 7},
      {"u8=300", 44, 7, 7, 7, 7, 7},
      {"u32=99999999999", 7, 7, 4294967295u, 7, 7, 7},
      {"u16=99999999999", 7, 65535, 7, 7, 7, 7},
      {"u32=", 7, 7, 0, 7, 7, 7},
      {"u32=abc", 7, 7, 0, 7, 7, 7},
      {"u32=12abc", 7, 7, 12, 7, 7, 7},
      {"u32=+12", 7, 7, 12, 7, 7, 7},
      {"i16=4294967295", 7, 7, 7, 7, -1, 7},
      {"u64=-1", 7, 7, 7, std::numeric_limits<uint64_t>::max(), 7, 7},
      {"u64=99999999999999999999999", 7, 7, 7, std::numeric_limits<uint64_t>::max(), 7, 7},
      {"time=4294967295", 7, 7, 7, 7, 7, 4294967295},
  };
  for (const Case& c : cases) {
    KindsRequest k;
    k.m_u8 = k.m_u16 = 7;
    k.m_u32 = 7;
    k.m_u64 = 7;
    k.m_i16 = 7;
    k.m_time = 7;
    ASSERT_GT(DecodeText(k, Request(c.pair)), 0) << c.pair;
    EXPECT_EQ(k.m_u8, c.u8) << c.pair;
    EXPECT_EQ(k.m_u16, c.u16) << c.pair;
    EXPECT_EQ(k.m_u32, c.u32) << c.pair;
    EXPECT_EQ(k.m_u64, c.u64) << c.pair;
    EXPECT_EQ(k.m_i16, c.i16) << c.pair;
    EXPECT_EQ(k.m_time, c.time) << c.pair;
  }
}

TEST(CFLFormCodec, PairWalk) {
  // The expected values assume the start values set in the loop, "keep" and 1, so seeing those
  // again means that no pair reached the field. The 5000-character text leaves 7 characters in the
  // 8-byte array, and the useless text keeps 3.
  struct Case {
    std::string body;
    const char* text;
    uint32_t u32;
    const char* useless;
  } cases[] = {
      {"text=C1&&u32=5", "C1", 5, ""},                        // an empty stretch is skipped
      {"text=a=b=c", "a=b=c", 1, ""},                         // split at the first "="
      {"TEXT=zz&U32=9", "keep", 1, ""},                       // keys match exactly
      {" text = zz &u32 = 8", "zz", 8, ""},                   // trimmed
      {"text&u32=2", "keep", 2, ""},                          // no "=": skipped
      {"u32=1&u32=2", "keep", 2, ""},                         // later value wins
      {"text=" + std::string(5000, 'x') + "&u32=3", "xxxxxxx", 3, ""},  // cut to the field
      {"useless=abcdef", "keep", 1, "abc"},
      {"&text=", "", 1, ""},
  };
  for (const Case& c : cases) {
    KindsRequest k;
    std::snprintf(k.m_text, sizeof(k.m_text), "keep");
    k.m_u32 = 1;
    ASSERT_GT(DecodeText(k, Request(c.body)), 0) << c.body.substr(0, 40);
    EXPECT_STREQ(k.m_text, c.text) << c.body.substr(0, 40);
    EXPECT_EQ(k.m_u32, c.u32) << c.body.substr(0, 40);
    EXPECT_STREQ(k.m_useless, c.useless) << c.body.substr(0, 40);
  }
}

// A form whose pairs all end in a separator, and a key that reads as
// cleared when the body lacks it.
class FlaggedRequest final : public CFLFormRequest<FlaggedRequest, 0> {
 public:
  static constexpr bool kEndsWithAmpersand = true;
  uint32_t m_code = 0;
  char m_name[8] = {};
  char m_last[8] = {};

  // Two fields are cleared when their key is absent, and the last is left out of the body when
  // empty. The flags act on different sides: the first on decoding, the second on encoding.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_code>("code", kCFLFieldClearWhenAbsent),
      CFLFieldOf<&Self::m_name>("name", kCFLFieldClearWhenAbsent),
      CFLFieldOf<&Self::m_last>("last", kCFLFieldOmitEmpty),
  };
};

TEST(CFLFormCodec, KeptSeparatorAndClearedFields) {
  FlaggedRequest sent;
  sent.m_code = 4;
  std::snprintf(sent.m_last, sizeof(sent.m_last), "z");
  ASSERT_EQ(sent.Encode(), 0);
  // An empty name is still written as "name=", since only m_last carries the flag that omits empty
  // values.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.Http().m_body), sent.Http().m_bodyLength),
            "code=4&name=&last=z&");
  // The separator ends the body also when the last pair is omitted.
  sent.m_last[0] = '\0';
  ASSERT_EQ(sent.Encode(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.Http().m_body), sent.Http().m_bodyLength), "code=4&name=&");

  FlaggedRequest received;
  received.m_code = 9;
  std::snprintf(received.m_name, sizeof(received.m_name), "old");
  std::snprintf(received.m_last, sizeof(received.m_last), "kept");
  // The body has neither code nor name, so both are cleared. It also lacks last, but that field
  // has no clearing flag and keeps its old text.
  ASSERT_GT(DecodeText(received, Request("other=1")), 0);
  EXPECT_EQ(received.m_code, 0u);
  EXPECT_STREQ(received.m_name, "");
  EXPECT_STREQ(received.m_last, "kept");
  ASSERT_GT(DecodeText(received, Request("name=n&code=7")), 0);
  EXPECT_EQ(received.m_code, 7u);
  EXPECT_STREQ(received.m_name, "n");
  // A message that does not decode clears nothing.
  EXPECT_EQ(DecodeText(received, Request("code=1", 40)), -1);
  EXPECT_EQ(received.m_code, 7u);
}

TEST(CFLFormCodec, RefusesTextsThatWouldRewriteTheForm) {
  for (const char* value : {"a&u32=9", "a\r", "b\nc"}) {
    KindsRequest k;
    // A body left from earlier makes the last checks meaningful: after the refusal both lengths
    // must be 0, so stale bytes can't be sent by mistake.
    k.Http().SetBody("stale", 5);
    std::snprintf(k.m_text, sizeof(k.m_text), "%s", value);
    EXPECT_EQ(k.Encode(), kCFLBadArgument) << value;
    EXPECT_EQ(k.Http().m_outputLength, 0) << value;
    EXPECT_EQ(k.Http().m_bodyLength, 0) << value;
  }
  KindsRequest url;
  // "=" is allowed in a value because the reader splits a pair at its first "="; "&" would start a
  // new pair and is refused.
  std::snprintf(url.m_text, sizeof(url.m_text), "a=b");
  EXPECT_EQ(url.Encode(), 0);
  EXPECT_EQ(std::string(url.Http().BodyView()).substr(0, 11), "text=a=b&u8");
}

TEST(CFLFormCodec, BodyThatDoesNotFitFails) {
  BigTextRequest big;
  // With "text=" the body would be 8305 bytes, over the limit of 8192.
  std::memset(big.m_text, 't', 8300);
  EXPECT_EQ(big.Encode(), kCFLFailed);
  EXPECT_EQ(big.Http().m_outputLength, 0);
  // Clears the earlier 8300 characters first; without this the text would run on past the 8187 set
  // next.
  std::memset(big.m_text, 0, sizeof(big.m_text));
  std::memset(big.m_text, 't', 8187);  // "text=" + 8187 = 8192
  EXPECT_EQ(big.Encode(), 0);
  EXPECT_EQ(big.Http().m_contentLength, 8192);
}

TEST(CFLFormCodec, StrictNumbersWithinTheirWidth) {
  StrictRequest sent;
  sent.m_u64 = std::numeric_limits<uint64_t>::max();
  std::snprintf(sent.m_text, sizeof(sent.m_text), "t");
  ASSERT_EQ(sent.Encode(), 0);
  const std::string body = "u8=0&u32=0&u64=18446744073709551615&i64=0&text=t&";
  EXPECT_EQ(Output(sent).substr(Output(sent).size() - body.size()), body);

  // With the strict flag a value must be plain digits within the field's range: 255 passes for u8
  // and 256 doesn't. Signs, exponents, hex and empty values are refused, where the unflagged
  // fields of NumberConversions would clamp, wrap or read 0.
  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {"u8=255&u32=4294967295&u64=18446744073709551615&i64=9223372036854775807&text=x&", true},
      {"u8= 7 &text=&", true},  // blanks are trimmed; absent keys are not checked
      {"u8=256", false},
      {"u32=4294967296", false},
      {"u64=18446744073709551616", false},
      {"i64=9223372036854775808", false},
      {"u32=", false},
      {"u32=-1", false},
      {"u32=+1", false},
      {"u32=1e3", false},
      {"u32=0x10", false},
      {"text=abc&u32=12a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    StrictRequest received;
    std::snprintf(received.m_text, sizeof(received.m_text), "keep");
    const std::string text = Request(c.body);
    EXPECT_EQ(DecodeText(received, text), c.ok ? static_cast<int>(text.size()) : -1);
    // A refused body stores nothing.
    if (!c.ok) {
      // In the last case text=abc stands before the bad u32 in the body and still must not reach
      // the member, so a caller never sees a half-updated message.
      EXPECT_STREQ(received.m_text, "keep");
    }
  }
}

TEST(CFLXmlCodec, ResultOnlyStrictAndLenient) {
  const std::string withUseless =
      Answer(std::string(kXmlDeclaration) + "<body>\n  <useless>abcd</useless>\n</body>\n");
  const std::string empty = Answer("<body></body>");
  // Two answers with no fields of their own differ on an empty body element: this one refuses it,
  // while the logout answer below accepts it. Callers of the strict kind need at least one child
  // element, such as useless.
  CFLCUSnapBakResponse strict;
  EXPECT_EQ(DecodeText(strict, withUseless), static_cast<int>(withUseless.size()));
  EXPECT_STREQ(strict.m_useless, "abc");
  CFLCUSnapBakResponse strictEmpty;
  EXPECT_EQ(DecodeText(strictEmpty, empty), -1);
  CFLCULogoutResponse lenient;
  EXPECT_EQ(DecodeText(lenient, empty), static_cast<int>(empty.size()));
}

TEST(CFLXmlCodec, RefusedBodies) {
  // Each text fails for a different reason. In the last one the XML itself is complete, 29 bytes,
  // but the header promises 60, so the length check alone must refuse it.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not xml", Answer("id=5&x=1")},
      {"empty body", Answer("")},
      {"root is not body", Answer("<result><count>1</count></result>")},
      {"required element missing", Answer("<body><name>n</name></body>")},
      {"short body", Answer("<body><count>1</count></body>", 60)},
  };
  for (const Case& c : cases) {
    ItemsResponse items;
    // The parser's complaint goes to stdout. Capturing it keeps the test log quiet and lets the
    // first case check that exactly one line is printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(DecodeText(items, c.text), -1) << c.name;
    const std::string printed = testing::internal::GetCapturedStdout();
    if (std::string(c.name) == "not xml") {
      EXPECT_EQ(printed.rfind("Error in : ", 0), 0u) << printed;
      EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
  }
  // Fields read before a missing required element keep their values.
  CFLCUHeartBeatResponse heartbeat;
  // The call fails, yet unit and time are already stored. XML reading isn't all-or-nothing as
  // strict forms are, so a caller must not use the members after -1 as if they were unchanged.
  EXPECT_EQ(DecodeText(heartbeat, Answer("<body><unit>4</unit><time>9</time></body>")), -1);
  EXPECT_EQ(heartbeat.m_unit, 4u);
  EXPECT_EQ(heartbeat.m_time, 9u);
}

// The XML parser steps over the whole sequence a UTF-8 lead byte announces,
// so a body that ends inside one sends it past the body's end. Here the bytes
// an earlier, longer answer left there would complete the document.
TEST(CFLXmlCodec, BodyIsReadToItsEndOnly) {
  const std::string prefix = std::string(kXmlDeclaration) + "<body><count>7</count>\xF0";
  ItemsResponse items;
  // 0xF0 announces a sequence of four bytes, so "abc" fills it and "</body>" then closes the
  // document. That makes this longer answer valid and leaves exactly those bytes behind in the
  // message object.
  const std::string earlier = Answer(prefix + "abc</body>");
  ASSERT_EQ(DecodeText(items, earlier), static_cast<int>(earlier.size()));
  testing::internal::CaptureStdout();
  // The same object is used again on purpose: a fresh one would not hold the earlier tail, and the
  // check would pass without testing the end of the body.
  EXPECT_EQ(DecodeText(items, Answer(prefix)), -1);
  testing::internal::GetCapturedStdout();
}

TEST(CFLXmlCodec, ElementsAreReadByNameAndWidth) {
  ItemsResponse items;
  std::snprintf(items.m_name, sizeof(items.m_name), "keep");
  // The level 300 is cut to 8 bits, 300 - 256 = 44. Blanks around 42 are ignored, and the first of
  // the two count elements is taken.
  const std::string text = Answer("<?xml version=\"1.0\"?><body><level>300</level><name/><count>  42 </count>"
                                  "<count>5</count></body>");
  EXPECT_EQ(DecodeText(items, text), static_cast<int>(text.size()));
  EXPECT_EQ(items.m_level, 44);
  EXPECT_EQ(items.m_count, 42u);
  EXPECT_STREQ(items.m_name, "keep");  // no text: unchanged

  CFLCUPointResponse point;
  const std::string answer =
      Answer("<body><clientname>" + std::string(100, 'c') + "</clientname><level>300</level><useless/></body>");
  EXPECT_GT(DecodeText(point, answer), 0);
  EXPECT_EQ(std::string(point.m_clientname), std::string(63, 'c'));
  EXPECT_EQ(point.m_level, 44);
}

// Which element feeds a field: the first direct child element whose name is
// the whole key, even when it has no text; the table order decides what is
// stored before a missing required element ends the reading.
TEST(CFLXmlCodec, ElementChoiceAndReadingOrder) {
  // Start values are "keep", 1 and 9. An empty count satisfies the required flag but stores
  // nothing, so 1 stays and the later 5 is not used. In the last case the table is followed, not
  // the document: name is stored, count is missing, and level keeps 9 although 7 came first in the
  // body.
  struct Case {
    const char* name;
    std::string body;
    bool decoded;
    const char* itemName;
    uint32_t count;
    uint8_t level;
  } cases[] = {
      {"names match whole", "<body><counts>9</counts><coun>8</coun><count>2</count></body>", true, "keep", 2, 9},
      {"direct child elements only", "<body><!--count--><wrap><count>4</count></wrap><count>5</count></body>", true,
       "keep", 5, 9},
      {"first element wins though empty", "<body><count/><count>5</count><level>3</level></body>", true, "keep", 1, 3},
      {"fields after a missing required one stay", "<body><level>7</level><name>n</name></body>", false, "n", 1, 9},
  };
  for (const Case& c : cases) {
    ItemsResponse items;
    std::snprintf(items.m_name, sizeof(items.m_name), "keep");
    items.m_count = 1;
    items.m_level = 9;
    const std::string text = Answer(c.body);
    EXPECT_EQ(DecodeText(items, text), c.decoded ? static_cast<int>(text.size()) : -1) << c.name;
    EXPECT_STREQ(items.m_name, c.itemName) << c.name;
    EXPECT_EQ(items.m_count, c.count) << c.name;
    EXPECT_EQ(items.m_level, c.level) << c.name;
  }
}

TEST(CFLXmlCodec, WriterEscapesAndRoundTrips) {
  ItemsResponse items;
  std::snprintf(items.m_name, sizeof(items.m_name), "a<b&c>\"d'");
  items.m_count = 3;
  items.m_level = 255;
  ASSERT_EQ(items.Encode(), 0);
  const std::string first = Output(items);
  // Encoding again must rebuild the body from the members; adding to the body of the first call
  // would give two documents.
  ASSERT_EQ(items.Encode(), 0);
  EXPECT_EQ(Output(items), first);
  EXPECT_EQ(std::string(items.Http().BodyView()),
            std::string(kXmlDeclaration) +
                "<body>\n  <name>a&lt;b&amp;c&gt;&quot;d&apos;</name>\n  <count>3</count>\n  <level>255</level>\n"
                "</body>\n");
  ItemsResponse back;
  EXPECT_GT(DecodeText(back, first), 0);
  EXPECT_STREQ(back.m_name, "a<b&c>\"d'");
  EXPECT_EQ(back.m_count, 3u);
  EXPECT_EQ(back.m_level, 255);

  BigTextResponse big;
  std::memset(big.m_text, 't', 8300);
  EXPECT_EQ(big.Encode(), kCFLFailed);
}

TEST(CFLXmlCodec, LoginAnswer) {
  CFLCULoginResponse notXml;
  testing::internal::CaptureStdout();
  EXPECT_EQ(DecodeText(notXml, Answer("sessionkey=1")), -1);
  testing::internal::GetCapturedStdout();

  CFLCULoginResponse login;
  const std::string text = Answer(
      "<body><sessionkey>" + std::string(20, 'k') +
      "</sessionkey><time>-5</time><id>1234</id><expires>60</expires><alias>al</alias></body>");
  EXPECT_GT(DecodeText(login, text), 0);
  // A session key longer than its member is cut to 15 characters without an error.
  EXPECT_EQ(std::string(login.m_sessionkey), std::string(15, 'k'));
  EXPECT_EQ(login.m_time, -5);
  EXPECT_EQ(login.m_id, 1234u);
  EXPECT_EQ(login.m_expires, 60u);
  EXPECT_STREQ(login.m_alias, "al");
  // The answer has no addr element, and the member simply keeps its empty start value; only a
  // required field would make the decoding fail.
  EXPECT_STREQ(login.m_addr, "");
}

TEST(CFLSharedRoutines, ShortBodiesAndTheLargeThreshold) {
  // Shows how the shared decoders treat a body of present bytes under a header that says
  // contentLength. Framing refuses a short body with -2 while the length is below 8192 and accepts
  // it from 8192 on, even with 100 bytes there. Raw needs the whole body and a length below 8192,
  // so 8193 of 8193 is still refused.
  struct Case {
    int contentLength;
    int present;
    int framing;  // DecodeFramingOnly: 1 means "the bytes used"
    int raw;      // DecodeRaw
  } cases[] = {
      {20, 10, -2, -1}, {20, 20, 1, 1}, {8191, 8190, -2, -1}, {8192, 100, 1, -1}, {8193, 8193, 1, -1}, {0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    const std::string text = Request(std::string(static_cast<size_t>(c.present), 'b'), c.contentLength);
    // Header bytes plus at most 8192 body bytes. For 8193 present bytes the count is therefore one
    // less than the text's size.
    const int used = static_cast<int>(text.size()) - c.present + (c.present < 8192 ? c.present : 8192);
    CFLCUSnapBakRequest framing;
    EXPECT_EQ(DecodeText(framing, text), c.framing == 1 ? used : c.framing) << c.contentLength;
    CFLGetLinkedResourceRequest raw;
    EXPECT_EQ(DecodeText(raw, text), c.raw == 1 ? used : c.raw) << c.contentLength;
    CFLUnknownPacketRequest unknown;
    EXPECT_EQ(DecodeText(unknown, text), c.framing == 1 ? used : c.framing) << c.contentLength;
    CFLCUGetDeviceTreeExRequest unchecked;
    // This request accepts all six cases, short bodies included, so its caller has to compare
    // lengths itself.
    EXPECT_EQ(DecodeText(unchecked, text), used) << c.contentLength;
    CFLCULogoutRequest form;
    // A form follows the raw column but reports -1. The body of b's has no "=", so no pair is
    // stored and the decoding still succeeds.
    EXPECT_EQ(DecodeText(form, text), c.raw == 1 ? used : -1) << c.contentLength;
  }
}

TEST(CFLSharedRoutines, PresetBodiesAndTheUriOnlyWriter) {
  CFLCUGetDeviceTreeExRequest tree;
  std::snprintf(tree.m_host, sizeof(tree.m_host), "h");
  tree.m_port = 1;
  // The body is set by hand, and Encode sends it as it stands, taking Content-Length from it.
  tree.Http().SetBody("<DeviceTree/>", 13);
  ASSERT_EQ(tree.Encode(), 0);
  EXPECT_EQ(Output(tree),
            "POST http://h:1/cuGetDevTreeEx HTTP/1.1\r\nContent-Length: 13\r\n"
            "Content-Type: application/octet-stream\r\n"
            "CFL_Asynch:operation=cuGetDevTreeEx&session=0&sequence=0&unit=UnKnown&id=0\r\n\r\n<DeviceTree/>");

  CFLSendResourceRequest resource;
  resource.Http().SetBody("a=1&b=2", 7);
  resource.Http().m_contentLength = 99;  // replaced by the body text's length
  ASSERT_EQ(resource.Encode(), 0);
  EXPECT_EQ(resource.Http().m_contentLength, 7);

  CFLUnknownPacketRequest unknown;
  ASSERT_EQ(unknown.Encode(), 0);
  // The host and port were left at their defaults, which is why the address reads ":0"; Encode
  // doesn't refuse that.
  EXPECT_STREQ(unknown.Http().m_uri, "http://:0/invalidOperation");

  CFLAddDvrVolumeRequest framing;
  // This kind writes no address and no Content-Type line, hence the two spaces after POST in the
  // expected text.
  ASSERT_EQ(framing.Encode(), 0);
  EXPECT_EQ(Output(framing),
            "POST  HTTP/1.1\r\nContent-Length: 0\r\n"
            "CFL_Asynch:operation=addDvrVolume&session=0&sequence=0&unit=UnKnown&id=0\r\n\r\n");
}

TEST(CFLSharedRoutines, UselessOnly) {
  CFLLogoutFunServerRequest logout;
  std::snprintf(logout.m_useless, sizeof(logout.m_useless), "ab");
  ASSERT_EQ(logout.Encode(), 0);
  EXPECT_EQ(std::string(logout.Http().BodyView()), "useless=ab");

  CFLLogoutFunServerRequest back;
  // Trimming comes before cutting: the four letters remain first, then three are kept. The other
  // order would lose letters to the leading blanks.
  EXPECT_GT(DecodeText(back, Request("useless=  xyzw  ")), 0);
  EXPECT_STREQ(back.m_useless, "xyz");
  CFLLogoutFunServerRequest none;
  EXPECT_GT(DecodeText(none, Request("other=1")), 0);
  EXPECT_STREQ(none.m_useless, "");
}

// A shared run of fields in a base, joined between the class's own; a
// growable text of each kind; a text its readers keep shorter than its
// array; every pair ending in "&".
template <class Derived>
class SharedRun : public CFLFormRequest<Derived, 0> {
  using Run = SharedRun;

 public:
  char m_path[16] = {};
  orb::DStr m_note;

  // The 4 bounds what a reader keeps, not what a writer sends, and it counts characters without
  // the terminator.
  static constexpr CFLField kRun[] = {
      CFLCutTextFieldOf<&Run::m_path, 4>("path"),
      CFLFieldOf<&Run::m_note>("note"),
  };
};

class JoinedRequest final : public SharedRun<JoinedRequest> {
 public:
  uint32_t m_first = 0;
  std::string m_last;

  static constexpr bool kEndsWithAmpersand = true;
  static constexpr CFLField kHead[] = {CFLFieldOf<&Self::m_first>("first")};
  static constexpr CFLField kTail[] = {CFLFieldOf<&Self::m_last>("last")};
  // The joined order is the order on the wire: first, path, note, last. The base's run can thus
  // sit between the class's own fields.
  static constexpr auto kFields = CFLJoinFields(kHead, kRun, kTail);
};

TEST(CFLFormCodec, JoinedTablesGrowableAndKeptTexts) {
  static_assert(JoinedRequest::kFields.size() == 4, "the three tables in one");
  JoinedRequest request;
  request.m_first = 1;
  std::snprintf(request.m_path, sizeof(request.m_path), "/a/b/c/d");
  // The body comes to 8037 bytes, close to the limit but within it, so a fixed buffer for growable
  // texts that is smaller than the body would be noticed.
  request.m_note = std::string(8000, 'n').c_str();
  request.m_last = "end";
  ASSERT_EQ(request.Encode(), 0);
  const std::string body = "first=1&path=/a/b/c/d&note=" + std::string(8000, 'n') + "&last=end&";
  EXPECT_EQ(request.Http().BodyView(), body);

  JoinedRequest back;
  const std::string text = Request(body);
  ASSERT_EQ(DecodeText(back, text), static_cast<int>(text.size()));
  EXPECT_EQ(back.m_first, 1u);
  EXPECT_STREQ(back.m_path, "/a/b");  // written whole, read cut
  EXPECT_EQ(back.m_note.GetLength(), 8000);
  EXPECT_EQ(back.m_last, "end");

  // Growable texts are bounded by the body alone, and checked like any text.
  JoinedRequest tooLong;
  // 8200 characters exceed 8192 on their own, whatever the other pairs add.
  tooLong.m_last.assign(8200, 'x');
  EXPECT_EQ(tooLong.Encode(), kCFLFailed);
  JoinedRequest injected;
  // Written as it stands, this note would add a second "first" pair, and the later value would win
  // when read.
  injected.m_note = "a&first=2";
  EXPECT_EQ(injected.Encode(), kCFLBadArgument);
}

}  // namespace
