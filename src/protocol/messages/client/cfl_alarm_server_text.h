// The width of the free texts of the alarm-server forms: their readers take
// pairs of at most 4223 characters, so no value is longer.
#pragma once

#include <cstddef>

constexpr size_t kCFLAlarmServerTextSize = 4224;
