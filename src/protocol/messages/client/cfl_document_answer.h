// The answers that carry one document in the form "size=<n>&xml=<data>":
// the area documents, a user's data file, the device information. Their
// own decoder reads the framing only; the client module reads the kept
// body with DecodeBody.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

class CFLDocumentAnswer {
 public:
  // The data's length as the server states it; nothing checks it against
  // the data here (see Xml).
  uint32_t m_size = 0;

  // The "xml" value as received (up to the next "&"), trimmed like every
  // form value; empty when the body had none.
  std::string_view Xml() const {
    return m_xml ? std::string_view(m_xml.get(), m_xmlLength) : std::string_view();
  }

  // Reads the pairs "size" (unsigned decimal) and "xml" of the first length
  // bytes of text (no NUL needed) into answer; other keys are skipped, a
  // repeated key keeps the later value. 0; -1 for a null text or answer, a
  // negative length, or no memory for the data.
  static int DecodeBody(const char* text, CFLDocumentAnswer* answer, int length);

 private:
  std::unique_ptr<char[]> m_xml;  // NUL-terminated
  uint32_t m_xmlLength = 0;
};
