/*
 * Keeps two stores that do not meet: Parse fills a map that the getters read, while the setters
 * append to a body text that Serialize prints. A value that was set therefore cannot be read back
 * through a getter, and parsed pairs are not printed. The number getters convert the text that
 * Value finds.
 */
#include "protocol/url_helper.h"

#include "protocol/cfl_number.h"
#include "protocol/text_scan.h"

int UrlHelper::Parse(const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return 0;
  int32_t start = 0;
  int32_t eq = -1;
  auto take = [&](int32_t end) {
    // eq is -1 for a piece without "=". In "a=1&b=x=y" the second piece has start 4 and eq 7,
    // which gives the name "b=x" and the value "y".
    if (eq >= start) {
      orb::DStr name;
      orb::DStr value;
      name.Assign(text + start, eq - start);
      value.Assign(text + eq + 1, end - eq - 1);
      m_fields[name] = value;
    }
  };
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '=') {
      eq = i;
    } else if (text[i] == '&') {
      take(i);
      start = i + 1;
      eq = -1;
    }
  }
  // The last pair has no "&" behind it to trigger the call in the loop.
  take(length);
  return 0;
}

int UrlHelper::Serialize(char* buffer, int32_t size) {
  const int32_t length = m_body.GetLength();
  // Changes the stored body, so call the setters first: a pair appended after this would join the
  // last value without a "&".
  if (length > 0 && m_body.c_str()[length - 1] == '&') m_body.EraseAt(length - 1);
  if (buffer != nullptr && size > 0) protocol::CopyCut(buffer, static_cast<size_t>(size), m_body.c_str());
  return m_body.GetLength();
}

const char* UrlHelper::Value(const char* name) const {
  // find adds no entry for an unknown name, which reads as "", just like an empty value.
  const auto it = m_fields.find(orb::DStr(name));
  return it != m_fields.end() ? it->second.c_str() : "";
}

int32_t UrlHelper::GetInt(const char* name) const { return protocol::ParseSigned32(Value(name)); }

int64_t UrlHelper::GetInt64(const char* name) const { return protocol::ParseSigned64(Value(name)); }

int UrlHelper::GetString(const char* name, char* buffer, int32_t size) const {
  if (buffer != nullptr && size > 0) protocol::CopyCut(buffer, static_cast<size_t>(size), Value(name));
  return 0;
}

std::string UrlHelper::GetStdString(const char* name) const { return Value(name); }

int UrlHelper::SetString(const char* name, const char* value) {
  m_body.AppendFormat("%s=%s&", name != nullptr ? name : "", value != nullptr ? value : "");
  return 0;
}

int UrlHelper::SetInt64(const char* name, int64_t value) {
  m_body.AppendFormat("%s=%lld&", name != nullptr ? name : "", static_cast<long long>(value));
  return 0;
}

int UrlHelper::SetUInt(const char* name, uint32_t value) {
  m_body.AppendFormat("%s=%u&", name != nullptr ? name : "", value);
  return 0;
}

int UrlHelper::SetInt(const char* name, int32_t value) {
  m_body.AppendFormat("%s=%d&", name != nullptr ? name : "", value);
  return 0;
}

int UrlHelper::AddField(const char* name, const char* value) { return SetString(name, value); }
