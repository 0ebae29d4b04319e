/*
 * Checks the log against a file kept in memory. DiagnosticLog owns the MemoryLogFile, so the text
 * lives in a separate Files object that must outlive the log. Contents are read only after Stop or
 * the destructor has joined the worker; an earlier read would race with it.
 */
#include "common/diagnostic_log.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

struct Files {
  std::string current, old;
  int rotations = 0;
};

class MemoryLogFile : public LogFile {
 public:
  explicit MemoryLogFile(Files& files) : files_(files) {}
  uint64_t Size() override { return files_.current.size(); }
  bool Append(const std::string& utf8) override {
    files_.current += utf8;
    return true;
  }
  void Rotate() override {
    files_.old = std::move(files_.current);
    // A moved-from string has no specified content, so it is cleared explicitly.
    files_.current.clear();
    ++files_.rotations;
  }

 private:
  Files& files_;
};

TEST(DiagnosticLog, LinesInOrderWithTimeAndArea) {
  Files files;
  {
    DiagnosticLog log(std::make_unique<MemoryLogFile>(files), [] { return std::string("2026-12-15 23:20:01"); });
    log.Write("start", L"settings read");
    log.Write("status", L"游戏不在前台 · 暂停采集\n保留上次结果");
  }
  EXPECT_EQ(files.current,
            "[2026-12-15 23:20:01] start: settings read\r\n"
            "[2026-12-15 23:20:01] status: 游戏不在前台 · 暂停采集 保留上次结果\r\n");
}

TEST(DiagnosticLog, RotatesAtOneMebibyteKeepingOneOldFile) {
  // Reaching the limit exactly still fits: 1048566 + 10 stays, 1048566 + 11 rotates. An empty file
  // never rotates, even for a line longer than the limit.
  const struct {
    uint64_t size, line;
    bool rotate;
  } cases[] = {{0, kLogRotateBytes + 5, false},
               {kLogRotateBytes - 10, 10, false},
               {kLogRotateBytes - 10, 11, true},
               {kLogRotateBytes, 1, true}};
  for (const auto& c : cases) EXPECT_EQ(NeedsRotation(c.size, c.line), c.rotate) << c.size << "+" << c.line;

  Files files;
  {
    DiagnosticLog log(std::make_unique<MemoryLogFile>(files), [] { return std::string("t"); });
    const std::wstring filler(2000, L'x');
    // Each record takes 2012 bytes, so 521 of them fit before the first rotation. The 900 lines
    // stay below the queue limit even if the worker has not run yet.
    for (size_t i = 0; i < kLogQueueLimit - 100; ++i) log.Write("fill", filler);  // about 1.8 MB, never dropped
  }
  EXPECT_GE(files.rotations, 1);
  EXPECT_LE(files.current.size(), kLogRotateBytes);
  EXPECT_LE(files.old.size(), kLogRotateBytes);
  EXPECT_EQ(files.current.back(), '\n') << "only whole lines";
}

TEST(DiagnosticLog, WritesAfterStopAreDropped) {
  Files files;
  DiagnosticLog log(std::make_unique<MemoryLogFile>(files), [] { return std::string("t"); });
  log.Write("a", L"one");
  log.Stop();
  log.Write("a", L"two");
  // A second Stop finds the thread already joined and does nothing more.
  log.Stop();
  EXPECT_EQ(files.current, "[t] a: one\r\n");
}

}  // namespace
}  // namespace tovra
