// Server-type (unit) names of the correlation header, indexed by unit code.
// The client stamps unit 7, "OP_CLIENT", on what it sends.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint32_t kCFLUnitCount = 103;
constexpr uint32_t kCFLUnitClient = 7;

// 103 entries of at most 15 characters; the codes without a server type
// (23 to 99) read "UnKnown", as code 0 does.
extern const char CFLUnitNameTable[kCFLUnitCount][16];

// The name of a unit code; "UnKnown" for 103 and above.
std::string_view CFLUnitName(uint32_t unit);
// The code of the first entry equal to the name (case-sensitive), or 0.
uint32_t CFLUnitByName(std::string_view name);
