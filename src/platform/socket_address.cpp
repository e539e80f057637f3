/*
 * Builds, reads and formats socket addresses kept as raw system bytes plus a length.
 * ResolveAddress and ParseNumericAddress both go through one helper around getaddrinfo, which
 * copies the first result and then writes the port into it. The port and family accessors start
 * from the family field at the front of the bytes, and they trust it only when the length covers
 * it. Library family numbers are translated at the edges, while the stored bytes keep the system's
 * own value.
 */
#include "platform/socket_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstring>

#include "platform/socket_error.h"

namespace platform {

// The header gives both sizes as plain numbers, so a platform whose structures differ stops the
// build here.
static_assert(sizeof(sockaddr_storage) == kSocketAddressSize, "address room");
static_assert(INET6_ADDRSTRLEN == kHostTextSize, "host text room");

namespace {

// An address too short to hold a family reads as AF_UNSPEC, which sends an unset address to the
// default branch of the port functions.
sa_family_t RawFamily(const SocketAddress& addr) {
  if (addr.length < static_cast<int32_t>(sizeof(sa_family_t))) return AF_UNSPEC;
  sa_family_t family;
  std::memcpy(&family, addr.bytes, sizeof(family));
  return family;
}

int SocketTypeOf(int32_t type) { return type == kSocketDatagram ? SOCK_DGRAM : SOCK_STREAM; }

int32_t Resolve(const char* host, int32_t port, int32_t family, int32_t type, int flags,
                SocketAddress* out) {
  if (out == nullptr) return -kWsaEFault;
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = SystemFamily(family);
  hints.ai_socktype = SocketTypeOf(type);
  hints.ai_protocol = type == kSocketDatagram ? IPPROTO_UDP : IPPROTO_TCP;
  hints.ai_flags = flags;
  if (host == nullptr) {
    hints.ai_flags |= AI_PASSIVE;
    // Without this an unspecified family would leave the choice between the IPv4 and IPv6 wildcard
    // to the resolver's ordering.
    if (hints.ai_family == AF_UNSPEC) hints.ai_family = AF_INET;
  }
  // getaddrinfo rejects a call in which host and service are both null, so a null host is paired
  // with the service "0".
  addrinfo* result = nullptr;
  // A service name would make getaddrinfo look the port up; the port is set
  // afterwards instead.
  const int rc = ::getaddrinfo(host, host == nullptr ? "0" : nullptr, &hints, &result);
  if (rc != 0) return -WsaFromResolverError(rc);
  if (result == nullptr) return -kWsaHostNotFound;
  if (result->ai_addrlen > sizeof(out->bytes)) {
    ::freeaddrinfo(result);
    return -kWsaEFault;
  }
  // Clearing waits until every check has passed, which keeps out intact on failure. It also zeroes
  // the bytes behind a shorter address, such as the 16 bytes of a sockaddr_in.
  ClearAddress(out);
  std::memcpy(out->bytes, result->ai_addr, result->ai_addrlen);
  out->length = static_cast<int32_t>(result->ai_addrlen);
  ::freeaddrinfo(result);
  // Must come after the length is set: SetAddressPort finds the family through it and would take a
  // zero length for an unset address.
  SetAddressPort(out, port);
  return 0;
}

}  // namespace

int32_t SystemFamily(int32_t family) {
  switch (family) {
    case kFamilyUnspec:
      return AF_UNSPEC;
    case kFamilyInet:
      return AF_INET;
    case kFamilyInet6:
      return AF_INET6;
    default:
      return family;
  }
}

// Inverse of SystemFamily. On Linux AF_INET6 is 10, so 10 becomes 23 here and 23 becomes 10 there;
// unlisted numbers pass through both ways.
int32_t LibraryFamily(int32_t system_family) {
  switch (system_family) {
    case AF_UNSPEC:
      return kFamilyUnspec;
    case AF_INET:
      return kFamilyInet;
    case AF_INET6:
      return kFamilyInet6;
    default:
      return system_family;
  }
}

void ClearAddress(SocketAddress* addr) {
  std::memset(addr->bytes, 0, sizeof(addr->bytes));
  addr->length = 0;
}

int32_t AddressFamily(const SocketAddress& addr) { return LibraryFamily(RawFamily(addr)); }

int32_t AddressPort(const SocketAddress& addr) {
  switch (RawFamily(addr)) {
    case AF_INET: {
      sockaddr_in in;
      std::memcpy(&in, addr.bytes, sizeof(in));
      return ntohs(in.sin_port);
    }
    case AF_INET6: {
      sockaddr_in6 in6;
      std::memcpy(&in6, addr.bytes, sizeof(in6));
      return ntohs(in6.sin6_port);
    }
    default:
      return -1;
  }
}

int32_t SetAddressPort(SocketAddress* addr, int32_t port) {
  const uint16_t net_port = htons(static_cast<uint16_t>(port));
  switch (RawFamily(*addr)) {
    case AF_INET:
      std::memcpy(addr->bytes + offsetof(sockaddr_in, sin_port), &net_port, sizeof(net_port));
      return 0;
    case AF_INET6:
      std::memcpy(addr->bytes + offsetof(sockaddr_in6, sin6_port), &net_port, sizeof(net_port));
      return 0;
    default:
      return -1;
  }
}

int32_t ResolveAddress(const char* host, int32_t port, int32_t family, int32_t type,
                       SocketAddress* out) {
  return Resolve(host, port, family, type, 0, out);
}

int32_t ParseNumericAddress(const char* host, int32_t port, SocketAddress* out) {
  return Resolve(host, port, kFamilyUnspec, kSocketStream, AI_NUMERICHOST, out);
}

int32_t AddressToText(const SocketAddress& addr, char* host, int32_t host_size, int32_t* port) {
  if (host == nullptr || host_size <= 0 || addr.length <= 0 ||
      addr.length > kSocketAddressSize) {
    return -1;
  }
  // The text is staged in a larger buffer so that host stays unwritten when it turns out too
  // small.
  char text[NI_MAXHOST];
  const int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(addr.bytes),
                               static_cast<socklen_t>(addr.length), text, sizeof(text), nullptr,
                               0, NI_NUMERICHOST);
  if (rc != 0) return -1;
  const size_t n = std::strlen(text);
  if (n >= static_cast<size_t>(host_size)) return -1;
  std::memcpy(host, text, n + 1);
  if (port != nullptr) {
    const int32_t p = AddressPort(addr);
    if (p >= 0) *port = p;
  }
  return 0;
}

}  // namespace platform
