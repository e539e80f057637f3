/*
 * Appends whole buffers to a file or to standard error through one write loop that hides short
 * writes and signals.
 */
#include "platform/append_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr mode_t kNewFileMode = 0644;

// Writes all bytes, retrying after a signal or a short write.
int32_t WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  // If 60 of 100 bytes are taken, the next round writes the other 40. Size 0 writes nothing and
  // succeeds.
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

AppendFile::~AppendFile() { Close(); }

int32_t AppendFile::Open(const char* path) {
  // Closed before the path is checked, so a failed Open leaves no file open.
  Close();
  if (path == nullptr) return -EINVAL;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return -errno;
  m_fd = fd;
  return 0;
}

int32_t AppendFile::Write(const void* data, size_t size) {
  if (m_fd < 0) return -1;
  return WriteAll(m_fd, data, size);
}

void AppendFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void WriteStandardError(const void* data, size_t size) { WriteAll(STDERR_FILENO, data, size); }

}  // namespace platform
