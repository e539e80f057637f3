/*
 * Converts between the document's attribute texts and the numbers the model works with: decimals,
 * base-2 rights masks and unit sub-types. The Read functions report no failure; null or unusable
 * text yields a fallback value. The Append functions add one attribute at the end of the element,
 * so the order of calls is the order in the document.
 */
#include "devicegroup/dgp_xml_value.h"

#include <cstring>
#include <limits>

namespace DGP {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int32_t ReadInt32(const char* text, const char* end) {
  if (text == nullptr) return 0;
  auto more = [&](const char* p) { return end != nullptr ? p < end : *p != '\0'; };
  const char* p = text;
  while (more(p) && IsBlank(*p)) ++p;
  bool negative = false;
  if (more(p) && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Accumulate as a negative number so that INT32_MIN is reachable.
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  bool saturated = false;
  while (more(p) && *p >= '0' && *p <= '9') {
    if (!saturated) {
      value = value * 10 - (*p - '0');
      // Once past the range, value is no longer updated, so a long run of digits cannot overflow
      // the int64_t; the loop merely steps over the rest.
      if (value < kMin) saturated = true;
    }
    ++p;
  }
  if (saturated) return negative ? static_cast<int32_t>(kMin) : static_cast<int32_t>(kMax);
  if (negative) return static_cast<int32_t>(value);
  // "2147483648" arrives here as -2147483648, which is not below kMin and so not saturated, yet
  // its positive form is one above kMax.
  return -value > kMax ? static_cast<int32_t>(kMax) : static_cast<int32_t>(-value);
}

uint64_t ReadRights(const char* text) {
  if (text == nullptr) return 0;
  uint64_t mask = 0;
  int significant = 0;
  for (const char* p = text; *p == '0' || *p == '1'; ++p) {
    // Leading zeros do not count toward the 64 digits: "0101" gives 5 from three significant ones.
    if (significant == 0 && *p == '0') continue;
    if (++significant > 64) return ~uint64_t{0};
    mask = (mask << 1) | static_cast<uint64_t>(*p - '0');
  }
  return mask;
}

const char* FormatRights(uint64_t mask, char (&buf)[kRightsTextSize]) {
  if (mask == 0) {
    buf[0] = '0';
    buf[1] = '\0';
    return buf;
  }
  // The search ends because mask has a set bit here; for 5, top stops at 2 and the text becomes
  // "101".
  int top = 63;
  while (((mask >> top) & 1) == 0) --top;
  int n = 0;
  for (int bit = top; bit >= 0; --bit) buf[n++] = ((mask >> bit) & 1) != 0 ? '1' : '0';
  buf[n] = '\0';
  return buf;
}

int32_t ReadEncSubType(const char* text) {
  if (text != nullptr && std::strcmp(text, "1") == 0) return 2;
  return 1;
}

const char* EncSubTypeText(int32_t sub_type) { return sub_type == 1 ? "0" : "1"; }

int32_t ReadDecSubType(const char* text) {
  if (text == nullptr) return 0;
  if (std::strcmp(text, "2") == 0) return 2;
  if (std::strcmp(text, "1") == 0) return 1;
  return 0;
}

const char* DecSubTypeText(int32_t sub_type) { return sub_type == 2 ? "2" : "1"; }

void AppendText(pugi::xml_node& element, const char* name, std::string_view value) {
  element.append_attribute(name).set_value(value.data(), value.size());
}

void AppendInt(pugi::xml_node& element, const char* name, int32_t value) {
  element.append_attribute(name).set_value(value);
}

void AppendRights(pugi::xml_node& element, const char* name, uint64_t mask) {
  char buf[kRightsTextSize];
  element.append_attribute(name).set_value(FormatRights(mask, buf));
}

}  // namespace DGP
