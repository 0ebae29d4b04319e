#pragma once

#include "room_async.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "room/room_types.h"

namespace tovra::server {

// Everything the room rules keep of one member except its published state,
// which is large and stored beside the record: a quiet Sync reads only this.
struct StoredMember {
  std::string id;
  std::string secret;
  std::string pairedWith;
  std::string pairRequest;  // memberId asked to pair with, not yet answered
  std::string hintFrom;
  std::string stateDigest;  // of the stored state's encoding; a resent state is compared by it
  int32_t hintSlot = -1;
  uint64_t hintId = 0;
  uint64_t hintFingerprint = 0;
  uint64_t userId = 0;  // of the stored state; kept in the record, which rooms already stored carry
  uint64_t lastSeenMs = 0;
  uint64_t lastActionId = 0;
  bool active = true;

  bool operator==(const StoredMember&) const = default;
};

// What a member's silence makes it at `nowMs`, under the rules' windows:
// past the expiry it is removed, within the active window it is active. The
// rules and a store that answers the quiet question for them must agree.
struct Standing {
  bool expired = false;
  bool active = false;
};
inline Standing StandingAt(const StoredMember& m, uint64_t nowMs, uint64_t activeWindowMs, uint64_t expireMs) {
  const uint64_t silent = nowMs > m.lastSeenMs ? nowMs - m.lastSeenMs : 0;
  return {silent > expireMs, silent <= activeWindowMs};
}

struct RoomRecord {
  uint64_t revision = 1;
  std::vector<StoredMember> members;

