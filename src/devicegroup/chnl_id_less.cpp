#include "devicegroup/chnl_id_less.h"

#include <algorithm>
#include <cstring>

#include "base/d_str.h"
#include "devicegroup/dgp_xml_value.h"

namespace DGP {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One "$" part seen as atoi sees it: an optional blank run and sign, then the
// digits (leading zeros dropped), then the rest of the part.
struct PartKey {
  int sign = 0;  // -1, 0 or 1
  std::string_view digits;
  bool has_digits = false;
  std::string_view rest;
};

PartKey KeyOf(std::string_view part) {
  PartKey key;
  size_t p = 0;
  while (p < part.size() && IsBlank(part[p])) ++p;
  bool negative = false;
  if (p < part.size() && (part[p] == '+' || part[p] == '-')) {
    negative = part[p] == '-';
    ++p;
  }
  const size_t first = p;
  while (p < part.size() && IsDigit(part[p])) ++p;
  if (p == first) {
    key.rest = part;
    return key;
  }
  key.has_digits = true;
  size_t lead = first;
  while (lead < p && part[lead] == '0') ++lead;
  key.digits = part.substr(lead, p - lead);
  key.sign = key.digits.empty() ? 0 : (negative ? -1 : 1);
  key.rest = part.substr(p);
  return key;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// A part of plain digits without a leading zero (the usual form).
bool IsPlainNumber(std::string_view part) {
  if (part.empty() || part[0] == '0') return part.size() == 1 && part[0] == '0';
  for (char c : part) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

int CompareParts(std::string_view a, std::string_view b) {
  if (IsPlainNumber(a) && IsPlainNumber(b)) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // A few digits: compared in line rather than through memcmp.
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
  }
  const PartKey ka = KeyOf(a);
  const PartKey kb = KeyOf(b);
  if (ka.sign != kb.sign) return ka.sign < kb.sign ? -1 : 1;
  if (ka.sign != 0) {
    int magnitude = 0;
    if (ka.digits.size() != kb.digits.size()) {
      magnitude = ka.digits.size() < kb.digits.size() ? -1 : 1;
    } else {
      magnitude = Sign(ka.digits.compare(kb.digits));
    }
    if (magnitude != 0) return ka.sign > 0 ? magnitude : -magnitude;
  }
  if (ka.has_digits != kb.has_digits) return ka.has_digits ? 1 : -1;
  return Sign(ka.rest.compare(kb.rest));
}

// Length of the first "$" part of s (the whole text when it has no "$"):
// parts are short, so a plain loop beats a library search.
size_t PartEnd(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] != '$') ++n;
  return n;
}

// Text before the last "$" of s, or npos.
size_t LastDollar(std::string_view s) { return s.rfind('$'); }

}  // namespace

int ChnlIdLess::Compare(std::string_view a, std::string_view b) {
  // Parts that are the same bytes compare equal: start after the last "$"
  // of the common prefix (ids of one unit differ in their last part only).
  const size_t shorter = std::min(a.size(), b.size());
  size_t common = 0;
  // Ids of one device share a long prefix: skip it eight bytes at a time.
  while (common + sizeof(uint64_t) <= shorter) {
    uint64_t wa;
    uint64_t wb;
    std::memcpy(&wa, a.data() + common, sizeof(wa));
    std::memcpy(&wb, b.data() + common, sizeof(wb));
    if (wa != wb) break;
    common += sizeof(uint64_t);
  }
  while (common < shorter && a[common] == b[common]) ++common;
  if (common == a.size() && common == b.size()) return 0;
  size_t cut = common;
  while (cut > 0 && a[cut - 1] != '$') --cut;
  a.remove_prefix(cut);
  b.remove_prefix(cut);
  for (;;) {
    const size_t ea = PartEnd(a);
    const size_t eb = PartEnd(b);
    const int c = CompareParts(a.substr(0, ea), b.substr(0, eb));
    if (c != 0) return c;
    if (ea == a.size() || eb == b.size()) {
      if (ea == a.size() && eb == b.size()) return 0;
      return ea == a.size() ? -1 : 1;
    }
    a.remove_prefix(ea + 1);
    b.remove_prefix(eb + 1);
  }
}

bool FindDevIdLength(std::string_view id, size_t* length) {
  const size_t first = LastDollar(id);
  if (first == std::string_view::npos) return false;
  const size_t second = LastDollar(id.substr(0, first));
  if (second == std::string_view::npos) return false;
  const size_t third = LastDollar(id.substr(0, second));
  *length = third == std::string_view::npos ? second : third;
  return true;
}

bool GetDevIdFromChnlId(const char* id, char* buffer, int32_t& size) {
  if (id == nullptr || buffer == nullptr) return false;
  size_t length = 0;
  if (!FindDevIdLength(id, &length)) return false;
  if (size < 1 || length + 1 > static_cast<size_t>(size)) {
    size = static_cast<int32_t>(length);
    return false;
  }
  std::memcpy(buffer, id, length);
  buffer[length] = '\0';
  return true;
}

bool GetDevIdFromChnlId(const char* id, orb::DStr& out) {
  if (id == nullptr) return false;
  size_t length = 0;
  if (!FindDevIdLength(id, &length)) return false;
  out.Assign(id, static_cast<int32_t>(length));
  return true;
}

bool GetDevIdFromChnlId(std::string_view id, std::string& out) {
  size_t length = 0;
  if (!FindDevIdLength(id, &length)) return false;
  out.assign(id.data(), length);
  return true;
}

bool ParseChnlIdPart(int32_t& out, std::string_view id, int n) {
  if (n < 1) return false;
  for (int pass = 1;; ++pass) {
    const size_t cut = LastDollar(id);
    if (pass == n) {
      const std::string_view part = cut == std::string_view::npos ? id : id.substr(cut + 1);
      out = part.empty() ? 0 : ReadInt32(part.data(), part.data() + part.size());
      return true;
    }
    if (cut == std::string_view::npos) return false;
    id = id.substr(0, cut);
  }
}

bool ParseChnlIdPart(int32_t& out, const char* id, int n) {
  if (id == nullptr) return false;
  return ParseChnlIdPart(out, std::string_view(id), n);
}

}  // namespace DGP
