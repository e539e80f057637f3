/*
 * Wraps POSIX directory and file calls so that each failure comes back as a negated errno. The
 * directory stream and file descriptors sit in owning objects, so early returns release them.
 * Output containers are emptied before the arguments are checked, so a failed call never leaves
 * the caller's earlier data in them. Reads and writes loop, because one system call may move only
 * part of the data or be interrupted.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace platform {
namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kNewFolderMode = 0777;  // the umask narrows it
constexpr char kSeparator = '/';

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Closes on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }
  // The result of close, which reports a write that failed late.
  int Release() {
    const int result = ::close(m_fd);
    // Forgotten even when close failed, so the destructor can't close a number that another thread
    // may have been given since.
    m_fd = -1;
    return result;
  }

 private:
  int m_fd;
};

}  // namespace

int32_t ListDirectory(const char* path, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  if (path == nullptr) return -EINVAL;
  // An empty path means the current folder, which fits JoinPath: an empty folder plus "a" gives
  // "a".
  std::unique_ptr<DIR, DirCloser> dir(::opendir(*path == '\0' ? "." : path));
  if (!dir) return -errno;
  const int dir_fd = ::dirfd(dir.get());
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart. Entries gathered before an error stay in the vector.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return -errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry that vanished or is a dangling link is listed as a file.
    const bool is_directory =
        ::fstatat(dir_fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    entries.push_back({name, is_directory});
  }
  return 0;
}

int32_t MakeDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return -EINVAL;
  if (::mkdir(path, kNewFolderMode) == 0) return 0;
  // Saved now because the stat below may overwrite errno.
  const int error = errno;
  struct stat info {};
  // EEXIST is also reported for a plain file of that name, so only a real folder, or a link to
  // one, counts as success.
  if (error == EEXIST && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  return -error;
}

int32_t ReadWholeFile(const char* path, std::string& contents) {
  contents.clear();
  if (path == nullptr) return -EINVAL;
  FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return -errno;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return -errno;
  // Opening a folder read-only succeeds, so it is turned away here before the read loop.
  if (S_ISDIR(info.st_mode)) return -EISDIR;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof(chunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      contents.clear();
      return -errno;
    }
    if (n == 0) break;
    contents.append(chunk, static_cast<size_t>(n));
  }
  return 0;
}

int32_t WriteWholeFile(const char* path, const void* data, size_t size) {
  if (path == nullptr || (data == nullptr && size > 0)) return -EINVAL;
  FileDescriptor fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode));
  if (fd.Get() < 0) return -errno;
  const char* p = static_cast<const char*>(data);
  // write may take fewer bytes than asked: of 10000 bytes with 4096 taken, the next round starts
  // at offset 4096 with 5904 left. The file was truncated on opening, so an error midway leaves
  // only the part written so far.
  while (size > 0) {
    const ssize_t n = ::write(fd.Get(), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return fd.Release() == 0 ? 0 : -errno;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == kSeparator) return folder + name;
  return folder + kSeparator + name;
}

}  // namespace platform
