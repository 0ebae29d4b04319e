#pragma once

#include "room_store.h"
#include "state_cache.h"
#include <boost/asio/any_io_executor.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovra::server {

struct RedisEndpoint {
  std::string host;
  int port = 6379;
  int db = 0;
  std::string socketPath = {};  // a Unix socket instead of host and port, when not empty
};
// "redis://HOST:PORT[/DB]" or "unix:///PATH[?db=DB]"; none when the text is of neither form.
std::optional<RedisEndpoint> ParseRedisUrl(std::string_view url);

// The last-seen times that quiet Syncs owe Redis, so that one script writes
// many of them: a script call costs Redis several times a plain read, and
// every other quiet Sync would otherwise run one for its stamp alone.
class StampBatch {
 public:
  struct Taken {
    std::vector<std::string> codes;  // the rooms, in the order of the args
    // per room: code, count, then id, secret, time for each member, then the
    // version its first crossing was found at ("0" for none) and the crossing
    std::vector<std::string> args;
  };
  // Nothing is kept when it would be a new stamp beyond `most` pending.
  void Add(std::string_view code, std::string_view memberId, std::string_view secret, uint64_t atMs,
           size_t most = SIZE_MAX);
  // The first moment any member of the room could cross the active window or
  // the expiry, as a read of its `version` found it: the load script's 'q',
  // which goes with the stamps and lands only while the room is at that
  // version. Of two, the later version's counts, or the later moment of one
  // version (both hold: stored times only grow). It rides with the room's
  // stamps, or alone costs a stamp's place.
  void AddFirstCross(std::string_view code, uint64_t version, uint64_t atMs);
  // What is pending once the oldest stamp has waited `after`, up to `most`
  // stamps: whole rooms, first stamped first, and of a room that alone has
  // more, `most` of them. What is left stays due, for the next read to take
  // at once. None before or when nothing is pending. What is taken is no
  // longer pending.
  std::optional<Taken> TakeIfDue(std::chrono::milliseconds after, size_t most = SIZE_MAX);

 private:
  struct Stamp {
    std::string secret;
    uint64_t atMs = 0;
  };
  struct Room {
    std::unordered_map<std::string, Stamp> members;
    uint64_t crossVersion = 0;  // 0: no crossing to write
    uint64_t crossAtMs = 0;
  };
  // The room of `code`, made and put last in line when new; under mutex_.
  Room& Pending(std::string_view code);
  std::mutex mutex_;
  std::unordered_map<std::string, Room> rooms_;
  std::deque<std::string> order_;  // the rooms of rooms_, first stamped first
  size_t pending_ = 0;
  std::chrono::steady_clock::time_point oldest_;
  bool restDue_ = false;  // a take left stamps behind: the next takes them whatever the window
};

struct RedisStoreOptions {
  RedisEndpoint endpoint;
  uint64_t lifetimeMs = 31000;  // a room's key lives this long after its last commit
  // A Sync writes its member's last-seen time only once it is this far
  // behind. The rules read last-seen times to this resolution, so nothing
  // they decide moves; most Syncs then write nothing at all.
  uint64_t stampResolutionMs = 1000;
  // A room's deadline (its key's TTL and its entry among the live rooms) is
  // written again only once it would move by this much, so that a room is
  // not renewed on every member's stamp. `lifetimeMs` must exceed the rules'
  // expiry by it (RoomLifetimeMs): a room then outlives its last Sync by the
  // expiry at least.
  uint64_t renewResolutionMs = 1000;
  // A quiet Sync that is due a stamp leaves it in the instance for at most
  // this long, until a later quiet read carries every pending one to Redis in
  // one script call; 0 writes it before the Sync is answered. An instance
  // that gets no further quiet Sync does not write it: its member's stored
  // time then lags by one Sync period more than the resolution at most, far
  // inside the active window.
  std::chrono::milliseconds stampBatch{0};
  // The most stamps one script call carries. Redis runs nothing else while a
  // script runs, and a stamp costs it a few microseconds: a batch of a
  // second's stamps at twice an instance's load, or a flood of claims heard
  // while busy, would stall every instance's commands for tens of
  // milliseconds. The rest go with the next reads, which come at once.
  size_t stampsPerCall = 256;
  // This instance's copies of states, so that a list answer fetches only the
  // states that changed since it last saw them (a full member is 66 KB). A
  // list carries every teammate's state, and most of them last changed long
  // before, so a cache smaller than the states of the members it serves
  // fetches them again on almost every list. At 32,000 members on one
  // instance, 64 MiB (a thousand members) answered 11,600 requests a second
  // at 57 µs each; 1 GiB, which holds half of them, 22,100 at 33 µs. Behind
  // a round robin every instance sees every room. It holds only states used
  // in the last few minutes, so its memory follows the members it serves.
  size_t stateCacheBytes = size_t{1024} << 20;
  // Every command; past it the request gets a 503 instead of waiting on.
  std::chrono::milliseconds timeout{1000};
  // How long a command that finds the connection idle waits for others to share its write.
  std::chrono::microseconds gather{0};
  std::string keyPrefix = "tovra:";
  // Tests only: replace Redis's own clock. Empty: TIME on the server.
  std::function<uint64_t()> nowMs;
  std::function<uint64_t()> wallMicros;
};

