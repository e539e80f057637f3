// The common base of the tool kit's configuration documents.
#pragma once

#include <cstdint>

namespace QovraToolKit {

// Document type codes, as GetXMLObject takes them.
enum XMLObjectType : int32_t {
  kXMLPrePoint = 1,
  kXMLAlarmConfig = 2,
  kXMLCruise = 3,
  kXMLArea = 4,
  kXMLLinkResource = 5,
};

// Documents take no lock: their users serialise their calls.
class IXMLBase {
 public:
  virtual int32_t GetType() const = 0;
  // Results are the document's own small positive codes; 0 on success.
  virtual int32_t LoadFile(const char* path) = 0;
  virtual int32_t SaveFile(const char* path) = 0;
  virtual ~IXMLBase() = default;
};

}  // namespace QovraToolKit