  bool operator==(const RoomRecord&) const = default;
};

std::vector<uint8_t> EncodeRoomRecord(const RoomRecord& record);
// Throws StoreUnavailable: a record we cannot read means the store is not ours to serve from.
RoomRecord DecodeRoomRecord(const uint8_t* data, size_t size);

// A member state as EncodeMemberState wrote it, shared rather than copied.
using EncodedState = std::shared_ptr<const std::vector<uint8_t>>;
// The state of a member that never sent one.
const EncodedState& EmptyState();

// The store cannot be reached or answered nonsense; the HTTP layer answers 503
// so that clients keep their room and retry.
// A member whose state an answer carries, and the digest of that state in the
// record being answered (empty when unknown): a store that keeps the states
// elsewhere may serve the same member's same bytes from a copy of its own.
struct WantedState {
  std::string memberId;
  std::string digest;
};

class StoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Redis refused a write for want of memory (its maxmemory with the
// noeviction policy): nothing was written, so the request is refused with a
// message instead of losing a room.
class StoreFull : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoreCounts {
  size_t rooms = 0;
  size_t members = 0;
};

// Where rooms live. Every operation is atomic on its own; the rules combine
// them optimistically: Load, decide, then Commit against the loaded version,
// and start again when another request (of this or another instance) came
// first. Time is the store's, so that instances sharing one agree on it.
// Last-seen times are the store's too: Load stamps the asking member's, so a
// Sync that changes nothing needs no Commit, and no Commit ever moves one back.
// The stamp Load returns is now; what others read may lag it by less than
// the rules' resolution (kSeenResolutionMs), which a store may use to write less.
// Calls are coroutines on the caller's executor: a store that talks to a
// server suspends its caller for the round trip instead of blocking a thread.
// Arguments passed by reference must live until the call completes, so await
// each call in the expression that makes it.
class RoomStore {
 public:
  virtual ~RoomStore() = default;

  struct Loaded {
    bool found = false;
    uint64_t nowMs = 0;  // the shared clock, read with the room
    uint64_t version = 0;
    RoomRecord record;
  };
  struct Change {
    std::optional<RoomRecord> record;  // none: delete the room
    std::vector<std::pair<std::string, EncodedState>> putStates;
    std::vector<std::string> dropStates;
  };
  enum class InsertResult { kInserted, kCodeTaken, kFull };
  // The member a Sync or Leave claims to be, from its token.
  struct Seen {
    std::string_view memberId;
    std::string_view secret;
  };

  virtual Async<uint64_t> NowMs() = 0;
  // When `seen` names a member of the room with its own secret, that member's
  // last-seen time becomes now and the room's lifetime starts again, in the
  // same atomic step and without a new version.
  virtual Async<Loaded> Load(const std::string& code, const Seen& seen) = 0;
  // What a Sync that brings neither a state nor an action asks: is the room
  // still at the client's `revision`, with no member due to change at the
  // store's now (`activeWindowMs` and `expireMs` are the rules' own windows)?
  // The asking member is stamped as Load stamps it, before the question.
  struct QuietQuestion {
    uint64_t revision = 0;
    uint64_t activeWindowMs = 0;
    uint64_t expireMs = 0;
  };
  struct Glance {
    bool quiet = false;  // yes: only the revision and the member count came back
    uint64_t revision = 0;
    size_t members = 0;
    Loaded loaded;  // what Load returns when not quiet; its nowMs either way
  };
  // The common Sync in one step that returns no record to decode. A store
  // that cannot tell answers "not quiet" with a Load, which is always right.
  virtual Async<Glance> LoadUnlessQuiet(const std::string& code, const Seen& seen, const QuietQuestion& question) {
    (void)question;
    Glance g;
    g.loaded = co_await Load(code, seen);
    co_return g;
  }
  // Applies `change` if the room is still at `version`, renewing its lifetime
  // from `nowMs`; then returns the states of `wanted`, in order. None when
  // another commit came first. A member's stored last-seen time becomes the
  // later of the stored one and the record's.
  virtual Async<std::optional<std::vector<EncodedState>>> Commit(const std::string& code, uint64_t version,
                                                                 const Change& change, uint64_t nowMs,
                                                                 const std::vector<WantedState>& wanted) = 0;
  // The states of `wanted` if the room is still at `version`. A store that
  // holds copies of the very states the digests name may hand those over
  // without asking whether the room moved on since it was loaded.
  virtual Async<std::optional<std::vector<EncodedState>>> ReadStates(const std::string& code, uint64_t version,
                                                                     const std::vector<WantedState>& wanted) = 0;
  // A new room under a code no live room holds, unless `maxRooms` rooms live.
  virtual Async<InsertResult> Insert(const std::string& code, const RoomRecord& record, const std::string& memberId,
                                     const EncodedState& state, uint64_t nowMs, size_t maxRooms) = 0;
  // Grows across restarts and instances: the larger of the last id + 1 and the wall clock in microseconds.
  virtual Async<uint64_t> NextHintId() = 0;
  virtual Async<StoreCounts> Counts() = 0;
  // Throws StoreUnavailable when the store cannot be reached.
  virtual Async<void> Ping() = 0;
  // Whether the per-address budgets live in the store, shared by every
  // instance that uses it; if not, each instance keeps its own.
  virtual bool SharesBudgets() const { return false; }
  // Takes one event from the token bucket `bucket` (`perMinute` events,
  // refilled evenly), or gives one back, in one atomic step: concurrent
  // attempts of one address, on any instance, can never all pass. False when
  // the bucket is empty.
  virtual Async<bool> ChargeBudget(const std::string& bucket, uint32_t perMinute, bool refund) {
    (void)bucket, (void)perMinute, (void)refund;
    co_return true;
  }
  // A member that was answered busy has still been heard from: when `seen`
  // names a member of the room with its own secret, its last-seen time
  // becomes about now and the room's lifetime starts again, as Load would
  // stamp them, but without an answer to wait for. A store may gather such
  // stamps and write them later; it may drop them when too many wait.
  // Never waits.
  virtual void NoteSeen(const std::string& code, const Seen& seen) { (void)code, (void)seen; }
  // Forgets rooms whose lifetime ran out; stores with their own expiry do nothing.
  // Never waits, so the sweeper may call it from a plain timer.
  virtual void Expire() {}
};

}  // namespace tovra::server
