// Takes the first entry off a "|"-separated list of listen addresses, as
// server lists carry them ("10.0.0.1:554|[fe80::1]:555").
#pragma once

#include <cstddef>
#include <cstdint>

// The list is changed in place: it keeps only what follows the first "|".
// Returns 0 when more entries remain, 1 for the last entry (the list is then
// left as it is), -1 for a null argument. The entry "host:port" gives its
// host (cut to hostSize-1 characters; brackets of an IPv6 address removed,
// a "/" suffix cut) and its port; an IPv6 address without brackets, an
// entry without ':' and a port above 65535 give port 0. An empty entry
// writes nothing.
int SplitListenAddress(char* list, char* host, size_t hostSize, uint32_t* port);
