/*
 * Turns messages into form or XML bodies and back by walking a table of field descriptors.
 * WriteValue and StoreValue are the pair that converts one field by its kind, and both formats go
 * through them. Encoders write the values, then hand the body to FinishBody, which records its
 * length and type and has the HTTP part encode itself. Decoders first let the message take the raw
 * text apart, then fill fields from the body; on success they return the count that step gave.
 */
#include "protocol/cfl_field_codec.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "protocol/cfl_message.h"
#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"
#include "protocol/tixml_parse.h"

using protocol::HTTPTextWriter;

namespace {

constexpr size_t kUselessMax = sizeof(CFLMessage::m_useless);

template <typename T>
T Load(const void* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

template <typename T>
void Put(void* at, T value) {
  std::memcpy(at, &value, sizeof(T));
}

// The view points into the message itself and is good only until that field changes. For a fixed
// array the scan stops at the array's end, so a text that fills it without a NUL is still read
// within bounds.
std::string_view TextOf(const CFLField& field, const void* at) {
  switch (field.kind) {
    case CFLFieldKind::kDStr: {
      const orb::DStr& text = *static_cast<const orb::DStr*>(at);
      return std::string_view(text.c_str(), static_cast<size_t>(text.GetLength()));
    }
    case CFLFieldKind::kString: return *static_cast<const std::string*>(at);
    default: break;
  }
  const char* text = static_cast<const char*>(at);
  return std::string_view(text, strnlen(text, field.size));
}

bool IsText(const CFLField& field) {
  return field.kind == CFLFieldKind::kText || field.kind == CFLFieldKind::kDStr ||
         field.kind == CFLFieldKind::kString;
}

// What a form value must not hold: "&" would start another pair, CR or LF
// would end the header or body line early.
bool FormCanCarry(std::string_view text) { return text.find_first_of("&\r\n") == std::string_view::npos; }

// Compares by content, and the first descriptor wins if a table names a key twice.
const CFLField* FindKey(CFLFieldList fields, std::string_view key) {
  for (const CFLField& field : fields) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

// The text of a value, NUL-terminated, in out (size bytes).
bool ValueText(CFLMessage& message, const CFLField& field, char* out, size_t size) {
  // One byte is held back from the writer for the NUL. The form check is off because this text
  // goes into XML, where the printer escapes "&".
  HTTPTextWriter writer(out, size - 1);
  if (!CFLFieldCodec::WriteValue(message, field, writer, false)) return false;
  out[writer.Length()] = '\0';
  return true;
}

}  // namespace

int CFLFieldCodec::FinishBody(CFLMessage& message, HTTPTextWriter& body, int32_t contentType) {
  HTTPCommon& http = message.Http();
  if (!body.Ok()) return kCFLFailed;
  http.m_bodyLength = static_cast<int32_t>(body.Length());
  // The writer's limit is kBodySize, so with a full body this NUL lands one byte past that limit.
  // It is not counted in the length.
  http.m_body[http.m_bodyLength] = 0;
  http.m_contentLength = http.m_bodyLength;
  http.m_contentType = contentType;
  return http.Encode() != nullptr ? kCFLOk : kCFLFailed;
}

bool CFLFieldCodec::WriteValue(CFLMessage& message, const CFLField& field, HTTPTextWriter& out,
                               bool checkFormText) {
  const void* at = field.at(message);
  switch (field.kind) {
    case CFLFieldKind::kText:
    case CFLFieldKind::kDStr:
    case CFLFieldKind::kString: {
      const std::string_view text = TextOf(field, at);
      // Returns false while the writer is still Ok; AppendPairs uses that to tell an unsendable
      // text from a full buffer.
      if (checkFormText && !FormCanCarry(text)) return false;
      out.Append(text);
      break;
    }
    case CFLFieldKind::kU8: out.AppendUnsigned(Load<uint8_t>(at)); break;
    case CFLFieldKind::kU16: out.AppendUnsigned(Load<uint16_t>(at)); break;
    case CFLFieldKind::kU32: out.AppendUnsigned(Load<uint32_t>(at)); break;
    case CFLFieldKind::kU64: out.AppendUnsigned(Load<uint64_t>(at)); break;
    // The inner cast extends the sign before the value becomes unsigned: -2 is written as
    // 4294967294, and StoreValue's narrowing to int8_t turns that back into -2.
    case CFLFieldKind::kI8: out.AppendUnsigned(static_cast<uint32_t>(static_cast<int32_t>(Load<int8_t>(at)))); break;
    case CFLFieldKind::kI16: out.AppendUnsigned(static_cast<uint32_t>(static_cast<int32_t>(Load<int16_t>(at)))); break;
    case CFLFieldKind::kI32: out.AppendSigned(Load<int32_t>(at)); break;
    case CFLFieldKind::kI64: out.AppendSigned(Load<int64_t>(at)); break;
    case CFLFieldKind::kTime: out.AppendUnsigned(static_cast<uint32_t>(Load<uint64_t>(at))); break;
    case CFLFieldKind::kFloat: out.AppendFixed(Load<float>(at)); break;
    case CFLFieldKind::kDouble: out.AppendFixed(Load<double>(at)); break;
  }
  return out.Ok();
}

void CFLFieldCodec::StoreValue(CFLMessage& message, const CFLField& field, std::string_view value) {
  void* at = field.at(message);
  switch (field.kind) {
    case CFLFieldKind::kText:
      // The capacity includes the NUL: a field that keeps 8 characters passes 9, whatever the
      // array's size.
      protocol::CopyCut(static_cast<char*>(at), field.keep != 0 ? field.keep + 1 : field.size, value);
      break;
    case CFLFieldKind::kDStr:
      // The value is a view with no NUL of its own, so a temporary string supplies the one c_str()
      // needs.
      static_cast<orb::DStr*>(at)->Assign(std::string(value).c_str());
      break;
    case CFLFieldKind::kString: static_cast<std::string*>(at)->assign(value.data(), value.size()); break;
    // Larger numbers are not refused here but lose their high bits: "300" is stored as 44. Fields
    // that must not wrap carry kCFLFieldStrictNumber and are checked before this call.
    case CFLFieldKind::kU8: Put(at, static_cast<uint8_t>(protocol::ParseUnsigned32(value))); break;
    case CFLFieldKind::kU16: Put(at, static_cast<uint16_t>(protocol::ParseUnsigned32(value))); break;
    case CFLFieldKind::kU32: Put(at, protocol::ParseUnsigned32(value)); break;
    case CFLFieldKind::kU64: Put(at, protocol::ParseUnsigned64(value)); break;
    case CFLFieldKind::kI8: Put(at, static_cast<int8_t>(protocol::ParseUnsigned32(value))); break;
    case CFLFieldKind::kI16: Put(at, static_cast<int16_t>(protocol::ParseUnsigned32(value))); break;
    case CFLFieldKind::kI32: Put(at, static_cast<int32_t>(protocol::ParseUnsigned32(value))); break;
    case CFLFieldKind::kI64: Put(at, static_cast<int64_t>(protocol::ParseUnsigned64(value))); break;
    case CFLFieldKind::kTime: Put(at, static_cast<uint64_t>(protocol::ParseUnsigned32(value))); break;
    case CFLFieldKind::kFloat: Put(at, static_cast<float>(protocol::ParseDouble(value))); break;
    case CFLFieldKind::kDouble: Put(at, protocol::ParseDouble(value)); break;
  }
}

int CFLFieldCodec::EncodeForm(CFLMessageRequest& message, CFLFieldList fields, bool endsWithAmpersand) {
  message.WriteUri();
  return EncodeFormBody(message, fields, endsWithAmpersand);
}

int CFLFieldCodec::EncodeFormBody(CFLMessage& message, CFLFieldList fields, bool endsWithAmpersand) {
  HTTPCommon& http = message.Http();
  HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  const int result = AppendPairs(message, fields, body);
  // The pairs were written straight into the message's own buffer, so a failure has to empty it or
  // a partial body would remain.
  if (result != kCFLOk) {
    http.m_bodyLength = 0;
    http.m_body[0] = 0;
    return result;
  }
  if (endsWithAmpersand && body.Length() > 0) body.Append('&');
  return FinishBody(message, body, kHTTPContentOctetStream);
}

int CFLFieldCodec::FinishForm(CFLMessage& message, HTTPTextWriter& body) {
  if (!body.Ok()) {
    message.Http().m_bodyLength = 0;
    message.Http().m_body[0] = 0;
    return kCFLFailed;
  }
  return FinishBody(message, body, kHTTPContentOctetStream);
}

int CFLFieldCodec::AppendPairs(CFLMessage& message, CFLFieldList fields, HTTPTextWriter& body) {
  for (const CFLField& field : fields) {
    // Only texts can be left out; a number with this flag is still written when it is 0.
    if ((field.flags & kCFLFieldOmitEmpty) != 0 && IsText(field) && TextOf(field, field.at(message)).empty()) {
      continue;
    }
    // The separator depends on what is already in the body, not on the field's position. With an
    // empty first text left out, the result is "id=7&port=80" with no leading "&", and pairs the
    // caller wrote earlier are joined correctly.
    if (body.Length() > 0) body.Append('&');
    body.Append(field.key).Append('=');
    if (!WriteValue(message, field, body, true)) return body.Ok() ? kCFLBadArgument : kCFLFailed;
  }
  return body.Ok() ? kCFLOk : kCFLFailed;
}

void CFLFieldCodec::ReadFormPairs(CFLMessage& message, std::string_view form, CFLFieldList fields) {
  // Clearing comes first so that the pairs read below can overwrite it; done afterwards, it would
  // wipe received values. An empty value stores 0 or an empty text.
  for (const CFLField& field : fields) {
    if ((field.flags & kCFLFieldClearWhenAbsent) != 0) StoreValue(message, field, std::string_view());
  }
  protocol::ForEachFormPair(form, [&](std::string_view key, std::string_view value) {
    if (const CFLField* field = FindKey(fields, key)) {
      StoreValue(message, *field, value);
    } else if (key == "useless") {
      protocol::CopyCut(message.m_useless, kUselessMax, value);
    }
  });
}

namespace {

// A value of a kCFLFieldStrictNumber field: 1 to 20 decimal digits and no
// more than the field's width holds.
bool IsStrictNumber(const CFLField& field, std::string_view value) {
  if (value.empty() || value.size() > 20) return false;
  uint64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. For 18446744073709551615 the last step has
    // 1844674407370955161 on both sides and passes; with a final 6 the right side drops to
    // 1844674407370955160 and the value is refused.
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  switch (field.kind) {
    case CFLFieldKind::kU8: return number <= UINT8_MAX;
    case CFLFieldKind::kU16: return number <= UINT16_MAX;
    case CFLFieldKind::kU32:
    case CFLFieldKind::kTime: return number <= UINT32_MAX;
    case CFLFieldKind::kI64: return number <= static_cast<uint64_t>(INT64_MAX);
    case CFLFieldKind::kU64: return true;
    default: return number <= static_cast<uint64_t>(INT32_MAX);
  }
}

bool StrictNumbersParse(std::string_view form, CFLFieldList fields) {
  bool any = false;
  // Tables without a strict field skip the extra pass over the body.
  for (const CFLField& field : fields) any = any || (field.flags & kCFLFieldStrictNumber) != 0;
  if (!any) return true;
  bool ok = true;
  protocol::ForEachFormPair(form, [&](std::string_view key, std::string_view value) {
    const CFLField* field = FindKey(fields, key);
    // Each occurrence of a repeated key is checked, and one bad value fails the form. A strict key
    // that is absent does not.
    if (field != nullptr && (field->flags & kCFLFieldStrictNumber) != 0 && !IsStrictNumber(*field, value)) ok = false;
  });
  return ok;
}

}  // namespace

int CFLFieldCodec::DecodeForm(CFLMessage& message, const char* text, int32_t length, CFLFieldList fields) {
  const int used = message.DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  // Must precede ReadFormPairs, which stores as it goes and could not take back fields already
  // set.
  if (!StrictNumbersParse(message.Http().BodyView(), fields)) return kCFLFailed;
  ReadFormPairs(message, message.Http().BodyView(), fields);
  return used;
}

int CFLFieldCodec::EncodeXml(CFLMessage& message, CFLFieldList fields) {
  TiXmlDocument doc;
  doc.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
  // InsertEndChild adds a copy and returns it, so the elements must go into the returned node. For
  // the same reason each element below gets its text before it is inserted.
  TiXmlNode* root = doc.InsertEndChild(TiXmlElement("body"));
  if (root == nullptr) return kCFLFailed;
  char value[HTTPCommon::kBodySize + 1];
  for (const CFLField& field : fields) {
    if (!ValueText(message, field, value, sizeof(value))) return kCFLFailed;
    TiXmlElement element(field.key);
    element.InsertEndChild(TiXmlText(value));
    if (root->InsertEndChild(element) == nullptr) return kCFLFailed;
  }
  TiXmlPrinter printer;
  printer.SetIndent("  ");
  printer.SetLineBreak("\n");
  if (!doc.Accept(&printer)) return kCFLFailed;
  HTTPCommon& http = message.Http();
  HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  // Each value was bounded on its own, but the printed document with its tags can still exceed the
  // body; the writer notes that and FinishBody then fails.
  body.Append(std::string_view(printer.CStr(), printer.Size()));
  return FinishBody(message, body, kHTTPContentXml);
}

// The element returned belongs to doc, so the caller supplies the document and must keep it alive
// while reading. Null means either that parsing failed or that there is no "body" element.
TiXmlElement* CFLFieldCodec::ParseXmlBody(const CFLMessage& message, TiXmlDocument& doc) {
  const HTTPCommon& http = message.Http();
  if (!protocol::ParseTiXmlElements(doc, reinterpret_cast<const char*>(http.m_body), static_cast<size_t>(http.m_bodyLength),
                                sizeof(http.m_body))) {
    std::printf("Error in %s: %s\n", doc.Value(), doc.ErrorDesc());
    return nullptr;
  }
  return doc.FirstChildElement("body");
}

bool CFLFieldCodec::ReadXmlFields(CFLMessage& message, const TiXmlElement& parent, CFLFieldList fields) {
  for (const CFLField& field : fields) {
    const TiXmlElement* element = parent.FirstChildElement(field.key);
    if (element == nullptr) {
      // Fields earlier in the table have already been stored when this fails.
      if (field.IsRequired()) return false;
      continue;
    }
    const TiXmlNode* child = element->FirstChild();
    // An empty element satisfies the required flag but leaves the field as it was, so it cannot
    // clear a value.
    if (child == nullptr || child->Value() == nullptr || child->Value()[0] == '\0') continue;
    StoreValue(message, field, child->Value());
  }
  return true;
}

int CFLFieldCodec::DecodeXml(CFLMessage& message, const char* text, int32_t length, CFLFieldList fields) {
  const int used = message.DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  return ReadXmlBody(message, used, fields);
}

int CFLFieldCodec::DecodeXmlWaiting(CFLMessage& message, const char* text, int32_t length, CFLFieldList fields) {
  const int used = message.DecodeFramingOnly(text, length);
  // Unlike DecodeXml, this passes the negative result on unchanged, so the caller can tell the
  // framing step's codes apart.
  if (used < 0) return used;
  return ReadXmlBody(message, used, fields);
}

int CFLFieldCodec::ReadXmlBody(CFLMessage& message, int used, CFLFieldList fields) {
  TiXmlDocument doc;
  const TiXmlElement* root = ParseXmlBody(message, doc);
  if (root == nullptr || !ReadXmlFields(message, *root, fields)) return kCFLFailed;
  return used;
}
