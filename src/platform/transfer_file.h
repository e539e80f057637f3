// The local ends of a file transfer: a file read from start to end with its
// size known first, and a file written beside its final name and put in
// place only once it is complete, so that a failed transfer never leaves a
// half-written file where an older whole one stood. Results are 0 or a
// negated errno. One thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens path for reading, closing a file still open first.
  int32_t Open(const char* path);
  // The open file's size in bytes.
  int32_t Size(int64_t* size) const;
  // Up to size bytes into data: the count read, 0 at the end, -1 on error.
  int64_t Read(void* data, size_t size);
  void Close();

 private:
  int m_fd = -1;
};

class ReplacingFile {
 public:
  ReplacingFile() = default;
  // Removes a file written but not committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates a fresh private file in path's folder, to become path on
  // Commit. path itself is not touched.
  int32_t Open(const char* path);
  // Writes all bytes at the end.
  int32_t Write(const void* data, size_t size);
  // Closes the file and renames it to the path given to Open, replacing
  // what was there. Nothing is left behind on failure.
  int32_t Commit();
  // Closes and removes the written file; path is left as it was.
  void Discard();

 private:
  int m_fd = -1;
  std::string m_target;
  std::string m_written;
};

}  // namespace platform
