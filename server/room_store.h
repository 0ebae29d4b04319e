#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "room/room_types.h"

namespace tovra::server {

inline constexpr char kRoomMissingMessage[] = "房间不存在或已解散，请检查房间码";
inline constexpr char kTokenExpiredMessage[] = "成员身份已过期，请重新加入房间";
inline constexpr char kRoomFullMessage[] = "房间已满：最多 5 人";
inline constexpr char kServerFullMessage[] = "服务器房间数已达上限，请稍后再试";
inline constexpr char kTargetGoneMessage[] = "该队友已不在房间中";
inline constexpr char kTargetInactiveMessage[] = "该队友暂时离线，无法发送提示";
inline constexpr char kBadHintSlotMessage[] = "提示的位置无效";
inline constexpr char kSelfTargetMessage[] = "不能对自己执行该操作";

// Refusal status codes; clients only test for non-zero.
inline constexpr uint32_t kStatusBadRequest = 1;
inline constexpr uint32_t kStatusRefused = 2;
inline constexpr uint32_t kStatusUnauthorized = 3;
inline constexpr uint32_t kStatusFull = 4;

struct StoreSettings {
  uint64_t activeWindowMs = 5000;  // several Sync periods: one lost exchange does not dim a row
  uint64_t expireMs = 30000;       // silent this long: removed
  size_t maxRooms = 5000;          // bounds memory at about 5000 x 330 KB of member states
  // Wall-clock microseconds; hint ids start from it so that they keep growing across restarts.
  std::function<uint64_t()> wallMicros;
};

// What one request did, for the request log line.
struct HandledRequest {
  std::vector<uint8_t> body;
  uint32_t command = 0;
  uint32_t status = 0;
};

// The rooms, in memory. Every public call takes the one mutex, so the HTTP
// layer may call from any thread. Time is passed in (steady milliseconds).
class RoomStore {
 public:
  explicit RoomStore(StoreSettings settings = {});

  // Decodes one request body and answers it; a body that cannot be read gets a refusal.
  HandledRequest HandleBody(const uint8_t* data, size_t size, uint64_t nowMs);
  RoomResponse Handle(const RoomRequest& request, uint64_t nowMs);
  // Removes silent members and empty rooms, and refreshes `active`.
  void Sweep(uint64_t nowMs);

  size_t RoomCount() const;
  size_t MemberCount() const;

 private:
  struct Member {
    std::string id;
    std::string secret;
    MemberState state;
    std::string pairedWith;
    std::string pairRequest;  // memberId asked to pair with, not yet answered
    int32_t hintSlot = -1;
    uint64_t hintId = 0;
    std::string hintFrom;
    uint64_t hintFingerprint = 0;
    uint64_t lastSeenMs = 0;
    uint64_t lastActionId = 0;
    bool active = true;
  };
  struct Room {
    std::vector<Member> members;
    uint64_t revision = 1;
  };

  RoomResponse CreateRoom(const RoomRequest& request, uint64_t nowMs);
  RoomResponse JoinRoom(const RoomRequest& request, uint64_t nowMs);
  RoomResponse SyncOrLeave(const RoomRequest& request, uint64_t nowMs);
  RoomResponse AddMember(const std::string& code, Room& room, const RoomRequest& request, uint64_t nowMs,
                         const char* message);
  // Refreshes `active` and drops expired members; true when anything changed.
  bool Refresh(Room& room, uint64_t nowMs);
  void RemoveMember(Room& room, size_t index);
  std::string ApplyAction(Room& room, Member& self, const RoomAction& action);
  RoomResponse Answer(const std::string& code, const Room& room, const Member& self, bool withMembers,
                      std::string message) const;
  uint64_t NextHintId();

  StoreSettings settings_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Room> rooms_;
  uint64_t lastHintId_ = 0;
};

}  // namespace tovra::server
