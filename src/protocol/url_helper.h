// MessageHelper over a form body of name=value pairs joined by "&". Values
// travel unescaped.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/d_str.h"
#include "protocol/message_helper.h"

class UrlHelper : public MessageHelper {
 public:
  UrlHelper() = default;

  // Reads the pairs into the map (not cleared first): a "&" ends a pair,
  // the last "=" before it splits name and value, nothing is trimmed, a
  // piece without "=" is ignored and a repeated name keeps the later value.
  // 0.
  int Parse(const char* text, int32_t length) override;
  using MessageHelper::Parse;
  // The body text without the "&" that ends its last pair. Returns the
  // whole text's length, also when the copy into buffer was cut (a result
  // of size or more means it was).
  int Serialize(char* buffer, int32_t size) override;

  // Getters look the name up among the parsed pairs; GetInt and GetInt64
  // read signed decimals.
  int32_t GetInt(const char* name) const override;
  int64_t GetInt64(const char* name) const override;
  int GetString(const char* name, char* buffer, int32_t size) const override;
  std::string GetStdString(const char* name) const override;

  // Setters append "name=value&" to the body: texts as given, "%d", "%lld"
  // and "%u" for the numbers.
  int SetString(const char* name, const char* value) override;
  int SetInt64(const char* name, int64_t value) override;
  int SetUInt(const char* name, uint32_t value) override;
  int SetInt(const char* name, int32_t value) override;
  // As SetString.
  virtual int AddField(const char* name, const char* value);

 private:
  const char* Value(const char* name) const;

  orb::DStr m_body;
  std::map<orb::DStr, orb::DStr> m_fields;
};
