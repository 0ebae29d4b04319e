/*
 * Turns the app state into the panel's geometry and the per-row facts that geometry rests on. The
 * local user's id gives a team, the team gives five seats, and the seat holding that id is the
 * local row. The local row takes its settings and candidates from the app state, the others from
 * their room member. A row that needs a second candidate line grows, and RowTop adds up that
 * growth so everything below shifts with it. Nothing is cached, so rectangles fit together only
 * when computed from the same unchanged state.
 */
#include "panel/panel_layout.h"

#include <algorithm>
#include <cmath>

#include "common/rounding.h"
#include "panel/room_view.h"

namespace tovra {

namespace {

// Goes by slot number, not by how many candidates there are: a lone slot 7 still needs the second
// line, while slots 0 to 3 fill the first.
bool HasSlotFromFour(const std::vector<SlotImage>& slots) {
  return std::any_of(slots.begin(), slots.end(), [](const SlotImage& s) { return s.slot >= 4; });
}

// Holds for row 0 when the local player is unknown, because LocalRowIndex falls back to 0.
bool IsLocalRow(const AppState& state, int32_t row) {
  return row == LocalRowIndex(state);
}

// The reroll button of a row is hidden: local row by the setting, another row
// by its member's published flags (no member: shown).
bool RerollHidden(const AppState& state, int32_t row) {
  // Settled before the member lookup, so the flags published for the local row play no part here.
  if (IsLocalRow(state, row)) return !state.showRerollRow;
  const RoomMember* member = RoomMemberForRow(state, row);
  return member != nullptr && (member->state.flags & 1u) == 0;
}

}  // namespace

int32_t ScaleX(const AppState& state, double x) {
  // Rounded once, after both factors: 1 at 0.5 and 1.5 is 0.75 and gives 1, whereas rounding after
  // each factor would give 2.
  return RoundHalfAway(x * state.panelWidthScale * state.uiScale);
}

int32_t ScaleY(const AppState& state, double y) {
  return RoundHalfAway(y * state.panelHeightScale * state.uiScale);
}

PanelRect ScaleRect(const AppState& state, const PanelRect& r) {
  return {ScaleX(state, r.left), ScaleY(state, r.top), ScaleX(state, r.right), ScaleY(state, r.bottom)};
}

int32_t ScaleSize(const AppState& state, double size) {
  return RoundHalfAway(std::min(state.panelWidthScale, state.panelHeightScale) * size * state.uiScale);
}

bool HasPickedHero(const SessionPlayer& player) {
  // Zero is what an empty seat carries; ids beyond 32 bits also count as no pick.
  return player.heroId >= 1 && player.heroId <= 0xFFFFFFFFull;
}

int32_t LocalTeam(const AppState& state) {
  const GameSession& session = state.session;
  if (session.localUserId == 0) return -1;
  for (const SessionPlayer& p : session.players) {
    // The first player with the id decides: a team other than 0 or 1 ends the search with -1.
    if (p.userId == session.localUserId) return (p.team == 0 || p.team == 1) ? p.team : -1;
  }
  return -1;
}

// Lays out five empty seats first, then copies players over them, so a row's index always matches
// its seat, whoever is present.
std::array<SessionPlayer, 5> TeamLineup(const AppState& state, int32_t team) {
  std::array<SessionPlayer, 5> rows{};
  for (int32_t r = 0; r < 5; ++r) {
    SessionPlayer& row = rows[r];
    row.userId = 0;
    row.heroId = 0;
    row.playerId = -1;
    if (team == 0 || team == 1) {
      // Team 0 sits in slots 1 to 5 and team 1 in 7 to 11; slot 6 belongs to no row.
      row.slot = team == 0 ? r + 1 : r + 7;
      row.team = team;
      row.color = row.slot;
    } else {
      row.slot = -1;
      row.team = -1;
      row.color = -1;
    }
  }
  // Without this return, a player whose slot and team are both -1 would match the placeholder
  // rows.
  if (team != 0 && team != 1) return rows;
  for (const SessionPlayer& p : state.session.players) {
    for (SessionPlayer& row : rows) {
      if (p.slot == row.slot && p.team == row.team) {
        // The copy keeps the seat's slot and team, so a later player with the same seat matches
        // again and replaces this one.
        row = p;
        break;
      }
    }
  }
  return rows;
}

std::array<SessionPlayer, 5> LocalLineup(const AppState& state) {
  return TeamLineup(state, LocalTeam(state));
}

// A result of 0 can mean the first seat or no match at all; callers that must tell them apart need
// LocalTeam or the lineup.
int32_t LocalRowIndex(const AppState& state) {
  const uint64_t local = state.session.localUserId;
  if (local == 0) return 0;
  const auto lineup = LocalLineup(state);
  for (int32_t r = 0; r < 5; ++r) {
    if (lineup[r].userId == local) return r;
  }
  return 0;
}

// The pointer leads into state.decodedCandidates, so use it only while that entry stays in place.
const std::vector<SlotImage>* RowCandidates(const AppState& state, int32_t row) {
  if (IsLocalRow(state, row)) return nullptr;
  const RoomMember* member = RoomMemberForRow(state, row);
  if (member == nullptr || member->memberId == state.roomSnapshot.selfMemberId) return nullptr;
  const auto it = state.decodedCandidates.find(member->memberId);
  return it == state.decodedCandidates.end() ? nullptr : &it->second;
}

bool RowHasSecondCandidateLine(const AppState& state, int32_t row) {
  if (row < 0 || row > 4) return false;
  // RowCandidates gives nullptr for the local row, so its own detection is asked instead.
  if (IsLocalRow(state, row)) return HasSlotFromFour(state.currentDetection.slots);
  const std::vector<SlotImage>* candidates = RowCandidates(state, row);
  return candidates != nullptr && HasSlotFromFour(*candidates);
}

int32_t SecondLineCount(const AppState& state) {
  int32_t n = 0;
  for (int32_t r = 0; r < 5; ++r) n += RowHasSecondCandidateLine(state, r) ? 1 : 0;
  return n;
}

bool ButtonVisible(const AppState& state, int32_t row, int32_t k) {
  if (k == 0) return true;
  if (k != 1 && k != 2) return false;
  if (IsLocalRow(state, row)) return k == 1 ? state.showRerollRow : state.showSkinRow;
  const RoomMember* member = RoomMemberForRow(state, row);
  // Must agree with RerollHidden on a missing member, or the skin button would take the place of a
  // visible reroll button.
  if (member == nullptr) return true;
  return (member->state.flags & (k == 1 ? 1u : 2u)) != 0;
}

bool RowDimmedByPairing(const AppState& state, int32_t row) {
  const RoomMember* me = LocalRoomMember(state);
  if (me == nullptr || me->pairedWith.empty()) return false;
  const RoomMember* member = RoomMemberForRow(state, row);
  // Once the local member is paired, a row without a member cannot be the partner and is dimmed
  // too.
  if (member == nullptr) return true;
  return member->memberId != me->memberId && member->memberId != me->pairedWith;
}

int32_t PanelLogicalHeight(const AppState& state) {
  return kPanelBaseLogicalHeight + kSecondLineHeight * SecondLineCount(state);
}

// An offset added to each row's fixed coordinates, not the row's visible edge. Only rows above
// count: with second lines in rows 1 and 2, row 3 starts at 306 + 128 = 434.
int32_t RowTop(const AppState& state, int32_t row) {
  int32_t top = 102 * row;
  for (int32_t j = 0; j < row && j < 5; ++j) top += RowHasSecondCandidateLine(state, j) ? kSecondLineHeight : 0;
  return top;
}

namespace {
// Added to bottom edges only, so the name, message and buttons of a row stay put when it grows.
int32_t SecondExtra(const AppState& state, int32_t row) {
  return RowHasSecondCandidateLine(state, row) ? kSecondLineHeight : 0;
}
}  // namespace

PanelRect RowBandLogical(const AppState& state, int32_t row) {
  const int32_t top = RowTop(state, row);
  // 98 units tall in a pitch of 102, which leaves a gap of 4 before the next band; a second line
  // adds 64 to both.
  return {518, top + 78, 1103, top + 176 + SecondExtra(state, row)};
}

PanelRect RowStripLogical(const AppState& state, int32_t row) {
  const int32_t top = RowTop(state, row);
  return {518, top + 78, 521, top + 176 + SecondExtra(state, row)};
}

PanelRect RowNameLogical(const AppState& state, int32_t row) {
  const int32_t top = RowTop(state, row);
  return {530, top + 78, 701, top + 102};
}

PanelRect RowDividerLogical(const AppState& state, int32_t row) {
  const int32_t top = RowTop(state, row);
  return {701, top + 103, 702, top + 168 + SecondExtra(state, row)};
}

PanelRect RowMessageLogical(const AppState& state, int32_t row) {
  const int32_t top = RowTop(state, row);
  return {714, top + 108, 1087, top + 148};
}

// Takes the place among the shown buttons, not the button number k; ButtonRect converts one to the
// other.
PanelRect ButtonLogical(const AppState& state, int32_t row, int32_t position) {
  const int32_t top = RowTop(state, row);
  return {530 + 57 * position, top + 110, 578 + 57 * position, top + 158};
}

PanelRect CandidateLogical(const AppState& state, int32_t row, int32_t slot) {
  const int32_t left = 714 + 70 * (slot % 4);
  // The second line sits 68 lower but the row grows by 64; its cells end at offset 234, still
  // inside the band's 240.
  const int32_t top = RowTop(state, row) + 102 + 68 * (slot / 4);
  return {left, top, left + 64, top + 64};
}

PanelRect ButtonRect(const AppState& state, int32_t row, int32_t k) {
  if (k < 0 || k > 2) return {};
  if (k != 0 && !ButtonVisible(state, row, k)) return {};
  int32_t position = k;
  // Closes the gap left by a hidden reroll button: skin moves from left edge 644 to 587.
  if (k == 2 && RerollHidden(state, row)) position = 1;
  return ScaleRect(state, ButtonLogical(state, row, position));
}

PanelRect CandidateRect(const AppState& state, int32_t row, int32_t slot) {
  if (slot < 0 || slot > 7) return {};
  return ScaleRect(state, CandidateLogical(state, row, slot));
}

PanelRect LocalCandidateRect(const AppState& state, int32_t slot) {
  return CandidateRect(state, LocalRowIndex(state), slot);
}

PanelRect LineupPortraitLogical(int32_t team, int32_t cell) {
  // Any team other than 1 gets the upper lineup.
  const int32_t top = kLineupTop[team == 1 ? 1 : 0];
  return {18 + 95 * cell, top, 96 + 95 * cell, top + 78};
}

PanelRect LineupBarLogical(int32_t team, int32_t cell) {
  const int32_t top = kLineupTop[team == 1 ? 1 : 0];
  return {18 + 95 * cell, top + 82, 96 + 95 * cell, top + 85};
}

PanelRect LineupNameLogical(int32_t team, int32_t cell) {
  const int32_t top = kLineupTop[team == 1 ? 1 : 0];
  return {15 + 95 * cell, top + 91, 101 + 95 * cell, top + 119};
}

PanelRect ColumnDividerLogical(const AppState& state) {
  return {502, 60, 503, 615 + kSecondLineHeight * SecondLineCount(state)};
}

PanelRect LeftStatusLogical(const AppState& state) {
  // The panel height grows by the same amount, so the status line stays 16 units above the bottom
  // edge.
  const int32_t shift = kSecondLineHeight * SecondLineCount(state);
  return {18, 609 + shift, 488, 634 + shift};
}

PanelRect RightStatusLogical(const AppState& state) {
  const int32_t shift = kSecondLineHeight * SecondLineCount(state);
  return {530, 609 + shift, 1100, 634 + shift};
}

PanelRect MenuItemLogical(int32_t k) {
  return {912, 42 + 31 * k, 1106, 71 + 31 * k};
}

}  // namespace tovra
