#pragma once
// Test support: the players, candidate images and room members that the
// room's and every higher subsystem's tests build their games from.
#include <string>

#include "detect/slot_detection.h"
#include "logmon/game_session.h"
#include "room/room_types.h"

namespace tovra::testing_support {

inline SessionPlayer Player(uint64_t userId, int32_t slot, int32_t team, std::wstring name, uint64_t heroId = 0) {
  SessionPlayer p;
  p.userId = userId;
  p.heroId = heroId;
  p.playerId = slot - 1;
  p.slot = slot;
  p.team = team;
  p.color = slot;
  p.name = std::move(name);
  return p;
}

inline SlotImage Slot(int32_t slot, uint32_t colour = 0xFF336699, int32_t width = 64, int32_t height = 64) {
  SlotImage s;
  s.slot = slot;
  s.width = width;
  s.height = height;
  s.pixels.assign(static_cast<size_t>(width) * height, colour);
  return s;
}

inline RoomMember Member(std::string id, uint64_t userId, int32_t slot, int32_t team) {
  RoomMember m;
  m.memberId = std::move(id);
  m.active = true;
  m.state.userId = userId;
  m.state.slot = slot;
  m.state.team = team;
  m.state.flags = 3;
  return m;
}

}  // namespace tovra::testing_support
