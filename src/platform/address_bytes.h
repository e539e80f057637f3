// The host part of an IPv4 or IPv6 socket address as raw bytes, for callers
// that compare or hash addresses on a hot path without formatting them.
#pragma once

#include <cstdint>

#include "platform/socket_address.h"

namespace platform {

constexpr int32_t kMaxHostBytes = 16;

// Copies the 4 (IPv4) or 16 (IPv6) address bytes, in network order, into
// out and returns their count; 0 for any other family (out untouched).
int32_t AddressHostBytes(const SocketAddress& addr, uint8_t out[kMaxHostBytes]);
// The two port bytes as they stand in the address (network order); false
// for a family without a port.
bool AddressPortBytes(const SocketAddress& addr, uint8_t out[2]);

}  // namespace platform
