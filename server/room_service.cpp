#include "room_service.h"

#include "common/text_convert.h"

#include <openssl/evp.h>

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <random>
#include <stdexcept>

#include "room/cue_target.h"
#include "room/room_wire.h"
#include "room_secrets.h"

namespace tovra::server {

struct RoomService::Result {
  RoomResponse response;  // with hasMembers, the members' states are in `states` instead
  const char* reason = "ok";
  std::vector<EncodedState> states;
};

// A loaded room being changed by one request, and what the commit must write.
struct RoomService::Work {
  RoomRecord record;
  RoomStore::Change change;
  bool dirty = false;

  void Remove(size_t index) {
    const std::string id = record.members[index].id;
    record.members.erase(record.members.begin() + static_cast<std::ptrdiff_t>(index));
    for (StoredMember& m : record.members) {
      if (m.pairedWith == id) m.pairedWith.clear();
      if (m.pairRequest == id) m.pairRequest.clear();
    }
    change.dropStates.push_back(id);
    dirty = true;
  }
  StoredMember* Find(const std::string& id) {
    for (StoredMember& m : record.members) {
      if (m.id == id) return &m;
    }
    return nullptr;
  }
  void Unpair(const std::string& id) {
    if (StoredMember* m = Find(id)) m->pairedWith.clear();
  }
  // Every member's state, as the record names it.
  std::vector<WantedState> Wanted() const {
    std::vector<WantedState> wanted;
    wanted.reserve(record.members.size());
    for (const StoredMember& m : record.members) wanted.push_back({m.id, m.stateDigest});
    return wanted;
  }
  const RoomStore::Change& Finish() {
    if (record.members.empty()) {
      change.record.reset();
    } else {
      change.record = record;
    }
    return change;
  }
};

namespace {

// Optimistic attempts per request; five members syncing every 750 ms rarely collide twice.
constexpr int kAttempts = 16;

// Writers that lost a commit retry at once in lockstep and can keep losing to the
// same rival; a short random pause, growing with each loss, lets one of them through.
Async<void> PauseBeforeRetry(int attempt) {
  if (attempt == 0) co_return;
  thread_local std::minstd_rand rng{std::random_device{}()};
  const int ceilingUs = std::min(50 << std::min(attempt, 6), 2000);
  std::uniform_int_distribution<int> pause(0, ceilingUs);
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::microseconds(pause(rng)));
  co_await timer.async_wait(boost::asio::use_awaitable);
}

RoomResponse Refusal(uint32_t status, std::string message) {
  RoomResponse r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

RoomService::Result Refused(uint32_t status, std::string message, const char* reason) {
  RoomService::Result r;
  r.response = Refusal(status, std::move(message));
  r.reason = reason;
  return r;
}

// 128 bits of SHA-256 over the state's encoding: two different states never
// compare equal in practice, and the record stays small.
std::string StateDigest(const std::vector<uint8_t>& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("digest unavailable");
  }
  return std::string(reinterpret_cast<const char*>(md), 16);
}

// "<memberId>.<secret>": the token alone says who is asking. Empty when it is not of that form.
RoomStore::Seen ClaimedMember(const std::string& token) {
  const size_t dot = token.find('.');
  if (dot == std::string::npos) return {};
  return {std::string_view(token.data(), dot), std::string_view(token.data() + dot + 1, token.size() - dot - 1)};
}

size_t FindByToken(const RoomRecord& record, const std::string& token) {
  const RoomStore::Seen claim = ClaimedMember(token);
  if (claim.memberId.empty()) return record.members.size();
  for (size_t i = 0; i < record.members.size(); ++i) {
    if (record.members[i].id == claim.memberId) {
      return SecretsEqual(record.members[i].secret, claim.secret) ? i : record.members.size();
    }
  }
  return record.members.size();
}

EncodedState EncodedRequestState(const RoomRequest& request) {
  return request.hasState ? std::make_shared<const std::vector<uint8_t>>(EncodeMemberState(request.state))
                          : EmptyState();
}

std::string SyncedMessage(size_t members) {
  return "已同步 · 房间内 " + std::to_string(members) + " 人";
}

RoomService::Result Answer(const std::string& code, const RoomRecord& room, size_t self,
                           std::vector<EncodedState>* states, std::string message) {
  RoomService::Result out;
  RoomResponse& r = out.response;
  r.message = std::move(message);
  r.roomCode = code;
  r.memberToken = room.members[self].id + "." + room.members[self].secret;
  r.selfMemberId = room.members[self].id;
  r.revision = room.revision;
  r.hasMembers = states != nullptr;
  if (!states) return out;
  out.states = std::move(*states);
  for (const StoredMember& m : room.members) {
    RoomMember entry;
    entry.memberId = m.id;
    entry.pairedWith = m.pairedWith;
    entry.hintFrom = m.hintFrom;
    entry.pairState = !m.pairedWith.empty()    ? PairState::kPaired
                      : !m.pairRequest.empty() ? PairState::kRequested
                                               : PairState::kNone;
    entry.hintSlot = m.hintSlot;
    entry.active = m.active;
    entry.hintId = m.hintId;
    entry.hintFingerprint = m.hintFingerprint;
    r.members.push_back(std::move(entry));
  }
  return out;
}

// What Answer gives a member whose view is current, from the token it sent.
RoomService::Result QuietAnswer(const RoomRequest& request, std::string_view selfId, uint64_t revision,
                                size_t members) {
  RoomService::Result out;
  RoomResponse& r = out.response;
  r.message = SyncedMessage(members);
  r.roomCode = request.roomCode;
  r.memberToken = request.memberToken;
  r.selfMemberId = std::string(selfId);
  r.revision = revision;
  return out;
}

uint64_t SteadyMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

RoomService::RoomService(RoomStore& store, ServiceSettings settings)
    : store_(store),
      settings_(std::move(settings)),
      failedJoins_(settings_.failedJoinsPerMinute),
      creates_(settings_.createsPerMinute) {
  if (!settings_.localMs) settings_.localMs = SteadyMs;
}

Async<HandledRequest> RoomService::HandleBody(std::vector<uint8_t> body, std::string clientAddress) {
  HandledRequest out;
  Result result;
  try {
    const RoomRequest request = DecodeRequest(body.data(), body.size());
    out.command = request.command;
    result = co_await Dispatch(request, clientAddress);
  } catch (const StoreUnavailable&) {
    out.storeUnavailable = true;
    out.reason = "store_unavailable";
  } catch (const StoreFull&) {
    // Nothing was written: the room stands as it was, and the client keeps it.
    result = Refused(kStatusRefused, kStoreFullMessage, "store_full");
  } catch (const std::runtime_error& e) {
    // Decoding faults carry their own wording; anything else is ours.
    const bool decoding = out.command == 0;
    result = Refused(decoding ? kStatusBadRequest : kStatusRefused, decoding ? e.what() : kInternalErrorMessage,
                     decoding ? "bad_request" : "internal");
  } catch (const std::exception&) {
    result = Refused(kStatusRefused, kInternalErrorMessage, "internal");
  }
  if (out.storeUnavailable) co_return out;
  out.status = result.response.status;
  out.reason = result.reason;
  std::vector<const std::vector<uint8_t>*> states;
  for (const EncodedState& s : result.states) states.push_back(s.get());
  out.body = EncodeSplicedResponse(result.response, states);
  out.states = std::move(result.states);
  co_return out;
}

Async<RoomResponse> RoomService::Handle(RoomRequest request, std::string clientAddress) {
  Result result = co_await Dispatch(request, clientAddress);
  for (size_t i = 0; i < result.states.size() && i < result.response.members.size(); ++i) {
    WireReader r(result.states[i]->data(), result.states[i]->size(), kResponseErrors);
    result.response.members[i].state = ReadMemberState(r);
  }
  co_return result.response;
}

Async<RoomService::Result> RoomService::Dispatch(const RoomRequest& request, const std::string& clientAddress) {
  // Teammates draw the name; bytes that are no text would reach them as they
  // came. A state refused here changes nothing, and names already stored stay.
  std::wstring ignored;
  if (request.hasState && !Utf8ToWideStrict(request.state.playerName, &ignored)) {
    co_return Refused(kStatusBadRequest, kBadNameMessage, "bad_name");
  }
  switch (static_cast<RoomCommand>(request.command)) {
    case RoomCommand::kCreate:
    case RoomCommand::kJoin: {
      const bool create = request.command == static_cast<uint32_t>(RoomCommand::kCreate);
      AddressBudget& budget = create ? creates_ : failedJoins_;
      const uint32_t perMinute = create ? settings_.createsPerMinute : settings_.failedJoinsPerMinute;
      const std::string key = AddressKey(clientAddress);
      // Charged before the room is touched, in one step: the attempts of one
      // address that wait on the store together share the budget. With a
      // shared store the budget lives there, so that N instances behind one
      // proxy grant an address one budget, not N. A Join that succeeds gives
      // its charge back, since only failed Joins count.
      const bool inStore = store_.SharesBudgets() && perMinute != 0 && !key.empty();
      const std::string bucket = (create ? "create:" : "join:") + key;
      bool allowed = true;
      if (inStore) {
        allowed = co_await store_.ChargeBudget(bucket, perMinute, false);
      } else {
        allowed = budget.TryCharge(key, settings_.localMs());
      }
      if (!allowed) co_return Refused(kStatusLimited, kTooManyAttemptsMessage, "rate_limited");
      // Not a conditional expression: GCC 12 destroys the result of a
      // co_await in one branch of ?: twice.
      Result r;
      if (create) {
        r = co_await Create(request);
      } else {
        const RoomWriters::Turn turn = co_await writers_.Wait(CanonicalRoomCode(request.roomCode));
        r = co_await Join(request);
      }
      if (!create && r.response.status == 0) {
        if (inStore) {
          co_await store_.ChargeBudget(bucket, perMinute, true);
        } else {
          budget.Refund(key, settings_.localMs());
        }
      }
      co_return r;
    }
    case RoomCommand::kSync:
    case RoomCommand::kLeave: {
      // Held across the store's answers: the frame keeps the slot until the request is done.
      struct Slot {
        RoomService& service;
        std::string key;
        bool taken = false;
        ~Slot() {
          if (!taken) return;
          std::lock_guard<std::mutex> lock(service.inFlightMutex_);
          if (--service.inFlight_[key] == 0) service.inFlight_.erase(key);
        }
      } slot{*this, request.roomCode + "/" + std::string(ClaimedMember(request.memberToken).memberId)};
      {
        std::lock_guard<std::mutex> lock(inFlightMutex_);
        int& n = inFlight_[slot.key];
        if (n < kInFlightPerMember) {
          ++n;
          slot.taken = true;
        }
      }
      if (!slot.taken) co_return Refused(kStatusLimited, kMemberBusyMessage, "member_busy");
      const RoomWriters::Turn turn = co_await writers_.Wait(request.roomCode);
      co_return co_await SyncOrLeave(request);
    }
    default:
      co_return Refused(kStatusBadRequest, "请求格式错误：未知命令", "bad_request");
  }
}

StoredMember RoomService::NewMember(const RoomRequest& request, const EncodedState& state, uint64_t nowMs,
                                    const RoomRecord& room) const {
  StoredMember m;
  do m.id = NewMemberId();
  while (std::any_of(room.members.begin(), room.members.end(), [&](const StoredMember& o) { return o.id == m.id; }));
  m.secret = NewTokenSecret();
  m.stateDigest = StateDigest(*state);
  m.userId = request.hasState ? request.state.userId : 0;
  m.lastSeenMs = nowMs;
  return m;
}

Async<RoomService::Result> RoomService::Create(const RoomRequest& request) {
  const uint64_t now = co_await store_.NowMs();
  const EncodedState state = EncodedRequestState(request);
  RoomRecord record;
  record.members.push_back(NewMember(request, state, now, record));
  ++record.revision;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string code = NewRoomCode();
    switch (co_await store_.Insert(code, record, record.members[0].id, state, now, settings_.maxRooms)) {
      case RoomStore::InsertResult::kInserted: {
        std::vector<EncodedState> states{state};
        co_return Answer(code, record, 0, &states, "房间已创建");
      }
      case RoomStore::InsertResult::kFull:
        co_return Refused(kStatusFull, kServerFullMessage, "server_full");
      case RoomStore::InsertResult::kCodeTaken:
        break;
    }
  }
  throw StoreUnavailable("no free room code");
}

