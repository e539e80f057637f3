/*
 * Formats log lines and sends them to standard error, the debugger and a daily file, as far as
 * each is switched on. Two process-wide loggers, Core and Media, share the code but differ in
 * tags, header, default level and prefix length. A line passes from Log to LogV, which filters it
 * with Passes, formats it outside the lock and hands it to WriteToFile, which switches files when
 * the date changes. m_lock guards the prefix, the file and the module table, while the switches
 * and the minimum level are atomics read without it.
 */
#include "base/d_logger.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/d_str.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/thread.h"

namespace orb {
namespace {

// Room of a line: kMaxLineLength characters, CR, LF and the NUL.
constexpr int32_t kLineBufferSize = DLogger::kMaxLineLength + 3;
// Longest daily-file path: the prefix room plus "-YYYY-MM-DD.log" less one.
constexpr int32_t kCorePathLength = 1019;
constexpr int32_t kMediaPathLength = 2067;

constexpr const char* kCoreHeader = "[%02d%02d %02d:%02d:%02d.%03d][%s:%d] TID %d %s ";
// Unlike the core header, this one has no space after the tag, so the message follows the tag
// directly.
constexpr const char* kMediaHeader = "[%02d%02d %02d:%02d:%02d.%03d][%s:%d] TID %d %s";

// Storage for an object that is built once and never destroyed.
template <class T>
class NoDestructor {
 public:
  template <class... Args>
  explicit NoDestructor(Args&&... args) {
    // Built in place in raw storage, so no destructor of T runs at exit and code that logs during
    // static destruction still finds a live logger.
    new (m_storage) T(std::forward<Args>(args)...);
  }
  T& Get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

 private:
  alignas(T) unsigned char m_storage[sizeof(T)];
};

const char* FileNameOf(const char* path) {
  if (path == nullptr) return "";
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// Appends the message to the n characters already in text, cut so that the
// whole stays within kMaxLineLength, then CR LF. Returns the line's size.
int32_t FinishLine(char* text, int32_t n, const char* format, va_list args) {
  // A negative n means the header failed; the message then starts the line.
  if (n < 0) n = 0;
  // The size counts the NUL, so the text ends at index kMaxLineLength at the latest, and CR, LF
  // and NUL fill the last three bytes of kLineBufferSize. This needs DVsnprintf to return the
  // characters stored, not the length wanted.
  const int32_t m = DVsnprintf(text + n, DLogger::kMaxLineLength + 1 - n, format, args);
  if (m > 0) n += m;
  text[n++] = '\r';
  text[n++] = '\n';
  text[n] = '\0';
  return n;
}

}  // namespace

DLogger& DLogger::Core() {
  static NoDestructor<DLogger> core(kCore);
  return core.Get();
}

DLogger& DLogger::Media() {
  static NoDestructor<DLogger> media(kMedia);
  return media.Get();
}

DLogger::DLogger(Kind kind) : m_kind(kind) { Init(); }

void DLogger::Init() {
  DScopedLock lock(m_lock);
  m_console.store(false);
  m_debugger.store(false);
  m_minLevel.store(m_kind == kCore ? kLogInfo : kMediaLogInfo);
  std::memset(m_modules, 0, sizeof m_modules);
  m_moduleCount.store(0);
  m_prefix[0] = '\0';
  m_file.Close();
  m_fileYear = m_fileMonth = m_fileDay = 0;
  m_fileWanted.store(false);
}

void DLogger::SetFilePrefix(const char* prefix) {
  DScopedLock lock(m_lock);
  char next[kMediaPrefixSize];
  // Cut to this logger's prefix size before the comparison, so that a long prefix which ends up as
  // the same text does not close the open file.
  DStrCopy(next, prefix != nullptr ? prefix : "", PrefixSize());
  if (std::strcmp(next, m_prefix) != 0) {
    // The open file belongs to the old prefix: the next line opens the new one.
    m_file.Close();
    m_fileYear = m_fileMonth = m_fileDay = 0;
    DStrCopy(m_prefix, next, PrefixSize());
  }
  m_fileWanted.store(m_prefix[0] != '\0' || m_file.IsOpen());
}

int32_t DLogger::SetModuleLevel(const char* module, int32_t level) {
  if (module == nullptr || module[0] == '\0') return -1;
  DScopedLock lock(m_lock);
  char name[kModuleNameSize];
  DStrCopy(name, module, kModuleNameSize);
  const int32_t count = m_moduleCount.load();
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(m_modules[i].name, name) == 0) {
      m_modules[i].level = level;
      return 0;
    }
  }
  // Only a new name needs a free slot; a module already listed had its level changed above, even
  // with a full table.
  if (count == kModuleTableSize) return -1;
  DStrCopy(m_modules[count].name, name, kModuleNameSize);
  m_modules[count].level = level;
  m_moduleCount.store(count + 1);
  return 0;
}

void DLogger::ClearModuleLevels() {
  DScopedLock lock(m_lock);
  std::memset(m_modules, 0, sizeof m_modules);
  m_moduleCount.store(0);
}

