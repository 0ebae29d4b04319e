/*
 * Runs a worker thread that parses the configured folder, publishes the result under lock_ and
 * waits before the next round. Readers compare generation_ with the number they last saw and copy
 * the session only when it differs. Folder changes publish a reset session at once and wake the
 * worker.
 */
#include "logmon/log_monitor.h"

#include <chrono>

namespace tovra {

GameSession ParseOrRetryStatus(const std::function<GameSession(const std::wstring&)>& parse,
                               const std::wstring& logFolder) {
  try {
    return parse(logFolder);
  } catch (...) {
    GameSession failed;
    failed.statusText = kStatusParseFailed;
    return failed;
  }
}

LogMonitor::LogMonitor(ParseFunction parse, WaitFunction wait) : parse_(std::move(parse)), wait_(std::move(wait)) {
  if (!wait_) {
    wait_ = [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake) {
      // No predicate: a notification, the timeout or a spurious wake-up all end the wait.
      wake.wait_for(lock, std::chrono::seconds(2));
    };
  }
}

LogMonitor::~LogMonitor() {
  Stop();
}

void LogMonitor::SetLogFolder(std::wstring folder) {
  std::lock_guard<std::mutex> guard(lock_);
  GameSession reset;
  reset.statusText = folder.empty() ? kStatusNotConfigured : kStatusReadingLogs;
  logFolder_ = std::move(folder);
  session_ = std::move(reset);
  ++generation_;
  wake_.notify_all();
}

bool LogMonitor::TakeSnapshot(GameSession& displayed, int32_t& sessionGeneration) {
  std::lock_guard<std::mutex> guard(lock_);
  // A reader starting at 0 gets nothing until the first SetLogFolder or finished poll raises
  // generation_ to 1.
  if (sessionGeneration == generation_) return false;
  displayed = session_;
  sessionGeneration = generation_;
  return true;
}

void LogMonitor::Start() {
  worker_ = std::thread(&LogMonitor::LogWorker, this);
}

void LogMonitor::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
    wake_.notify_all();
  }
  // After a join the thread is no longer joinable, so the destructor may call Stop again.
  if (worker_.joinable()) worker_.join();
}

void LogMonitor::LogWorker() noexcept {
  std::unique_lock<std::mutex> lock(lock_);
  while (!stop_) {
    const std::wstring folder = logFolder_;
    lock.unlock();
    GameSession result = ParseOrRetryStatus(parse_, folder);
    lock.lock();
    // The folder may have changed while the lock was released for parsing; a result for the former
    // folder is dropped.
    if (logFolder_ == folder) {
      session_ = std::move(result);
      ++generation_;
    }
    try {
      wait_(lock, wake_);
    } catch (...) {
      // A failing wait must not end the worker; the lock is still ours.
    }
    // The loop condition reads stop_, so the lock must be held again however the wait ended.
    if (!lock.owns_lock()) lock.lock();
  }
}

}  // namespace tovra
