/*
 * Checks that secrets do not stay in memory after use. One test follows a password through
 * encoding, encoding again with a shorter one, and destruction; the other calls CFLWipeText on a
 * request filled in four ways. Both search whole buffers, not just the part in use.
 */
#include "protocol/messages/client/cfl_secret.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "protocol/messages/client/cfl_cu_login.h"

namespace {

// Searches a fixed number of bytes, so text behind a NUL is found too.
bool Holds(const void* data, size_t size, const char* text) {
  const std::string bytes(static_cast<const char*>(data), size);
  return bytes.find(text) != std::string::npos;
}

void SetPassword(CFLCULoginRequest& login, const char* password) {
  std::snprintf(login.m_host, sizeof(login.m_host), "10.0.0.1");
  login.m_port = 9000;
  std::snprintf(login.m_username, sizeof(login.m_username), "operator");
  std::snprintf(login.m_password, sizeof(login.m_password), "%s", password);
}

TEST(CFLSecret, LoginRequestLeavesNoPasswordBehind) {
  // The request lives in storage of the test's own, so that what its
  // destructor leaves there can be read afterwards.
  alignas(CFLCULoginRequest) static unsigned char storage[sizeof(CFLCULoginRequest)];
  auto* login = new (storage) CFLCULoginRequest();
  SetPassword(*login, "correct-horse-battery");
  ASSERT_EQ(login->Encode(), 0);
  // Asserted first, because the later checks for absence prove something only if the password
  // really was in the output.
  ASSERT_TRUE(Holds(login->Http().m_output, login->Http().m_outputLength, "password=correct-horse-battery"));

  // Encoded again with a shorter password: the longer one's tail is gone
  // from both texts, also past their new lengths.
  SetPassword(*login, "pw");
  ASSERT_EQ(login->Encode(), 0);
  EXPECT_FALSE(Holds(login->Http().m_body, sizeof(login->Http().m_body), "battery"));
  EXPECT_FALSE(Holds(login->Http().m_output, sizeof(login->Http().m_output), "battery"));
  EXPECT_TRUE(Holds(login->Http().m_body, static_cast<size_t>(login->Http().m_bodyLength), "password=pw"));

  // Placement new requires an explicit destructor call. The static storage outlives it, so its
  // bytes can still be read.
  login->~CFLCULoginRequest();
  EXPECT_FALSE(Holds(storage, sizeof(storage), "password=pw"));
  // The ampersand ties the match to the encoded form, "username=operator&password=pw"; m_username
  // itself has no ampersand after the name.
  EXPECT_FALSE(Holds(storage, sizeof(storage), "operator&"));
}

TEST(CFLSecret, WipeTextCoversWhatTheLastEncodeOrDecodeWrote) {
  // The second case writes into the body without setting m_bodyLength, so a wipe that goes by the
  // length alone would miss it.
  struct Case {
    const char* name;
    void (*fill)(HTTPRequest&);
  } cases[] = {
      {"body by SetBody", [](HTTPRequest& r) { r.SetBody("k=s3cret", 8); }},
      {"body text without a length", [](HTTPRequest& r) { std::snprintf(reinterpret_cast<char*>(r.m_body), 64, "k=s3cret"); }},
      {"encoded", [](HTTPRequest& r) {
         r.SetBody("k=s3cret", 8);
         r.m_contentLength = 8;
         ASSERT_NE(r.Encode(), nullptr);
       }},
      {"decoded", [](HTTPRequest& r) {
         const std::string text = "POST / HTTP/1.1\r\nContent-Length: 8\r\n\r\nk=s3cret";
         ASSERT_GT(r.Decode(text.data(), static_cast<int32_t>(text.size())), 0);
       }},
  };
  for (const Case& c : cases) {
    HTTPRequest r;
    c.fill(r);
    CFLWipeText(r);
    EXPECT_FALSE(Holds(r.m_body, sizeof(r.m_body), "s3cret")) << c.name;
    EXPECT_FALSE(Holds(r.m_output, sizeof(r.m_output), "s3cret")) << c.name;
    EXPECT_EQ(r.m_bodyLength, 0) << c.name;
    EXPECT_EQ(r.m_outputLength, 0) << c.name;
  }
}

}  // namespace
