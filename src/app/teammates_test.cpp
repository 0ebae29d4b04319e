/*
 * Tests the room timer, teammate clicks and the panel's click routing with a recording host and a
 * fake room. The Room fixture holds two sides: the local AppState and the fake room's own member
 * list. A test edits the list, calls Publish to make a snapshot available, and calls Step to move
 * the clock and run one timer step, which carries the list into the state. Clicks read only the
 * state, so a step must come before them. Times are plain millisecond numbers, starting at 10000.
 */
#include "app/teammates.h"

#include <gtest/gtest.h>

#include "app/recording_host_test_support.h"
#include "panel/panel_layout.h"
#include "panel/panel_test_state.h"

namespace tovra {
namespace {

using testing_support::JoinRoom;
using testing_support::LocalGame;
using testing_support::RecordingCommands;
using testing_support::Slot;

struct Point {
  int32_t x, y;
};
// The midpoint lies inside the half-open hit test for any rectangle that is not empty.
Point Centre(const PanelRect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// 8192 bytes is a block size that decodes to an image; the 100-byte block used further down gives
// an empty one.
CandidateImage Thumb(uint32_t slot, uint8_t fill = 0x10) {
  return CandidateImage{slot, std::vector<uint8_t>(8192, fill)};
}

// The local user 100 (row 1) choosing between slots 0 and 5, in a connected
// room with m101 (row 0) and m102 (row 2), paired with m101; the fake room
// holds the same list, one generation ahead.
struct Room {
  AppState state = LocalGame();
  RecordingCommands c;

  Room() {
    state.currentDetection.slots = {Slot(0, 0xFF204060), Slot(5, 0xFF806040)};
    // One second before the clock's 10000, so the detection is recent enough for its candidates to
    // be published.
    state.lastDetectionTick = 9000;
    c.now = 10000;
    // Only a copy joins the room. The state under test has no such snapshot until its first step
    // takes one from the fake.
    AppState joined = state;
    JoinRoom(joined);
    c.room.room = joined.roomSnapshot;
    // The pairing is entered on both sides: the local member names m101, and m101 names "me".
    c.room.room.members[0].pairedWith = "m101";
    c.room.room.members[1].pairedWith = "me";
    c.room.room.members[1].state.candidates = {Thumb(1), Thumb(6)};
    // Clicks on m101's row must carry this value. The fingerprint of m102 is not set, and the
    // click test expects 0 for it.
    c.room.room.members[1].state.fingerprint = 0xABCD;
    c.room.room.members[2].state.candidates = {Thumb(3)};
    c.room.Publish();
  }
  // Refers to the fake room's first member, not to the local state. A change made through it
  // reaches the state only when a step takes a snapshot.
  RoomMember& Me() { return c.room.room.members[0]; }
  // A hint from m101 to the local member, fitting the local candidates.
  void Hint(uint64_t id, int32_t slot) {
    Me().hintId = id;
    Me().hintSlot = slot;
    Me().hintFrom = "m101";
    // Computed from the detection and clock at this moment, so the hint fits by default. A case
    // that moves the clock afterwards has to compute it again.
    Me().hintFingerprint = BuildLocalState(state, c.now).fingerprint;
    c.room.Publish();
  }
  void Step(uint64_t at) {
    c.now = at;
    RoomTimerStep(state, c);
  }
};

TEST(RoomTimerStep, PublishesEvery700Milliseconds) {
  Room r;
  const struct {
    // The first step publishes. 10150 and 10699 are less than 700 ms later, 10700 is exactly 700,
    // and 11400 is 700 after that second publish.
    uint64_t at;
    size_t published;
  } steps[] = {{10000, 1}, {10150, 1}, {10699, 1}, {10700, 2}, {10850, 2}, {11400, 3}};
  for (const auto& s : steps) {
    r.Step(s.at);
    EXPECT_EQ(r.c.room.published.size(), s.published) << s.at;
  }
  const MemberState& last = r.c.room.published.back();
  EXPECT_EQ(last.userId, 100u);
  // The local player sits in row 1 and is published with slot 2.
  EXPECT_EQ(last.slot, 2);
  EXPECT_EQ(last.candidates.size(), 2u);
  EXPECT_EQ(r.state.lastPublishTick, 11400u);
}

TEST(RoomTimerStep, SnapshotRebuildsTheDecodedCandidates) {
  Room r;
  r.c.room.room.members.push_back(r.c.room.room.members[2]);  // the same member id twice
  r.c.room.room.members.back().state.candidates = {Thumb(7), CandidateImage{4, std::vector<uint8_t>(100, 1)}};
  // A leftover for a member who is not in the room, which the rebuild has to remove.
  r.state.decodedCandidates["gone"] = {Slot(0)};
  r.c.room.Publish();
  r.Step(10000);
  EXPECT_EQ(r.c.host.Count("repaint"), 1);
  EXPECT_EQ(r.state.decodedCandidates.count("gone"), 0u) << "rebuilt from scratch";
  ASSERT_EQ(r.state.decodedCandidates["m101"].size(), 2u);
  EXPECT_EQ(r.state.decodedCandidates["m101"][1].slot, 6);
  EXPECT_EQ(r.state.decodedCandidates["m101"][1].pixels[0], 0xFF100083u) << "0x1010 decoded";
  EXPECT_TRUE(r.state.decodedCandidates["me"].empty());
  const std::vector<SlotImage>& twice = r.state.decodedCandidates["m102"];
  // One image from the first m102 entry plus two from the second.
  ASSERT_EQ(twice.size(), 3u) << "a later entry with the same id adds to the same list";
  EXPECT_EQ(twice[1].slot, 7);
  EXPECT_EQ(twice[2].width, 0) << "a block of the wrong size gives the empty image";

  // Without a new Publish the step takes no snapshot, so neither the repaint count nor the
  // snapshot count grows.
  r.Step(10150);  // nothing new was published
  EXPECT_EQ(r.c.host.Count("repaint"), 1);
  EXPECT_EQ(r.c.room.snapshotsTaken, 1);
}

TEST(RoomTimerStep, NewStatusTextIsHighlightedForSixSeconds) {
  Room r;
  r.c.room.room.statusText = "正在连接房间…";
  r.c.room.Publish();
  r.Step(10000);
  EXPECT_EQ(r.state.roomStatusLine, L"正在连接房间…");
  // 10000 plus the 6000 ms highlight.
  EXPECT_EQ(r.state.roomStatusHighlightUntil, 16000u);

  r.c.room.Publish();  // the same text again, as every Sync answer repeats it
  r.Step(12000);
  // Had the repeated text counted as new, this would be 18000.
  EXPECT_EQ(r.state.roomStatusHighlightUntil, 16000u);

  // The empty text becomes the stored snapshot's text, although the displayed line stays. The next
  // text is compared with the empty one, not with the line on the panel.
  r.c.room.room.statusText = "";
  r.c.room.Publish();
  r.Step(13000);
  EXPECT_EQ(r.state.roomStatusLine, L"正在连接房间…") << "an empty text leaves the line";
  r.c.room.room.statusText = "已同步 · 房间内 3 人";
  r.c.room.Publish();
  r.Step(14000);
  EXPECT_EQ(r.state.roomStatusLine, L"已同步 · 房间内 3 人");
  // A changed text starts a fresh period: 14000 plus 6000.
  EXPECT_EQ(r.state.roomStatusHighlightUntil, 20000u);
}

TEST(RoomTimerStep, AHintIsTakenOnlyWhenEverythingFits) {
  // Each case starts from a hint that would fit if its slot is allowed, then changes one
  // condition. The slot numbers are those sent over the room: 0 and above for a cell, -2 for
  // reroll, -3 for skin and -4 for random.
  const struct {
    const char* name;
    int32_t slot;
    void (*change)(Room&);
    bool taken;
  } cases[] = {
      {"a detected candidate", 5, [](Room&) {}, true},
      {"the reroll choice while shown", -2, [](Room&) {}, true},
      {"the skin choice while shown", -3, [](Room&) {}, true},
      {"the reroll choice while hidden", -2, [](Room& r) { r.state.showRerollRow = false; }, false},
      {"the skin choice while hidden", -3, [](Room& r) { r.state.showSkinRow = false; }, false},
      {"the random choice is never hinted", -4, [](Room&) {}, false},
      {"a slot not detected", 3, [](Room&) {}, false},
      {"not connected", 5, [](Room& r) { r.c.room.room.connected = false; }, false},
      {"local member inactive", 5, [](Room& r) { r.Me().active = false; }, false},
      {"stale fingerprint", 5, [](Room& r) { r.Me().hintFingerprint ^= 1; }, false},
      {"screenshot test mode", 5, [](Room& r) { r.state.screenshotTestMode = true; }, false},
      {"local player picked", 5, [](Room& r) { r.state.session.players[1].heroId = 0x48393036; }, false},
      {"detection too old to publish candidates", 5,
       [](Room& r) {
         // The detection was made at 9000, so its age is exactly 15000 ms, which already counts as
         // too old. The fingerprint is computed again for the new time, so a mismatch cannot be
         // what refuses the hint.
         r.c.now = 9000 + 15000;
         r.Me().hintFingerprint = BuildLocalState(r.state, r.c.now).fingerprint;
       },
       false},
  };
  for (const auto& c : cases) {
    Room r;
    r.Hint(77, c.slot);
    // Made after Hint has published and not published again: the step still sees the change,
    // because the fake's list is read when the snapshot is taken.
    c.change(r);
    // Uses the fake's own clock because a case may have moved it.
    r.Step(r.c.now);
    // Refused hints are marked as handled too, so this holds in both branches.
    EXPECT_EQ(r.state.lastHandledHintId, 77u) << c.name;
    if (c.taken) {
      EXPECT_EQ(r.state.cueTarget, CueTargetFromWire(c.slot)) << c.name;
      EXPECT_TRUE(r.state.cueFromHint) << c.name;
      EXPECT_EQ(r.state.cueSelectedAt, 10000u) << c.name;
      // The hint is handled after the room's status text, so its notice is what remains on the
      // line.
      EXPECT_EQ(r.state.roomStatusLine, kHintReceivedStatus) << c.name;
      EXPECT_EQ(r.state.roomStatusHighlightUntil, 16000u) << c.name;
      EXPECT_EQ(r.c.host.Count("update-cue"), 1) << c.name;
    } else {
      EXPECT_EQ(r.state.cueTarget, CueTarget::None()) << c.name;
      EXPECT_FALSE(r.state.cueFromHint) << c.name;
      EXPECT_EQ(r.c.host.Count("update-cue"), 0) << c.name;
    }
  }
}

TEST(RoomTimerStep, AHintIdIsConsideredOnce) {
  Room r;
  r.Hint(5, 5);
  // Kept so that the same hint can be made to fit later under the same id.
  const uint64_t fits = r.Me().hintFingerprint;
  r.Me().hintFingerprint = fits + 1;  // the sender saw other candidates
  r.c.room.Publish();
  r.Step(10000);
  EXPECT_EQ(r.state.cueTarget, CueTarget::None());
  r.Me().hintFingerprint = fits;  // now it would fit, but it is the same hint
  r.c.room.Publish();
  r.Step(10150);
  EXPECT_EQ(r.state.cueTarget, CueTarget::None());

  // A new id is looked at afresh, even though hint 5 was refused.
  r.Hint(6, 0);
  r.Step(10300);
  EXPECT_EQ(r.state.cueTarget, CueTarget::Cell(0));
  r.state.cueTarget = CueTarget::None();  // the user cleared it; the list still carries hint 6
  r.c.room.Publish();
  // Hint 6 still fits, and only its remembered id keeps it from bringing the cue back.
  r.Step(10450);
  EXPECT_EQ(r.state.cueTarget, CueTarget::None());
}

TEST(RoomTimerStep, AHintLastsOnlyWhilePairedActiveAndConnected) {
  const struct {
    // Each entry breaks one of the conditions that keep a hinted cue alive. Erasing the first
    // member moves m101 to the front, so Me() no longer means the local member after that change.
    const char* name;
    void (*change)(Room&);
  } ends[] = {
      {"unpaired", [](Room& r) { r.Me().pairedWith.clear(); }},
      {"inactive", [](Room& r) { r.Me().active = false; }},
      {"disconnected", [](Room& r) { r.c.room.room.connected = false; }},
      {"left the list", [](Room& r) { r.c.room.room.members.erase(r.c.room.room.members.begin()); }},
  };
  for (const auto& e : ends) {
    Room r;
    r.Hint(8, 5);
    r.Step(10000);
    ASSERT_EQ(r.state.cueTarget, CueTarget::Cell(5)) << e.name;
    // An unchanged exchange first, to show that a new snapshot alone does not end the cue.
    r.c.room.Publish();
    r.Step(10750);
    EXPECT_EQ(r.state.cueTarget, CueTarget::Cell(5)) << e.name << ": still paired on the next exchange";
    e.change(r);
    r.c.room.Publish();
    r.Step(11500);
    EXPECT_EQ(r.state.cueTarget, CueTarget::None()) << e.name;
    EXPECT_FALSE(r.state.cueFromHint) << e.name;
    // The window is hidden once, by the step that ends the hint.
    EXPECT_EQ(r.c.host.Count("hide-cue"), 1) << e.name;
  }

  // Taken while not paired: it shows until the very next snapshot.
  Room r;
  // At 10000 no hinted cue exists yet when the expiry check runs, so the hint is taken right after
  // it. At 10750 the check finds a hinted cue without a partner and clears it.
  r.Me().pairedWith.clear();
  r.Hint(9, 0);
  r.Step(10000);
  EXPECT_EQ(r.state.cueTarget, CueTarget::Cell(0));
  r.c.room.Publish();
  r.Step(10750);
  EXPECT_EQ(r.state.cueTarget, CueTarget::None());

  // A cue the user chose is not the room's to clear.
  Room own;
  own.Me().pairedWith.clear();
  // Set without cueFromHint, which is what protects it although the local member is unpaired.
  own.state.cueTarget = CueTarget::Cell(5);
  own.Step(10000);
  EXPECT_EQ(own.state.cueTarget, CueTarget::Cell(5));
}

TEST(HandleTeammateClick, HintsAndPairingInHitOrder) {
  Room r;
  // Unpaired, so the rows of both teammates react; with a partner, m102's row would be ignored.
  r.Me().pairedWith.clear();
  r.Step(10000);
  // Kind 2 is a hint and kind 1 a pairing request. Reroll is sent as slot -2 and skin as -3, a
  // candidate as its own slot, and the name label as -1 with fingerprint 0.
  const struct {
    const char* name;
    PanelRect where;
    uint32_t kind;
    int32_t slot;
    std::string target;
    uint64_t fingerprint;
  } hits[] = {
      {"reroll", ButtonRect(r.state, 0, 1), 2, -2, "m101", 0xABCD},
      {"skin", ButtonRect(r.state, 0, 2), 2, -3, "m101", 0xABCD},
      {"second-line candidate", CandidateRect(r.state, 0, 6), 2, 6, "m101", 0xABCD},
      {"name label", ScaleRect(r.state, RowNameLogical(r.state, 0)), 1, -1, "m101", 0},
      {"another teammate's candidate", CandidateRect(r.state, 2, 3), 2, 3, "m102", 0},
  };
  for (const auto& h : hits) {
    const Point p = Centre(h.where);
    // Must stop the test on failure: the next line reads the last action, and the list could be
    // empty.
    ASSERT_TRUE(HandleTeammateClick(r.state, r.c, p.x, p.y)) << h.name;
    const RoomAction& a = r.c.room.actions.back();
    EXPECT_EQ(a.kind, h.kind) << h.name;
    EXPECT_EQ(a.slot, h.slot) << h.name;
    EXPECT_EQ(a.target, h.target) << h.name;
    EXPECT_EQ(a.fingerprint, h.fingerprint) << h.name;
  }
  // Taken before the misses so the final check shows that none of them queued an action.
  const size_t sent = r.c.room.actions.size();
  const PanelRect misses[] = {
      CandidateRect(r.state, 0, 0),                     // a cell without a candidate
      ButtonRect(r.state, 0, 0),                        // the random choice is not hinted
      CandidateRect(r.state, 1, 0),                     // the local row
      ScaleRect(r.state, RowNameLogical(r.state, 3)),   // a player without a member
      ScaleRect(r.state, RowStripLogical(r.state, 0)),  // the colour strip
  };
  for (const PanelRect& m : misses) {
    const Point p = Centre(m);
    EXPECT_FALSE(HandleTeammateClick(r.state, r.c, p.x, p.y)) << p.x << "," << p.y;
  }
  EXPECT_EQ(r.c.room.actions.size(), sent);
}

// Every case clicks the name label, so a row that reacts sends one pairing request. The two
// unchanged cases show that pairing with m101 leaves row 0 open and closes row 2.
TEST(HandleTeammateClick, RowsThatDoNotReact) {
  const struct {
    const char* name;
    void (*change)(Room&);
    int32_t row;
    bool reacts;
  } cases[] = {
      {"paired: the partner's row", [](Room&) {}, 0, true},
      {"paired: another teammate's row", [](Room&) {}, 2, false},
      {"teammate picked", [](Room& r) { r.c.room.room.members[1].state.heroId = 0x48393036; }, 0, false},
      {"teammate inactive", [](Room& r) { r.c.room.room.members[1].active = false; }, 0, false},
      {"room not connected", [](Room& r) { r.c.room.room.connected = false; }, 0, false},
      {"screenshot test mode", [](Room& r) { r.state.screenshotTestMode = true; }, 0, false},
      {"local player picked", [](Room& r) { r.state.session.players[1].heroId = 0x48393036; }, 0, false},
  };
  for (const auto& c : cases) {
    Room r;
    c.change(r);
    // The change goes through a snapshot because clicks look at the state's copy of the room, not
    // at the fake's list.
    r.c.room.Publish();
    r.Step(10000);
    const Point p = Centre(ScaleRect(r.state, RowNameLogical(r.state, c.row)));
    EXPECT_EQ(HandleTeammateClick(r.state, r.c, p.x, p.y), c.reacts) << c.name;
    EXPECT_EQ(r.c.room.actions.size(), c.reacts ? 1u : 0u) << c.name;
  }

  // Flags hiding the reroll choice move the skin choice to the first position.
  Room r;
  // Only the skin bit is set. The click lands on the first position and must send -3, not the
  // reroll's -2.
  r.c.room.room.members[1].state.flags = 2;
  r.c.room.Publish();
  r.Step(10000);
  const Point p = Centre(ScaleRect(r.state, ButtonLogical(r.state, 0, 1)));
  ASSERT_TRUE(HandleTeammateClick(r.state, r.c, p.x, p.y));
  EXPECT_EQ(r.c.room.actions.back().slot, -3);
}

TEST(HandlePanelClick, TeammateRowsAndTheRoomMenuItem) {
  Room r;
  r.Step(10000);
  // Row 0 is the partner's row and slot 1 is one of m101's candidates, so the click becomes a hint
  // to the teammate instead of a local cue.
  const Point cell = Centre(CandidateRect(r.state, 0, 1));
  HandlePanelClick(r.state, r.c, cell.x, cell.y);
  ASSERT_EQ(r.c.room.actions.size(), 1u);
  EXPECT_EQ(r.c.room.actions[0].slot, 1);
  EXPECT_EQ(r.state.cueTarget, CueTarget::None()) << "taken by the teammate's row";

  // With the menu open, a click on item 6 opens the room dialog.
  r.state.menuOpen = true;
  const Point item = Centre(ScaleRect(r.state, MenuItemLogical(6)));
  HandlePanelClick(r.state, r.c, item.x, item.y);
  EXPECT_EQ(r.c.host.calls.back(), "room-dialog");
}

}  // namespace
}  // namespace tovra
