#pragma once

#include <cstdint>

#include "state/app_state.h"
#include "detect/slot_detection.h"
#include "logmon/game_session.h"
#include "room/room_types.h"

namespace tovra {

// Read-only views of the room as the user-interface thread last copied it.
// Pointers point into AppState and stay valid until the next snapshot.

// The member that speaks for a player of the current game, or nullptr when
// there is none or the member is in another game or another seat.
const RoomMember* RoomMemberForPlayer(const AppState& state, uint64_t userId);
// The member shown in right-column row (0-4) of the local team.
const RoomMember* RoomMemberForRow(const AppState& state, int32_t row);
// The local member: the first whose memberId is the snapshot's selfMemberId.
const RoomMember* LocalRoomMember(const AppState& state);
// The candidate shown under a lineup player who has not picked yet.
const SlotImage* FocusedCandidateFor(const AppState& state, const SessionPlayer& player);
// 64 x 64 RGB565 little-endian to opaque 0xAARRGGBB; any other size gives
// the empty image.
SlotImage DecodeCandidate(const CandidateImage& candidate);

}  // namespace tovra
