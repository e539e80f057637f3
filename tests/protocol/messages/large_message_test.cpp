// Large messages: parameters as an XML document beside raw data bytes.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_large_message.h"

using namespace msgtest;

namespace {

// A large message as the catalogues declare one: its values under "Params".
template <class Base>
class ParamsOf : public Base {
 public:
  // An empty name means no parameters at all: the note is then not written either, even if it is
  // set.
  std::string m_name;
  std::string m_note;
  // A negative value here or in m_readResult makes the matching codec method return it at once,
  // before it touches the stream. This lets a test follow an error through EncodeBody or
  // DecodeBody.
  int m_writeResult = 0;
  int m_readResult = 0;

  int EncodeParams(XmlStream& stream) override {
    if (m_writeResult < 0) return m_writeResult;
    if (m_name.empty()) return 0;
    // The name becomes an attribute of Params itself and the note a child element, so both ways of
    // storing a value are covered.
    stream.setAttrValue("name", m_name.c_str());
    stream.set_string("Note", m_note.c_str());
    return 0;
  }
  int DecodeParams(XmlStream& stream) override {
    if (m_readResult < 0) return m_readResult;
    // The values travel together (see EncodeParams) or not at all.
    if (!stream.HasChild("Note")) return 0;
    // Reached only when Note exists. Otherwise the fields keep their old values and the result is
    // still 0, which is how an empty Params element is read.
    m_name = stream.GetAttrString("name");
    m_note = stream.GetItemString("Note");
    return 0;
  }
};
using TestLargeRequest = ParamsOf<CFLLargeRequest<44>>;
using TestLargeResponse = ParamsOf<CFLLargeResponse<44>>;

std::string BodyOf(const CFLLargeMessageRequest& message) {
  // Built from pointer and length because the data may hold 0 bytes. In a built request
  // m_largeBodyLength leaves out the closing NUL, unlike in a decoded answer.
  return std::string(message.m_largeBody.get(), message.m_largeBodyLength);
}

// 51 bytes: 40 for the declaration with its line break and 11 for the empty element with its own.
// The paramsLen=51 in the bodies depends on this.
const std::string kEmptyParams = std::string(kXmlDeclaration) + "<Params />\n";

TEST(LargeMessages, GoldenBodies) {
  struct Case {
    const char* name;
    std::string paramName;
    std::string note;
    // Raw bytes, not text: a row with a 0 inside passes its length explicitly, since a plain
    // literal would end there.
    std::string data;
    std::string body;
  } cases[] = {
      {"no parameters, no data", "", "", "",
       "paramsLen=51&paramsData=<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Params />\n&size=0&data="},
      {"three data bytes, one of them 0", "", "", std::string("a\0b", 3),
       "paramsLen=51&paramsData=" + kEmptyParams + "&size=3&data=" + std::string("a\0b", 3)},
      {"parameters with an ampersand", "a&b", "x < y", "",
       "paramsLen=98&paramsData=" + std::string(kXmlDeclaration) +
           "<Params name=\"a&amp;b\">\n  <Note>x &lt; y</Note>\n</Params>\n&size=0&data="},
  };
  // Each body is used both ways, built by a request and then read by an answer. In the ampersand
  // row the escaped document still contains & characters, so only the 98 of paramsLen tells where
  // it ends.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLargeRequest request;
    request.m_name = c.paramName;
    request.m_note = c.note;
    // Without data the pointer stays null and the size 0; size and pointer have to be set
    // together.
    if (!c.data.empty()) {
      request.m_largeData.reset(new uint8_t[c.data.size()]);
      std::memcpy(request.m_largeData.get(), c.data.data(), c.data.size());
      request.m_largeDataSize = static_cast<uint32_t>(c.data.size());
    }
    ASSERT_EQ(request.EncodeBody(), 0);
    EXPECT_EQ(BodyOf(request), c.body);
    // Building again gives the same body.
    ASSERT_EQ(request.EncodeBody(), 0);
    EXPECT_EQ(BodyOf(request), c.body);

    TestLargeResponse answer;
    ASSERT_EQ(answer.DecodeBody(c.body.data(), static_cast<int32_t>(c.body.size())), 0);
    EXPECT_EQ(answer.m_name, c.paramName);
    EXPECT_EQ(answer.m_note, c.note);
    ASSERT_EQ(answer.m_largeDataSize, c.data.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.m_largeData.get()), answer.m_largeDataSize), c.data);
    // The kept body counts its NUL.
    EXPECT_EQ(answer.m_largeBodyLength, c.body.size() + 1);
  }
}

