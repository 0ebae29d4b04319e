#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tovra {

// Where the diagnostic log goes: one current file and one older one.
class LogFile {
 public:
  virtual ~LogFile() = default;
  virtual uint64_t Size() = 0;  // 0 when the file does not exist
  virtual bool Append(const std::string& utf8) = 0;
  // The current file becomes the old one (replacing it); the next append starts afresh.
  virtual void Rotate() = 0;
};

inline constexpr uint64_t kLogRotateBytes = 1u << 20;
inline constexpr size_t kLogQueueLimit = 1000;

// True when a line of that many bytes must go to a fresh file.
inline bool NeedsRotation(uint64_t currentSize, uint64_t lineBytes) {
  return currentSize > 0 && currentSize + lineBytes > kLogRotateBytes;
}

// "[when] area: message\r\n" in UTF-8.
std::string FormatLogLine(const std::string& when, const std::string& area, const std::wstring& message);

// Our own log for support: start-up steps, status changes, failures. Callers
// pass only fixed texts of the program, never tokens, room codes, states or
// player names. Writing happens on a thread of its own, so the user-interface
// thread never waits for the disk; a full queue drops lines rather than block.
class DiagnosticLog {
 public:
  using Clock = std::function<std::string()>;  // the local time as text
  DiagnosticLog(std::unique_ptr<LogFile> file, Clock clock);
  ~DiagnosticLog();
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

  void Write(const std::string& area, const std::wstring& message);
  // Writes what is queued and ends the thread; later writes are dropped.
  void Stop();

 private:
  void WorkerMain() noexcept;

  std::unique_ptr<LogFile> file_;
  Clock clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  size_t dropped_ = 0;
  std::thread worker_;
};

}  // namespace tovra
