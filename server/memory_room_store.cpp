/*
 * Keeps rooms in a hash map under one mutex, with optimistic concurrency for writers. A caller
 * loads a record with its version, works out a change without the lock, and commits it against
 * that version; if another commit came first, it gets nullopt and nothing is changed. Sightings of
 * members are stamped in place without raising the version, so they do not make a pending commit
 * fail. Rooms past their deadline are hidden at once but stay in the map until a sweep or an
 * insert removes them.
 */
#include "memory_room_store.h"

#include <algorithm>
#include <chrono>

#include "room_secrets.h"

namespace tovra::server {

MemoryRoomStore::MemoryRoomStore(uint64_t lifetimeMs, Clocks clocks)
    : lifetimeMs_(lifetimeMs), clocks_(std::move(clocks)) {
  // A clock the caller left empty gets its default. This one counts from construction and is
  // steady, so setting the system time neither expires rooms nor prolongs them.
  if (!clocks_.nowMs) {
    const auto started = std::chrono::steady_clock::now();
    clocks_.nowMs = [started] {
      return static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    };
  }
  if (!clocks_.wallMicros) {
    clocks_.wallMicros = [] {
      return static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count());
    };
  }
}

Async<uint64_t> MemoryRoomStore::NowMs() {
  co_return clocks_.nowMs();
}

// A room is still live at the very millisecond of its deadline. The pointer leads into the map, so
// it must not be used once the mutex is released.
MemoryRoomStore::Room* MemoryRoomStore::Live(const std::string& code, uint64_t nowMs) {
  auto it = rooms_.find(code);
  if (it == rooms_.end() || it->second.deadlineMs < nowMs) return nullptr;
  return &it->second;
}

// Gives one entry per wanted state, in the same order, with an empty state for a member that has
// none, so callers can match the two lists by index.
std::vector<EncodedState> MemoryRoomStore::StatesOf(const Room& room, const std::vector<WantedState>& wanted) const {
  std::vector<EncodedState> out;
  out.reserve(wanted.size());
  for (const WantedState& w : wanted) {
    auto it = room.states.find(w.memberId);
    out.push_back(it == room.states.end() ? EmptyState() : it->second);
  }
  return out;
}

// Only a matching id with a matching secret counts. It also renews the room's deadline, so a room
// that is merely read stays alive.
bool MemoryRoomStore::Stamp(Room& room, const Seen& seen, uint64_t nowMs) const {
  for (StoredMember& m : room.record.members) {
    if (m.id != seen.memberId) continue;
    if (!SecretsEqual(m.secret, seen.secret)) return false;
    // The time was read before the lock was taken, so another thread may already have stamped a
    // later one; max keeps the stamp from going back.
    m.lastSeenMs = std::max(m.lastSeenMs, nowMs);
    room.deadlineMs = nowMs + lifetimeMs_;
    return true;
  }
  return false;
}

RoomStore::Loaded MemoryRoomStore::LoadNow(const std::string& code, const Seen& seen) {
  Loaded out;
  out.nowMs = clocks_.nowMs();
  std::lock_guard<std::mutex> lock(mutex_);
  if (Room* room = Live(code, out.nowMs)) {
    // Stamped before the record is copied, so the caller sees the new time. A wrong secret only
    // skips the stamp; the room is returned all the same.
    Stamp(*room, seen, out.nowMs);
    out.found = true;
    out.version = room->version;
    out.record = room->record;
  }
  return out;
}

// Quiet when the rules, given the record, would change nothing: no member
// silent past the expiry, and every member's flag what its silence makes it.
// Copying the record for them costs more than the rest of a quiet Sync.
RoomStore::Glance MemoryRoomStore::GlanceNow(const std::string& code, const Seen& seen, const QuietQuestion& question) {
  Glance g;
  Loaded& out = g.loaded;
  out.nowMs = clocks_.nowMs();
  std::lock_guard<std::mutex> lock(mutex_);
  Room* room = Live(code, out.nowMs);
  if (room == nullptr) return g;
  const RoomRecord& record = room->record;
  const auto settled = [&](const StoredMember& m) {
    const Standing standing = StandingAt(m, out.nowMs, question.activeWindowMs, question.expireMs);
    return !standing.expired && standing.active == m.active;
  };
  // The order matters: the stamp comes first, so the asking member is judged by its new time and
  // not by the silence it has just ended. A wrong secret or another revision skips the walk over
  // the members and leads to the full record.
  if (Stamp(*room, seen, out.nowMs) && record.revision == question.revision &&
      std::all_of(record.members.begin(), record.members.end(), settled)) {
    // A quiet answer carries only the revision and the member count; found, version and record are
    // left unset.
    g.quiet = true;
    g.revision = record.revision;
    g.members = record.members.size();
    return g;
  }
  out.found = true;
  out.version = room->version;
  out.record = record;
  return g;
}

