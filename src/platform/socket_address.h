// Socket addresses, the resolver and numeric address text. Families are the
// Windows numbers the library stores (AF_INET 2, AF_INET6 23); the layer
// turns them into the system's values.
#pragma once

#include <cstdint>

namespace platform {

constexpr int32_t kFamilyUnspec = 0;
constexpr int32_t kFamilyInet = 2;
constexpr int32_t kFamilyInet6 = 23;

// Room of a socket address (sockaddr_storage); enough for IPv4 and IPv6.
constexpr int32_t kSocketAddressSize = 128;
// Room of a numeric host text with its NUL (INET6_ADDRSTRLEN).
constexpr int32_t kHostTextSize = 46;

enum SocketType : int32_t { kSocketStream = 1, kSocketDatagram = 2 };

// A socket address in system layout, with its byte length (0: unset).
struct SocketAddress {
  alignas(8) uint8_t bytes[kSocketAddressSize];
  int32_t length;
};

// Zero bytes, length 0.
void ClearAddress(SocketAddress* addr);
// kFamilyInet, kFamilyInet6, kFamilyUnspec for an unset address, or the
// system's own number for any other family.
int32_t AddressFamily(const SocketAddress& addr);
// The port in host order, or -1 when the family has none.
int32_t AddressPort(const SocketAddress& addr);
// Sets the port (host order in, network order stored) of an IPv4 or IPv6
// address; -1 for another family.
int32_t SetAddressPort(SocketAddress* addr, int32_t port);

// getaddrinfo for host with the given family hint (kFamilyUnspec for any)
// and socket type; the first result is copied into out and, for IPv4/IPv6,
// given the port. A null host gives the wildcard address of the family
// (IPv4 when unspecified). Returns 0, or the negated Windows Sockets number
// of the resolver's failure (-11001 for an unknown host); out is untouched on
// failure. Blocks for as long as the resolver takes.
int32_t ResolveAddress(const char* host, int32_t port, int32_t family, int32_t type,
                       SocketAddress* out);
// As ResolveAddress, but accepts only numeric text ("127.0.0.1", "::1") and
// never asks a name server.
int32_t ParseNumericAddress(const char* host, int32_t port, SocketAddress* out);

// getnameinfo, numeric: writes the host text (at most host_size - 1
// characters and a NUL) and, when port is given and the family is IPv4 or
// IPv6, the port in host order. Returns 0, or -1 (nothing written) when the
// address cannot be turned into text or host_size is too small.
int32_t AddressToText(const SocketAddress& addr, char* host, int32_t host_size, int32_t* port);

// System family number for a library family, and back.
int32_t SystemFamily(int32_t family);
int32_t LibraryFamily(int32_t system_family);

}  // namespace platform
