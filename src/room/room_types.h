#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovra {

// Request command codes; the values travel on the wire.
enum class RoomCommand : uint32_t { kNone = 0, kCreate = 1, kJoin = 2, kSync = 3, kLeave = 4 };

enum class RoomActionKind : uint32_t { kNone = 0, kPair = 1, kHint = 2, kUnpair = 3 };

// One shared candidate portrait: 64 x 64 RGB565 little-endian, top row first.
struct CandidateImage {
  uint32_t slot = 0;
  std::vector<uint8_t> pixels;

  bool operator==(const CandidateImage&) const = default;
};

// What one member publishes about itself. Strings are UTF-8 bytes.
struct MemberState {
  uint64_t userId = 0;
  uint64_t heroId = 0;
  uint64_t fingerprint = 0;
  int32_t slot = -1;
  int32_t team = -1;
  int32_t color = -1;
  int32_t focusSlot = -1;
  std::string sessionKey;
  std::string userIdList;
  std::string playerName;
  uint32_t flags = 0;
  std::vector<CandidateImage> candidates;

  bool operator==(const MemberState&) const = default;
};

// One queued outgoing action; id 0 is "no action".
struct RoomAction {
  uint64_t id = 0;
  uint32_t kind = 0;
  int32_t slot = -1;
  std::string target;
  uint64_t fingerprint = 0;

  bool operator==(const RoomAction&) const = default;
};

// Where a member stands in a pairing, as the list shows it to the room.
enum class PairState : uint32_t { kNone = 0, kPaired = 1, kRequested = 2 };

// One entry of the server's member list.
struct RoomMember {
  std::string memberId;
  std::string pairedWith;
  std::string hintFrom;
  MemberState state;
  PairState pairState = PairState::kNone;
  int32_t hintSlot = -1;
  bool active = false;
  uint64_t hintId = 0;
  uint64_t hintFingerprint = 0;

  bool operator==(const RoomMember&) const = default;
};

struct RoomResponse {
  uint32_t status = 0;
  std::string message;
  // Only meaningful when status is 0.
  std::string roomCode;
  std::string memberToken;
  std::string selfMemberId;
  uint64_t revision = 0;
  bool hasMembers = false;
  std::vector<RoomMember> members;

  bool operator==(const RoomResponse&) const = default;
};

// A decoded request body, as the server reads it.
struct RoomRequest {
  uint32_t command = 0;
  std::string roomCode;
  std::string memberToken;
  uint64_t revision = 0;
  bool hasState = false;
  MemberState state;
  RoomAction action;
};

}  // namespace tovra
