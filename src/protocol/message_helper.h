// Typed field access by name over a message body: XmlHelper over an XML
// document whose root is "body", UrlHelper over a form of name=value pairs.
// A helper is either a writer (setters, then Serialize once) or a reader
// (Parse, then getters); setting does not make a field readable.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

class MessageHelper {
 public:
  virtual ~MessageHelper() = default;

  // Reads length bytes of body text (no NUL needed after them). 0, or -1
  // when an XML body is not well-formed.
  virtual int Parse(const char* text, int32_t length) = 0;
  int Parse(const char* text) { return text != nullptr ? Parse(text, static_cast<int32_t>(std::strlen(text))) : -1; }
  // Writes the body text into buffer (size bytes), cut to size-1 characters
  // and always NUL-terminated when size > 0. The result is documented by
  // each helper.
  virtual int Serialize(char* buffer, int32_t size) = 0;

  // Getters: a missing field reads 0 or empty.
  virtual int32_t GetInt(const char* name) const = 0;
  virtual int64_t GetInt64(const char* name) const = 0;
  // Copies at most size-1 characters and a NUL into a non-null buffer of
  // size above 0. 0.
  virtual int GetString(const char* name, char* buffer, int32_t size) const = 0;
  virtual std::string GetStdString(const char* name) const = 0;

  // Setters append a field, also when one of that name exists. 0.
  virtual int SetString(const char* name, const char* value) = 0;
  virtual int SetInt64(const char* name, int64_t value) = 0;
  virtual int SetUInt(const char* name, uint32_t value) = 0;
  virtual int SetInt(const char* name, int32_t value) = 0;
};
