// Address helpers of the TP socket objects.
#pragma once

#include "platform/socket_address.h"

// Resolves host (numeric text of either family, or a name) and port for a
// TCP stream into out. Returns 0, or -1 when the resolver fails or finds
// nothing (out unchanged).
int TPStrToAddr(const char* host, int port, platform::SocketAddress* out);
// The numeric host text (at most host_size - 1 characters; 46 hold any
// IPv6 text) and, when port is given, the port in host order. -1 when the
// address cannot be turned into text.
int TPAddrToStr(const platform::SocketAddress& addr, char* host, int host_size, int* port);
// 0 when both are IPv4, or both IPv6, with equal port and address bytes
// (IPv6 flow information and scope are not compared); -1 otherwise.
int TPAddrCompare(const platform::SocketAddress& a, const platform::SocketAddress& b);
