#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "room/room_clock.h"
#include "room/room_transport.h"
#include "room/room_types.h"

namespace tovra {

// The user-interface thread's copy of the published room.
struct RoomSnapshot {
  std::string roomCode;
  std::string selfMemberId;
  std::string statusText;
  std::vector<RoomMember> members;
  bool connected = false;
  uint64_t generation = 0;
};

inline constexpr char kConnectingStatus[] = "正在连接房间…";
inline constexpr char kConnectedStatus[] = "已连接，将房间码发给队友";
inline constexpr size_t kMaxQueuedActions = 8;

// Where the room worker keeps its membership (room code and member token)
// beyond the program's life. After a crash the old entry is still in the
// room, and only its token proves to the server that a Join into that room
// is the same player, so that the entry is replaced rather than kept for 30 s
// (or holding the last seat). Called on the worker thread only. The token is
// a secret: an implementation must not keep it in the clear.
class MembershipMemory {
 public:
  virtual ~MembershipMemory() = default;
  virtual void Remember(const std::string& roomCode, const std::string& memberToken) = 0;
  // The token kept for this room (its code as the server spells it), or empty.
  virtual std::string Recall(const std::string& roomCode) = 0;
  virtual void Forget() = 0;
};

// The one object the room worker shares with the user-interface thread. All
// public operations are for the UI thread; the worker alone does network I/O
// and never holds the mutex while doing it.
class RoomSession {
 public:
  explicit RoomSession(RoomTransport transport, std::shared_ptr<RoomClock> clock = nullptr,
                       std::wstring serverUrl = kDefaultServerUrl);
  ~RoomSession();
  RoomSession(const RoomSession&) = delete;
  RoomSession& operator=(const RoomSession&) = delete;

  void Connect(bool create, const std::wstring& code);
  void Leave();
  // `member` is the action's target; none for Unpair.
  void EnqueueAction(RoomActionKind kind, const RoomMember* member, int32_t slot, uint64_t fingerprint);
  void SetLocalState(MemberState state);
  bool TakeSnapshot(RoomSnapshot& snapshot);
  void SetServerUrl(std::wstring serverUrl);
  // Before the first Connect.
  void SetMembershipMemory(std::shared_ptr<MembershipMemory> memory);
  void Stop();

 private:
  struct Link;  // the worker's private view of its membership

  void WorkerMain() noexcept;
  void RunWorker();
  void BestEffortLeave(const Link& link, const std::wstring& url);

  RoomTransport transport_;
  std::shared_ptr<RoomClock> clock_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread worker_;
  bool stopRequested_ = false;
  uint32_t pendingCommand_ = 0;
  std::string joinCode_;
  MemberState localState_;
  std::string roomCode_;
  std::string selfMemberId_;
  std::string statusText_;
  std::vector<RoomMember> members_;
  bool connected_ = false;
  uint64_t generation_ = 0;
  uint64_t lastActionId_ = 0;
  std::deque<RoomAction> actions_;
  std::wstring serverUrl_;
  std::shared_ptr<MembershipMemory> memory_;  // set before the worker starts; read by it alone
};

}  // namespace tovra
