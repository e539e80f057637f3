// A file opened for appending: created when missing, shared for reading by
// others, every write lands at its end. The logger's daily files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens path, closing a file still open first. 0, or a negated errno (no
  // file is open then).
  int32_t Open(const char* path);
  // Writes all bytes in one call (retrying short writes). 0, or a negated
  // errno; -1 when no file is open.
  int32_t Write(const void* data, size_t size);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Writes the bytes to the standard error stream in one call.
void WriteStandardError(const void* data, size_t size);

}  // namespace platform
