// The servers of one type that a server-list answer names: server id to its
// listen addresses, first address first.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ServerAddr {
  char m_addr[64] = {};  // at most 63 characters
  int32_t m_port = 0;
};

using CFLServerMap = std::map<std::string, std::vector<ServerAddr>>;