Async<RoomService::Result> RoomService::Join(const RoomRequest& request) {
  const std::string code = CanonicalRoomCode(request.roomCode);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    co_await PauseBeforeRetry(attempt);
    RoomStore::Loaded loaded = co_await store_.Load(code, {});
    if (!loaded.found) co_return Refused(kStatusRefused, kRoomMissingMessage, "no_room");
    Work w{std::move(loaded.record), {}};
    Refresh(w, loaded.nowMs);
    // The same player back after a crash or a lost Leave: its old entry would
    // otherwise linger until it expires and hide the new one's row. Only that
    // entry's own token proves it is the same player: a user id is the
    // client's own word, and every member sees the others'.
    if (const size_t stale = FindByToken(w.record, request.memberToken); stale != w.record.members.size()) {
      w.Remove(stale);
      ++w.record.revision;
    }
    if (w.record.members.size() >= kMaxMembers) co_return Refused(kStatusFull, kRoomFullMessage, "room_full");
    // An empty room left by Refresh is refilled rather than deleted: the code is still valid.
    const EncodedState state = EncodedRequestState(request);
    w.record.members.push_back(NewMember(request, state, loaded.nowMs, w.record));
    ++w.record.revision;
    w.change.putStates.emplace_back(w.record.members.back().id, state);
    auto states = co_await store_.Commit(code, loaded.version, w.Finish(), loaded.nowMs, w.Wanted());
    if (!states) continue;
    co_return Answer(code, w.record, w.record.members.size() - 1, &*states, "已加入房间");
  }
  throw StoreUnavailable("room contended");
}

