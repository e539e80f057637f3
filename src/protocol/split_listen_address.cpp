/*
 * Splits one address by where its colons stand, then moves the rest of the list to the front.
 * Repeating the call while it returns 0 visits the entries in turn. The shift comes last because
 * the host is still viewed inside the list until it is copied.
 */
#include "protocol/split_listen_address.h"

#include <cstring>
#include <string_view>

#include "protocol/cfl_number.h"
#include "protocol/text_scan.h"

namespace {

constexpr uint32_t kMaxPort = 65535;

// Reads the leading digits only: "554/x" gives 554, while no digit or 70000 gives 0.
uint32_t ReadPort(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return 0;
  const uint64_t value = protocol::ParseUnsigned64(text.substr(0, digits));
  return value <= kMaxPort ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

int SplitListenAddress(char* list, char* host, size_t hostSize, uint32_t* port) {
  if (list == nullptr || host == nullptr || hostSize == 0 || port == nullptr) return -1;
  const std::string_view all(list);
  const size_t bar = all.find('|');
  const int result = bar == std::string_view::npos ? 1 : 0;
  const std::string_view entry = all.substr(0, bar);
  if (!entry.empty()) {
    std::string_view name = entry;
    uint32_t number = 0;
    const size_t first = entry.find(':');
    const size_t last = entry.rfind(':');
    if (first != std::string_view::npos && first == last) {
      name = entry.substr(0, first);
      number = ReadPort(entry.substr(first + 1));
    } else if (first != std::string_view::npos) {
      // A port needs a colon after the "]": "[fe80::1]:555" has one, but in "[fe80::1]" the last
      // colon is inside the address.
      const size_t bracket = entry.find(']');
      if (bracket != std::string_view::npos && bracket <= last) {
        name = entry.substr(0, last);
        number = ReadPort(entry.substr(last + 1));
      }
    }
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name = name.substr(0, slash);
    protocol::CopyCut(host, hostSize, name);
    *port = number;
  }
  // The count includes the NUL: for "a|b", 3 - 1 = 2 bytes move. The ranges may overlap, hence
  // memmove.
  if (bar != std::string_view::npos) std::memmove(list, list + bar + 1, all.size() - bar);
  return result;
}
