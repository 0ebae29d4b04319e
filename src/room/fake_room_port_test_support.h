#pragma once
// Test support: a room whose published side the test scripts and whose
// requests it records.
#include <string>
#include <vector>

#include "room/room_port.h"

namespace tovra::testing_support {

class FakeRoomPort : public RoomPort {
 public:
  struct Connection {
    bool create = false;
    std::wstring code;
  };
  std::vector<MemberState> published;
  std::vector<RoomAction> actions;
  std::vector<Connection> connections;
  int leaves = 0;
  int snapshotsTaken = 0;
  // What the worker would publish; Publish() moves its generation on.
  RoomSnapshot room;

  void Publish() { ++room.generation; }

  void SetLocalState(MemberState state) override { published.push_back(std::move(state)); }
  bool TakeSnapshot(RoomSnapshot& snapshot) override {
    if (snapshot.generation == room.generation) return false;
    snapshot = room;
    ++snapshotsTaken;
    return true;
  }
  // Like the worker: nothing is queued while not connected.
  void EnqueueAction(RoomActionKind kind, const RoomMember* member, int32_t slot, uint64_t fingerprint) override {
    if (!room.connected) return;
    RoomAction a;
    a.id = actions.size() + 1;
    a.kind = static_cast<uint32_t>(kind);
    a.slot = slot;
    if (member != nullptr) a.target = member->memberId;
    a.fingerprint = fingerprint;
    actions.push_back(a);
  }
  void Connect(bool create, const std::wstring& code) override { connections.push_back({create, code}); }
  void Leave() override { ++leaves; }
};

}  // namespace tovra::testing_support
