// A scratch folder per test for the documents that live in files.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace toolkit_test {

// The constructor makes the folder and the destructor removes it with its contents, so the object
// must outlive every use of its paths.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device rd;
    // This is null outside a running test, so create the object inside a test body.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = std::filesystem::temp_directory_path() /
             ("qovra_toolkit_" + std::string(info->name()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
  }
  ~ScratchDir() {
    // With an error code remove_all reports failure without throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  std::string File(const char* name) const { return (m_path / name).string(); }

  static void Write(const std::string& path, const std::string& text) {
    // Binary mode keeps line ends unchanged for exact comparison.
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace toolkit_test
