// Small file-system helpers for documents kept as files in a folder: list a
// folder, create one, read and write a whole file. Results are 0 or a negated
// errno. Paths use '/' as their separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DirectoryEntry {
  std::string name;
  bool is_directory;
};

// The entries of a folder, without "." and "..", in no particular order; a
// link counts as what it points at.
int32_t ListDirectory(const char* path, std::vector<DirectoryEntry>& entries);

// Creates one folder level; an existing folder is no error.
int32_t MakeDirectory(const char* path);

// The whole file's bytes, untranslated.
int32_t ReadWholeFile(const char* path, std::string& contents);

// Creates or truncates the file and writes the bytes, untranslated.
int32_t WriteWholeFile(const char* path, const void* data, size_t size);

// folder and name with one separator between them (none added after an
// empty folder or one that already ends in a separator).
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform
