/*
 * Start lays down the declaration and root, the caller fills the root, and Finish prints the tree
 * and encodes it as the answer.
 */
#include "protocol/messages/client/cfl_xml_body.h"

#include <tinyxml.h>

#include "protocol/cfl_message.h"
#include "protocol/cfl_result.h"

TiXmlElement* CFLXmlBody::Start(TiXmlDocument& doc) {
  doc.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
  // TinyXML inserts a copy of the temporary, so children must be added to the returned node.
  TiXmlNode* root = doc.InsertEndChild(TiXmlElement("body"));
  return root != nullptr ? root->ToElement() : nullptr;
}

int CFLXmlBody::Finish(CFLMessageResponse& message, const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  printer.SetIndent("  ");
  printer.SetLineBreak("\n");
  if (!doc.Accept(&printer)) return kCFLFailed;
  HTTPResponse& http = message.Http();
  const int32_t size = static_cast<int32_t>(printer.Size());
  if (http.SetBody(printer.CStr(), size) != 0) return kCFLFailed;
  http.m_contentLength = size;
  return message.EncodePresetBody();
}
