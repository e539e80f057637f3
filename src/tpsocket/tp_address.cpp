/*
 * Turns host text into socket addresses and back through the platform layer, and compares two
 * addresses by family, port and host bytes; it keeps no state.
 */
#include "tpsocket/tp_address.h"

#include <cstdint>
#include <cstring>

#include "platform/address_bytes.h"
#include "platform/socket_address.h"

int TPStrToAddr(const char* host, int port, platform::SocketAddress* out) {
  if (host == nullptr || out == nullptr) return -1;
  platform::SocketAddress addr;
  // Resolving into a local leaves the caller's address untouched when the lookup fails.
  if (platform::ResolveAddress(host, port, platform::kFamilyUnspec, platform::kSocketStream,
                               &addr) != 0) {
    return -1;
  }
  *out = addr;
  return 0;
}

int TPAddrToStr(const platform::SocketAddress& addr, char* host, int host_size, int* port) {
  if (host == nullptr || host_size <= 0) return -1;
  return platform::AddressToText(addr, host, host_size, port) == 0 ? 0 : -1;
}

int TPAddrCompare(const platform::SocketAddress& a, const platform::SocketAddress& b) {
  const int32_t family = platform::AddressFamily(a);
  if (family != platform::AddressFamily(b)) return -1;
  // Two addresses that share some other family still count as different.
  if (family != platform::kFamilyInet && family != platform::kFamilyInet6) return -1;
  if (platform::AddressPort(a) != platform::AddressPort(b)) return -1;
  uint8_t host_a[platform::kMaxHostBytes];
  uint8_t host_b[platform::kMaxHostBytes];
  const int32_t n = platform::AddressHostBytes(a, host_a);
  // A host length of 0 is a mismatch, so two addresses without host bytes never compare equal.
  if (n == 0 || n != platform::AddressHostBytes(b, host_b)) return -1;
  return std::memcmp(host_a, host_b, static_cast<size_t>(n)) == 0 ? 0 : -1;
}