TEST(LargeMessages, RequestCarriesItsBodyLength) {
  TestLargeRequest request;
  Stamp(request);
  // The body must be built before Encode, which takes the Content-Length from it and places the
  // bytes after the head.
  ASSERT_EQ(request.EncodeBody(), 0);
  ASSERT_EQ(request.Encode(), 0);
  const std::string body = BodyOf(request);
  EXPECT_EQ(Output(request), "POST http://10.0.0.1:9000/cuGetFile HTTP/1.1\r\n"
                             "Content-Length: 88\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "CFL_Asynch:operation=cuGetFile&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
                             "\r\n" +
                                body);
  // 24 bytes up to the document, 51 for the document and 13 for the size and data keys make 88.
  EXPECT_EQ(body.size(), 88u);

  // A body of 8192 bytes or more is sent after the head by the session.
  TestLargeRequest big;
  Stamp(big);
  // The data alone is over the 8192 limit, whatever the parameters add.
  big.m_largeDataSize = 9000;
  // The empty parentheses zero the array, so that EncodeBody copies defined bytes.
  big.m_largeData.reset(new uint8_t[9000]());
  ASSERT_EQ(big.EncodeBody(), 0);
  ASSERT_EQ(big.Encode(), 0);
  const std::string head = Output(big).substr(0, Output(big).find("\r\n\r\n") + 4);
  EXPECT_NE(head.find("Content-Length: " + std::to_string(big.m_largeBodyLength) + "\r\n"), std::string::npos);
  EXPECT_EQ(big.Http().m_outputLength, static_cast<int32_t>(head.size() + big.m_largeBodyLength));
}

TEST(LargeMessages, RefusesMalformedBodies) {
  const std::string xml = kEmptyParams;
  // The true length, 51, so the row using it fails only because no ampersand follows the size.
  const std::string len = std::to_string(xml.size());
  struct Case {
    const char* name;
    std::string body;
    // Broken framing gives kCFLFailed, while a missing or unreadable document gives -2. The row
    // with 44 has a correct length, 40 for the declaration and 4 for the element, so it is refused
    // for its content.
    int result;
  } cases[] = {
      {"no ampersand", "paramsLen=51", kCFLFailed},
      {"no equals sign", "paramsLen", kCFLFailed},
      {"paramsLen past the bytes left", "paramsLen=5000&paramsData=" + xml + "&size=0&data=", kCFLFailed},
      {"paramsLen short of the document", "paramsLen=10&paramsData=" + xml + "&size=0&data=", kCFLFailed},
      {"size not closed", "paramsLen=" + len + "&paramsData=" + xml + "&size=3", kCFLFailed},
      {"document without Params", "paramsLen=44&paramsData=" + std::string(kXmlDeclaration) + "<P/>&size=0&data=", -2},
      {"document that is not XML", "paramsLen=2&paramsData=<a&size=0&data=", -2},
      {"no document at all", "size=0&data=", -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new answer for every row, so nothing left from an earlier body can affect the result.
    TestLargeResponse answer;
    EXPECT_EQ(answer.DecodeBody(c.body.data(), static_cast<int32_t>(c.body.size())), c.result);
  }
  TestLargeResponse answer;
  EXPECT_EQ(answer.DecodeBody(nullptr, 0), kCFLFailed);
}

TEST(LargeMessages, CopiesOnlyTheDataBytesPresent) {
  const std::string body = "paramsLen=51&paramsData=" + kEmptyParams + "&size=1000&data=xyz";
  // An exact-size copy, so reading past the body would show.
  std::unique_ptr<char[]> exact(new char[body.size()]);
  std::memcpy(exact.get(), body.data(), body.size());
  TestLargeResponse answer;
  ASSERT_EQ(answer.DecodeBody(exact.get(), static_cast<int32_t>(body.size())), 0);
  // The body announces 1000 bytes but ends after three. The size is lowered to what was there and
  // the decoding still succeeds.
  ASSERT_EQ(answer.m_largeDataSize, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.m_largeData.get()), 3), "xyz");
}

TEST(LargeMessages, PassesTheParameterCodecsResults) {
  TestLargeRequest request;
  request.m_writeResult = -7;
  EXPECT_EQ(request.EncodeBody(), -7);
  // When the parameters fail, no partly built body is left behind.
  EXPECT_EQ(request.m_largeBody, nullptr);

  TestLargeRequest written;
  // A valid body is needed here, or the decoding would stop at the framing and never reach
  // DecodeParams.
  ASSERT_EQ(written.EncodeBody(), 0);
  TestLargeResponse answer;
  answer.m_readResult = -9;
  EXPECT_EQ(answer.DecodeBody(written.m_largeBody.get(), static_cast<int32_t>(written.m_largeBodyLength)), -9);

  // Data announced without data is not built.
  TestLargeRequest hollow;
  hollow.m_largeDataSize = 4;
  EXPECT_EQ(hollow.EncodeBody(), kCFLFailed);
}

}  // namespace
