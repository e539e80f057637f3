#include "protocol/cfl_unit_name_table.h"

#include <cstring>

#define CFL_UNKNOWN_UNIT "UnKnown"
#define CFL_UNKNOWN_UNITS_10                                                                       \
  CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT,     \
      CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT

const char CFLUnitNameTable[kCFLUnitCount][16] = {
    "UnKnown", "SS", "MTS", "BLS", "DMS", "WEB", "VMS", "OP_CLIENT", "ARS", "PCPS", "MCD", "PES",
    "PCS", "PTS", "EAS", "ASC", "ADS", "APP_MAIL", "APP_SMS", "APP_SS", "MMTS", "ADP", "MDS",
    // 23 to 99
    CFL_UNKNOWN_UNITS_10, CFL_UNKNOWN_UNITS_10, CFL_UNKNOWN_UNITS_10, CFL_UNKNOWN_UNITS_10,
    CFL_UNKNOWN_UNITS_10, CFL_UNKNOWN_UNITS_10, CFL_UNKNOWN_UNITS_10, CFL_UNKNOWN_UNIT,
    CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT, CFL_UNKNOWN_UNIT,
    CFL_UNKNOWN_UNIT,
    "APP_MATRIX", "APP_LED", "APP_RD",
};

#undef CFL_UNKNOWN_UNITS_10
#undef CFL_UNKNOWN_UNIT

namespace {
// Codes 23 to 99 repeat entry 0, so a search by name never needs them.
constexpr uint32_t kFirstUnnamed = 23;
constexpr uint32_t kLastUnnamed = 99;
}  // namespace

std::string_view CFLUnitName(uint32_t unit) {
  return CFLUnitNameTable[unit < kCFLUnitCount ? unit : 0];
}

uint32_t CFLUnitByName(std::string_view name) {
  // An entry is the name when it holds the name's bytes and ends right after
  // them; this reads no entry past its 16 bytes.
  if (name.size() >= sizeof(CFLUnitNameTable[0])) return 0;
  for (uint32_t unit = 0; unit < kCFLUnitCount; ++unit) {
    if (unit == kFirstUnnamed) unit = kLastUnnamed + 1;
    const char* entry = CFLUnitNameTable[unit];
    if (entry[name.size()] == '\0' && std::memcmp(entry, name.data(), name.size()) == 0) return unit;
  }
  return 0;
}
