#pragma once

#include <functional>
#include <mutex>
#include <unordered_map>

#include "room_store.h"

namespace tovra::server {

// The embedded default: rooms in this process's memory, gone with it.
class MemoryRoomStore : public RoomStore {
 public:
  struct Clocks {
    std::function<uint64_t()> nowMs;       // default: steady milliseconds
    std::function<uint64_t()> wallMicros;  // default: system clock
  };
  // A room lives `lifetimeMs` after its last commit.
  explicit MemoryRoomStore(uint64_t lifetimeMs, Clocks clocks = {});

  // Every call completes at once: nothing here waits.
  Async<uint64_t> NowMs() override;
  Async<Loaded> Load(const std::string& code, const Seen& seen) override;
  Async<Glance> LoadUnlessQuiet(const std::string& code, const Seen& seen, const QuietQuestion& question) override;
  Async<std::optional<std::vector<EncodedState>>> Commit(const std::string& code, uint64_t version,
                                                         const Change& change, uint64_t nowMs,
                                                         const std::vector<WantedState>& wanted) override;
  Async<std::optional<std::vector<EncodedState>>> ReadStates(const std::string& code, uint64_t version,
                                                             const std::vector<WantedState>& wanted) override;
  Async<InsertResult> Insert(const std::string& code, const RoomRecord& record, const std::string& memberId,
                             const EncodedState& state, uint64_t nowMs, size_t maxRooms) override;
  Async<uint64_t> NextHintId() override;
  Async<StoreCounts> Counts() override;
  Async<void> Ping() override { co_return; }
  void NoteSeen(const std::string& code, const Seen& seen) override;
  void Expire() override;

 private:
  struct Room {
    RoomRecord record;
    uint64_t version = 1;
    uint64_t deadlineMs = 0;
    std::unordered_map<std::string, EncodedState> states;
  };
  // The work of the calls above, done under the mutex.
  Loaded LoadNow(const std::string& code, const Seen& seen);
  Glance GlanceNow(const std::string& code, const Seen& seen, const QuietQuestion& question);
  std::optional<std::vector<EncodedState>> CommitNow(const std::string& code, uint64_t version, const Change& change,
                                                     uint64_t nowMs, const std::vector<WantedState>& wanted);
  InsertResult InsertNow(const std::string& code, const RoomRecord& record, const std::string& memberId,
                         const EncodedState& state, uint64_t nowMs, size_t maxRooms);
  StoreCounts CountsNow();
  // Caller holds the mutex.
  Room* Live(const std::string& code, uint64_t nowMs);
  // Whether `seen` holds its secret, and so was stamped.
  bool Stamp(Room& room, const Seen& seen, uint64_t nowMs) const;
  std::vector<EncodedState> StatesOf(const Room& room, const std::vector<WantedState>& wanted) const;

  const uint64_t lifetimeMs_;
  Clocks clocks_;
  std::mutex mutex_;
  std::unordered_map<std::string, Room> rooms_;
  uint64_t lastHintId_ = 0;
};

}  // namespace tovra::server
