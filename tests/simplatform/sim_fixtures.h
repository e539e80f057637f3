// Where the bundled fixture documents are: the fixtures folder beside this
// header, as the build saw it.
#pragma once

#include <string>

#ifndef QOVRA_SIMPLATFORM_FIXTURES
#error "QOVRA_SIMPLATFORM_FIXTURES is set by the simplatform target"
#endif

namespace simplatform {

// The bundled organisation and device tree.
constexpr const char* kTreeFixture = "tree.xml";

inline std::string FixturePath(const char* name) {
  return std::string(QOVRA_SIMPLATFORM_FIXTURES) + "/" + name;
}

}  // namespace simplatform
