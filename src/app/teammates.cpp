/*
 * Connects the local game to the room. On the room timer the local state goes out every 700 ms; a
 * new snapshot then replaces the old one, its candidate images are decoded, an outdated hint cue
 * is dropped and a new hint may become the cue. Clicks on teammates' rows go the other way, as
 * hint or pairing actions queued on the room. Both directions work from the snapshot and decoded
 * images kept in AppState, so clicks see what the last timer step stored.
 */
#include "app/teammates.h"

#include "common/text_convert.h"
#include "panel/panel_layout.h"
#include "panel/room_view.h"
#include "state/state_rules.h"

namespace tovra {

namespace {

bool SlotDetected(const DetectionResult& detection, int32_t slot) {
  for (const SlotImage& image : detection.slots) {
    if (image.slot == slot) return true;
  }
  return false;
}

// A hint may only point at something the local panel has now: a shown reroll or skin row, or a
// slot in the current detection.
bool HintUsable(const AppState& state, CueTarget target) {
  if (!CanBeHinted(target)) return false;
  if (target == CueTarget::Reroll()) return state.showRerollRow;
  if (target == CueTarget::Skin()) return state.showSkinRow;
  return SlotDetected(state.currentDetection, target.cell());
}

void TakeHintIfItFits(AppState& state, PanelCommands& commands, const RoomMember& me, uint64_t now) {
  if (me.hintId == 0 || me.hintId == state.lastHandledHintId) return;
  // Once looked at, a hint is never looked at again, even if the candidates
  // come to match it later: it was meant for what the sender saw then.
  state.lastHandledHintId = me.hintId;
  // Built from the present state, so a hint whose fingerprint belongs to an earlier set of
  // candidates fails the comparison below.
  const MemberState local = BuildLocalState(state, now);
  const std::optional<CueTarget> hinted = CueTargetFromWire(me.hintSlot);
  const bool taken = hinted && state.roomSnapshot.connected && me.active && me.hintFingerprint == local.fingerprint &&
                     (local.flags & 4u) != 0 && !state.screenshotTestMode && !LocalPlayerHasPicked(state.session) &&
                     HintUsable(state, *hinted);
  if (!taken) return;
  state.cueTarget = *hinted;
  // Marks the cue as the room's, which lets RoomTimerStep withdraw it later without touching a cue
  // the user chose.
  state.cueFromHint = true;
  state.cueSelectedAt = now;
  state.roomStatusLine = kHintReceivedStatus;
  state.roomStatusHighlightUntil = now + kRoomStatusHighlightMs;
  commands.UpdateCueOverlay();
}

bool Inside(const PanelRect& r, int32_t x, int32_t y) {
  // Right and bottom edges are outside, so a point on the border of two adjoining rectangles
  // belongs to one of them.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

MemberState BuildLocalState(const AppState& state, uint64_t now) {
  LocalStateInputs in;
  // The inputs point into state and are used only within this call.
  in.session = &state.session;
  in.detection = &state.currentDetection;
  in.lastDetectionTick = state.lastDetectionTick;
  in.now = now;
  in.showRerollRow = state.showRerollRow;
  in.showSkinRow = state.showSkinRow;
  in.cueTarget = state.cueTarget;
  in.screenshotTestMode = state.screenshotTestMode;
  in.capturePaused = state.capturePaused;
  return BuildLocalState(in);
}

void PublishLocalState(AppState& state, PanelCommands& commands) {
  commands.Room().SetLocalState(BuildLocalState(state, commands.Now()));
}

void RoomTimerStep(AppState& state, PanelCommands& commands) {
  const uint64_t now = commands.Now();
  // Counted from the last actual publish: after one at 10000, a tick at 10699 sends nothing and
  // one at 10700 does.
  if (now - state.lastPublishTick >= kPublishPeriodMs) {
    PublishLocalState(state, commands);
    state.lastPublishTick = now;
  }
  // Every Sync answer carries the server's message, so an unchanged text is
  // not news: highlighting it again would keep the line lit for good and
  // would cover a received hint's notice within one exchange.
  const std::string previousStatus = state.roomSnapshot.statusText;
  // Replaces the stored snapshot, so the old text had to be copied first. With nothing new, the
  // tick ends without a repaint.
  if (!commands.Room().TakeSnapshot(state.roomSnapshot)) return;
  const RoomSnapshot& room = state.roomSnapshot;
  if (!room.statusText.empty() && room.statusText != previousStatus) {
    state.roomStatusLine = Utf8ToWide(room.statusText);
    state.roomStatusHighlightUntil = now + kRoomStatusHighlightMs;
  }

  // Starting empty removes the images of members who have left.
  state.decodedCandidates.clear();
  for (const RoomMember& member : room.members) {
    // Creates the list even for a member without candidates; a second entry with the same id adds
    // to the first one's list.
    std::vector<SlotImage>& list = state.decodedCandidates[member.memberId];
    for (const CandidateImage& candidate : member.state.candidates) list.push_back(DecodeCandidate(candidate));
  }

  const RoomMember* me = LocalRoomMember(state);
  // Runs before the new hint is looked at. In the other order, a hint taken while unpaired would
  // be cleared in the same step instead of lasting until the next snapshot.
  if (state.cueFromHint && !(me != nullptr && room.connected && !me->pairedWith.empty() && me->active)) {
    state.cueFromHint = false;
    ClearCue(state, commands);
  }
  if (me != nullptr) TakeHintIfItFits(state, commands, *me, now);
  commands.Repaint();
}

bool HandleTeammateClick(AppState& state, PanelCommands& commands, int32_t x, int32_t y) {
  if (LocalPlayerHasPicked(state.session) || !state.roomSnapshot.connected || state.screenshotTestMode) return false;
  const int32_t localRow = LocalRowIndex(state);
  RoomPort& room = commands.Room();
  for (int32_t row = 0; row < 5; ++row) {
    // While paired only the partner's row reacts: the same rows the panel dims.
    if (row == localRow || RowDimmedByPairing(state, row)) continue;
    const RoomMember* m = RoomMemberForRow(state, row);
    // Skips rows without a member, inactive members and teammates who already have a hero.
    if (m == nullptr || !m->active || m->state.heroId != 0) continue;
    const uint64_t fingerprint = m->state.fingerprint;
    // Bit 1 says that the teammate shows the reroll choice, bit 2 the skin choice. The bit is
    // tested before the rectangle, so a hidden choice cannot take the click.
    if ((m->state.flags & 1u) != 0 && Inside(ButtonRect(state, row, 1), x, y)) {
      room.EnqueueAction(RoomActionKind::kHint, m, -2, fingerprint);
      return true;
    }
    if ((m->state.flags & 2u) != 0 && Inside(ButtonRect(state, row, 2), x, y)) {
      room.EnqueueAction(RoomActionKind::kHint, m, -3, fingerprint);
      return true;
    }
    const auto decoded = state.decodedCandidates.find(m->memberId);
    if (decoded != state.decodedCandidates.end()) {
      for (const SlotImage& candidate : decoded->second) {
        if (Inside(CandidateRect(state, row, candidate.slot), x, y)) {
          // The fingerprint travels with the hint so the receiver can tell whether its candidates
          // are still the ones clicked here.
          room.EnqueueAction(RoomActionKind::kHint, m, candidate.slot, fingerprint);
          return true;
        }
      }
    }
    // A pairing request concerns no candidate, so it carries slot -1 and fingerprint 0.
    if (Inside(ScaleRect(state, RowNameLogical(state, row)), x, y)) {
      room.EnqueueAction(RoomActionKind::kPair, m, -1, 0);
      return true;
    }
  }
  return false;
}

}  // namespace tovra
