/*
 * Formats log records and hands them from the calling threads to one worker through a queue
 * guarded by mutex_. Write adds a line, and WorkerMain takes the whole queue under the lock but
 * does the file work outside it. Stop sets stopping_, wakes the worker and joins it, so the worker
 * is done with file_ before the members are destroyed.
 */
#include "common/diagnostic_log.h"

#include <utility>
#include <vector>

#include "common/text_convert.h"

namespace tovra {

std::string FormatLogLine(const std::string& when, const std::string& area, const std::wstring& message) {
  std::string line = "[" + when + "] " + area + ": " + WideToUtf8(message);
  // One record per line, whatever the message holds.
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line + "\r\n";
}

DiagnosticLog::DiagnosticLog(std::unique_ptr<LogFile> file, Clock clock)
    : file_(std::move(file)), clock_(std::move(clock)) {
  worker_ = std::thread([this] { WorkerMain(); });
}

DiagnosticLog::~DiagnosticLog() {
  Stop();
}

void DiagnosticLog::Write(const std::string& area, const std::wstring& message) {
  // Formatting happens before the lock, so clock_ may run on several threads at once and must
  // allow that.
  std::string line = FormatLogLine(clock_(), area, message);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (queue_.size() >= kLogQueueLimit) {
      ++dropped_;
      return;
    }
    queue_.push_back(std::move(line));
  }
  wake_.notify_one();
}

void DiagnosticLog::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void DiagnosticLog::WorkerMain() noexcept {
  try {
    for (;;) {
      std::deque<std::string> batch;
      size_t dropped = 0;
      bool last = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        batch.swap(queue_);
        dropped = std::exchange(dropped_, 0);
        // Read under the same lock as the swap: once this is true, Write queues nothing more, so
        // this batch is the last.
        last = stopping_;
      }
      if (dropped > 0) {
        // The note follows the batch because the dropped lines came after the queue had filled.
        batch.push_back(FormatLogLine(clock_(), "log", std::to_wstring(dropped) + L" lines dropped"));
      }
      for (const std::string& line : batch) {
        // The size is asked anew for each line, so a long batch can rotate midway.
        if (NeedsRotation(file_->Size(), line.size())) file_->Rotate();
        file_->Append(line);
      }
      if (last) return;
    }
  } catch (...) {
    // The log is a help, never a reason to stop the program.
  }
}

}  // namespace tovra
