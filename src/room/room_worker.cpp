// The room worker loop: the only code that talks to the room server.
#include <exception>
#include <optional>
#include <utility>

#include "room/room_session.h"
#include "room/room_wire.h"

namespace tovra {

namespace {

constexpr uint64_t kInRoomPeriodMs = 750;
constexpr uint64_t kIdlePeriodMs = 1000;
constexpr uint64_t kFailurePauseMs = 1500;

bool MeansMembershipGone(const std::string& message) {
  return message.find("过期") != std::string::npos || message.find("不存在") != std::string::npos;
}

}  // namespace

struct RoomSession::Link {
  std::string roomCode;
  std::string memberToken;
  uint64_t revision = 0;
  std::vector<uint8_t> lastSentState;  // encoding of the last state the server accepted
};

void RoomSession::WorkerMain() noexcept {
  try {
    RunWorker();
  } catch (...) {
    // Only running out of memory gets here; the thread ends and Stop still joins it.
  }
}

void RoomSession::BestEffortLeave(const Link& link, const std::wstring& url) {
  try {
    transport_(url, EncodeRequest(RoomCommand::kLeave, link.roomCode, link.memberToken, link.revision, std::nullopt,
                                  RoomAction{}));
  } catch (const std::exception&) {
    // Best effort: the server forgets silent members on its own.
  }
}

void RoomSession::RunWorker() {
  Link link;
  std::wstring url;
  for (;;) {
    uint32_t command = 0;
    MemberState state;
    std::string joinCode;
    RoomAction action;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const uint64_t deadline = clock_->NowMs() + (link.memberToken.empty() ? kIdlePeriodMs : kInRoomPeriodMs);
      clock_->WaitUntil(lock, wake_, deadline,
                        [this] { return stopRequested_ || pendingCommand_ != 0 || !actions_.empty(); });
      if (stopRequested_) {
        url = serverUrl_;
        break;
      }
      command = std::exchange(pendingCommand_, 0);
      state = localState_;
      joinCode = joinCode_;
      if (!actions_.empty()) action = actions_.front();
      url = serverUrl_;
    }

    RoomCommand send = static_cast<RoomCommand>(command);
    bool fresh = false;
    if (command == 0) {
      if (link.memberToken.empty()) continue;
      send = RoomCommand::kSync;
    } else if (send == RoomCommand::kCreate || send == RoomCommand::kJoin) {
      if (!link.memberToken.empty()) {
        BestEffortLeave(link, url);
        if (memory_) memory_->Forget();
      }
      link = Link{};
      if (send == RoomCommand::kJoin) link.roomCode = joinCode;
      action = RoomAction{};
      fresh = true;
    }

    // A Join into the room this program was in when it last ended without
    // leaving carries that membership's token, the proof that lets the server
    // replace the old entry.
    std::string token = link.memberToken;
    if (fresh && send == RoomCommand::kJoin && memory_) token = memory_->Recall(CanonicalRoomCode(link.roomCode));

    std::vector<uint8_t> encoded = EncodeMemberState(state);
    const bool attach = fresh || encoded != link.lastSentState;
    RoomResponse response;
    std::string failure;
    bool failed = false;
    try {
      const std::vector<uint8_t> body =
          EncodeRequest(send, link.roomCode, token, link.revision,
                        attach ? std::optional<MemberState>(std::move(state)) : std::nullopt, action);
      response = DecodeResponse(transport_(url, body));
    } catch (const std::exception& e) {
      failed = true;
      failure = e.what();
    }

    std::unique_lock<std::mutex> lock(mutex_);
    if (failed) {
      connected_ = false;
      statusText_ = failure;
      ++generation_;
      if (fresh && pendingCommand_ == 0) pendingCommand_ = command;
      // Neither a new command nor an action cuts this pause short: a failing
      // server is not hammered by clicks.
      clock_->WaitUntil(lock, wake_, clock_->NowMs() + kFailurePauseMs, [this] { return stopRequested_; });
      continue;
    }

    if (action.id != 0 && !actions_.empty() && actions_.front().id == action.id) actions_.pop_front();
    if (response.status == 0) {
      link.roomCode = response.roomCode;
      link.memberToken = response.memberToken;
      link.revision = response.revision;
      if (attach) link.lastSentState = std::move(encoded);
      roomCode_ = link.roomCode;
      selfMemberId_ = response.selfMemberId;
      connected_ = !roomCode_.empty();
      if (response.hasMembers) members_ = std::move(response.members);
      if (send == RoomCommand::kLeave) {
        members_.clear();
        actions_.clear();
      }
      if (memory_ && (fresh || send == RoomCommand::kLeave)) {
        if (link.roomCode.empty()) {
          memory_->Forget();
        } else {
          memory_->Remember(link.roomCode, link.memberToken);
        }
      }
      statusText_ = fresh ? kConnectedStatus : response.message;
    } else {
      statusText_ = response.message;
      connected_ = false;
      if (fresh || MeansMembershipGone(response.message)) {
        if (memory_ && MeansMembershipGone(response.message)) memory_->Forget();
        link.memberToken.clear();
        link.roomCode.clear();
        roomCode_.clear();
        selfMemberId_.clear();
        members_.clear();
        actions_.clear();
      }
    }
    ++generation_;
  }

  // Shutdown: one Leave, so teammates see us go at once rather than after
  // the server's timeout; the membership is then not worth remembering.
  if (!link.memberToken.empty()) BestEffortLeave(link, url);
  if (memory_) memory_->Forget();
}

}  // namespace tovra
