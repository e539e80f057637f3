/*
 * Reads one local file and writes another through POSIX descriptors. A reader opens its file, may
 * ask the size, then reads until 0 comes back. A writer goes through Open, Write and Commit: the
 * bytes gather in a temporary file beside the target, and the rename in Commit swaps it in as one
 * step. Opening again or destroying an object releases what it still holds, which for the writer
 * includes deleting the temporary file.
 */
#include "platform/transfer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

int32_t LastError() { return errno != 0 ? -errno : -EIO; }

}  // namespace

InputFile::~InputFile() { Close(); }

int32_t InputFile::Open(const char* path) {
  Close();
  if (path == nullptr || path[0] == '\0') return -ENOENT;
  m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
  return m_fd >= 0 ? 0 : LastError();
}

int32_t InputFile::Size(int64_t* size) const {
  struct stat st {};
  if (m_fd < 0) return -EBADF;
  if (::fstat(m_fd, &st) != 0) return LastError();
  // A pipe or a device has no length to state in advance, so anything but a regular file is
  // refused and *size stays unset.
  if (!S_ISREG(st.st_mode)) return -EINVAL;
  *size = static_cast<int64_t>(st.st_size);
  return 0;
}

int64_t InputFile::Read(void* data, size_t size) {
  if (m_fd < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(m_fd, data, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

void InputFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

ReplacingFile::~ReplacingFile() { Discard(); }

int32_t ReplacingFile::Open(const char* path) {
  Discard();
  if (path == nullptr || path[0] == '\0') return -ENOENT;
  m_target = path;
  std::string pattern = m_target + ".partXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp makes the name unique and refuses to follow an existing link.
  m_fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (m_fd < 0) return LastError();
  // Set only after mkostemp has succeeded, so Discard unlinks no file this object did not create.
  m_written = name.data();
  return 0;
}

int32_t ReplacingFile::Write(const void* data, size_t size) {
  if (m_fd < 0) return -EBADF;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(m_fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int32_t ReplacingFile::Commit() {
  if (m_fd < 0) return -EBADF;
  // mkstemp creates 0600; a downloaded file gets the usual mode.
  ::fchmod(m_fd, 0644);
  int32_t result = ::close(m_fd) == 0 ? 0 : LastError();
  m_fd = -1;
  // The error is taken here because the unlink below may change errno.
  if (result == 0 && ::rename(m_written.c_str(), m_target.c_str()) != 0) result = LastError();
  if (result != 0) {
    ::unlink(m_written.c_str());
  }
  m_written.clear();
  return result;
}

void ReplacingFile::Discard() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_written.empty()) ::unlink(m_written.c_str());
  m_written.clear();
}

}  // namespace platform