void RoomService::HeardWhileBusy(const std::vector<uint8_t>& body) {
  RoomRequest request;
  try {
    request = DecodeRequest(body.data(), body.size());
  } catch (const std::exception&) {
    return;
  }
  if (request.command != static_cast<uint32_t>(RoomCommand::kSync)) return;
  const RoomStore::Seen seen = ClaimedMember(request.memberToken);
  if (seen.memberId.empty()) return;
  store_.NoteSeen(request.roomCode, seen);
}

Async<RoomService::Result> RoomService::SyncOrLeave(const RoomRequest& request) {
  const RoomStore::Seen seen = ClaimedMember(request.memberToken);
  // Most requests are this: a Sync with nothing to tell, from a member whose
  // view is current. The store can answer it without the record.
  const bool mayBeQuiet = request.command == static_cast<uint32_t>(RoomCommand::kSync) && !request.hasState &&
                          (request.action.id == 0 || request.action.kind == 0);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    co_await PauseBeforeRetry(attempt);
    RoomStore::Loaded loaded;
    if (mayBeQuiet && attempt == 0) {
      RoomStore::Glance glance = co_await store_.LoadUnlessQuiet(
          request.roomCode, seen, {request.revision, settings_.activeWindowMs, settings_.expireMs});
      if (glance.quiet) co_return QuietAnswer(request, seen.memberId, glance.revision, glance.members);
      loaded = std::move(glance.loaded);
    } else {
      loaded = co_await store_.Load(request.roomCode, seen);
    }
    if (!loaded.found) co_return Refused(kStatusRefused, kNoMembershipMessage, "no_room");
    const uint64_t now = loaded.nowMs;
    Work w{std::move(loaded.record), {}};
    Refresh(w, now);
    const size_t self = FindByToken(w.record, request.memberToken);
    if (self == w.record.members.size()) {
      if (w.record.members.empty()) co_await store_.Commit(request.roomCode, loaded.version, w.Finish(), now, {});
      co_return Refused(kStatusRefused, kNoMembershipMessage, "no_room");
    }

    StoredMember& me = w.record.members[self];
    if (!me.active || now - std::min(now, me.lastSeenMs) >= kSeenResolutionMs) {
      me.lastSeenMs = now;
      w.dirty = true;
    }
    if (!me.active) {
      me.active = true;
      ++w.record.revision;
    }

    if (request.command == static_cast<uint32_t>(RoomCommand::kLeave)) {
      w.Remove(self);
      ++w.record.revision;
      if (!co_await store_.Commit(request.roomCode, loaded.version, w.Finish(), now, {})) continue;
      Result left;
      left.response.message = "已退出房间";
      co_return left;
    }

    const RoomAction& action = request.action;
    if (action.id != 0 && action.kind != 0 && action.id > me.lastActionId) {
      // Consumed whatever the outcome: a refused action is never retried by the client.
      me.lastActionId = action.id;
      w.dirty = true;
      std::string refusal = co_await ApplyAction(w, self, action);
      if (!refusal.empty()) {
        if (!co_await store_.Commit(request.roomCode, loaded.version, w.Finish(), now, {})) continue;
        co_return Refused(kStatusRefused, std::move(refusal), "action");
      }
    }
    StoredMember& self2 = w.record.members[self];
    if (request.hasState) {
      EncodedState state = EncodedRequestState(request);
      std::string digest = StateDigest(*state);
      if (digest != self2.stateDigest) {
        self2.stateDigest = std::move(digest);
        self2.userId = request.state.userId;
        w.change.putStates.emplace_back(self2.id, std::move(state));
        ++w.record.revision;
        w.dirty = true;
      }
    }
    const bool withMembers = request.revision != w.record.revision;
    const std::vector<WantedState> wanted = withMembers ? w.Wanted() : std::vector<WantedState>{};
    std::optional<std::vector<EncodedState>> states;
    if (w.dirty) {
      states = co_await store_.Commit(request.roomCode, loaded.version, w.Finish(), now, wanted);
    } else if (withMembers) {
      states = co_await store_.ReadStates(request.roomCode, loaded.version, wanted);
    } else {
      states.emplace();
    }
    if (!states) continue;
    co_return Answer(request.roomCode, w.record, self, withMembers ? &*states : nullptr,
                     SyncedMessage(w.record.members.size()));
  }
  throw StoreUnavailable("room contended");
}

