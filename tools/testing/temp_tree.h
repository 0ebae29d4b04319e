#pragma once
// A fresh temporary folder per test, removed afterwards, with helpers to
// fill it. Shared by every test that touches real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/path_normal.h"
#include "common/text_convert.h"

namespace tovra::testing_support {

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("tovra_" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Relative names are UTF-8 on every platform.
  std::filesystem::path Path(const std::string& relative) const { return root_ / ToFsPath(Utf8ToWide(relative)); }
  std::filesystem::path Dir(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
    return Path(relative);
  }
  // Writes the file and returns its full path as the programs take it.
  std::wstring WriteBytes(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories((Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << bytes;
    return W(relative);
  }
  std::wstring WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    return WriteBytes(relative, std::string(bytes.begin(), bytes.end()));
  }
  std::string ReadBytes(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // UTF-8 text; lines joined with LF.
  void WriteLines(const std::string& relative, std::initializer_list<std::wstring> lines) const {
    std::string bytes;
    for (const std::wstring& l : lines) bytes += WideToUtf8(l) + "\n";
    WriteBytes(relative, bytes);
  }
  std::wstring W(const std::string& relative = "") const { return FromFsPath(Path(relative)); }

  std::filesystem::path root_;
};

}  // namespace tovra::testing_support
