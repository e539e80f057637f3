// Helpers shared by the C-interface tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <thread>

#include "support/wait.h"

namespace capi_test {

using qovra_test::WaitUntil;

// Writes text into a caller's fixed-width field.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

}  // namespace capi_test
