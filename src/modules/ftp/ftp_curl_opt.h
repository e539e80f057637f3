// One FTP server's transfer handle: a thin wrapper of a libcurl easy handle
// that downloads into a local file or memory, uploads from a local file or
// memory, and deletes a remote file. Every transfer that names a url starts
// afresh (all options reset), keeping only the stored account.
//
// The handle only speaks FTP (also when redirected), gives up on a server
// that does not answer or stalls, and never logs the account. Used by one
// thread at a time (the FTP module's worker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct curl_slist;

namespace Qovra {

class CFTPCurlOpt {
 public:
  // Results of the file operations.
  static constexpr int32_t kFileOpenFailed = -101;
  static constexpr int32_t kFileSizeFailed = -102;
  static constexpr int32_t kSetupFailed = -103;
  static constexpr int32_t kTransferFailed = -104;
  // The longest URL the handle takes.
  static constexpr size_t kMaxUrlLength = 1023;

  // Time limits of every transfer, in seconds: connecting, waiting for a
  // server answer, and a transfer slower than kLowSpeedBytes a second for
  // kLowSpeedSeconds.
  struct Limits {
    int32_t connectSeconds = 10;
    int32_t responseSeconds = 30;
    int32_t lowSpeedBytes = 1;
    int32_t lowSpeedSeconds = 30;
  };

  CFTPCurlOpt();
  virtual ~CFTPCurlOpt();
  CFTPCurlOpt(const CFTPCurlOpt&) = delete;
  CFTPCurlOpt& operator=(const CFTPCurlOpt&) = delete;

  // Resets the handle and applies url and the account. 0 or -1.
  virtual int32_t Init(const char* url, const char* userName, const char* password);
  // An "ftp://" url of at most kMaxUrlLength characters. 0 or -1.
  virtual int32_t SetUrl(const char* url);
  // Stores the account and applies it; -1 for a control byte in either,
  // which would reach the USER or PASS line: then nothing is stored and
  // every transfer fails its set-up until an account is taken.
  virtual int32_t SetUserPwd(const char* userName, const char* password);
  // The local file to url (missing remote folders are made): 0,
  // kFileOpenFailed, kFileSizeFailed, kSetupFailed or kTransferFailed.
  virtual int32_t UploadFile(const char* localPath, const char* url);
  // url into the local file, which is replaced only once the whole file has
  // come: 0, kFileOpenFailed, kSetupFailed or kTransferFailed.
  virtual int32_t DownloadFile(const char* localPath, const char* url);
  // The remote file of url ("ftp://host[:port]/path"; the path goes to the
  // server unencoded, so it may not hold CR or LF): 0, kSetupFailed or
  // kTransferFailed.
  virtual int32_t DeleteFile(const char* url);
  // url into buffer (capacity bytes); a file that does not fit fails. 0 or
  // -1.
  virtual int32_t DownloadToMemory(char* buffer, uint32_t capacity, uint32_t* received,
                                   const char* url);
  // length bytes of data to url. 0 or -1.
  virtual int32_t UploadFromMemory(const char* data, int32_t length, const char* url);
  // "ftp://host[:port]/path" into host and path (behind the "/").
  virtual int32_t ParseUrl(const char* url, std::string* host, std::string* path);
  // Runs the transfer as set up. 0 or -1.
  virtual int32_t Perform();

  // Tests shorten the limits; the next Init applies them.
  void SetLimits(const Limits& limits) { m_limits = limits; }

 private:
  // The options every transfer has besides its url.
  void ApplyFixedOptions();
  // Init with the stored account.
  int32_t InitStored(const char* url);
  // Runs a transfer from reader(source) of size bytes, or into
  // writer(sink); the handle keeps no pointer to either afterwards. 0 or -1.
  int32_t PerformUpload(size_t (*reader)(char*, size_t, size_t, void*), void* source, int64_t size);
  int32_t PerformDownload(size_t (*writer)(char*, size_t, size_t, void*), void* sink);

  void* m_handle = nullptr;  // the libcurl easy handle
  std::string m_userName;
  std::string m_password;  // never logged; wiped when replaced and at the end
  curl_slist* m_commands = nullptr;
  // The last account given was refused; every transfer fails its set-up.
  bool m_accountRefused = false;
  Limits m_limits;
};

}  // namespace Qovra
