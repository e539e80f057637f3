// Helpers of the message tests: messages built through the operation table,
// hand-written framing around golden bodies, and decoding from an exact-size
// copy so that a read past the text shows under the address sanitizer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message.h"
#include "protocol/cfl_message_factory.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/cfl_unit_name_table.h"

namespace msgtest {

constexpr char kHost[] = "10.0.0.1";
constexpr uint32_t kPort = 9000;
constexpr uint32_t kSequence = 12;
constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

inline std::string Output(CFLMessage& message) {
  return std::string(message.Http().m_output, static_cast<size_t>(message.Http().m_outputLength));
}

inline int Decode(CFLMessage& message, const std::string& text) {
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  return message.Decode(exact.get(), static_cast<int32_t>(text.size()));
}

// What a client session stamps on what it sends.
inline void Stamp(CFLMessage& message) {
  message.CFLMessage::m_unit = kCFLUnitClient;
  message.CFLMessage::m_sequence = kSequence;
  if (auto* request = dynamic_cast<CFLMessageRequest*>(&message)) {
    std::snprintf(request->m_host, sizeof(request->m_host), "%s", kHost);
    request->m_port = kPort;
  }
}

inline std::string AsynchLine(const std::string& operation) {
  return "CFL_Asynch:operation=" + operation + "&session=0&sequence=" + std::to_string(kSequence) +
         "&unit=OP_CLIENT&id=0\r\n";
}

// A form request as it goes on the wire, from its hand-written body.
inline std::string FormRequest(const std::string& operation, const std::string& body) {
  return "POST http://" + std::string(kHost) + ":" + std::to_string(kPort) + "/" + operation +
         " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/octet-stream\r\n" + AsynchLine(operation) + "\r\n" + body;
}

// A request whose framing only travels (no URI, no body).
inline std::string FramingRequest(const std::string& operation) {
  return "POST  HTTP/1.1\r\nContent-Length: 0\r\n" + AsynchLine(operation) + "\r\n";
}

// An XML answer as it goes on the wire.
inline std::string XmlAnswer(const std::string& operation, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent-Type: text/xml\r\n" +
         AsynchLine(operation) + "\r\n" + body;
}

// An answer without a body.
inline std::string FramingAnswer(const std::string& operation) {
  return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n" + AsynchLine(operation) + "\r\n";
}

// The XML answer body holding the elements, each on its own line.
inline std::string XmlBody(const std::vector<std::pair<std::string, std::string>>& elements) {
  std::string body = std::string(kXmlDeclaration) + "<body>\n";
  for (const auto& element : elements) {
    body += "  <" + element.first + ">" + element.second + "</" + element.first + ">\n";
  }
  return body + "</body>\n";
}

inline std::string ResultOnlyBody() { return XmlBody({{"useless", ""}}); }

// A message of a row built by the table's creator (holding one reference).
inline orb::DRef<CFLMessage> Create(uint32_t code, bool request) {
  CFLMessage* message = request ? static_cast<CFLMessage*>(CFLMessageFactory::CreateRequest(code))
                                : static_cast<CFLMessage*>(CFLMessageFactory::CreateResponse(code));
  return orb::DRef<CFLMessage>(message);
}

// Fills the fields of a message of class T.
using Setup = std::function<void(CFLMessage&)>;
template <class T>
Setup Fill(std::function<void(T&)> fill) {
  return [fill](CFLMessage& message) {
    T* typed = CFLMessageCast<T>(&message);
    ASSERT_NE(typed, nullptr) << "the row builds another class";
    fill(*typed);
  };
}
inline Setup Nothing() {
  return [](CFLMessage&) {};
}

// One golden case: the message of a row, filled and encoded, gives exactly
// the wire bytes; the bytes decoded into a fresh message of the row and
// encoded again give them once more (so every field was read back).
struct GoldenCase {
  const char* name;
  uint32_t code;
  bool request;
  Setup fill;
  std::string wire;
};

inline void CheckGolden(const GoldenCase& c) {
  SCOPED_TRACE(c.name);
  orb::DRef<CFLMessage> sent = Create(c.code, c.request);
  ASSERT_TRUE(sent) << "no creator for the row";
  EXPECT_EQ(sent->m_operation, c.code);
  c.fill(*sent);
  Stamp(*sent);
  ASSERT_EQ(sent->Encode(), 0);
  EXPECT_EQ(Output(*sent), c.wire);

  orb::DRef<CFLMessage> received = Create(c.code, c.request);
  ASSERT_EQ(Decode(*received, c.wire), static_cast<int>(c.wire.size()));
  EXPECT_EQ(received->m_operation, c.code);
  Stamp(*received);
  ASSERT_EQ(received->Encode(), 0);
  EXPECT_EQ(Output(*received), c.wire);
}

template <class T>
T& As(orb::DRef<CFLMessage>& message) {
  T* typed = CFLMessageCast<T>(message.Get());
  if (typed == nullptr) throw std::runtime_error("the row builds another class");
  return *typed;
}

// Copies a text into a fixed char array (cut to fit).
template <size_t N>
void Set(char (&field)[N], const std::string& text) {
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace msgtest

namespace msgtest {

// Builds a T in storage of the test's own, lets use() fill, encode or decode
// it, destroys it and tells whether the secret is still in the storage.
template <class T>
bool SecretOutlivesMessage(const std::function<void(T&)>& use, const std::string& secret) {
  std::unique_ptr<unsigned char[]> storage(new unsigned char[sizeof(T) + alignof(T)]);
  void* raw = storage.get();
  size_t room = sizeof(T) + alignof(T);
  void* at = std::align(alignof(T), sizeof(T), raw, room);
  T* message = new (at) T();
  use(*message);
  message->~T();
  const unsigned char* bytes = static_cast<const unsigned char*>(at);
  const std::string left(reinterpret_cast<const char*>(bytes), sizeof(T));
  return left.find(secret) != std::string::npos;
}

}  // namespace msgtest

namespace msgtest {

// One received text: the message of a row decodes it to the result (0 for
// the whole text used), and check() looks at the fields.
struct DecodeCase {
  const char* name;
  uint32_t code;
  bool request;
  std::string wire;
  int result;
  std::function<void(orb::DRef<CFLMessage>&)> check;
};

inline void CheckDecode(const DecodeCase& c) {
  SCOPED_TRACE(c.name);
  orb::DRef<CFLMessage> message = Create(c.code, c.request);
  ASSERT_TRUE(message) << "no creator for the row";
  EXPECT_EQ(Decode(*message, c.wire), c.result == 0 ? static_cast<int>(c.wire.size()) : c.result);
  if (c.check) c.check(message);
}

}  // namespace msgtest

namespace msgtest {

// An XML answer of which only body has arrived of its Content-Length.
inline std::string ShortAnswer(const std::string& operation, int contentLength, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\nContent-Type: text/xml\r\n" +
         AsynchLine(operation) + "\r\n" + body;
}

// The body of a large message whose parameter document is params (the
// elements under "Params", printed two blanks per level) and without data.
inline std::string LargeBody(const std::string& params) {
  const std::string xml = std::string(kXmlDeclaration) + params;
  return "paramsLen=" + std::to_string(xml.size()) + "&paramsData=" + xml + "&size=0&data=";
}

// The parameters a large message reads from a body: its DecodeBody result.
template <class T>
int ReadLargeBody(T& message, const std::string& body) {
  std::unique_ptr<char[]> exact(new char[body.size()]);
  std::memcpy(exact.get(), body.data(), body.size());
  return message.DecodeBody(exact.get(), static_cast<int32_t>(body.size()));
}

template <class T>
std::string LargeBodyOf(const T& message) {
  return std::string(message.m_largeBody.get(), message.m_largeBodyLength);
}

}  // namespace msgtest
