/*
 * Tests the monitor's publishing, retry status, folder changes and shutdown without depending on
 * the two-second poll. PollGate supplies both the parse and the wait function, so a test can stop
 * the worker at either point, look at the published session and let it go on. The worker and the
 * test meet through the gate's own mutex and counters, which are separate from the monitor's lock.
 */
#include "logmon/log_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace tovra {
namespace {

// Drives the worker one poll at a time: each wait blocks until the test
// releases it, and the parse can be held to simulate a long one.
class PollGate {
 public:
  // The returned function keeps a pointer to the gate, so the gate must outlive the monitor. The
  // tests declare it first, which destroys it last.
  LogMonitor::ParseFunction Parse(std::function<GameSession(const std::wstring&)> inner) {
    return [this, inner](const std::wstring& folder) {
      {
        std::unique_lock<std::mutex> l(m_);
        // Recorded before the hold, so AwaitParses can tell that a parse has begun while it is
        // still blocked.
        parsing_.push_back(folder);
        cv_.notify_all();
        cv_.wait(l, [&] { return !holdParse_; });
      }
      return inner(folder);
    };
  }
  LogMonitor::WaitFunction Wait() {
    return [this](std::unique_lock<std::mutex>& monitorLock, std::condition_variable&) {
      // The monitor's lock is given up while the worker is parked; otherwise TakeSnapshot and
      // SetLogFolder would block in the test.
      monitorLock.unlock();
      {
        std::unique_lock<std::mutex> l(m_);
        ++waits_;
        cv_.notify_all();
        // Both numbers only count up, so the second wait needs two releases in total, and a
        // release given early is not lost.
        cv_.wait(l, [&] { return released_ >= waits_; });
      }
      monitorLock.lock();
    };
  }
  // The worker handles its result before it waits, so once n waits are counted, n polls have been
  // published or dropped.
  void AwaitWaits(int n) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return waits_ >= n; });
  }
  void AwaitParses(size_t n) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return parsing_.size() >= n; });
  }
  void ReleaseWait() {
    std::lock_guard<std::mutex> l(m_);
    ++released_;
    cv_.notify_all();
  }
  void HoldParse(bool hold) {
    std::lock_guard<std::mutex> l(m_);
    holdParse_ = hold;
    cv_.notify_all();
  }
  std::vector<std::wstring> Parsed() {
    std::lock_guard<std::mutex> l(m_);
    return parsing_;
  }
  void ReleaseAll() {
    std::lock_guard<std::mutex> l(m_);
    // Lets later waits pass as well. The gated wait ignores the monitor's condition variable, so a
    // test calls this before Stop; otherwise the join would not return.
    released_ = 1 << 30;
    holdParse_ = false;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int waits_ = 0;
  int released_ = 0;
  bool holdParse_ = false;
  std::vector<std::wstring> parsing_;
};

GameSession Named(const std::wstring& folder) {
  GameSession s;
  s.statusText = L"parsed " + folder;
  s.sessionFolder = folder;
  return s;
}

TEST(LogMonitor, SetLogFolderPublishesAResetAtOnce) {
  // The worker is never started, so the sessions seen here come from SetLogFolder alone.
  LogMonitor monitor(Named);
  GameSession shown;
  int32_t generation = 0;
  EXPECT_FALSE(monitor.TakeSnapshot(shown, generation));
  monitor.SetLogFolder(L"");
  EXPECT_TRUE(monitor.TakeSnapshot(shown, generation));
  EXPECT_EQ(shown.statusText, kStatusNotConfigured);
  monitor.SetLogFolder(L"/logs");
  EXPECT_TRUE(monitor.TakeSnapshot(shown, generation));
  EXPECT_EQ(shown.statusText, kStatusReadingLogs);
  EXPECT_FALSE(monitor.TakeSnapshot(shown, generation)) << "nothing new since the last copy";
  EXPECT_EQ(shown.statusText, kStatusReadingLogs);
}

TEST(LogMonitor, EveryPollPublishesAndFailuresBecomeTheRetryStatus) {
  PollGate gate;
  int calls = 0;
  LogMonitor monitor(gate.Parse([&](const std::wstring& f) {
    // Only the second poll throws, which puts a failure between two good results.
    if (++calls == 2) throw std::out_of_range("stoi");
    return Named(f);
  }),
                     gate.Wait());
  monitor.SetLogFolder(L"/logs");
  monitor.Start();
  GameSession shown;
  int32_t generation = 0;
  gate.AwaitWaits(1);
  ASSERT_TRUE(monitor.TakeSnapshot(shown, generation));
  EXPECT_EQ(shown.statusText, L"parsed /logs");
  gate.ReleaseWait();
  gate.AwaitWaits(2);
  ASSERT_TRUE(monitor.TakeSnapshot(shown, generation));
  EXPECT_EQ(shown.statusText, kStatusParseFailed);
  EXPECT_TRUE(shown.sessionFolder.empty()) << "nothing of a failed parse survives";
  gate.ReleaseWait();
  gate.AwaitWaits(3);
  ASSERT_TRUE(monitor.TakeSnapshot(shown, generation)) << "an unchanged result is published too";
  EXPECT_EQ(shown.statusText, L"parsed /logs");
  gate.ReleaseAll();
  monitor.Stop();
}

TEST(LogMonitor, FolderChangeDuringAParseDropsThatParse) {
  PollGate gate;
  LogMonitor monitor(gate.Parse(Named), gate.Wait());
  monitor.SetLogFolder(L"/old");
  // Held before Start, so the first parse cannot finish before the folder changes.
  gate.HoldParse(true);
  monitor.Start();
  gate.AwaitParses(1);
  monitor.SetLogFolder(L"/new");
  gate.HoldParse(false);
  gate.AwaitWaits(1);
  GameSession shown;
  int32_t generation = 0;
  ASSERT_TRUE(monitor.TakeSnapshot(shown, generation));
  // The first poll has ended by now, yet the snapshot still shows the reset made for /new.
  EXPECT_EQ(shown.statusText, kStatusReadingLogs) << "the old folder's result is never published";
  gate.ReleaseWait();
  gate.AwaitWaits(2);
  ASSERT_TRUE(monitor.TakeSnapshot(shown, generation));
  EXPECT_EQ(shown.statusText, L"parsed /new");
  EXPECT_EQ(gate.Parsed(), (std::vector<std::wstring>{L"/old", L"/new"}));
  gate.ReleaseAll();
  monitor.Stop();
}

TEST(LogMonitor, StopWakesAWaitingWorker) {
  // The worker's own timed wait, stretched to an hour: only the stop
  // notification can end it, so a missed notification hangs this test.
  std::atomic<bool> waiting{false};
  LogMonitor monitor(Named, [&](std::unique_lock<std::mutex>& lock, std::condition_variable& wake) {
    waiting = true;  // set under the monitor lock, which the wait releases atomically
    wake.wait_for(lock, std::chrono::hours(1));
  });
  monitor.SetLogFolder(L"/logs");
  monitor.Start();
  while (!waiting) std::this_thread::yield();
  // Stop needs the monitor's lock, which it can get only after wait_for has released it, so its
  // notification finds the worker already waiting.
  monitor.Stop();
  GameSession shown;
  int32_t generation = 0;
  // The last published session can still be read after the worker has ended.
  ASSERT_TRUE(monitor.TakeSnapshot(shown, generation));
  EXPECT_EQ(shown.statusText, L"parsed /logs");
}

}  // namespace
}  // namespace tovra
