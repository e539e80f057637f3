// The correlation header of every protocol message, one extension line:
//   CFL_Asynch:operation=<name>&session=<n>&sequence=<n>&unit=<name>&id=<n>
// The encoder writes the five pairs in that order; the reader takes them in
// any order, later pairs overwriting earlier ones, and ignores other keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace protocol {
class HTTPTextWriter;
}

struct CFLAsynchHeader {
  // Which values the line carried.
  static constexpr uint8_t kHasUnit = 1;
  static constexpr uint8_t kHasOperation = 2;
  static constexpr uint8_t kHasSession = 4;
  static constexpr uint8_t kHasSequence = 8;
  static constexpr uint8_t kHasId = 16;

  uint8_t present = 0;
  uint32_t unit = 0;       // unknown unit names read as 0
  uint32_t operation = 0;  // unknown operation names read as 0
  uint32_t session = 0;
  uint32_t sequence = 0;
  uint32_t id = 0;

  // Reads a trimmed header line. False, and nothing read, when it is not a
  // correlation line ("CFL_Asynch" must occur in it and a ':' follow its
  // first character).
  static bool Parse(std::string_view line, CFLAsynchHeader* out);
  // Reads the line only when it is exactly as Write writes it, with plain
  // decimal numbers of at most nine digits and no NUL, as Parse reads it;
  // false, and nothing read, for any other line.
  static bool ParseWritten(std::string_view line, CFLAsynchHeader* out);
  // Only the operation of a correlation line (0 for a name no row has),
  // for choosing a class before the message is decoded. False when the line
  // is not a correlation line or names no operation.
  static bool ParseOperation(std::string_view line, uint32_t* operation);
  // Appends the whole line with its CRLF.
  static void Write(protocol::HTTPTextWriter& out, std::string_view operationName, uint32_t session,
                    uint32_t sequence, std::string_view unitName, uint32_t id);
};