Async<std::string> RoomService::ApplyAction(Work& w, size_t selfIndex, const RoomAction& action) {
  StoredMember& self = w.record.members[selfIndex];
  StoredMember* target = w.Find(action.target);
  const auto kind = static_cast<RoomActionKind>(action.kind);
  if (kind == RoomActionKind::kUnpair) {
    const bool changed = !self.pairRequest.empty() || !self.pairedWith.empty();
    self.pairRequest.clear();
    if (!self.pairedWith.empty()) w.Unpair(self.pairedWith);
    self.pairedWith.clear();
    if (changed) ++w.record.revision;
    co_return std::string();
  }
  // A target that is not a member of this very room is refused: ids of other rooms mean nothing here.
  if (target == nullptr) co_return kTargetGoneMessage;
  if (target == &self) co_return kSelfTargetMessage;

  if (kind == RoomActionKind::kHint) {
    const std::optional<CueTarget> hinted = CueTargetFromWire(action.slot);
    if (!hinted || !CanBeHinted(*hinted)) co_return kBadHintSlotMessage;
    if (!target->active) co_return kTargetInactiveMessage;
    target->hintSlot = action.slot;
    target->hintId = co_await store_.NextHintId();
    target->hintFrom = self.id;
    target->hintFingerprint = action.fingerprint;
    ++w.record.revision;
    co_return std::string();
  }

  // Pair: a request that the other side confirms by asking back.
  if (self.pairedWith == target->id) co_return std::string();
  if (!self.pairedWith.empty()) {
    w.Unpair(self.pairedWith);
    self.pairedWith.clear();
  }
  if (target->pairRequest == self.id) {
    target->pairRequest.clear();
    self.pairRequest.clear();
    if (!target->pairedWith.empty()) w.Unpair(target->pairedWith);
    target->pairedWith = self.id;
    self.pairedWith = target->id;
  } else {
    self.pairRequest = target->id;
  }
  ++w.record.revision;
  co_return std::string();
}

void RoomService::Refresh(Work& w, uint64_t nowMs) const {
  bool changed = false;
  for (size_t i = w.record.members.size(); i-- > 0;) {
    StoredMember& m = w.record.members[i];
    const Standing standing = StandingAt(m, nowMs, settings_.activeWindowMs, settings_.expireMs);
    if (standing.expired) {
      w.Remove(i);
      changed = true;
      continue;
    }
    if (standing.active != m.active) {
      m.active = standing.active;
      changed = true;
    }
  }
  if (changed) {
    ++w.record.revision;
    w.dirty = true;
  }
}

}  // namespace tovra::server
