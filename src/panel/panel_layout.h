#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/screen_rect.h"
#include "state/app_state.h"
#include "detect/slot_detection.h"
#include "logmon/game_session.h"

namespace tovra {

// In the panel's own client pixels (or its logical units before scaling).
using PanelRect = PixelRect;

inline constexpr int32_t kPanelLogicalWidth = 1120;
inline constexpr int32_t kPanelBaseLogicalHeight = 650;
inline constexpr int32_t kSecondLineHeight = 64;
inline constexpr int32_t kMenuItemCount = 7;

// Fixed areas, in logical units.
inline constexpr PanelRect kLogoBox{18, 4, 96, 36};
inline constexpr PanelRect kTitleRect{106, 7, 356, 35};
inline constexpr PanelRect kRerollCheckboxArea{530, 7, 652, 35};
inline constexpr PanelRect kRerollCheckboxBox{534, 14, 548, 28};
inline constexpr PanelRect kRerollCheckboxLabel{554, 7, 652, 35};
inline constexpr PanelRect kSkinCheckboxArea{656, 7, 778, 35};
inline constexpr PanelRect kSkinCheckboxBox{660, 14, 674, 28};
inline constexpr PanelRect kSkinCheckboxLabel{680, 7, 778, 35};
inline constexpr PanelRect kRoomLabelRect{795, 9, 965, 32};
inline constexpr PanelRect kMenuButtonRect{974, 5, 1022, 35};
inline constexpr PanelRect kMinimiseGlyphRect{1030, 5, 1065, 35};
inline constexpr PanelRect kMinimiseClickRect{1022, 0, 1072, 40};
inline constexpr PanelRect kCloseGlyphRect{1080, 5, 1110, 35};
inline constexpr PanelRect kCloseClickRect{1072, 0, 1120, 40};
inline constexpr int32_t kCaptionBottom = 40;  // drag area: y below this and x below kCaptionRight
inline constexpr int32_t kCaptionRight = 965;
inline constexpr PanelRect kTeam0HeadingRect{18, 62, 278, 92};
inline constexpr PanelRect kTeam1HeadingRect{18, 352, 298, 382};
inline constexpr PanelRect kLegendRect{295, 66, 485, 88};
inline constexpr PanelRect kVersusRect{198, 280, 292, 322};
inline constexpr PanelRect kVersusRuleLeft{20, 303, 190, 304};
inline constexpr PanelRect kVersusRuleRight{300, 303, 476, 304};
inline constexpr PanelRect kRightHeadingRect{528, 48, 828, 76};
inline constexpr int32_t kLineupTop[2] = {108, 397};

// ---- logical to pixels
// Each edge on its own, rounded half away from zero, so adjacent areas never
// gap or overlap whatever the scale.
int32_t ScaleX(const AppState& state, double x);
int32_t ScaleY(const AppState& state, double y);
PanelRect ScaleRect(const AppState& state, const PanelRect& logical);
// Font heights and pen widths follow the smaller of the two resize factors.
int32_t ScaleSize(const AppState& state, double size);

// ---- rows
bool HasPickedHero(const SessionPlayer& player);
// Team of the local player, or -1 when the session does not know it.
int32_t LocalTeam(const AppState& state);
std::array<SessionPlayer, 5> TeamLineup(const AppState& state, int32_t team);
// The right column: the local team's lineup (the unknown-team rows when unknown).
std::array<SessionPlayer, 5> LocalLineup(const AppState& state);
int32_t LocalRowIndex(const AppState& state);
// A teammate's decoded candidates; nullptr for the local row, a row without a
// room member, the local member's own row, or a member without an entry.
const std::vector<SlotImage>* RowCandidates(const AppState& state, int32_t row);
bool RowHasSecondCandidateLine(const AppState& state, int32_t row);
int32_t SecondLineCount(const AppState& state);
// k: 0 random, 1 reroll, 2 skin.
bool ButtonVisible(const AppState& state, int32_t row, int32_t k);
bool RowDimmedByPairing(const AppState& state, int32_t row);

int32_t PanelLogicalHeight(const AppState& state);

// ---- logical rectangles of a right-column row
int32_t RowTop(const AppState& state, int32_t row);
PanelRect RowBandLogical(const AppState& state, int32_t row);
PanelRect RowStripLogical(const AppState& state, int32_t row);
PanelRect RowNameLogical(const AppState& state, int32_t row);
PanelRect RowDividerLogical(const AppState& state, int32_t row);
PanelRect RowMessageLogical(const AppState& state, int32_t row);
PanelRect ButtonLogical(const AppState& state, int32_t row, int32_t position);
PanelRect CandidateLogical(const AppState& state, int32_t row, int32_t slot);

// ---- pixel rectangles (already scaled); the empty rectangle hits nothing.
PanelRect ButtonRect(const AppState& state, int32_t row, int32_t k);
PanelRect CandidateRect(const AppState& state, int32_t row, int32_t slot);
PanelRect LocalCandidateRect(const AppState& state, int32_t slot);

// ---- left column, cell g of team t (logical)
PanelRect LineupPortraitLogical(int32_t team, int32_t cell);
PanelRect LineupBarLogical(int32_t team, int32_t cell);
PanelRect LineupNameLogical(int32_t team, int32_t cell);

// ---- areas that move with the second candidate lines (logical)
PanelRect ColumnDividerLogical(const AppState& state);
PanelRect LeftStatusLogical(const AppState& state);
// The two status lines of SetStatus, in the free band of the left column
// between the team 1 lineup and the left status line.
inline constexpr PanelRect kStatusTitleRect{18, 538, 488, 563};
inline constexpr PanelRect kStatusDetailRect{18, 565, 488, 590};
PanelRect RightStatusLogical(const AppState& state);
PanelRect MenuItemLogical(int32_t k);

}  // namespace tovra
