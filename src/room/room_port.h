#pragma once

#include <cstdint>
#include <string>

#include "room/room_session.h"

namespace tovra {

// What the user-interface rules ask of the room worker's shared object. The
// shell hands them the real session; tests hand them a fake that publishes
// whatever room they script and records what was asked.
class RoomPort {
 public:
  virtual ~RoomPort() = default;
  virtual void SetLocalState(MemberState state) = 0;
  // False, copying nothing, while the published room has not moved on.
  virtual bool TakeSnapshot(RoomSnapshot& snapshot) = 0;
  // member is the action's target; nullptr for Unpair.
  virtual void EnqueueAction(RoomActionKind kind, const RoomMember* member, int32_t slot, uint64_t fingerprint) = 0;
  virtual void Connect(bool create, const std::wstring& code) = 0;
  virtual void Leave() = 0;
};

class SessionRoomPort final : public RoomPort {
 public:
  explicit SessionRoomPort(RoomSession& session) : session_(session) {}
  void SetLocalState(MemberState state) override { session_.SetLocalState(std::move(state)); }
  bool TakeSnapshot(RoomSnapshot& snapshot) override { return session_.TakeSnapshot(snapshot); }
  void EnqueueAction(RoomActionKind kind, const RoomMember* member, int32_t slot, uint64_t fingerprint) override {
    session_.EnqueueAction(kind, member, slot, fingerprint);
  }
  void Connect(bool create, const std::wstring& code) override { session_.Connect(create, code); }
  void Leave() override { session_.Leave(); }

 private:
  RoomSession& session_;
};

}  // namespace tovra
