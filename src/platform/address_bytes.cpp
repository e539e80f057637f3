/*
 * Picks the host or port bytes out of a stored IPv4 or IPv6 address by its family, without
 * converting them.
 */
#include "platform/address_bytes.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {

int32_t AddressHostBytes(const SocketAddress& addr, uint8_t out[kMaxHostBytes]) {
  switch (AddressFamily(addr)) {
    case kFamilyInet: {
      sockaddr_in in;
      // Copied into a local structure rather than cast, which avoids any demand on the alignment
      // of the stored bytes.
      std::memcpy(&in, addr.bytes, sizeof(in));
      std::memcpy(out, &in.sin_addr, 4);
      return 4;
    }
    case kFamilyInet6: {
      sockaddr_in6 in6;
      std::memcpy(&in6, addr.bytes, sizeof(in6));
      std::memcpy(out, &in6.sin6_addr, 16);
      return 16;
    }
    default:
      return 0;
  }
}

bool AddressPortBytes(const SocketAddress& addr, uint8_t out[2]) {
  switch (AddressFamily(addr)) {
    case kFamilyInet: {
      sockaddr_in in;
      std::memcpy(&in, addr.bytes, sizeof(in));
      // Not swapped to host order: port 80 comes out as 0x00, 0x50.
      std::memcpy(out, &in.sin_port, 2);
      return true;
    }
    case kFamilyInet6: {
      sockaddr_in6 in6;
      std::memcpy(&in6, addr.bytes, sizeof(in6));
      std::memcpy(out, &in6.sin6_port, 2);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace platform
