/*
 * Runs FTP transfers over one reusable libcurl easy handle, with a local file or a memory buffer
 * at the near end. An operation given a url passes through InitStored and Init, which clear the
 * handle's options and set limits, url and stored account anew; it then installs its callback and
 * ends in Perform. With a null url that set-up is skipped and the handle runs with the options it
 * still holds, except for a deletion, which then does nothing. The callbacks work on objects local
 * to the operation, so the upload and download helpers take those pointers off the handle before
 * returning.
 */
#include "modules/ftp/ftp_curl_opt.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/d_logger.h"
#include "base/d_str.h"
#include "base/d_wipe.h"
#include "platform/append_file.h"
#include "platform/transfer_file.h"

namespace Qovra {

namespace {

constexpr char kScheme[] = "ftp://";
constexpr size_t kSchemeLength = sizeof(kScheme) - 1;
// The only protocol a handle may use, also behind a redirect.
constexpr char kProtocols[] = "ftp";
constexpr char kLogModule[] = "CFTPCurlOpt";

bool HoldsControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The bytes are overwritten first because clear() only resets the length and leaves the old text
// in the buffer.
void WipeString(std::string& text) {
  if (!text.empty()) orb::DWipe(&text[0], text.size());
  text.clear();
}

// A return of 0 tells libcurl that the source is at its end, so a read error needs the distinct
// abort value; returned as 0 it would pass for the end of the file.
size_t ReadFromFile(char* buffer, size_t size, size_t count, void* user) {
  const int64_t n = static_cast<platform::InputFile*>(user)->Read(buffer, size * count);
  return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  const size_t bytes = size * count;
  // A short count makes libcurl end the transfer with a write error.
  return static_cast<platform::ReplacingFile*>(user)->Write(data, bytes) == 0 ? bytes : 0;
}

// Claims every byte as consumed, since a smaller count would fail the transfer. With no write
// callback set, libcurl would print the listing to standard output.
size_t DiscardListing(char*, size_t size, size_t count, void*) { return size * count; }

// The unfilled rest of a caller's buffer: at moves forward by as much as room shrinks, so at +
// room stays the buffer's end.
struct MemoryCursor {
  char* at;
  size_t room;
};

size_t WriteToMemory(char* data, size_t size, size_t count, void* user) {
  auto* cursor = static_cast<MemoryCursor*>(user);
  // With 10 bytes of room and a chunk of 12, 10 are copied and 10 returned; the short count makes
  // libcurl fail the transfer. A file of exactly the remaining room still succeeds.
  const size_t n = std::min(size * count, cursor->room);
  std::memcpy(cursor->at, data, n);
  cursor->at += n;
  cursor->room -= n;
  return n;
}

struct DataCursor {
  const char* at;
  size_t left;
};

size_t ReadFromMemory(char* buffer, size_t size, size_t count, void* user) {
  auto* cursor = static_cast<DataCursor*>(user);
  // Once left is 0 this returns 0, which libcurl takes as the end of the upload.
  const size_t n = std::min(size * count, cursor->left);
  std::memcpy(buffer, cursor->at, n);
  cursor->at += n;
  cursor->left -= n;
  return n;
}

}  // namespace

CFTPCurlOpt::CFTPCurlOpt() : m_handle(curl_easy_init()) {}

CFTPCurlOpt::~CFTPCurlOpt() {
  // The handle goes before the command list, because libcurl keeps only a pointer to the list
  // given as CURLOPT_POSTQUOTE.
  if (m_handle != nullptr) curl_easy_cleanup(m_handle);
  curl_slist_free_all(m_commands);
  WipeString(m_password);
}

// Has to run after curl_easy_reset, which clears these options along with the rest. NOSIGNAL keeps
// libcurl from using signals for its timeouts, which does not suit a process with several threads.
void CFTPCurlOpt::ApplyFixedOptions() {
  curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_limits.connectSeconds));
  curl_easy_setopt(m_handle, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>(m_limits.responseSeconds));
  // The two work as a pair: with the default limits a transfer is given up after 30 seconds below
  // 1 byte a second.
  curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_limits.lowSpeedBytes));
  curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_limits.lowSpeedSeconds));
}