// Applies the change only if the version is still the one the caller loaded. An empty optional
// means the room is gone or was committed to meanwhile, and the caller has to start from a fresh
// load.
std::optional<std::vector<EncodedState>> MemoryRoomStore::CommitNow(const std::string& code, uint64_t version,
                                                                    const Change& change, uint64_t nowMs,
                                                                    const std::vector<WantedState>& wanted) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = rooms_.find(code);
  if (it == rooms_.end() || it->second.version != version) return std::nullopt;
  // A change without a record deletes the room. The empty list tells the caller that this
  // succeeded, unlike nullopt.
  if (!change.record) {
    rooms_.erase(it);
    return std::vector<EncodedState>{};
  }
  Room& room = it->second;
  RoomRecord record = *change.record;
  // Stamps leave the version alone, so the stored times may be newer than the caller's copy. If a
  // member was loaded at 1000 and stamped at 1500, a commit still carrying 1000 keeps 1500.
  for (StoredMember& m : record.members) {
    for (const StoredMember& stored : room.record.members) {
      if (stored.id == m.id) m.lastSeenMs = std::max(m.lastSeenMs, stored.lastSeenMs);
    }
  }
  room.record = std::move(record);
  ++room.version;
  // A stamp since the load may have set a later deadline than this commit's time would give.
  room.deadlineMs = std::max(room.deadlineMs, nowMs + lifetimeMs_);
  // Drops come before puts, so an id in both ends up with its new state, and the states returned
  // below already include the change.
  for (const std::string& id : change.dropStates) room.states.erase(id);
  for (const auto& [id, state] : change.putStates) room.states[id] = state;
  return StatesOf(room, wanted);
}

Async<std::optional<std::vector<EncodedState>>> MemoryRoomStore::ReadStates(const std::string& code, uint64_t version,
                                                                            const std::vector<WantedState>& wanted) {
  std::optional<std::vector<EncodedState>> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(code);
    if (it != rooms_.end() && it->second.version == version) out = StatesOf(it->second, wanted);
  }
  co_return out;
}

// Expired rooms are swept only when the limit is reached. With a limit of 100 and 100 rooms
// stored, 3 of them expired, the sweep leaves 97 and the insert succeeds.
RoomStore::InsertResult MemoryRoomStore::InsertNow(const std::string& code, const RoomRecord& record,
                                                   const std::string& memberId, const EncodedState& state,
                                                   uint64_t nowMs, size_t maxRooms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Live(code, nowMs) != nullptr) return InsertResult::kCodeTaken;
  if (rooms_.size() >= maxRooms) {
    std::erase_if(rooms_, [nowMs](const auto& entry) { return entry.second.deadlineMs < nowMs; });
    if (rooms_.size() >= maxRooms) return InsertResult::kFull;
  }
  Room& room = rooms_[code];
  // An expired room may still sit under this code; assigning the whole room clears its old states
  // too.
  room = Room{record, 1, nowMs + lifetimeMs_, {}};
  room.states.emplace(memberId, state);
  return InsertResult::kInserted;
}

Async<uint64_t> MemoryRoomStore::NextHintId() {
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ids strictly increase even when the clock stalls or steps back: after 500, a clock at 480
    // gives 501 and a clock at 900 gives 900.
    id = lastHintId_ = std::max(lastHintId_ + 1, clocks_.wallMicros());
  }
  co_return id;
}

StoreCounts MemoryRoomStore::CountsNow() {
  const uint64_t now = clocks_.nowMs();
  std::lock_guard<std::mutex> lock(mutex_);
  StoreCounts c;
  for (const auto& [code, room] : rooms_) {
    // Expired rooms not yet swept are left out, so this count can be lower than the map size that
    // InsertNow holds against its limit.
    if (room.deadlineMs < now) continue;
    ++c.rooms;
    c.members += room.record.members.size();
  }
  return c;
}

void MemoryRoomStore::NoteSeen(const std::string& code, const Seen& seen) {
  const uint64_t nowMs = clocks_.nowMs();
  std::lock_guard<std::mutex> lock(mutex_);
  if (Room* room = Live(code, nowMs)) Stamp(*room, seen, nowMs);
}

// The body runs only when awaited, so the arguments passed by reference must live until then. The
// lock is taken and released inside the plain function; the same holds for the wrappers below.
Async<RoomStore::Loaded> MemoryRoomStore::Load(const std::string& code, const Seen& seen) {
  co_return LoadNow(code, seen);
}

Async<RoomStore::Glance> MemoryRoomStore::LoadUnlessQuiet(const std::string& code, const Seen& seen,
                                                          const QuietQuestion& question) {
  co_return GlanceNow(code, seen, question);
}

Async<std::optional<std::vector<EncodedState>>> MemoryRoomStore::Commit(const std::string& code, uint64_t version,
                                                                        const Change& change, uint64_t nowMs,
                                                                        const std::vector<WantedState>& wanted) {
  co_return CommitNow(code, version, change, nowMs, wanted);
}

Async<RoomStore::InsertResult> MemoryRoomStore::Insert(const std::string& code, const RoomRecord& record,
                                                       const std::string& memberId, const EncodedState& state,
                                                       uint64_t nowMs, size_t maxRooms) {
  co_return InsertNow(code, record, memberId, state, nowMs, maxRooms);
}

Async<StoreCounts> MemoryRoomStore::Counts() {
  co_return CountsNow();
}

// Uses the same strict comparison as Live, so it frees only rooms that lookups at that time
// already treat as absent.
void MemoryRoomStore::Expire() {
  const uint64_t now = clocks_.nowMs();
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(rooms_, [now](const auto& entry) { return entry.second.deadlineMs < now; });
}

}  // namespace tovra::server
