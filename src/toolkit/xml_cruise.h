// The cruise-track folder: cruise-track documents kept as opaque texts under
// their names and mirrored to a folder on disk, one "<name>.xml" file each.
// The texts are never parsed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "toolkit/i_xml_base.h"

namespace QovraToolKit {

// Results of the folder's load and save besides 0.
enum CruiseResult : int32_t {
  kCruiseReadFailed = 1,   // the folder could not be listed, or a file not read
  kCruiseWriteFailed = 2,  // the folder could not be created, or a file not written
};

class IXMLCruise : public IXMLBase {
 public:
  // Stores a copy of the text (length bytes, ended early by a NUL) under the
  // name, replacing the one held. 0; -1 for a null name or a name that is no
  // plain file name (see XMLCruise::IsCruiseName), or null data with a length.
  virtual int32_t SetCruise(const char* name, const char* data, int32_t length) = 0;
  // Copies the text into buffer: at most size - 1 bytes and a NUL, nothing for
  // a null buffer or a size below 1. 0; -1 when no entry has that name.
  virtual int32_t GetCruise(const char* name, char* buffer, int32_t size) const = 0;
};

class XMLCruise : public IXMLCruise {
 public:
  int32_t GetType() const override { return kXMLCruise; }
  // Reads every file of the folder whose name contains ".xml" under its name
  // less the last four characters ("a.xml.bak" becomes "a.xml"), replacing
  // the texts held under those names; CR LF line ends read as LF. Entries the
  // folder does not hold stay. A file that cannot be read is skipped and
  // makes the result kCruiseReadFailed; so does a folder that cannot be
  // listed (nothing changes then).
  int32_t LoadFile(const char* folder) override;
  // Creates the folder (one level) when missing and writes one file per entry
  // with LF line ends, in name order; other files stay. A folder that cannot
  // be created, or an entry that cannot be written, makes the result
  // kCruiseWriteFailed (the other entries are still written).
  int32_t SaveFile(const char* folder) override;

  int32_t SetCruise(const char* name, const char* data, int32_t length) override;
  int32_t GetCruise(const char* name, char* buffer, int32_t size) const override;

  // A name that stays a file inside the folder: no path separator, no "..",
  // no ':' (a drive or a stream on some systems), no control character.
  static bool IsCruiseName(const std::string& name);

 private:
  std::map<std::string, std::string> m_cruises;
};

}  // namespace QovraToolKit
