#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "room/room_types.h"
#include "room/wire_bytes.h"

namespace tovra {

// Read limits of the room messages. The client enforces them on responses and
// the server on requests, so neither side can be made to hold more than this.
inline constexpr char kRoomMagic[4] = {'T', 'V', 'W', '1'};
inline constexpr uint32_t kMessageLimit = 1024;
inline constexpr uint32_t kRoomCodeLimit = 16;
inline constexpr uint32_t kMemberTokenLimit = 128;
inline constexpr uint32_t kMemberIdLimit = 64;
inline constexpr uint32_t kStateStringLimit = 512;
inline constexpr uint32_t kMaxMembers = 5;
inline constexpr uint32_t kMaxCandidates = 8;
inline constexpr uint32_t kCandidateSlots = 8;
inline constexpr uint32_t kCandidateBytes = 8192;

// A room code as the server keys it: a typed code matches whatever its ASCII case.
inline std::string CanonicalRoomCode(std::string code) {
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return code;
}

// The texts the client shows for a response it cannot read.
extern const WireErrors kResponseErrors;
inline constexpr char kResponseVersionError[] = "服务器响应版本错误";

// ---- member state (both directions)
std::vector<uint8_t> EncodeMemberState(const MemberState& state);
void AppendMemberState(std::vector<uint8_t>& out, const MemberState& state);
MemberState ReadMemberState(WireReader& reader);

// ---- client side
std::vector<uint8_t> EncodeRequest(RoomCommand command, const std::string& roomCode, const std::string& memberToken,
                                   uint64_t revision, const std::optional<MemberState>& state,
                                   const RoomAction& action);
// Throws std::runtime_error with the user-facing text on any violation.
RoomResponse DecodeResponse(const std::vector<uint8_t>& body);
// The same from bytes in place, e.g. the body inside a received HTTP answer.
RoomResponse DecodeResponse(const uint8_t* data, size_t size);

// ---- server side
std::vector<uint8_t> EncodeResponse(const RoomResponse& response);
// The same bytes, with member i's state taken as already encoded (EncodeMemberState) from
// encodedStates[i] where that is given: a full member list is then one copy of the stored states.
std::vector<uint8_t> EncodeResponse(const RoomResponse& response,
                                    const std::vector<const std::vector<uint8_t>*>& encodedStates);

// A response whose given states are not copied at all: `bytes` is the rest,
// and each splice names where in it a state's bytes belong. A server sends
// the pieces as they are (a full list is about 330 KB of stored states).
struct SplicedResponse {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<size_t, const std::vector<uint8_t>*>> splices;  // ascending offsets

  size_t Size() const;
  std::vector<uint8_t> Join() const;
};
SplicedResponse EncodeSplicedResponse(const RoomResponse& response,
                                      const std::vector<const std::vector<uint8_t>*>& encodedStates);
// Throws std::runtime_error with a short Chinese text naming the fault.
RoomRequest DecodeRequest(const uint8_t* data, size_t size);
// The largest request body that can pass DecodeRequest.
size_t MaxRequestSize();

}  // namespace tovra
