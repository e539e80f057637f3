// The codecs that walk a class's field table: the form request body
// (key=value pairs joined by "&", content type 5) and the XML answer body
// (root "body", one element per field, content type 1). One implementation
// serves every catalogue; a class only lists its fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/cfl_field.h"

class CFLMessage;
class CFLMessageRequest;
class TiXmlDocument;
class TiXmlElement;

namespace protocol {
class HTTPTextWriter;
}

class CFLFieldCodec {
 public:
  // Request URI, then the fields' pairs in table order ("%s=%s" and the
  // kind's number format, joined by "&", none after the last), content type
  // 5, Content-Length = body length, framing. The body is rebuilt on every
  // call. 0; kCFLBadArgument for a text holding "&", CR or LF (nothing is
  // sent); -1 when the message does not fit. Some peers end every pair,
  // the last one too, with "&" (endsWithAmpersand).
  static int EncodeForm(CFLMessageRequest& message, CFLFieldList fields, bool endsWithAmpersand = false);
  // The same without the request URI: for answers whose body is a form.
  static int EncodeFormBody(CFLMessage& message, CFLFieldList fields, bool endsWithAmpersand = false);
  // Appends the fields' pairs to a form text being built ("&" before each
  // pair when the text is not empty), for classes that write parts of
  // their body themselves. 0, kCFLBadArgument or -1 as EncodeForm.
  static int AppendPairs(CFLMessage& message, CFLFieldList fields, protocol::HTTPTextWriter& body);
  // Ends a form built in the message's body through body: Content-Length,
  // content type 5, framing. 0; -1 when the form overflowed the body (the
  // body is emptied) or the message does not fit.
  static int FinishForm(CFLMessage& message, protocol::HTTPTextWriter& body);
  // Framing (-1 when it fails or the body is shorter than Content-Length),
  // then the body's pairs: cut at "&", split at the first "=", key and value
  // trimmed, keys matched exactly; unknown keys and pieces without "=" are
  // skipped, a repeated key keeps the later value, a missing one leaves its
  // field (or clears it, kCFLFieldClearWhenAbsent); "useless" always goes
  // to the useless text. -1, with no field stored, when a
  // kCFLFieldStrictNumber value is not a number of its width. The bytes
  // used.
  static int DecodeForm(CFLMessage& message, const char* text, int32_t length, CFLFieldList fields);
  // Reads the pairs of a form text into the fields (as DecodeForm does with
  // the body), for classes that cut their own bodies.
  static void ReadFormPairs(CFLMessage& message, std::string_view form, CFLFieldList fields);

  // An XML document (declaration version "1.0", encoding "UTF-8"; root
  // "body" holding one element per field in table order, each with its
  // value as text) printed two blanks per level into the body; content type
  // 1; framing. 0, or -1 when it does not fit in the body or the output.
  static int EncodeXml(CFLMessage& message, CFLFieldList fields);
  // Framing and a complete body (-1 otherwise), then the body as XML: a
  // parse error prints "Error in %s: %s\n" to the standard output and gives
  // -1; the root "body" is required; each field is read from the first
  // element of its name when that has a non-empty first child, a missing
  // required element gives -1 (fields read before keep their values). The
  // bytes used.
  static int DecodeXml(CFLMessage& message, const char* text, int32_t length, CFLFieldList fields);
  // As DecodeXml for the answers that wait for the rest of a short body:
  // -2 while the body is shorter than a Content-Length below 8192; from
  // 8192 on, the part of the body that arrived is read.
  static int DecodeXmlWaiting(CFLMessage& message, const char* text, int32_t length, CFLFieldList fields);
  // Parses the message's body as XML into doc. The root "body", or null
  // (after the error line for a parse error). For classes that decode
  // their framing first (DecodeRaw) and then read the document their way.
  static TiXmlElement* ParseXmlBody(const CFLMessage& message, TiXmlDocument& doc);
  // The fields of the table from the children of an element. False when a
  // required one is missing.
  static bool ReadXmlFields(CFLMessage& message, const TiXmlElement& parent, CFLFieldList fields);

  // For classes that write their own bodies: the body written so far
  // becomes the message's body and Content-Length, with the content type,
  // then the framing. 0, or -1 when the body overflowed or the framing
  // fails.
  static int FinishBody(CFLMessage& message, protocol::HTTPTextWriter& body, int32_t contentType);

  // One field's value as it travels. False for a text the form cannot carry
  // (when checked) or when out overflows.
  static bool WriteValue(CFLMessage& message, const CFLField& field, protocol::HTTPTextWriter& out,
                         bool checkFormText);
  // Stores a received value text into the field by its kind.
  static void StoreValue(CFLMessage& message, const CFLField& field, std::string_view value);

 private:
  // The decoded body as XML into the fields; used, or -1.
  static int ReadXmlBody(CFLMessage& message, int used, CFLFieldList fields);
};
