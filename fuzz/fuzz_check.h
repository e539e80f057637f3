// What the harnesses share: a failed expectation stops the run as a crash,
// the check that a filled text ends inside its field, and the device-group
// model's text entry points over std::string.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "base/d_str.h"
#include "devicegroup/dgp_imp.h"

namespace fuzz {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A text field that a handler filled still ends inside the field.
template <size_t N>
void CheckText(const char (&field)[N]) {
  Check(std::memchr(field, '\0', N) != nullptr);
}
template <class... Fields>
void CheckTexts(const Fields&... fields) {
  (CheckText(fields), ...);
}

// ParseXml on a terminated copy (the model parses in place).
inline int32_t Merge(DGP::DGPImp& model, const std::string& text, bool force_root) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  return model.ParseXml(buffer.data(), text.size(), force_root);
}

inline std::string Build(DGP::DGPImp& model) {
  orb::DStr out;
  Check(model.BuildXml(out) == 0);
  return std::string(out.c_str(), static_cast<size_t>(out.GetLength()));
}

// The text a fresh model writes after reading text.
inline std::string ReadBack(const std::string& text) {
  DGP::DGPImp again;
  Check(Merge(again, text, false) == 0);
  return Build(again);
}

// Written text may lose what the merge rules fold together (a nested "001",
// a coding met first in another branch), but read and written again it
// settles on a text that reads back to itself. Each round folds one more
// level of nested "001" departments into their parents, so a text needs at
// most one round per level.
inline void CheckSettles(const std::string& written) {
  std::string text = written;
  for (int32_t round = 0; round <= DGP::kMaxDepNesting + 1; ++round) {
    std::string again = ReadBack(text);
    if (again == text) return;
    text = std::move(again);
  }
  Check(false);
}

}  // namespace fuzz