const char* DLogger::TagOf(int32_t level) const {
  if (m_kind == kCore) {
    switch (level) {
      case kLogDebug: return "[DEBUG]";
      case kLogInfo: return "[INFO]";
      case kLogError: return "[ERR]";
      default: return "[]";
    }
  }
  switch (level) {
    case kMediaLogDebug: return "[DEBUG]";
    case kMediaLogInfo: return "[INFO]";
    case kMediaLogError: return "[ERR]";
    default: return "[]";
  }
}

bool DLogger::Passes(const char* module, int32_t level) {
  // The count is read without the lock, so that lines cost no locking while no module level is
  // set. A level found for the module replaces m_minLevel, whether lower or higher. The media
  // logger does not consult the table.
  if (m_kind == kCore && module != nullptr && module[0] != '\0' && m_moduleCount.load() > 0) {
    DScopedLock lock(m_lock);
    // An empty name ends the list: entries are added at the end and removed only all together, so
    // there are no gaps.
    for (int32_t i = 0; i < kModuleTableSize && m_modules[i].name[0] != '\0'; ++i)
      if (std::strcmp(m_modules[i].name, module) == 0) return level >= m_modules[i].level;
  }
  return level >= m_minLevel.load(std::memory_order_relaxed);
}

void DLogger::Log(const char* file, int32_t line, const char* module, int32_t level,
                  const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(file, line, module, level, format, args);
  va_end(args);
}

void DLogger::Log(const char* file, int32_t line, int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Without a module name, only m_minLevel decides.
  LogV(file, line, nullptr, level, format, args);
  va_end(args);
}

void DLogger::LogV(const char* file, int32_t line, const char* module, int32_t level,
                   const char* format, va_list args) {
  if (format == nullptr || !Passes(module, level)) return;
  const bool console = m_console.load(std::memory_order_relaxed);
  const bool debugger = m_debugger.load(std::memory_order_relaxed);
  // With no target the line is dropped before the clock is read and anything is formatted.
  if (!console && !debugger && !m_fileWanted.load(std::memory_order_relaxed)) return;

  platform::SystemTime now;
  // One time serves both the header and the choice of the daily file, so a line logged around
  // midnight lands in the file of the date it shows.
  platform::GetLocalTime(&now);
  const char* tag = TagOf(level);
  char text[kLineBufferSize];
  const int32_t header =
      DSnprintf(text, kMaxLineLength + 1, m_kind == kCore ? kCoreHeader : kMediaHeader,
                now.month, now.day, now.hour, now.minute, now.second, now.millisecond,
                FileNameOf(file), line, platform::CurrentThreadId(), tag);
  const int32_t size = FinishLine(text, header, format, args);

  if (console) {
    if (m_kind == kCore) {
      // The core console line is the tag and the message, without header.
      char brief[kLineBufferSize];
      const int32_t n = FinishLine(brief, DSnprintf(brief, kMaxLineLength + 1, "%s ", tag),
                                   format, args);
      platform::WriteStandardError(brief, static_cast<size_t>(n));
    } else {
      platform::WriteStandardError(text, static_cast<size_t>(size));
    }
  }
  if (debugger) platform::DebugOutput(text);
  // This read without the lock only spares the call; WriteToFile tests prefix and file again under
  // the lock.
  if (m_fileWanted.load(std::memory_order_relaxed))
    WriteToFile(text, size, now.year, now.month, now.day);
}

void DLogger::WriteToFile(const char* text, int32_t size, int32_t year, int32_t month,
                          int32_t day) {
  // The check, the switch and the write under one lock, so that a concurrent
  // close cannot come between them.
  DScopedLock lock(m_lock);
  // The result is not needed here: whether a file is open afterwards decides if the line is
  // written.
  if (m_prefix[0] != '\0') OpenDailyFileLocked(year, month, day);
  if (m_file.IsOpen()) m_file.Write(text, static_cast<size_t>(size));
}

int32_t DLogger::OpenDailyFile(int32_t year, int32_t month, int32_t day) {
  DScopedLock lock(m_lock);
  return OpenDailyFileLocked(year, month, day);
}

int32_t DLogger::OpenDailyFileLocked(int32_t year, int32_t month, int32_t day) {
  // The first line of a new day fails this test and so switches the file; later lines of that day
  // return here.
  if (m_file.IsOpen() && year == m_fileYear && month == m_fileMonth && day == m_fileDay) return 0;
  if (m_prefix[0] == '\0') return -1;
  char path[kMediaPathLength + 1];
  DSnprintf(path, (m_kind == kCore ? kCorePathLength : kMediaPathLength) + 1,
            "%s-%04d-%02d-%02d.log", m_prefix, year, month, day);
  const int32_t result = m_file.Open(path);  // closes the old file first
  if (result != 0) {
    // The flag stays true after a failed open, so the next line comes back here and tries again.
    m_fileYear = m_fileMonth = m_fileDay = 0;
    m_fileWanted.store(true);
    return result;
  }
  m_fileYear = year;
  m_fileMonth = month;
  m_fileDay = day;
  m_fileWanted.store(true);
  return 0;
}

void DLogger::CloseFileAndClearPrefix() {
  DScopedLock lock(m_lock);
  m_file.Close();
  m_fileYear = m_fileMonth = m_fileDay = 0;
  // The prefix must go together with the file, or the next line to reach WriteToFile would open
  // the file again.
  m_prefix[0] = '\0';
  m_fileWanted.store(false);
}

}  // namespace orb
