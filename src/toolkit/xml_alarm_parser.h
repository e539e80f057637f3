// The alarm-scheme document: an alarm scheme as XML, read from and written to
// files and memory with pugixml.
#pragma once

#include <cstddef>
#include <cstdint>

#include <pugixml.hpp>

class AlarmScheme;

// Sections of the document (XMLAlarmParser's mask).
enum AlarmSchemeSections : int32_t {
  kAlarmSectionPeriod = 1,
  kAlarmSectionEnable = 2,
  kAlarmSectionLink = 4,
  kAlarmSectionMetadata = 8,
  kAlarmSectionAll = 15,
};

// Results of the parser besides 0.
enum AlarmParserResult : int32_t {
  kAlarmFileError = 1,         // file not readable or writable (or, read, not well-formed)
  kAlarmNoDocument = 2,        // no "Alarm" element, or a null buffer
  kAlarmNotWellFormed = 3,     // buffer text not well-formed
  kAlarmMissingAttribute = 4,  // required attribute missing, or an AlarmType of type 0
  kAlarmBufferTooSmall = 5,
};

// Reads into and writes from a scheme it does not own. Never throws.
class AlarmParser {
 public:
  explicit AlarmParser(AlarmScheme* scheme) : m_scheme(scheme) {}
  virtual ~AlarmParser() = default;
  AlarmParser(const AlarmParser&) = delete;
  AlarmParser& operator=(const AlarmParser&) = delete;

  virtual int32_t ParseFile(const char* path) = 0;
  virtual int32_t WriteFile(const char* path, int32_t mask) = 0;
  virtual int32_t ParseBuffer(char* text, size_t length, bool in_place) = 0;
  virtual int32_t WriteBuffer(char* buffer, int32_t size, int32_t& length, int32_t mask) = 0;

 protected:
  AlarmScheme* m_scheme;
};

// Sets hour, minute and second from "hh:mm:ss"; missing parts read 0 ("8:30"
// is 8, 30, 0; "12" is 12, 0, 0), a text starting with ":" all 0. Never fails.
void ParseAlarmTime(const char* text, int32_t& hour, int32_t& minute, int32_t& second);

class XMLAlarmParser : public AlarmParser {
 public:
  explicit XMLAlarmParser(AlarmScheme* scheme) : AlarmParser(scheme) {}

  // 0, kAlarmFileError, or the reading result. Reads add to the scheme; a
  // failed read keeps what it appended.
  int32_t ParseFile(const char* path) override;
  // Writes the sections of mask, replacing any file at path (mode "wb").
  int32_t WriteFile(const char* path, int32_t mask) override;
  // in_place parses inside the caller's (writable) buffer and changes it;
  // otherwise a copy is parsed. 0, kAlarmNoDocument for a null text,
  // kAlarmNotWellFormed, or the reading result.
  int32_t ParseBuffer(char* text, size_t length, bool in_place) override;
  // 0 with length = the text's length; kAlarmBufferTooSmall with length =
  // the length the text needs (without NUL), the buffer then holding the
  // first size - 1 bytes and a NUL (nothing for size 0); kAlarmNoDocument
  // for a null buffer.
  int32_t WriteBuffer(char* buffer, int32_t size, int32_t& length, int32_t mask) override;

  // Reads the document's "Alarm" element into the scheme, stopping at the
  // first error.
  int32_t ReadDocument(const pugi::xml_document& doc);
  // Builds the sections of mask (which becomes the parser's mask).
  void BuildDocument(pugi::xml_document& doc, int32_t mask);

  int32_t GetMask() const { return m_mask; }

 private:
  int32_t ParseLoaded(const pugi::xml_parse_result& parsed, const pugi::xml_document& doc,
                      int32_t not_well_formed);

  int32_t m_mask = kAlarmSectionAll;
};
