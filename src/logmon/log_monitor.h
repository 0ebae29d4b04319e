#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "logmon/game_session.h"
#include "logmon/incremental_session_parser.h"

namespace tovra {

// One poll's result: the parse, or, when it raises anything, a default
// session whose status asks the user to wait for the retry. Nothing of a
// failed parse survives.
GameSession ParseOrRetryStatus(const std::function<GameSession(const std::wstring&)>& parse,
                               const std::wstring& logFolder);

// The log worker's shared object: the worker parses the configured folder
// every 2 seconds and publishes each result; the UI thread copies it out when
// the generation changed. The lock is held only for copies and moves.
class LogMonitor {
 public:
  using ParseFunction = std::function<GameSession(const std::wstring&)>;
  // One timed wait of the worker between polls; the lock is held on entry
  // and on return. Tests replace it to drive polls one by one.
  using WaitFunction = std::function<void(std::unique_lock<std::mutex>&, std::condition_variable&)>;

  // The default parse keeps what it read between polls and reads only what
  // the platform appended.
  explicit LogMonitor(ParseFunction parse = IncrementalParseFunction(), WaitFunction wait = {});
  ~LogMonitor();
  LogMonitor(const LogMonitor&) = delete;
  LogMonitor& operator=(const LogMonitor&) = delete;

  void SetLogFolder(std::wstring folder);
  // Copies the published session when it is newer than sessionGeneration.
  bool TakeSnapshot(GameSession& displayed, int32_t& sessionGeneration);
  void Start();
  void Stop();

 private:
  void LogWorker() noexcept;

  std::thread worker_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::wstring logFolder_;
  int32_t generation_ = 0;
  GameSession session_;
  ParseFunction parse_;
  WaitFunction wait_;
};

}  // namespace tovra
