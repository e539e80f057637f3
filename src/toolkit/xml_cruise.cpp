/*
 * Keeps a map from name to text in step with a folder of files. Loading turns each matching file
 * name into a key and normalises the text on its way into the map, and saving walks the map and
 * rebuilds the file names from the keys. Both SetCruise and LoadFile pass names through
 * IsCruiseName, so a key can be joined to a folder path without leaving that folder.
 */
#include "toolkit/xml_cruise.h"

#include <cstring>
#include <vector>

#include "base/d_str.h"
#include "platform/file_system.h"

namespace QovraToolKit {
namespace {

constexpr char kExtension[] = ".xml";
constexpr size_t kExtensionLength = sizeof(kExtension) - 1;

// A file's text as the folder keeps it: up to its first NUL, CR LF as LF.
std::string TextOfFile(const std::string& contents) {
  // Without a NUL find gives npos, the largest size_t, so the minimum falls back to the full size.
  const size_t end = std::min(contents.find('\0'), contents.size());
  std::string text;
  text.reserve(end);
  for (size_t i = 0; i < end; ++i) {
    // Only a CR directly before an LF goes: CR CR LF becomes CR LF, and a lone CR stays.
    if (contents[i] == '\r' && i + 1 < end && contents[i + 1] == '\n') continue;
    text.push_back(contents[i]);
  }
  return text;
}

}  // namespace

bool XMLCruise::IsCruiseName(const std::string& name) {
  if (name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes would be negative and fail the control character test, so
    // the comparison is made unsigned.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

int32_t XMLCruise::LoadFile(const char* folder) {
  if (folder == nullptr) return kCruiseReadFailed;
  std::vector<platform::DirectoryEntry> entries;
  if (platform::ListDirectory(folder, entries) != 0) return kCruiseReadFailed;
  int32_t result = 0;
  for (const platform::DirectoryEntry& entry : entries) {
    if (entry.is_directory || entry.name.find(kExtension) == std::string::npos) continue;
    std::string key = entry.name.substr(0, entry.name.size() - kExtensionLength);
    // A name the folder could not save back under is left on disk.
    if (!IsCruiseName(key)) continue;
    std::string contents;
    // One unreadable file marks the result but does not end the loop, and the text already held
    // under its name stays.
    if (platform::ReadWholeFile(platform::JoinPath(folder, entry.name).c_str(), contents) != 0) {
      result = kCruiseReadFailed;
      continue;
    }
    m_cruises[std::move(key)] = TextOfFile(contents);
  }
  return result;
}

int32_t XMLCruise::SaveFile(const char* folder) {
  if (folder == nullptr || platform::MakeDirectory(folder) != 0) return kCruiseWriteFailed;
  int32_t result = 0;
  for (const auto& [name, text] : m_cruises) {
    const std::string path = platform::JoinPath(folder, name + kExtension);
    if (platform::WriteWholeFile(path.c_str(), text.data(), text.size()) != 0) {
      result = kCruiseWriteFailed;
    }
  }
  return result;
}

int32_t XMLCruise::SetCruise(const char* name, const char* data, int32_t length) {
  if (name == nullptr || length < 0 || (data == nullptr && length > 0)) return -1;
  if (!IsCruiseName(name)) return -1;
  // Five bytes holding "ab", a NUL and "cd" give size 2, and the scan never runs past length.
  const size_t size = data == nullptr ? 0 : strnlen(data, static_cast<size_t>(length));
  m_cruises[name] = std::string(data == nullptr ? "" : data, size);
  return 0;
}

int32_t XMLCruise::GetCruise(const char* name, char* buffer, int32_t size) const {
  if (name == nullptr) return -1;
  const auto it = m_cruises.find(name);
  if (it == m_cruises.end()) return -1;
  if (buffer != nullptr && size > 0) orb::DStrCopy(buffer, it->second.c_str(), size);
  return 0;
}

}  // namespace QovraToolKit
