/*
 * Gives each test its own empty folder under the system's temporary directory and removes it
 * afterwards, with helpers that fill it by relative path.
 */
#pragma once
// Temporary platform log trees for the log monitor's tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/path_normal.h"
#include "common/text_convert.h"

namespace tovra::testing_support {

class LogTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // Suite and test name are part of the folder name, which keeps different tests apart.
    root_ = std::filesystem::temp_directory_path() /
            ("tovra_logs_" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run may have left, since TearDown did not run then.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path Dir(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
    return root_ / relative;
  }
  void WriteBytes(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    // Binary mode keeps line endings exactly as given on every platform.
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  // UTF-8 text; lines joined with LF.
  void WriteLines(const std::string& relative, std::initializer_list<std::wstring> lines) const {
    std::string bytes;
    // A line feed follows the last line too.
    for (const std::wstring& l : lines) bytes += WideToUtf8(l) + "\n";
    WriteBytes(relative, bytes);
  }
  std::wstring W(const std::string& relative = "") const { return FromFsPath(root_ / relative); }

  std::filesystem::path root_;
};

}  // namespace tovra::testing_support
