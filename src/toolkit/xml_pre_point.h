// The preset-point document: per camera, the PTZ preset points (number, a
// two-character field and a name), stored as one XML file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "toolkit/i_xml_base.h"

namespace pugi {
class xml_document;
}

// One preset point, byte-aligned fields.
struct PrePointInfo {
  uint8_t ppId;
  char ppRevered[3];  // at most 2 characters and a NUL
  char ppName[32];    // at most 31 characters and a NUL
};
static_assert(sizeof(PrePointInfo) == 36, "byte-aligned record");

namespace QovraToolKit {

using PrePointMap = std::map<uint8_t, PrePointInfo>;

class IXMLPrePoint : public IXMLBase {
 public:
  // Stores a copy under the record's own number, creating the camera's entry
  // when absent. 0; -1 for a null camera id or record.
  virtual int32_t SetPrePoint(const char* camera_id, const PrePointInfo* info) = 0;
  // Erases that number (an absent one is no error); the camera's entry stays.
  // 0; -1 when the camera has no entry.
  virtual int32_t DeletePrePoint(const char* camera_id, int32_t pp_id) = 0;
  // The camera's presets, owned by the document and valid while it lives (later
  // changes show through); null when the camera has no entry.
  virtual const PrePointMap* GetPrePoints(const char* camera_id) const = 0;
};

// Result codes of the preset-point file.
enum PrePointResult : int32_t {
  kPrePointNoRoot = 2,     // parsed, but no "PrePoints" element
  kPrePointWriteFailed = 7,
  kPrePointReadFailed = 8,  // not opened or not well-formed
};

class XMLPrePoint : public IXMLPrePoint {
 public:
  int32_t GetType() const override { return kXMLPrePoint; }
  // Merges by camera: a camera the file lists with presets gets exactly those;
  // cameras it does not list, or lists without presets, keep theirs. On
  // failure the table is unchanged.
  int32_t LoadFile(const char* path) override;
  // Writes the whole table (mode "wb").
  int32_t SaveFile(const char* path) override;
  // LoadFile on a text held in memory (a null text reads as not well-formed).
  int32_t LoadBuffer(const char* text, size_t length);
  // The document SaveFile writes, for callers that want the text itself.
  void BuildDocument(pugi::xml_document& doc) const;

  int32_t SetPrePoint(const char* camera_id, const PrePointInfo* info) override;
  int32_t DeletePrePoint(const char* camera_id, int32_t pp_id) override;
  const PrePointMap* GetPrePoints(const char* camera_id) const override;

 private:
  // The merge of a parsed document, or kPrePointNoRoot (table unchanged).
  int32_t ReadDocument(const pugi::xml_document& doc);

  std::map<std::string, PrePointMap> m_cameras;
};

}  // namespace QovraToolKit
