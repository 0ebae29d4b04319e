#pragma once
// Test support: a game with the local player in the second seat of team 0 and
// a room in which the teammates of seats 1 and 3 take part.
#include <string>

#include "room/room_test_support.h"
#include "state/app_state.h"

namespace tovra::testing_support {

// Rows: 0 = user 101, 1 = local user 100, 2 = user 102, 3 = user 103, 4 = empty.
inline AppState LocalGame() {
  AppState state;
  state.session.startKey = L"20240501203000";
  state.session.localUserId = 100;
  state.session.localSlot = 2;
  state.session.statusText = L"对局进行中";
  state.session.players = {Player(101, 1, 0, L"甲"), Player(100, 2, 0, L"本机"), Player(102, 3, 0, L"乙"),
                           Player(103, 4, 0, L"丙"), Player(200, 7, 1, L"敌一")};
  return state;
}

// Adds a connected room: the local member "me" and teammates "m101", "m102".
inline void JoinRoom(AppState& state) {
  state.roomSnapshot.roomCode = "ABCD1234";
  state.roomSnapshot.selfMemberId = "me";
  state.roomSnapshot.connected = true;
  state.roomSnapshot.statusText = "已连接，将房间码发给队友";
  state.roomSnapshot.members = {Member("me", 100, 2, 0), Member("m101", 101, 1, 0), Member("m102", 102, 3, 0)};
}

}  // namespace tovra::testing_support