int32_t CFTPCurlOpt::Init(const char* url, const char* userName, const char* password) {
  if (m_handle == nullptr) return -1;
  // Reset before the old command list is freed, so that the handle never points to freed memory.
  // The reset drops options only; open connections stay with the handle for reuse.
  curl_easy_reset(m_handle);
  curl_slist_free_all(m_commands);
  m_commands = nullptr;
  ApplyFixedOptions();
  if (SetUrl(url) != 0) return -1;
  // A refused account is not replaced by none: the transfer is not made.
  if (m_accountRefused) return -1;
  // Copies: the arguments may be the stored account itself.
  const std::string user = userName != nullptr ? userName : "";
  std::string secret = password != nullptr ? password : "";
  const int32_t result = SetUserPwd(user.c_str(), secret.c_str());
  WipeString(secret);
  return result;
}

int32_t CFTPCurlOpt::SetUrl(const char* url) {
  if (m_handle == nullptr || url == nullptr) return -1;
  if (std::strlen(url) > kMaxUrlLength) return -1;
  // Any other scheme would let a configured URL reach local files or
  // other services.
  if (std::strncmp(url, kScheme, kSchemeLength) != 0) return -1;
  if (curl_easy_setopt(m_handle, CURLOPT_URL, url) != CURLE_OK) return -1;
  // Repeated from the fixed options because SetUrl can also be called by itself, without Init
  // before it.
  curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
  return 0;
}

int32_t CFTPCurlOpt::SetUserPwd(const char* userName, const char* password) {
  if (m_handle == nullptr) return -1;
  std::string user = userName != nullptr ? userName : "";
  std::string secret = password != nullptr ? password : "";
  // Both texts are checked before either is stored. After a refusal the earlier account is still
  // in the members, and m_accountRefused is what keeps Init from using it; only a later SetUserPwd
  // with acceptable texts clears the flag.
  if (HoldsControlByte(user) || HoldsControlByte(secret)) {
    WipeString(secret);
    m_accountRefused = true;
    ORB_LOG_ERROR(kLogModule, "FTP account refused: it holds a control byte");
    return -1;
  }
  m_accountRefused = false;
  // Wiped before the assignment, which may release the old buffer with the password still in it.
  WipeString(m_password);
  m_userName = std::move(user);
  m_password = std::move(secret);
  // Apart, so that a ':' in the user name stays in the user name.
  if (curl_easy_setopt(m_handle, CURLOPT_USERNAME, m_userName.c_str()) != CURLE_OK) return -1;
  if (curl_easy_setopt(m_handle, CURLOPT_PASSWORD, m_password.c_str()) != CURLE_OK) return -1;
  return 0;
}

int32_t CFTPCurlOpt::UploadFile(const char* localPath, const char* url) {
  platform::InputFile file;
  // The local file is opened and measured before the handle is touched, so a missing file is
  // reported without contacting the server.
  if (file.Open(localPath) != 0) return kFileOpenFailed;
  int64_t size = 0;
  if (file.Size(&size) != 0) {
    ORB_LOG_ERROR(kLogModule, "Couldnt open '%s'", localPath);
    return kFileSizeFailed;
  }
  if (url != nullptr && InitStored(url) != 0) {
    return kSetupFailed;
  }
  return PerformUpload(&ReadFromFile, &file, size) != 0 ? kTransferFailed : 0;
}

int32_t CFTPCurlOpt::DownloadFile(const char* localPath, const char* url) {
  // Set up before the local file is opened, so a refused url or account leaves the local side
  // alone.
  if (url != nullptr && InitStored(url) != 0) {
    return kSetupFailed;
  }
  platform::ReplacingFile file;
  if (file.Open(localPath) != 0) return kFileOpenFailed;
  if (PerformDownload(&WriteToFile, &file) != 0)
    return kTransferFailed;  // the file's old content stays
  // Only now does the new content take the file's place. A failure here is reported with the same
  // code as a failed open.
  if (file.Commit() != 0) return kFileOpenFailed;
  return 0;
}

