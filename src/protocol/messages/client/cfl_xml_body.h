// XML answers that are not one element per field (lists): the document is
// built with TinyXML under the root "body" and printed as the field codec
// prints, two blanks per level.
#pragma once

class CFLMessageResponse;
class TiXmlDocument;
class TiXmlElement;

class CFLXmlBody {
 public:
  // Adds the declaration (version "1.0", encoding "UTF-8") and the root
  // "body" to an empty document; the root, null when it could not be added.
  static TiXmlElement* Start(TiXmlDocument& doc);
  // Prints the document into the answer's body, content type 1, and encodes
  // the message. 0, or -1 when it does not fit.
  static int Finish(CFLMessageResponse& message, const TiXmlDocument& doc);
};
