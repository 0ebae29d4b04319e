/*
 * Turns the program state into an ordered list of drawing calls on a canvas, back to front.
 * PaintPanel is the entry: it lays down the background, header, both lineups, the five candidate
 * rows and the status lines, then the menu and the outer frame. Rectangles and text sizes are kept
 * in logical units and scaled by the state just before drawing. Image cells for candidates,
 * portraits and buttons all end in DrawCell, so they share one look. Later calls cover earlier
 * ones, so the order of calls is part of the result.
 */
#include "panel/paint_panel.h"

#include "tovra_version.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "catalog/hero_catalog.h"
#include "catalog/hero_lookup.h"
#include "common/text_convert.h"
#include "detect/image_codec.h"
#include "panel/embedded_logo.h"
#include "panel/room_view.h"

namespace tovra {

namespace {

// Indexed by a player's color value. PlayerColour() checks the range against a literal 12, so the
// two must change together.
constexpr std::array<uint32_t, 12> kPlayerColours = {0xDC4141, 0x5082FF, 0x46D7CD, 0xB969E6, 0xEBDC50, 0xF5A046,
                                                     0x50CD5F, 0xEB91B9, 0xAAAFB4, 0x7DA5EB, 0x419B73, 0xA07D64};

constexpr uint32_t kTextCentred = kTextLine | kTextCenter;

// The result can have zero or negative size when by is large for the rectangle;
// DrawCoveringImage() draws nothing in that case.
PanelRect Shrink(const PanelRect& r, int32_t by) {
  return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// Cover the inner area, keeping the aspect ratio; integer maths so an exact
// fit never grows by a pixel through rounding noise.
void DrawCoveringImage(PanelCanvas& canvas, const uint32_t* pixels, int32_t width, int32_t height,
                       const PanelRect& inner) {
  // 64-bit values keep the products of sizes below from overflowing.
  const int64_t iw = inner.Width();
  const int64_t ih = inner.Height();
  if (iw <= 0 || ih <= 0) return;
  int64_t dw = 0;
  int64_t dh = 0;
  // The division rounds up so that the image is never a pixel short of the area. A 64 x 32 image
  // in a 62 x 62 area compares 62 * 64 = 3968 with 62 * 32 = 1984, so height binds: dh is 62 and
  // dw is (3968 + 31) / 32 = 124.
  if (ih * width >= iw * height) {  // height is the binding side
    dh = ih;
    dw = (static_cast<int64_t>(width) * ih + height - 1) / height;
  } else {
    dw = iw;
    dh = (static_cast<int64_t>(height) * iw + width - 1) / width;
  }
  dw = std::max(dw, iw);
  dh = std::max(dh, ih);
  // The surplus makes this offset negative, which centres the image. In the 124 wide example it is
  // (62 - 124) / 2 = -31, and the clip to inner cuts 31 pixels from each side.
  const int32_t left = inner.left + static_cast<int32_t>((iw - dw) / 2);
  const int32_t top = inner.top + static_cast<int32_t>((ih - dh) / 2);
  canvas.Image(pixels, width, height, {left, top, left + static_cast<int32_t>(dw), top + static_cast<int32_t>(dh)},
               inner);
}

// Shared end of both DrawImageCell() overloads. It emits exactly a fill and a frame, followed by
// one image or one glyph; an image whose inner area is empty adds nothing. Highlighting changes
// the fill and frame colours and doubles the frame width.
void DrawCell(PanelCanvas& canvas, const AppState& state, const PanelRect& rect, const uint32_t* pixels, int32_t width,
              int32_t height, bool highlighted, EmptyCellGlyph glyph) {
  canvas.Fill(rect, highlighted ? kColourCellFillHighlight : kColourCellFill);
  DrawFrameRect(canvas, state, rect, highlighted ? kColourConnected : kColourCellFrame, highlighted ? 2 : 1);
  if (pixels != nullptr && width > 0 && height > 0) {
    // Keeps the image clear of the frame line, by at least one pixel however small the scale is.
    // Scale 1.5 rounds to 2 pixels.
    const int32_t inset = std::max<int32_t>(1, static_cast<int32_t>(std::lround(state.uiScale)));
    DrawCoveringImage(canvas, pixels, width, height, Shrink(rect, inset));
    return;
  }
  if (glyph == EmptyCellGlyph::kQuestionMark) {
    DrawPanelText(canvas, state, L"?", rect, 26, kColourDimText, false, kTextCentred);
  } else {
    DrawPanelText(canvas, state, L"\u2014", rect, 19, kColourDimText, false, kTextCentred);
  }
}

// The sign checks come first so that the casts to size_t see positive numbers. The pixel count
// must match exactly, since the canvas gets only a pointer and the two sizes.
bool ImageUsable(const SlotImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

// A valid logo in the cache is kept as it is. If decoding does not give a valid image, the cache
// stays invalid and the next paint tries again.
void EnsureLogo(PanelPaintCache& cache) {
  if (cache.logo.IsValid()) return;
  const BlobView blob = EmbeddedLogoBlob();
  if (blob.data == nullptr || blob.size == 0) return;
  cache.logo = DecodeImageBytes(blob.data, blob.size);
}

// Fits the whole logo inside its box, unlike DrawCoveringImage(), which fills the area and cuts
// the surplus. Without a valid logo the header simply has none.
void PaintLogo(PanelCanvas& canvas, const AppState& state, PanelPaintCache& cache) {
  EnsureLogo(cache);
  if (!cache.logo.IsValid()) return;
  const PanelRect box = ScaleRect(state, kLogoBox);
  const int64_t bw = box.Width();
  const int64_t bh = box.Height();
  if (bw <= 0 || bh <= 0) return;
  const int64_t lw = cache.logo.width;
  const int64_t lh = cache.logo.height;
  int64_t dw = bw;
  int64_t dh = bh;
  // Compares the aspect ratios by cross multiplication, then rounds the free side to the nearest
  // pixel. For a 475 x 190 logo in a 78 x 32 box, 78 * 190 = 14820 is at most 32 * 475 = 15200, so
  // the width binds and the height is (190 * 78 * 2 + 475) / 950 = 31. The minimum of 1 keeps a
  // very long logo visible.
  if (bw * lh <= bh * lw) {
    dh = std::max<int64_t>(1, (lh * bw * 2 + lw) / (2 * lw));
  } else {
    dw = std::max<int64_t>(1, (lw * bh * 2 + lh) / (2 * lh));
  }
  const int32_t left = box.left + static_cast<int32_t>((bw - dw) / 2);
  const int32_t top = box.top + static_cast<int32_t>((bh - dh) / 2);
  canvas.Logo(cache.logo, {left, top, left + static_cast<int32_t>(dw), top + static_cast<int32_t>(dh)});
}

const HeroCatalogEntry* Anchor(const AppState& state, const wchar_t* code) {
  return FindCatalogEntry(state.catalog, code);
}

// Paints one row of the candidate column from back to front: band, strip, name, divider, buttons,
// candidates or message, pairing frame, and last the dimming. r is the row from 0 to 4, and
// localRow is the one that shows this machine's own screenshot; the other rows show what teammates
// sent.
void PaintRow(PanelCanvas& canvas, AppState& state, int32_t r, const SessionPlayer& player, int32_t localRow) {
  const bool connected = state.roomSnapshot.connected;
  const bool isLocal = r == localRow;
  const bool hasPlayer = player.userId != 0;
  const bool picked = HasPickedHero(player);
  // May be null when no room member belongs to this row. pairedBand includes the null check, so
  // the code under it can use member directly.
  const RoomMember* member = RoomMemberForRow(state, r);
  const bool pairedBand = member != nullptr && member->pairState != PairState::kNone && connected;
  const PanelRect band = ScaleRect(state, RowBandLogical(state, r));

  // Band and colour strip.
  uint32_t bandColour = kColourCellFill;
  if (pairedBand) bandColour = member->pairState == PairState::kPaired ? kColourPairBand1 : kColourPairBandOther;
  canvas.Fill(band, bandColour);
  const uint32_t colour = PlayerColour(player.color);
  // A negative color leaves the strip out. A value above 11 still draws it, in the dim text colour
  // that PlayerColour() falls back to.
  if (player.color >= 0) canvas.Fill(ScaleRect(state, RowStripLogical(state, r)), colour);

  // Name.
  std::wstring name;
  // A negative localSlot means the local player has not been located, so names in the session
  // cannot be assigned to rows yet and waiting texts stand in for them.
  if (state.session.localSlot < 0) {
    name = isLocal ? L"本机 · 等待日志定位" : L"等待友方玩家";
  } else {
    name = player.name.empty() ? L"空位 / 未上报" : PrintableText(player.name);
    if (isLocal) name += L"  (我)";
  }
  DrawPanelText(canvas, state, name, ScaleRect(state, RowNameLogical(state, r)), 15, colour, true, kTextLine);

  // Divider.
  canvas.Fill(ScaleRect(state, RowDividerLogical(state, r)), kColourRule);

  // The three choice buttons; only the local row highlights the cue.
  const bool mayHighlight = isLocal && !picked;
  // The cast picks the PixelImage overload, because a bare nullptr fits both. This button has no
  // picture, so it shows the question mark at all times.
  DrawImageCell(canvas, state, ButtonRect(state, r, 0), static_cast<const PixelImage*>(nullptr),
                mayHighlight && state.cueTarget == CueTarget::Random(), EmptyCellGlyph::kQuestionMark);
  // k is the button position that ButtonVisible() and ButtonRect() expect; position 0 was drawn
  // above.
  const struct {
    int32_t k;
    const wchar_t* code;
    CueTarget target;
  } choices[] = {{1, L"anchor_reroll", CueTarget::Reroll()}, {2, L"anchor_skin", CueTarget::Skin()}};
  for (const auto& choice : choices) {
    // A hidden button gets no cell at all, while a visible one without a catalog entry gets an
    // empty cell with a question mark.
    if (!ButtonVisible(state, r, choice.k)) continue;
    const HeroCatalogEntry* entry = Anchor(state, choice.code);
    DrawImageCell(canvas, state, ButtonRect(state, r, choice.k), entry != nullptr ? &entry->portrait : nullptr,
                  mayHighlight && state.cueTarget == choice.target, EmptyCellGlyph::kQuestionMark);
  }

  // Candidates or a message.
  const PanelRect message = ScaleRect(state, RowMessageLogical(state, r));
  // Null and empty differ here: null means there is no candidate list for this row, an empty list
  // means a teammate's list has arrived without candidates. Each leads to its own message below.
  const std::vector<SlotImage>* remote = isLocal ? nullptr : RowCandidates(state, r);
  // A confirmed pick outranks candidates, also on the local row, so leftover screenshots disappear
  // once the choice is made.
  if (hasPlayer && picked) {
    DrawPanelText(canvas, state, L"已确认选择", message, 12, kColourDimText, false, kTextLine);
  } else if (isLocal) {
    const auto& slots = state.currentDetection.slots;
    for (const SlotImage& slot : slots) {
      const PanelRect cell = CandidateRect(state, r, slot.slot);
      // An empty rectangle marks a slot number that has no cell in this layout.
      if (cell == PanelRect{}) continue;
      DrawImageCell(canvas, state, cell, &slot, slot.slot == state.cueTarget.cell(), EmptyCellGlyph::kDash);
    }
    if (slots.empty()) {
      DrawPanelText(canvas, state, state.screenshotTestMode ? L"截图中没有候选英雄" : L"等待本机选人界面截图", message,
                    11, kColourDimText, false, kTextLine);
    }
  } else if (remote != nullptr) {
    // Teammates' cells are never highlighted, since the cue target belongs to the local player.
    for (const SlotImage& slot : *remote) {
      const PanelRect cell = CandidateRect(state, r, slot.slot);
      if (cell == PanelRect{}) continue;
      DrawImageCell(canvas, state, cell, &slot, false, EmptyCellGlyph::kDash);
    }
    if (remote->empty()) {
      DrawPanelText(canvas, state, L"等待队友进入选人界面", message, 11, kColourDimText, false, kTextLine);
    }
  } else {
    DrawPanelText(canvas, state, hasPlayer ? L"等待队友加入房间并同步" : L"等待玩家数据", message, 11, kColourDimText,
                  false, kTextLine);
  }

  // The pairing frame, inside the band so that dimming the band greys all of it.
  if (pairedBand) {
    canvas.InnerFrame(band, member->pairState == PairState::kPaired ? kColourPairFrame1 : kColourPairFrameOther,
                      ScaleSize(state, 2));
  }

  // Dim what cannot be acted on.
  const bool inactiveMember = member != nullptr && (!member->active || !connected);
  // Has to stay the last call of the row, because it greys what is already on the canvas. A
  // finished pick, a pairing between others, an inactive member or a lost connection each suffice;
  // a row without a member is not dimmed for the connection.
  if ((hasPlayer && picked) || RowDimmedByPairing(state, r) || inactiveMember) canvas.Dim(band);
}

}  // namespace

// Picks the first that applies: the highlighted line, the room summary, the room's status text,
// the hint to open the menu. colour is written on every path and must not be null.
std::wstring RightStatusText(const AppState& state, uint64_t now, uint32_t* colour) {
  const RoomSnapshot& room = state.roomSnapshot;
  // The comparison is strict, so the highlight is already over at the tick stored in
  // roomStatusHighlightUntil.
  if (now < state.roomStatusHighlightUntil) {
    *colour = kColourStatusHighlight;
    return state.roomStatusLine;
  }
  *colour = kColourDimText;
  if (!room.roomCode.empty()) {
    if (room.connected) {
      *colour = kColourConnected;
      return L"房间 " + Utf8ToWide(room.roomCode) + L" · " + std::to_wstring(room.members.size()) +
             L"/5 · 点击队友头像发送提示";
    }
    // With a code but no connection the status text is shown even when it is empty; the menu hint
    // is only for a state without a code.
    return Utf8ToWide(room.statusText);
  }
  if (!room.statusText.empty()) return Utf8ToWide(room.statusText);
  return L"菜单 → 联机房间 · 创建或输入房间码";
}

namespace {

void PaintMenu(PanelCanvas& canvas, const AppState& state) {
  // Screenshot test mode takes precedence over a paused capture, so leaving the test mode is
  // offered first.
  const wchar_t* live = state.screenshotTestMode ? L"返回实时" : (state.capturePaused ? L"恢复实时" : L"暂停截图");
  // The position in this list decides the place on screen through MenuItemLogical(). The list must
  // stay kMenuItemCount long: a longer one does not compile, and a shorter one leaves null
  // pointers that cannot be turned into text.
  const std::array<const wchar_t*, kMenuItemCount> items = {
      L"截图测试", L"校准位置", live, L"最小化窗口", L"11 平台路径…", L"选人语音：未打包", L"联机房间…"};
  for (int32_t k = 0; k < kMenuItemCount; ++k) {
    const PanelRect rect = ScaleRect(state, MenuItemLogical(k));
    canvas.Fill(rect, kColourCellFill);
    DrawFrameRect(canvas, state, rect, kColourMenuFrame, 1);
    DrawPanelText(canvas, state, items[k], rect, 12, kColourBrightText, false, kTextCentred);
  }
}

}  // namespace

uint32_t PlayerColour(int32_t color) {
  return color >= 0 && color < 12 ? kPlayerColours[color] : kColourDimText;
}

void DrawPanelText(PanelCanvas& canvas, const AppState& state, const std::wstring& text, const PanelRect& rect,
                   double size, uint32_t rgb, bool bold, uint32_t flags) {
  canvas.Text(text, rect, ScaleSize(state, size), bold ? kFontWeightSemibold : kFontWeightNormal, rgb, flags);
}

void DrawFrameRect(PanelCanvas& canvas, const AppState& state, const PanelRect& rect, uint32_t rgb, double width) {
  canvas.Frame(rect, rgb, ScaleSize(state, width));
}

// An image that is missing or inconsistent reaches DrawCell() as a null pointer with zero sizes,
// which makes it draw the glyph instead.
void DrawImageCell(PanelCanvas& canvas, const AppState& state, const PanelRect& rect, const SlotImage* image,
                   bool highlighted, EmptyCellGlyph glyph) {
  const bool usable = image != nullptr && ImageUsable(*image);
  DrawCell(canvas, state, rect, usable ? image->pixels.data() : nullptr, usable ? image->width : 0,
           usable ? image->height : 0, highlighted, glyph);
}

void DrawImageCell(PanelCanvas& canvas, const AppState& state, const PanelRect& rect, const PixelImage* image,
                   bool highlighted, EmptyCellGlyph glyph) {
  const bool usable = image != nullptr && image->IsValid();
  DrawCell(canvas, state, rect, usable ? image->pixels.data() : nullptr, usable ? image->width : 0,
           usable ? image->height : 0, highlighted, glyph);
}

// Paints the five cells of one team, each with a picture or text, a colour bar and the name. A
// focused candidate outranks the portrait of a picked hero, and text is the last resort. state is
// not const because the portrait lookup works on its cache.
void PaintTeamLineup(PanelCanvas& canvas, AppState& state, uint64_t now, int32_t team, int32_t top) {
  (void)top;  // the cell rectangles carry each team's top
  const auto lineup = TeamLineup(state, team);
  for (int32_t g = 0; g < 5; ++g) {
    const SessionPlayer& player = lineup[g];
    const bool picked = HasPickedHero(player);
    const PixelImage* portrait = picked ? HeroPortrait(state.catalog, state.portraitCache,
                                                       static_cast<int64_t>(player.heroId), state.platformPath)
                                        : nullptr;
    const SlotImage* focused = FocusedCandidateFor(state, player);
    const PanelRect cell = ScaleRect(state, LineupPortraitLogical(team, g));
    if (focused != nullptr) {
      DrawImageCell(canvas, state, cell, focused, false, EmptyCellGlyph::kDash);
    } else if (portrait != nullptr && portrait->IsValid()) {
      DrawImageCell(canvas, state, cell, portrait, false, EmptyCellGlyph::kDash);
    } else {
      canvas.Fill(cell, kColourCellFill);
      DrawFrameRect(canvas, state, cell, kColourCellFrame, 1);
      // Leaves a margin of 4 logical units around the wrapped text, at scale 1 turning a 78 pixel
      // cell into a 70 pixel text area.
      const PanelRect inner = Shrink(cell, static_cast<int32_t>(std::lround(4 * state.uiScale)));
      const uint32_t wrapped = kTextCenter | kTextVCenter | kTextWordBreak | kTextNoPrefix | kTextEndEllipsis;
      if (player.userId != 0 && picked) {
        std::wstring text = player.heroName;
        // The catalog name is looked up only if the session has no useful name of its own; a hero
        // missing there too gets the fixed text for an unknown one.
        if (text.empty() || text == L"unknown") {
          text = HeroDisplayName(HeroCodeBytes(static_cast<int64_t>(player.heroId))).value_or(L"未知英雄");
        }
        DrawPanelText(canvas, state, text, inner, 13, kColourDimText, false, wrapped);
      } else {
        DrawPanelText(canvas, state, L"等待选择", inner, 11, kColourDimText, false, wrapped);
      }
    }

    const uint32_t colour = PlayerColour(player.color);
    const PanelRect bar = ScaleRect(state, LineupBarLogical(team, g));
    canvas.Fill(bar, colour);
    // For a focused candidate the full bar just drawn is covered with the cell colour, and only
    // the part reached so far is drawn over it again.
    if (focused != nullptr) {
      canvas.Fill(bar, kColourCellFill);
      int32_t width = bar.Width();
      // With animations off the bar stays at full width, so its look does not depend on now.
      if (state.animationsEnabled) {
        // A tick count below the selection time (never expected) counts as the start.
        const uint64_t elapsed = now >= state.cueSelectedAt ? (now - state.cueSelectedAt) % 1600 : 0;
        // A cycle lasts 1600 ms: the bar grows for 1400 ms and stays full for the last 200. At 700
        // ms a 78 pixel bar is 39 wide; at 2300 ms the remainder is 700 again, so it has the same
        // width.
        const double fraction = std::min(1.0, static_cast<double>(elapsed) / 1400.0);
        width = static_cast<int32_t>(std::lround(bar.Width() * fraction));
      }
      if (width > 0) canvas.Fill({bar.left, bar.top, bar.left + width, bar.bottom}, colour);
    }

    DrawPanelText(canvas, state, player.name.empty() ? L"等待玩家" : PrintableText(player.name),
                  ScaleRect(state, LineupNameLogical(team, g)), 13, colour, false, kTextCentred);
  }
}

// Draws in a fixed order on which covering depends. The surface size sets only the background and
// the outer frame; positions of all else come from the layout and the scale in state.
void PaintPanel(PanelCanvas& canvas, AppState& state, uint64_t now, const PanelSurface& surface,
                PanelPaintCache& cache) {
  const PanelRect client{0, 0, surface.width, surface.height};
  const RoomSnapshot& room = state.roomSnapshot;
  auto px = [&state](const PanelRect& r) { return ScaleRect(state, r); };

  canvas.Fill(client, kColourBackground);
  PaintLogo(canvas, state, cache);
  DrawPanelText(canvas, state, L"TOVRA", px(kTitleRect), 17, kColourBrightText, true, kTextLine);
  DrawPanelText(canvas, state,
                room.roomCode.empty() ? L"联机 · " TOVRA_VERSION_W : L"房间 " + Utf8ToWide(room.roomCode),
                px(kRoomLabelRect), 11, room.connected ? kColourConnected : kColourDimText, false, kTextLine);

  // The panel draws a box and its label only where the child control is missing, or the two would
  // appear on top of each other.
  if (!surface.rerollCheckboxControl) {
    canvas.Checkbox(px(kRerollCheckboxBox), state.showRerollRow);
    DrawPanelText(canvas, state, L"重选英雄", px(kRerollCheckboxLabel), 12, kColourBrightText, false, kTextLine);
  }
  if (!surface.skinCheckboxControl) {
    canvas.Checkbox(px(kSkinCheckboxBox), state.showSkinRow);
    DrawPanelText(canvas, state, L"皮肤英雄", px(kSkinCheckboxLabel), 12, kColourBrightText, false, kTextLine);
  }

  DrawPanelText(canvas, state, L"☰", px(kMenuButtonRect), 15, kColourBrightText, false, kTextCentred);
  DrawPanelText(canvas, state, L"－", px(kMinimiseGlyphRect), 20, kColourDimText, false, kTextCentred);
  DrawPanelText(canvas, state, L"×", px(kCloseGlyphRect), 23, kColourDimText, false, kTextCentred);

  DrawPanelText(canvas, state, L"近卫 · 英雄阵容", px(kTeam0HeadingRect), 17, kColourBrightText, true, kTextLine);
  DrawPanelText(canvas, state, state.session.ended ? L"上一局 · 已结束" : L"色条动画 · 预选中", px(kLegendRect), 11,
                kColourDimText, false, kTextLine | kTextRight);
  PaintTeamLineup(canvas, state, now, 0, kLineupTop[0]);

  canvas.Fill(px(kVersusRuleLeft), kColourRule);
  canvas.Fill(px(kVersusRuleRight), kColourRule);
  DrawPanelText(canvas, state, L"VS", px(kVersusRect), 25, kColourDimText, true, kTextCentred);

  DrawPanelText(canvas, state, L"天灾 · 英雄阵容", px(kTeam1HeadingRect), 17, kColourBrightText, true, kTextLine);
  PaintTeamLineup(canvas, state, now, 1, kLineupTop[1]);

  canvas.Fill(px(ColumnDividerLogical(state)), kColourRule);
  DrawPanelText(canvas, state, L"友方候选英雄", px(kRightHeadingRect), 16, kColourBrightText, true, kTextLine);

  // Taken once before the loop, so all five rows agree on the players and on which row is local.
  const auto lineup = LocalLineup(state);
  const int32_t localRow = LocalRowIndex(state);
  for (int32_t r = 0; r < 5; ++r) PaintRow(canvas, state, r, lineup[r], localRow);

  DrawPanelText(canvas, state, state.statusTitle, px(kStatusTitleRect), 11,
                state.statusIsLiveResult ? kColourConnected : kColourBrightText, false, kTextLine);
  DrawPanelText(canvas, state, state.statusDetail, px(kStatusDetailRect), 11, kColourDimText, false, kTextLine);
  DrawPanelText(canvas, state,
                state.screenshotTestMode ? std::wstring(L"截图测试模式 · 仅预览本机候选") : state.session.statusText,
                px(LeftStatusLogical(state)), 11, kColourDimText, false, kTextLine);
  uint32_t statusColour = kColourDimText;
  const std::wstring rightStatus = RightStatusText(state, now, &statusColour);
  DrawPanelText(canvas, state, rightStatus, px(RightStatusLogical(state)), 11, statusColour, false, kTextLine);

  // The menu lies over the columns, so it must follow them. The outer frame comes after it and
  // stays unbroken along the window edge.
  if (state.menuOpen) PaintMenu(canvas, state);
  DrawFrameRect(canvas, state, client, kColourRule, 1);
}

}  // namespace tovra
