// What a simulated server records of the traffic it received, for tests to
// read back. Records are copies; they hold texts as they arrived.
#pragma once

#include <cstdint>
#include <string>

namespace simplatform {

// One request as it arrived, with its correlation header; also the peer's
// answers to the server's own pushes, marked as such.
struct SimRequestRecord {
  int32_t connection = 0;  // id of the connection it came on (1, 2, ...)
  bool answer = false;     // an answer of the peer, not a request
  uint32_t operation = 0;  // 0 for an operation the catalogue has no class for
  std::string name;        // the operation's name
  uint32_t sequence = 0;
  uint32_t session = 0;
  uint32_t id = 0;
  uint32_t unit = 0;
  std::string body;  // the whole body, also when it came as a large body
};

// One "cuLogin" and what the server made of it.
struct SimLoginRecord {
  int32_t connection = 0;
  uint32_t sequence = 0;
  std::string user;
  std::string password;
  bool accepted = false;
};

// One "cuHeartbeat" with its fields.
struct SimHeartbeatRecord {
  int32_t connection = 0;
  uint32_t sequence = 0;
  uint32_t session = 0;   // correlation header
  uint32_t header_id = 0; // correlation header "id"
  uint32_t id = 0;        // form "id": the user id
  uint32_t expires = 0;   // form "expires": seconds since the login
};

// One 240-byte wire record of a recording from begin to end (seconds since
// 1970) as the record lists carry it: 1 in its first byte, the times
// little-endian at offsets 12 and 16, the rest zero.
inline std::string SimWireRecord(uint32_t begin, uint32_t end) {
  std::string wire(240, '\0');
  for (int i = 0; i < 4; ++i) {
    wire[static_cast<size_t>(12 + i)] = static_cast<char>(begin >> (8 * i));
    wire[static_cast<size_t>(16 + i)] = static_cast<char>(end >> (8 * i));
  }
  wire[0] = 1;
  return wire;
}

}  // namespace simplatform
