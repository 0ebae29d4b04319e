/*
 * Holds rooms in a map guarded by one mutex and answers create, join, sync and leave requests
 * against it. A body enters through HandleBody, is decoded, goes to Handle, which takes the lock
 * and picks the handler, and comes back as an encoded response. The private helpers rely on that
 * lock and do not take it themselves. Time is passed in as nowMs; join, sync and leave first run
 * Refresh, so silent members are settled before anything is decided. Changes that members can see
 * raise room.revision, and a sync compares it with the client's to decide whether to send the
 * member list.
 */
#include "room_store.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "room/room_wire.h"
#include "room_secrets.h"

namespace tovra::server {
namespace {

RoomResponse Refusal(uint32_t status, std::string message) {
  RoomResponse r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

uint64_t SystemMicros() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Accepts 0 to 7, -2 and -3; -1, -4 and 8 are refused.
bool HintSlotValid(int32_t slot) {
  return (slot >= 0 && slot <= 7) || slot == -2 || slot == -3;
}

}  // namespace

RoomStore::RoomStore(StoreSettings settings) : settings_(std::move(settings)) {
  // NextHintId calls the clock without checking it, so an empty one is replaced here.
  if (!settings_.wallMicros) settings_.wallMicros = SystemMicros;
}

HandledRequest RoomStore::HandleBody(const uint8_t* data, size_t size, uint64_t nowMs) {
  HandledRequest out;
  RoomResponse response;
  try {
    const RoomRequest request = DecodeRequest(data, size);
    // Set only once decoding has succeeded: while it is 0, the handler below treats a
    // runtime_error as a decoding fault and sends its text.
    out.command = request.command;
    response = Handle(request, nowMs);
  } catch (const std::runtime_error& e) {
    // Decoding faults carry their own wording; anything else is ours.
    response = Refusal(out.command == 0 ? kStatusBadRequest : kStatusRefused,
                       out.command == 0 ? e.what() : "服务器内部错误，请稍后再试");
  } catch (const std::exception&) {
    response = Refusal(kStatusRefused, "服务器内部错误，请稍后再试");
  }
  out.status = response.status;
  out.body = EncodeResponse(response);
  return out;
}

RoomResponse RoomStore::Handle(const RoomRequest& request, uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (static_cast<RoomCommand>(request.command)) {
    case RoomCommand::kCreate:
      return CreateRoom(request, nowMs);
    case RoomCommand::kJoin:
      return JoinRoom(request, nowMs);
    case RoomCommand::kSync:
    case RoomCommand::kLeave:
      return SyncOrLeave(request, nowMs);
    default:
      return Refusal(kStatusBadRequest, "请求格式错误：未知命令");
  }
}

RoomResponse RoomStore::CreateRoom(const RoomRequest& request, uint64_t nowMs) {
  if (rooms_.size() >= settings_.maxRooms) return Refusal(kStatusFull, kServerFullMessage);
  std::string code;
  // A code already in use must be drawn again, or rooms_[code] would return the live room and put
  // the creator into it.
  do code = NewRoomCode();
  while (rooms_.count(code) != 0);
  Room& room = rooms_[code];
  return AddMember(code, room, request, nowMs, "房间已创建");
}

RoomResponse RoomStore::JoinRoom(const RoomRequest& request, uint64_t nowMs) {
  // Only joining folds case. SyncOrLeave looks the code up as sent, so clients must go on with the
  // roomCode from the answer.
  const std::string code = UpperAscii(request.roomCode);
  auto it = rooms_.find(code);
  if (it == rooms_.end()) return Refusal(kStatusRefused, kRoomMissingMessage);
  // Must precede the size check, so that expired members free their places.
  Refresh(it->second, nowMs);
  if (it->second.members.size() >= kMaxMembers) return Refusal(kStatusFull, kRoomFullMessage);
  // An empty room left by Refresh is refilled rather than deleted: the code is still valid.
  return AddMember(code, it->second, request, nowMs, "已加入房间");
}

RoomResponse RoomStore::AddMember(const std::string& code, Room& room, const RoomRequest& request, uint64_t nowMs,
                                  const char* message) {
  Member m;
  // Tokens, pairs and hints name a member by id alone, so ids must be unique within the room.
  do m.id = NewMemberId();
  while (std::any_of(room.members.begin(), room.members.end(), [&](const Member& o) { return o.id == m.id; }));
  m.secret = NewTokenSecret();
  if (request.hasState) m.state = request.state;
  m.lastSeenMs = nowMs;
  room.members.push_back(std::move(m));
  ++room.revision;
  return Answer(code, room, room.members.back(), true, message);
}

RoomResponse RoomStore::SyncOrLeave(const RoomRequest& request, uint64_t nowMs) {
  auto it = rooms_.find(request.roomCode);
  if (it == rooms_.end()) return Refusal(kStatusRefused, kRoomMissingMessage);
  Room& room = it->second;
  // Runs before the token is checked: a member past the expiry is already gone, and a late sync
  // cannot revive it.
  Refresh(room, nowMs);

  // The token alone says who is asking: "<memberId>.<secret>".
  const std::string& token = request.memberToken;
  const size_t dot = token.find('.');
  // The member count stands for "not found". It stays so for a token without a dot, an unknown id
  // or a wrong secret.
  size_t self = room.members.size();
  if (dot != std::string::npos) {
    const std::string_view id(token.data(), dot), secret(token.data() + dot + 1, token.size() - dot - 1);
    for (size_t i = 0; i < room.members.size(); ++i) {
      if (room.members[i].id == id) {
        if (SecretsEqual(room.members[i].secret, secret)) self = i;
        break;
      }
    }
  }
  if (self == room.members.size()) {
    // Refresh may just have removed the last member. The erase ends the life of `room`, so nothing
    // may use it afterwards.
    if (room.members.empty()) rooms_.erase(it);
    return Refusal(kStatusUnauthorized, kTokenExpiredMessage);
  }

  Member& me = room.members[self];
  me.lastSeenMs = nowMs;
  // After 6000 ms of silence with a 5000 ms window, Refresh has just marked this member inactive
  // and this marks it active again, so the revision rises twice.
  if (!me.active) {
    me.active = true;
    ++room.revision;
  }

  if (request.command == static_cast<uint32_t>(RoomCommand::kLeave)) {
    // Erasing the member invalidates `me`; the answer below is built without it.
    RemoveMember(room, self);
    ++room.revision;
    if (room.members.empty()) rooms_.erase(it);
    RoomResponse left;
    left.message = "已退出房间";
    return left;
  }

  const RoomAction& action = request.action;
  // Ids must grow per member. After action 7, a repeated 7 is skipped and the sync still succeeds;
  // an id or kind of 0 means no action.
  const bool newAction = action.id != 0 && action.kind != 0 && action.id > me.lastActionId;
  if (newAction) {
    // Consumed whatever the outcome: a refused action is never retried by the client.
    me.lastActionId = action.id;
    std::string refusal = ApplyAction(room, me, action);
    // Returns before the state is stored, so a state sent with a refused action has no effect.
    if (!refusal.empty()) return Refusal(kStatusRefused, std::move(refusal));
  }
  if (request.hasState && !(request.state == me.state)) {
    me.state = request.state;
    ++room.revision;
  }
  const size_t count = room.members.size();
  // Tests for difference, not for "older": a client whose revision is ahead also gets the full
  // list.
  return Answer(request.roomCode, room, me, request.revision != room.revision,
                "已同步 · 房间内 " + std::to_string(count) + " 人");
}

// Returns an empty string on success, otherwise the message for the refusal. Pairs are kept
// symmetric: whenever one side's pairedWith is cleared, the partner's is too.
std::string RoomStore::ApplyAction(Room& room, Member& self, const RoomAction& action) {
  Member* target = nullptr;
  for (Member& m : room.members) {
    if (m.id == action.target) target = &m;
  }
  const auto kind = static_cast<RoomActionKind>(action.kind);
  // Handled before the target checks because it needs no target. It also withdraws a request still
  // pending.
  if (kind == RoomActionKind::kUnpair) {
    bool changed = !self.pairRequest.empty();
    self.pairRequest.clear();
    for (Member& m : room.members) {
      if (!self.pairedWith.empty() && m.id == self.pairedWith) m.pairedWith.clear();
    }
    changed |= !self.pairedWith.empty();
    self.pairedWith.clear();
    if (changed) ++room.revision;
    return {};
  }
  // A target that is not a member of this very room is refused: ids of other rooms mean nothing here.
  if (target == nullptr) return kTargetGoneMessage;
  if (target == &self) return kSelfTargetMessage;

  if (kind == RoomActionKind::kHint) {
    if (!HintSlotValid(action.slot)) return kBadHintSlotMessage;
    if (!target->active) return kTargetInactiveMessage;
    target->hintSlot = action.slot;
    // A member holds one hint, so a newer one overwrites it; the fresh id lets a repeat of the
    // same slot be told apart.
    target->hintId = NextHintId();
    target->hintFrom = self.id;
    target->hintFingerprint = action.fingerprint;
    ++room.revision;
    return {};
  }

  // Pair: a request that the other side confirms by asking back.
  if (self.pairedWith == target->id) return {};
  // The old pair ends as soon as a new partner is asked, not when that one agrees: if a is paired
  // with b and asks c, a and b are both single at once.
  if (!self.pairedWith.empty()) {
    for (Member& m : room.members) {
      if (m.id == self.pairedWith) m.pairedWith.clear();
    }
    self.pairedWith.clear();
  }
  if (target->pairRequest == self.id) {
    target->pairRequest.clear();
    self.pairRequest.clear();
    if (!target->pairedWith.empty()) {
      for (Member& m : room.members) {
        if (m.id == target->pairedWith) m.pairedWith.clear();
      }
    }
    target->pairedWith = self.id;
    self.pairedWith = target->id;
  } else {
    // Replaces an earlier pending request, so a member waits for one answer at a time.
    self.pairRequest = target->id;
  }
  ++room.revision;
  return {};
}

bool RoomStore::Refresh(Room& room, uint64_t nowMs) {
  bool changed = false;
  // Goes backwards so that removing index i does not shift members still to be visited. The
  // revision rises once, however many members changed.
  for (size_t i = room.members.size(); i-- > 0;) {
    Member& m = room.members[i];
    // A nowMs behind lastSeenMs counts as no silence; the unsigned subtraction would otherwise
    // wrap and expire the member.
    const uint64_t silent = nowMs > m.lastSeenMs ? nowMs - m.lastSeenMs : 0;
    if (silent > settings_.expireMs) {
      RemoveMember(room, i);
      changed = true;
      continue;
    }
    const bool active = silent <= settings_.activeWindowMs;
    if (active != m.active) {
      m.active = active;
      changed = true;
    }
  }
  if (changed) ++room.revision;
  return changed;
}

// Also drops pairs and requests that point at the leaver. Raising the revision is left to the
// caller.
void RoomStore::RemoveMember(Room& room, size_t index) {
  // Copied because the erase destroys the original, and the loop still needs it.
  const std::string id = room.members[index].id;
  room.members.erase(room.members.begin() + static_cast<std::ptrdiff_t>(index));
  for (Member& m : room.members) {
    if (m.pairedWith == id) m.pairedWith.clear();
    if (m.pairRequest == id) m.pairRequest.clear();
  }
}

RoomResponse RoomStore::Answer(const std::string& code, const Room& room, const Member& self, bool withMembers,
                               std::string message) const {
  RoomResponse r;
  r.message = std::move(message);
  r.roomCode = code;
  r.memberToken = self.id + "." + self.secret;
  r.selfMemberId = self.id;
  r.revision = room.revision;
  r.hasMembers = withMembers;
  if (!withMembers) return r;
  for (const Member& m : room.members) {
    RoomMember out;
    out.memberId = m.id;
    out.pairedWith = m.pairedWith;
    out.hintFrom = m.hintFrom;
    out.state = m.state;
    // 1 is paired, 2 is waiting for an answer, 0 is neither; a pair wins over a request.
    out.pairState = !m.pairedWith.empty() ? 1u : !m.pairRequest.empty() ? 2u : 0u;
    out.hintSlot = m.hintSlot;
    out.active = m.active;
    out.hintId = m.hintId;
    out.hintFingerprint = m.hintFingerprint;
    r.members.push_back(std::move(out));
  }
  return r;
}

uint64_t RoomStore::NextHintId() {
  // With a last id of 100, a clock at 90 gives 101 and a clock at 500 gives 500. The clock keeps
  // ids growing after a restart, when the last id is lost.
  lastHintId_ = std::max(lastHintId_ + 1, settings_.wallMicros());
  return lastHintId_;
}

// Removes rooms that no request touches any more; they count towards maxRooms until then.
void RoomStore::Sweep(uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    Refresh(it->second, nowMs);
    it = it->second.members.empty() ? rooms_.erase(it) : std::next(it);
  }
}

size_t RoomStore::RoomCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_.size();
}

size_t RoomStore::MemberCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& [code, room] : rooms_) n += room.members.size();
  return n;
}

}  // namespace tovra::server