// Rooms in Redis, shared by every instance that points at it. Each operation
// is one Lua script, so it is atomic; the room's version makes Load + Commit
// an optimistic transaction. A room is a hash: its version, its deadline, the
// record, and per member its state, secret and last-seen time, so a quiet
// Sync reads and stamps a few hundred bytes in one round trip. Whole rooms
// expire by key TTL; the live-room count is a sorted set scored by deadline.
// Redis's TIME is the clock of every instance. All calls of one store share
// one pipelined connection (RedisPipeline) on the given executor's context,
// which must outlive the store.
class RedisRoomStore : public RoomStore {
 public:
  RedisRoomStore(boost::asio::any_io_executor executor, RedisStoreOptions options);
  ~RedisRoomStore() override;

  Async<uint64_t> NowMs() override;
  Async<Loaded> Load(const std::string& code, const Seen& seen) override;
  Async<RoomStore::Glance> LoadUnlessQuiet(const std::string& code, const Seen& seen,
                                           const QuietQuestion& question) override;
  Async<std::optional<std::vector<EncodedState>>> Commit(const std::string& code, uint64_t version,
                                                         const Change& change, uint64_t nowMs,
                                                         const std::vector<WantedState>& wanted) override;
  Async<std::optional<std::vector<EncodedState>>> ReadStates(const std::string& code, uint64_t version,
                                                             const std::vector<WantedState>& wanted) override;
  Async<InsertResult> Insert(const std::string& code, const RoomRecord& record, const std::string& memberId,
                             const EncodedState& state, uint64_t nowMs, size_t maxRooms) override;
  Async<uint64_t> NextHintId() override;
  Async<StoreCounts> Counts() override;
  Async<void> Ping() override;
  bool SharesBudgets() const override { return true; }
  Async<bool> ChargeBudget(const std::string& bucket, uint32_t perMinute, bool refund) override;
  // Empty when Redis refuses writes rather than evict keys once it is full
  // (maxmemory-policy noeviction); otherwise what an operator should change.
  Async<std::string> EvictionWarning();
  void NoteSeen(const std::string& code, const Seen& seen) override;

  struct Pool;

 private:
  std::string RoomKey(const std::string& code) const { return options_.keyPrefix + "room:" + code; }
  std::string WriteDeadline(uint64_t readMs) const;
  void LearnClock(uint64_t redisMs);
  std::optional<uint64_t> RecentRedisMs(int64_t withinMs) const;
  int64_t MovedOnRedisMs() const;
  // The load script, with the quiet question when one is given.
  Async<RoomStore::Glance> LoadAndAsk(const std::string& code, const Seen& seen, const QuietQuestion* question);
  // The load script's answer from plain reads, or none when only the script can tell.
  Async<std::optional<RoomStore::Glance>> ReadGlance(const std::string& code, const Seen& seen,
                                                     const QuietQuestion& question);
  Async<std::optional<RoomStore::Glance>> ReadWhole(const std::string& code, const Seen& seen,
                                                    const QuietQuestion& question, uint64_t now, std::string listed);
  struct FirstCross {
    uint64_t version = 0;
    uint64_t atMs = 0;
  };
  Async<void> Owe(const std::string& code, const Seen& seen, uint64_t now, uint64_t kept, uint64_t deadline,
                  const std::optional<FirstCross>& cross);
  struct StampCall {
    std::vector<std::string> keys, args;
  };
  // The stamp script's keys and arguments for what was taken from the batch.
  StampCall StampScript(const StampBatch::Taken& owed) const;

  RedisStoreOptions options_;
  StampBatch stamps_;
  std::atomic<int64_t> redisAheadUs_{0};    // 0: not known yet
  std::atomic<int64_t> clockLearnedUs_{0};  // when it was last learned, on the steady clock
  std::unique_ptr<Pool> pool_;
  StateCache cache_;
};

}  // namespace tovra::server
