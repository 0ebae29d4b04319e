#pragma once

#include "room_async.h"
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "address_budget.h"
#include "room/room_types.h"
#include "room/room_wire.h"
#include "room_store.h"
#include "room_writers.h"

namespace tovra::server {

inline constexpr char kRoomMissingMessage[] = "房间不存在或已解散，请检查房间码";
// Sync and Leave answer a wrong token and an unknown code alike, so that a
// token guesser learns nothing about which codes exist. The client drops its
// room on "不存在".
inline constexpr char kNoMembershipMessage[] = "房间不存在或成员身份已失效，请重新加入房间";
inline constexpr char kRoomFullMessage[] = "房间已满：最多 5 人";
inline constexpr char kServerFullMessage[] = "服务器房间数已达上限，请稍后再试";
inline constexpr char kTooManyAttemptsMessage[] = "尝试次数过多，请一分钟后再试";
inline constexpr char kTargetGoneMessage[] = "该队友已不在房间中";
inline constexpr char kTargetInactiveMessage[] = "该队友暂时离线，无法发送提示";
inline constexpr char kBadHintSlotMessage[] = "提示的位置无效";
inline constexpr char kSelfTargetMessage[] = "不能对自己执行该操作";
inline constexpr char kInternalErrorMessage[] = "服务器内部错误，请稍后再试";
inline constexpr char kBadNameMessage[] = "玩家名称不是有效的 UTF-8 文本，本次状态未保存";
inline constexpr char kMemberBusyMessage[] = "请求过于频繁，请稍后再试";
inline constexpr char kStoreFullMessage[] = "服务器存储已满，本次更改未保存，请稍后再试";

// Syncs and Leaves of one member that an instance serves at once. Its own
// client sends one request at a time; a member that sends many at once would
// make its teammates' changes lose commit after commit to its own.
inline constexpr int kInFlightPerMember = 2;

// Refusal status codes; clients only test for non-zero.
inline constexpr uint32_t kStatusBadRequest = 1;
inline constexpr uint32_t kStatusRefused = 2;
inline constexpr uint32_t kStatusFull = 4;
inline constexpr uint32_t kStatusLimited = 5;

// The store stamps a syncing member's last-seen time as it loads the room.
// Where it could not (a room written before the store kept last-seen times
// of its own), the commit writes it, at most this often. It is far below the
// active window, so a member that keeps syncing never looks silent.
inline constexpr uint64_t kSeenResolutionMs = 1000;

struct ServiceSettings {
  uint64_t activeWindowMs = 5000;  // several Sync periods: one lost exchange does not dim a row
  uint64_t expireMs = 30000;       // silent this long: removed
  size_t maxRooms = 5000;          // bounds memory at about 5000 x 330 KB of member states
  uint32_t failedJoinsPerMinute = 20;
  uint32_t createsPerMinute = 30;
  // This instance's own milliseconds, for the per-address budgets.
  std::function<uint64_t()> localMs;
};

// How long a store keeps a room after its last commit: the expiry, and the
// resolution at which the store renews the room, so that a room always
// outlives its last Sync by the expiry.
inline uint64_t RoomLifetimeMs(const ServiceSettings& s, uint64_t renewResolutionMs = kSeenResolutionMs) {
  return s.expireMs + renewResolutionMs;
}

// What one request did, for the log line and the metrics.
struct HandledRequest {
  // The answer's bytes with the stored states spliced in, not copied; `states` keeps those alive.
  SplicedResponse body;
  std::vector<EncodedState> states;
  uint32_t command = 0;
  uint32_t status = 0;
  const char* reason = "ok";      // why it was refused
  bool storeUnavailable = false;  // nothing to answer: the HTTP layer says 503
};

// The room rules, over any RoomStore. Safe to call from many threads and from
// many instances sharing one store: each request is one optimistic
// transaction that starts again when another one changed the room first.
// A request is a coroutine: while the store answers, its thread serves others.
class RoomService {
 public:
  struct Result;

  explicit RoomService(RoomStore& store, ServiceSettings settings = {});

  // Decodes one request body and answers it; a body that cannot be read gets a refusal.
  Async<HandledRequest> HandleBody(std::vector<uint8_t> body, std::string clientAddress = {});
  // Throws StoreUnavailable.
  Async<RoomResponse> Handle(RoomRequest request, std::string clientAddress = {});
  // A request the instance answers busy without working on it. A Sync among
  // them still tells that its member is there: a refused member would
  // otherwise go unseen, its row dim, and every teammate's next answer be
  // the whole list, the work an overloaded instance can least afford.
  void HeardWhileBusy(const std::vector<uint8_t>& body);
  RoomStore& Store() { return store_; }

 private:
  struct Work;

  Async<Result> Dispatch(const RoomRequest& request, const std::string& clientAddress);
  Async<Result> Create(const RoomRequest& request);
  Async<Result> Join(const RoomRequest& request);
  Async<Result> SyncOrLeave(const RoomRequest& request);
  StoredMember NewMember(const RoomRequest& request, const EncodedState& state, uint64_t nowMs,
                         const RoomRecord& room) const;
  void Refresh(Work& w, uint64_t nowMs) const;
  Async<std::string> ApplyAction(Work& w, size_t self, const RoomAction& action);

  RoomStore& store_;
  ServiceSettings settings_;
  AddressBudget failedJoins_;
  AddressBudget creates_;
  std::mutex inFlightMutex_;
  std::unordered_map<std::string, int> inFlight_;  // by room code and claimed member id
  RoomWriters writers_;
};

}  // namespace tovra::server