int32_t CFTPCurlOpt::DeleteFile(const char* url) {
  if (url == nullptr) return 0;
  std::string host;
  std::string path;
  ParseUrl(url, &host, &path);
  // The command goes to the server as it stands.
  if (path.find_first_of("\r\n") != std::string::npos) return kSetupFailed;
  if (InitStored((kScheme + host).c_str()) != 0) {
    return kSetupFailed;
  }
  const std::string command = "DELE " + path;
  curl_slist* commands = curl_slist_append(nullptr, command.c_str());
  if (commands == nullptr) return kSetupFailed;
  // libcurl does not copy the list, so it has to outlive Perform; the next Init or the destructor
  // frees it. InitStored has just emptied m_commands, so nothing is lost by the assignment.
  m_commands = commands;
  curl_easy_setopt(m_handle, CURLOPT_POSTQUOTE, m_commands);
  // The listing of the login folder that comes first is of no use.
  curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &DiscardListing);
  return Perform() != 0 ? kTransferFailed : 0;
}

int32_t CFTPCurlOpt::DownloadToMemory(char* buffer, uint32_t capacity, uint32_t* received,
                                      const char* url) {
  if (buffer == nullptr || capacity == 0) return -1;
  if (url != nullptr && InitStored(url) != 0) return -1;
  MemoryCursor cursor{buffer, capacity};
  if (PerformDownload(&WriteToMemory, &cursor) != 0) return -1;
  // Set only on success, and 0 for an empty remote file. A failed download may have written part
  // of the buffer.
  if (received != nullptr) *received = capacity - static_cast<uint32_t>(cursor.room);
  return 0;
}

int32_t CFTPCurlOpt::UploadFromMemory(const char* data, int32_t length, const char* url) {
  if (data == nullptr && length != 0) return -1;
  if (length < 0) return -1;
  if (url != nullptr && InitStored(url) != 0) return -1;
  DataCursor cursor{data, static_cast<size_t>(length)};
  return PerformUpload(&ReadFromMemory, &cursor, length);
}

int32_t CFTPCurlOpt::ParseUrl(const char* url, std::string* host, std::string* path) {
  const std::string text = url != nullptr ? url : "";
  const size_t scheme = text.find(kScheme);
  // Without a scheme the first two characters are skipped, as for "//host/x", which gives "host"
  // and "x". The clamp below keeps substr from throwing on a shorter text. Without a slash behind
  // the host the path is empty.
  size_t start = scheme != std::string::npos ? scheme + kSchemeLength : 2;
  start = std::min(start, text.size());
  const size_t slash = text.find('/', start);
  if (host != nullptr)
    *host = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
  if (path != nullptr) *path = slash == std::string::npos ? std::string() : text.substr(slash + 1);
  return 0;
}

int32_t CFTPCurlOpt::InitStored(const char* url) {
  return Init(url, m_userName.c_str(), m_password.c_str());
}

int32_t CFTPCurlOpt::PerformUpload(size_t (*reader)(char*, size_t, size_t, void*), void* source,
                                   int64_t size) {
  curl_easy_setopt(m_handle, CURLOPT_FTP_CREATE_MISSING_DIRS, 1L);
  curl_easy_setopt(m_handle, CURLOPT_READFUNCTION, reader);
  curl_easy_setopt(m_handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(m_handle, CURLOPT_READDATA, source);
  // The _LARGE option takes a 64-bit size, so files beyond 2 GB are announced correctly.
  curl_easy_setopt(m_handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  const int32_t result = Perform();
  // The handle must not keep a pointer to a source that goes now.
  curl_easy_setopt(m_handle, CURLOPT_READDATA, nullptr);
  return result;
}

int32_t CFTPCurlOpt::PerformDownload(size_t (*writer)(char*, size_t, size_t, void*), void* sink) {
  curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, writer);
  curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, sink);
  const int32_t result = Perform();
  curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, nullptr);
  return result;
}

int32_t CFTPCurlOpt::Perform() {
  if (m_handle == nullptr) return -1;
  const CURLcode code = curl_easy_perform(m_handle);
  if (code == CURLE_OK) return 0;
  char line[64];
  // The longest int takes 11 characters, which makes a line of 44, so the 64-byte buffer holds it
  // whole.
  const int32_t n = orb::DSnprintf(line, sizeof(line), "call [curl_easy_perform] return %d\n",
                                   static_cast<int>(code));
  if (n > 0) platform::WriteStandardError(line, static_cast<size_t>(n));
  return -1;
}

}  // namespace Qovra
