/*
 * Runs DLogger against a fake clock and a temporary directory, then compares what reached standard
 * error and the day files. A line's path is followed from the level filter, through the tag and
 * header, to the console or to a file named from the prefix and the clock's date. Most tests use
 * local loggers, so their settings stay apart; the clean-up test works on the shared core logger
 * and brackets itself with Init. The last test races writers against closing the file.
 */
#include "base/d_logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/d_startup.h"
#include "platform/thread.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using base_test::ScopedFakeClock;

// Binary mode keeps the "\r\n" endings visible to the comparisons. A file that can't be opened
// reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory per test, removed afterwards.
class DLoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The main thread's id is the process's: builds running the same test
    // at once each get their own directory.
    m_dir = fs::temp_directory_path() / (std::string("orb_logger_") + info->name() + "_" +
                                         std::to_string(platform::CurrentThreadId()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    // Tests that don't set the time again get the header time 0305 10:20:30.456 and the day file
    // 2024-03-05.
    m_clock->SetLocalTime(2024, 3, 5, 10, 20, 30, 456);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string Prefix() const { return (m_dir / "core").string(); }
  fs::path DayFile(const char* date) const { return m_dir / (std::string("core-") + date + ".log"); }
  // Counts directory entries, so a test can also prove that no unexpected file was made.
  size_t FileCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
  }
  std::string Tid() const { return std::to_string(platform::CurrentThreadId()); }

  ScopedFakeClock m_clock;
  fs::path m_dir;
};

TEST_F(DLoggerTest, DefaultSettingsWriteNothingAnywhere) {
  orb::DLogger core(orb::DLogger::kCore);
  orb::DLogger media(orb::DLogger::kMedia);
  testing::internal::CaptureStderr();
  // Both Log overloads of the core logger are tried, with and without a module, over levels on
  // both sides of the named ones.
  for (int32_t level = 0; level <= 7; ++level) {
    core.Log("a.cpp", 1, "orb", level, "line %d", level);
    core.Log("a.cpp", 1, level, "line %d", level);
    media.Log("a.cpp", 1, level, "line %d", level);
  }
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(-1, core.OpenDailyFile(2024, 3, 5));  // no prefix, no file
  EXPECT_EQ(0u, FileCount());
}

TEST_F(DLoggerTest, ModuleTableDecidesTaggedLinesAndTheMinimumTheRest) {
  orb::DLogger core(orb::DLogger::kCore);
  core.SetConsole(true);
  ASSERT_EQ(0, core.SetModuleLevel("orb", orb::kLogError));
  ASSERT_EQ(0, core.SetModuleLevel("QOVRATOOLKIT", orb::kLogDebug));
  // A module in the table is judged by its own level alone: "orb" loses an info line that an
  // unlisted module gets through. Names must match whole and in case, so "or" and "qovratoolkit"
  // fall back to the logger's minimum, which lets info pass and stops debug.
  const struct {
    const char* module;
    int32_t level;
    bool passes;
  } cases[] = {
      {"orb", orb::kLogInfo, false},          {"orb", orb::kLogError, true},
      {"", orb::kLogInfo, true},              {nullptr, orb::kLogDebug, false},
      {"QOVRATOOLKIT", orb::kLogDebug, true}, {"qovratoolkit", orb::kLogDebug, false},
      {"or", orb::kLogInfo, true},            {"other", orb::kLogDebug, false},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    core.Log("a.cpp", 1, c.module, c.level, "%s", "m");
    EXPECT_EQ(c.passes, !testing::internal::GetCapturedStderr().empty())
        << (c.module ? c.module : "null") << " " << c.level;
  }
}

