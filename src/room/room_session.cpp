/*
 * Passes the UI thread's wishes to one worker thread and hands the published room back, all
 * through fields guarded by a single mutex. Connect starts the thread on its first call and leaves
 * a pending command; later calls reuse the running thread. A generation counter tells TakeSnapshot
 * whether there is anything new to copy. Stop raises a flag, wakes the worker and waits for it to
 * end.
 */
#include "room/room_session.h"

#include "common/text_convert.h"

namespace tovra {

RoomSession::RoomSession(RoomTransport transport, std::shared_ptr<RoomClock> clock, std::wstring serverUrl)
    : transport_(std::move(transport)),
      clock_(clock ? std::move(clock) : std::make_shared<SteadyRoomClock>()),
      serverUrl_(std::move(serverUrl)) {}

RoomSession::~RoomSession() {
  Stop();
}

void RoomSession::Connect(bool create, const std::wstring& code) {
  std::lock_guard<std::mutex> lock(mutex_);
  joinCode_ = WideToUtf8(code);
  pendingCommand_ = static_cast<uint32_t>(create ? RoomCommand::kCreate : RoomCommand::kJoin);
  // Actions queued for the previous room must not reach the new one.
  actions_.clear();
  statusText_ = kConnectingStatus;
  ++generation_;
  if (!worker_.joinable()) worker_ = std::thread(&RoomSession::WorkerMain, this);
  wake_.notify_all();
}

void RoomSession::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!worker_.joinable()) return;
  pendingCommand_ = static_cast<uint32_t>(RoomCommand::kLeave);
  wake_.notify_all();
}

void RoomSession::EnqueueAction(RoomActionKind kind, const RoomMember* member, int32_t slot, uint64_t fingerprint) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!connected_) return;
  // With 8 waiting, a further action is dropped silently and uses up no id.
  if (actions_.size() < kMaxQueuedActions) {
    RoomAction action;
    action.id = ++lastActionId_;
    action.kind = static_cast<uint32_t>(kind);
    action.slot = slot;
    if (member != nullptr) action.target = member->memberId;
    action.fingerprint = fingerprint;
    actions_.push_back(std::move(action));
  }
  wake_.notify_all();
}

void RoomSession::SetLocalState(MemberState state) {
  std::lock_guard<std::mutex> lock(mutex_);
  localState_ = std::move(state);
}

void RoomSession::SetMembershipMemory(std::shared_ptr<MembershipMemory> memory) {
  std::lock_guard<std::mutex> lock(mutex_);
  memory_ = std::move(memory);
}

void RoomSession::SetServerUrl(std::wstring serverUrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  serverUrl_ = std::move(serverUrl);
}

bool RoomSession::TakeSnapshot(RoomSnapshot& snapshot) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A fresh snapshot holds generation 0, so it gets nothing before the first Connect.
  if (snapshot.generation == generation_) return false;
  snapshot.roomCode = roomCode_;
  snapshot.selfMemberId = selfMemberId_;
  snapshot.statusText = statusText_;
  snapshot.members = members_;
  snapshot.connected = connected_;
  snapshot.generation = generation_;
  return true;
}

void RoomSession::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  // Joined without the mutex, which the worker may need to finish; a second Stop finds nothing to
  // join.
  if (worker_.joinable()) worker_.join();
}

}  // namespace tovra
