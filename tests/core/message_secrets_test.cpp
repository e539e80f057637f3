// Bodies that carry a password leave none of it in their memory once they
// are destroyed.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "base/d_wipe.h"
#include "core/bay_msgs.h"
#include "core/general_msgs.h"
#include "core/internal_msgs.h"

namespace {

bool Holds(const void* data, size_t size, const char* text) {
  const std::string bytes(static_cast<const char*>(data), size);
  return bytes.find(text) != std::string::npos;
}

// Builds the body in storage of the test's own, so that what its destructor
// leaves there can be read afterwards.
template <typename Body>
void ExpectPasswordWiped() {
  alignas(Body) static unsigned char storage[sizeof(Body)];
  Body* body = new (storage) Body();
  std::snprintf(body->m_userName, sizeof(body->m_userName), "operator");
  std::snprintf(body->m_password, sizeof(body->m_password), "correct-horse-battery");
  ASSERT_TRUE(Holds(storage, sizeof(storage), "correct-horse-battery"));
  body->~Body();
  EXPECT_FALSE(Holds(storage, sizeof(storage), "horse"));
}

TEST(MessageSecrets, LoginBodiesWipeTheirPasswords) {
  ExpectPasswordWiped<Qovra::LoginMsg>();
  ExpectPasswordWiped<Qovra::PcsLoginMsg>();
}

TEST(MessageSecrets, StringWipeClearsTheWholeBuffer) {
  orb::DStr text;
  text = "a-long-ftp-password-kept-in-a-string";
  text = "short";  // the longer text's tail stays in the buffer
  char* buffer = text.GetBuffer();
  const size_t capacity = static_cast<size_t>(text.GetCapacity());
  ASSERT_NE(buffer, nullptr);
  orb::DWipe(text);
  EXPECT_TRUE(text.IsEmpty());
  if (text.GetBuffer() == buffer) {
    for (size_t i = 0; i < capacity; ++i) EXPECT_EQ(buffer[i], '\0') << i;
  }
  orb::DWipe(text);  // an empty string: nothing to do
  orb::DStr none;
  orb::DWipe(none);
  EXPECT_TRUE(none.IsEmpty());
}

}  // namespace