TEST_F(DLoggerTest, LevelTagsPerInstance) {
  orb::DLogger core(orb::DLogger::kCore);
  orb::DLogger media(orb::DLogger::kMedia);
  // The two instances number their levels differently: 2 is debug for core but info for media.
  // Numbers without a tag, negative ones included, give "[]" rather than reading outside a table.
  const struct {
    orb::DLogger* logger;
    int32_t level;
    const char* tag;
  } cases[] = {
      {&core, 2, "[DEBUG]"},  {&core, 4, "[INFO]"}, {&core, 6, "[ERR]"},   {&core, 0, "[]"},
      {&core, 7, "[]"},       {&core, 99, "[]"},    {&core, -3, "[]"},     {&media, 1, "[DEBUG]"},
      {&media, 2, "[INFO]"},  {&media, 3, "[ERR]"}, {&media, 0, "[]"},     {&media, 6, "[]"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.tag, c.logger->TagOf(c.level)) << c.level;
}

TEST_F(DLoggerTest, FileLinesCarryTheHeaderAndOnlyTheSourceFileName) {
  orb::DLogger core(orb::DLogger::kCore);
  orb::DLogger media(orb::DLogger::kMedia);
  core.SetFilePrefix(Prefix().c_str());
  media.SetFilePrefix((m_dir / "media").string().c_str());
  core.Log("/src/modules/cms_module.cpp", 12, "", orb::kLogInfo, "hello %d", 7);
  // The directory is cut off at backslashes as well as at slashes, whatever platform the test runs
  // on.
  core.Log("C:\\src\\Module\\rtsp.cpp", 34, orb::kLogError, "%s", "bye");
  media.Log("src/rtp/rtp_session.cpp", 56, orb::kMediaLogError, "x=%s", "y");
  const std::string tid = Tid();
  EXPECT_EQ("[0305 10:20:30.456][cms_module.cpp:12] TID " + tid + " [INFO] hello 7\r\n" +
                "[0305 10:20:30.456][rtsp.cpp:34] TID " + tid + " [ERR] bye\r\n",
            ReadFile(DayFile("2024-03-05")));
  // Media lines have no space between the tag and the message, unlike core lines.
  EXPECT_EQ("[0305 10:20:30.456][rtp_session.cpp:56] TID " + tid + " [ERR]x=y\r\n",
            ReadFile(m_dir / "media-2024-03-05.log"));
}

TEST_F(DLoggerTest, ALongMessageIsCutToTheLineLimit) {
  orb::DLogger core(orb::DLogger::kCore);
  core.SetFilePrefix(Prefix().c_str());
  const std::string huge(5000, 'x');
  core.Log("a.cpp", 1, "", orb::kLogInfo, "%s", huge.c_str());
  core.Log("a.cpp", 2, "", orb::kLogInfo, "%s", "short");
  const std::string text = ReadFile(DayFile("2024-03-05"));
  const size_t end = text.find("\r\n");
  ASSERT_NE(std::string::npos, end);
  // The limit covers header and message together but not the line ending, so "\r\n" starts exactly
  // at kMaxLineLength. Without a kept line ending the next line would run into the cut one.
  EXPECT_EQ(static_cast<size_t>(orb::DLogger::kMaxLineLength), end);
  EXPECT_EQ('x', text[end - 1]);
  EXPECT_NE(std::string::npos, text.find("[INFO] short\r\n", end));
}

TEST_F(DLoggerTest, ConsoleLineIsTagAndMessageForCoreAndTheFullLineForMedia) {
  orb::DLogger core(orb::DLogger::kCore);
  orb::DLogger media(orb::DLogger::kMedia);
  core.SetConsole(true);
  media.SetConsole(true);
  testing::internal::CaptureStderr();
  core.Log("dir/a.cpp", 3, "", orb::kLogError, "failed %d", 5);
  EXPECT_EQ("[ERR] failed 5\r\n", testing::internal::GetCapturedStderr());
  testing::internal::CaptureStderr();
  media.Log("dir/b.cpp", 4, orb::kMediaLogInfo, "up");
  EXPECT_EQ("[0305 10:20:30.456][b.cpp:4] TID " + Tid() + " [INFO]up\r\n",
            testing::internal::GetCapturedStderr());
  // Console output works without a file prefix and creates no file.
  EXPECT_EQ(0u, FileCount());
}

TEST_F(DLoggerTest, TheFirstLineAfterMidnightSwitchesToTheNextDaysFile) {
  orb::DLogger core(orb::DLogger::kCore);
  core.SetFilePrefix(Prefix().c_str());
  m_clock->SetLocalTime(2024, 3, 5, 23, 59, 59, 900);
  core.Log("a.cpp", 1, "", orb::kLogInfo, "before");
  m_clock->SetLocalTime(2024, 3, 6, 0, 0, 0, 100);
  core.Log("a.cpp", 2, "", orb::kLogInfo, "after");
  core.Log("a.cpp", 3, "", orb::kLogInfo, "again");
  const std::string first = ReadFile(DayFile("2024-03-05"));
  const std::string second = ReadFile(DayFile("2024-03-06"));
  EXPECT_NE(std::string::npos, first.find("[0305 23:59:59.900]"));
  EXPECT_EQ(std::string::npos, first.find("after"));
  // Position 0 shows that the new file begins with the first line after midnight, so that line
  // wasn't written to the old file before the switch.
  EXPECT_EQ(0u, second.find("[0306 00:00:00.100][a.cpp:2]"));
  EXPECT_NE(std::string::npos, second.find("again"));
  EXPECT_EQ(2u, FileCount());
}

TEST_F(DLoggerTest, ANewPrefixTakesTheNextLine) {
  orb::DLogger core(orb::DLogger::kCore);
  core.SetFilePrefix(Prefix().c_str());
  core.Log("a.cpp", 1, "", orb::kLogInfo, "one");
  // Setting an equal prefix must not truncate the file: "one" and "two" are both expected in it.
  core.SetFilePrefix(Prefix().c_str());  // the same prefix keeps the file
  core.Log("a.cpp", 2, "", orb::kLogInfo, "two");
  core.SetFilePrefix((m_dir / "other").string().c_str());
  core.Log("a.cpp", 3, "", orb::kLogInfo, "three");
  const std::string first = ReadFile(DayFile("2024-03-05"));
  const std::string second = ReadFile(m_dir / "other-2024-03-05.log");
  EXPECT_NE(std::string::npos, first.find("] one\r\n"));
  EXPECT_NE(std::string::npos, first.find("] two\r\n"));
  EXPECT_EQ(std::string::npos, first.find("three"));
  EXPECT_NE(std::string::npos, second.find("] three\r\n"));
}

TEST_F(DLoggerTest, AnUnopenableFileIsRetriedByLaterLines) {
  orb::DLogger core(orb::DLogger::kCore);
  const fs::path missing = m_dir / "later";
  core.SetFilePrefix((missing / "core").string().c_str());
  // The directory doesn't exist yet, so the open fails and the line is dropped, not held back for
  // later. The failure must not be remembered either, or "kept" would be lost too.
  core.Log("a.cpp", 1, "", orb::kLogInfo, "lost");
  fs::create_directories(missing);
  core.Log("a.cpp", 2, "", orb::kLogInfo, "kept");
  const std::string text = ReadFile(missing / "core-2024-03-05.log");
  EXPECT_EQ(std::string::npos, text.find("lost"));
  EXPECT_NE(std::string::npos, text.find("kept"));
}

TEST_F(DLoggerTest, LastCleanupClosesTheCoreFileAndEmptiesThePrefix) {
  orb::DLogger& core = orb::DLogger::Core();
  core.Init();
  // Two start-ups count two users. The first clean-up leaves one and the file open; the second
  // reaches zero, closes the file and clears the prefix, so "third" has nowhere to go.
  ASSERT_EQ(0, orb::DStartup());
  ASSERT_EQ(0, orb::DStartup());
  core.SetFilePrefix(Prefix().c_str());
  ORB_LOG_INFO("", "first %d", 1);
  EXPECT_EQ(0, orb::DCleanup());  // one user left: the file stays
  ORB_LOG_INFO("", "second");
  EXPECT_EQ(0, orb::DCleanup());
  EXPECT_EQ(0, orb::DStartupUsers());
  ORB_LOG_ERROR("orb", "third");
  const std::string text = ReadFile(DayFile("2024-03-05"));
  EXPECT_NE(std::string::npos, text.find("first 1"));
  EXPECT_NE(std::string::npos, text.find("second"));
  EXPECT_EQ(std::string::npos, text.find("third"));
  EXPECT_EQ(1u, FileCount());
  EXPECT_EQ(0, orb::DCleanup());  // a surplus clean-up stays at 0
  EXPECT_EQ(0, orb::DStartupUsers());
  core.Init();
}

TEST_F(DLoggerTest, LinesRacingACloseNeverWriteToAClosedFile) {
  orb::DLogger core(orb::DLogger::kCore);
  core.SetFilePrefix(Prefix().c_str());
  std::atomic<bool> stop{false};
  // Counts finished Log calls, not lines written: a call that falls between the close and the new
  // prefix is counted although it reaches no file.
  std::atomic<int> logged{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t)
    writers.emplace_back([&, t] {
      while (!stop.load()) {
        core.Log("a.cpp", t, "", orb::kLogInfo, "w%d", t);
        ++logged;
      }
    });
  // Each close comes after more lines, however slowly the writers start.
  auto moreLines = [&] {
    // The mark is read before waiting, so at least one call must finish after this point; a total
    // left from earlier rounds can't satisfy the wait.
    const int mark = logged.load();
    return base_test::WaitFor([&] { return logged.load() > mark; });
  };
  bool wrote = true;
  for (int i = 0; i < 200 && wrote; ++i) {
    wrote = moreLines();
    core.CloseFileAndClearPrefix();
    core.SetFilePrefix(Prefix().c_str());
  }
  const fs::path file = DayFile("2024-03-05");
  // The call counter can't prove that anything reached the disk, so the file itself is polled. On
  // failure file_size returns the largest value, which is above 0, hence the added test of ec.
  wrote = wrote && base_test::WaitFor([&] {
    std::error_code ec;
    return fs::file_size(file, ec) > 0 && !ec;
  });
  // The writers are stopped and joined before the assertion on wrote. Returning from the test with
  // joinable threads would end the process.
  stop = true;
  for (auto& w : writers) w.join();
  ASSERT_TRUE(wrote);
  // Every line written is whole.
  std::istringstream lines(ReadFile(file));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    // getline removes the "\n" and leaves the "\r". Together with the header expected at position
    // 0, this catches lines that were torn or mixed by several writers.
    ASSERT_EQ('\r', line.back());
    ASSERT_EQ(0u, line.find("[0305 10:20:30.456][a.cpp:"));
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
