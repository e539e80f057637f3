// A device command or report: a name and its parameters, carried as an XML
// document whose root is the name and whose children are the parameters
// in key order (byte-wise), each holding its value as text:
//   <?xml version="1.0"?>
//   <AdjustTime>
//   	<DevId>d</DevId>
//   	<Time>t</Time>
//   </AdjustTime>
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class CFLOption {
 public:
  // The room of a written document, its NUL included.
  static constexpr size_t kXmlSize = 8192;

  std::string m_name;

  // Stores the value under the key, replacing an earlier one. 0.
  int Set(const char* key, const char* value);
  // The value of the key, or "" when there is none; never null. Valid while
  // the option lives and the entry is not changed.
  const char* Get(const char* key) const;
  const std::map<std::string, std::string>& Parameters() const { return m_parameters; }

  // Writes the document into buffer (kXmlSize bytes): at most kXmlSize - 1
  // characters and a NUL, the length in *outLength and as the result. An
  // empty name writes nothing and gives 0. *wholeLength, when given,
  // receives the document's whole length: above kXmlSize - 1 the buffer
  // holds a cut, broken document.
  int ToXml(char* buffer, int32_t* outLength, size_t* wholeLength = nullptr) const;
  // Reads a document of length bytes (no NUL needed) into the option: the
  // first top-level element names it, each child element sets a parameter
  // to its first text (empty without one). Parameters are added to those
  // held. A document with an error is read as far as it parsed. 0.
  int FromXml(const char* text, size_t length);

 private:
  std::map<std::string, std::string> m_parameters;
};
