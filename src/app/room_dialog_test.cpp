/*
 * Runs each room dialog command against a recording fake and a prepared game state, then checks
 * both the returned outcome and what reached the room port. No window or network is involved.
 */
#include "app/room_dialog.h"

#include <gtest/gtest.h>

#include "app/recording_host_test_support.h"
#include "panel/panel_test_state.h"

namespace tovra {
namespace {

using testing_support::RecordingCommands;

// Spaces are dropped before counting: " K7Q2 M9XA " leaves 8 characters and joins, while "K7Q
// M9XA" looks long enough but leaves 7.
TEST(RunRoomDialogCommand, JoinNeedsEightCharactersAfterWhitespaceRemoval) {
  const struct {
    std::wstring typed;
    bool joins;
  } cases[] = {{L"K7Q2M9XA", true}, {L" K7Q2 M9XA ", true}, {L"K7Q M9XA", false}, {L"K7Q2M9X", false}};
  // State and fake are new for each case, so the expected counts start from zero.
  for (const auto& c : cases) {
    AppState state = testing_support::LocalGame();
    RecordingCommands commands;
    const RoomDialogOutcome out = RunRoomDialogCommand(kRoomJoinId, c.typed, state, commands);
    EXPECT_FALSE(out.close);
    if (c.joins) {
      ASSERT_EQ(commands.room.connections.size(), 1u);
      EXPECT_FALSE(commands.room.connections[0].create);
      EXPECT_EQ(commands.room.connections[0].code, L"K7Q2M9XA");
      ASSERT_EQ(commands.room.published.size(), 1u) << "the state goes first";
      EXPECT_EQ(commands.room.published[0].userId, 100u);
      EXPECT_FALSE(out.infoText.has_value());
    } else {
      // A refused code must leave no trace on the port, not even a published state.
      EXPECT_TRUE(commands.room.connections.empty());
      EXPECT_TRUE(commands.room.published.empty());
      EXPECT_EQ(out.infoText, L"请输入 8 位房间码。");
    }
  }
}

// The steps share one state and one fake, so the recorded counts add up and their order matters.
TEST(RunRoomDialogCommand, CreateCopyUnpairLeaveAndClose) {
  AppState state = testing_support::LocalGame();
  RecordingCommands c;
  RunRoomDialogCommand(kRoomCreateId, L"ignored", state, c);
  ASSERT_EQ(c.room.connections.size(), 1u);
  EXPECT_TRUE(c.room.connections[0].create);
  EXPECT_EQ(c.room.connections[0].code, L"");
  EXPECT_EQ(c.room.published.size(), 1u);

  EXPECT_FALSE(RunRoomDialogCommand(kRoomCopyId, L"", state, c).clipboardText.has_value()) << "not in a room";
  // Gives the state a room code, so the same copy command that returned nothing above now has
  // text.
  testing_support::JoinRoom(state);
  EXPECT_EQ(RunRoomDialogCommand(kRoomCopyId, L"", state, c).clipboardText, L"ABCD1234");

  c.room.room.connected = true;
  RunRoomDialogCommand(kRoomUnpairId, L"", state, c);
  ASSERT_EQ(c.room.actions.size(), 1u);
  // The unpair action is recorded as kind 3, with an empty target and slot -1.
  EXPECT_EQ(c.room.actions[0].kind, 3u);
  EXPECT_EQ(c.room.actions[0].target, "");
  EXPECT_EQ(c.room.actions[0].slot, -1);
  EXPECT_EQ(c.room.actions[0].fingerprint, 0u);

  RunRoomDialogCommand(kRoomLeaveId, L"", state, c);
  EXPECT_EQ(c.room.leaves, 1);
  EXPECT_TRUE(RunRoomDialogCommand(kRoomCloseId, L"", state, c).close);
  // Id 1 belongs to no control of this dialog and must do nothing.
  const RoomDialogOutcome other = RunRoomDialogCommand(1, L"", state, c);
  EXPECT_FALSE(other.close);
  // Still the one connection from the create step: none of the later commands opened another.
  EXPECT_EQ(c.room.connections.size(), 1u);
}

}  // namespace
}  // namespace tovra
