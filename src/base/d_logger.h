// The file logger of the library: two process-wide instances. The core logger
// (entity, modules, interfaces, C interface, tool kit) tags lines with a
// module name; the media logger (media runtime, RTP, RTSP, TP sockets) has no
// tags. A line may go to the standard error stream, to the debugger output
// and to a daily file "<prefix>-YYYY-MM-DD.log". Every output starts off, so
// as shipped nothing is written anywhere.
//
// The format of a log call is always a literal: outside text goes through
// "%s", never as the format.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "base/d_scoped_lock.h"
#include "platform/append_file.h"

namespace orb {

enum DLogLevel : int32_t {
  // Core logger.
  kLogDebug = 2,
  kLogInfo = 4,
  kLogError = 6,
  // Media logger.
  kMediaLogDebug = 1,
  kMediaLogInfo = 2,
  kMediaLogError = 3,
};

class DLogger {
 public:
  enum Kind : int32_t { kCore, kMedia };
  static constexpr int32_t kModuleTableSize = 64;
  static constexpr int32_t kModuleNameSize = 32;
  // A line holds at most this many characters before its CR LF.
  static constexpr int32_t kMaxLineLength = 4093;
  static constexpr int32_t kCorePrefixSize = 1000;
  static constexpr int32_t kMediaPrefixSize = 2048;

  // The two instances. They are never destroyed, so a thread may log while
  // the process ends.
  static DLogger& Core();
  static DLogger& Media();

  // A separate instance (tests); it starts as Init leaves it.
  explicit DLogger(Kind kind);
  DLogger(const DLogger&) = delete;
  DLogger& operator=(const DLogger&) = delete;

  // Back to the start-up settings: outputs off, prefix empty, no file,
  // minimum level 4 (core) or 2 (media), module table empty.
  void Init();

  // Any thread. Writes one line when the filter lets it pass: a tagged line
  // is decided by the first module-table entry with that exact name, any
  // other line by the minimum level. module may be null or "" (untagged).
  void Log(const char* file, int32_t line, const char* module, int32_t level, const char* format,
           ...) __attribute__((format(printf, 6, 7)));
  // Any thread. An untagged line (the media logger's form).
  void Log(const char* file, int32_t line, int32_t level, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  void LogV(const char* file, int32_t line, const char* module, int32_t level, const char* format,
            va_list args) __attribute__((format(printf, 6, 0)));

  // Any thread. Opens the day's file unless it is already the open one. 0,
  // or a negative value when there is no prefix or the file cannot be
  // opened (no file is open then; the next line tries again).
  int32_t OpenDailyFile(int32_t year, int32_t month, int32_t day);
  // Any thread. Closes the daily file and empties the prefix: later lines go
  // to no file until a prefix is set again.
  void CloseFileAndClearPrefix();

  // Settings; the library itself changes none of them. Any thread.
  void SetConsole(bool on) { m_console.store(on, std::memory_order_relaxed); }
  void SetDebugger(bool on) { m_debugger.store(on, std::memory_order_relaxed); }
  void SetMinLevel(int32_t level) { m_minLevel.store(level, std::memory_order_relaxed); }
  // An empty or null prefix means no file. A changed prefix closes the open
  // file, so the next line goes to the new one.
  void SetFilePrefix(const char* prefix);
  // Adds (or updates) a module entry. 0, or -1 for an empty name or a full
  // table. Names are cut to 31 characters.
  int32_t SetModuleLevel(const char* module, int32_t level);
  void ClearModuleLevels();

  // The level's tag, "[]" for a level without one.
  const char* TagOf(int32_t level) const;

 private:
  struct ModuleEntry {
    char name[kModuleNameSize];
    int32_t level;
  };

  bool Passes(const char* module, int32_t level);
  void WriteToFile(const char* text, int32_t size, int32_t year, int32_t month, int32_t day);
  int32_t OpenDailyFileLocked(int32_t year, int32_t month, int32_t day) QOVRA_REQUIRES(m_lock);
  int32_t PrefixSize() const { return m_kind == kCore ? kCorePrefixSize : kMediaPrefixSize; }

  const Kind m_kind;
  std::atomic<bool> m_console{false};
  std::atomic<bool> m_debugger{false};
  std::atomic<int32_t> m_minLevel{0};
  // True while a prefix is set or a file is open: a line then takes the lock.
  std::atomic<bool> m_fileWanted{false};
  std::atomic<int32_t> m_moduleCount{0};

  DCriticalSection m_lock;
  ModuleEntry m_modules[kModuleTableSize] QOVRA_GUARDED_BY(m_lock) = {};
  char m_prefix[kMediaPrefixSize] QOVRA_GUARDED_BY(m_lock) = {0};
  platform::AppendFile m_file QOVRA_GUARDED_BY(m_lock);
  int32_t m_fileYear QOVRA_GUARDED_BY(m_lock) = 0;
  int32_t m_fileMonth QOVRA_GUARDED_BY(m_lock) = 0;
  int32_t m_fileDay QOVRA_GUARDED_BY(m_lock) = 0;
};

}  // namespace orb

// Core lines, tagged with a module name ("" for none, "orb" for the base
// library, "QOVRATOOLKIT" for the tool kit).
#define ORB_LOG(level, module, ...) \
  ::orb::DLogger::Core().Log(__FILE__, __LINE__, (module), (level), __VA_ARGS__)
#define ORB_LOG_DEBUG(module, ...) ORB_LOG(::orb::kLogDebug, module, __VA_ARGS__)
#define ORB_LOG_INFO(module, ...) ORB_LOG(::orb::kLogInfo, module, __VA_ARGS__)
#define ORB_LOG_ERROR(module, ...) ORB_LOG(::orb::kLogError, module, __VA_ARGS__)

// Media lines.
#define ORB_MEDIA_LOG(level, ...) \
  ::orb::DLogger::Media().Log(__FILE__, __LINE__, (level), __VA_ARGS__)
#define ORB_MEDIA_LOG_DEBUG(...) ORB_MEDIA_LOG(::orb::kMediaLogDebug, __VA_ARGS__)
#define ORB_MEDIA_LOG_INFO(...) ORB_MEDIA_LOG(::orb::kMediaLogInfo, __VA_ARGS__)
#define ORB_MEDIA_LOG_ERROR(...) ORB_MEDIA_LOG(::orb::kMediaLogError, __VA_ARGS__)
