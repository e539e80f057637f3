// The linked-resource document: between the "ResourceBandInfo" text, which
// lists devices with the resources linked to each, and device records. It
// holds no state; each call works on the caller's text and records.
#pragma once

#include <cstdint>
#include <vector>

#include "base/d_str.h"
#include "toolkit/i_xml_base.h"

struct ResourceLinkInfo {
  int32_t type = 0;
  orb::DStr id;
};

struct ResourceDeviceInfo {
  int32_t type = 0;
  orb::DStr id;
  std::vector<ResourceLinkInfo> links;  // in document order
};

namespace QovraToolKit {

class IXMLinkResource : public IXMLBase {
 public:
  // Appends one record per "Device" of the NUL-terminated text (the vector is
  // not emptied first); a text that does not parse, or names no device,
  // appends nothing. 0; -1 for a null text or vector.
  virtual int32_t ParseLinkResource(const char* text, std::vector<ResourceDeviceInfo>* devices) = 0;
  // The document text for the devices replaces the string's text. 0; -1 for
  // a null pointer.
  virtual int32_t BuildLinkResource(const std::vector<ResourceDeviceInfo>* devices,
                                    orb::DStr* text) = 0;
  // The document text for one device without links. 0; -1 for a null pointer.
  virtual int32_t BuildDeviceQuery(const char* device_id, int32_t type, orb::DStr* text) = 0;
};

class XMLLinkResource : public IXMLinkResource {
 public:
  int32_t GetType() const override { return kXMLLinkResource; }
  // The document keeps no file: 0 for any path, nothing touched.
  int32_t LoadFile(const char*) override { return 0; }
  int32_t SaveFile(const char*) override { return 0; }

  int32_t ParseLinkResource(const char* text, std::vector<ResourceDeviceInfo>* devices) override;
  int32_t BuildLinkResource(const std::vector<ResourceDeviceInfo>* devices,
                            orb::DStr* text) override;
  int32_t BuildDeviceQuery(const char* device_id, int32_t type, orb::DStr* text) override;
};

}  // namespace QovraToolKit
