/*
 * Checks the painted panel through a canvas that records calls instead of drawing them. A test
 * sets up a state, paints it, and looks up the recorded calls by text, kind or rectangle to
 * compare colours, sizes, positions and order. Several tests read neighbouring entries by index,
 * so they depend on a cell being recorded as fill, frame and then content. Lineups, image cells
 * and the dimming of a single pixel are also tested directly, without a whole panel.
 */
#include "panel/paint_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "panel/panel_test_state.h"
#include "panel/recording_canvas.h"

namespace tovra {
namespace {

using testing_support::CanvasOp;
using testing_support::JoinRoom;
using testing_support::LocalGame;
using testing_support::Player;
using testing_support::RecordingCanvas;
using testing_support::Slot;

constexpr uint64_t kNow = 100000;

// The default surface leaves both check box controls present, so no check box is drawn. The cache
// lives for one call, which means that each paint decodes the logo anew.
RecordingCanvas Paint(AppState& state, PanelSurface surface = {1120, 650}, uint64_t now = kNow) {
  RecordingCanvas canvas;
  PanelPaintCache cache;
  PaintPanel(canvas, state, now, surface, cache);
  return canvas;
}

// Index of the first op of a kind at rect at or after from; -1 when none.
int FindAt(const RecordingCanvas& c, CanvasOp::Kind kind, const PanelRect& rect, size_t from = 0) {
  // Compares the rectangle exactly. When a fill is repeated at the same place, the first one is
  // returned and later ones are reached by counting on from it.
  for (size_t i = from; i < c.ops.size(); ++i) {
    if (c.ops[i].kind == kind && c.ops[i].rect == rect) return static_cast<int>(i);
  }
  return -1;
}

TEST(PaintPanel, NoSessionShowsTheWaitingTextsInOrder) {
  AppState state;
  const RecordingCanvas c = Paint(state);
  // Ends the test on an empty recording, since front() and back() below need at least one call.
  ASSERT_FALSE(c.ops.empty());
  EXPECT_EQ(c.ops.front().kind, CanvasOp::kFill);
  EXPECT_EQ(c.ops.front().rect, (PanelRect{0, 0, 1120, 650}));
  EXPECT_EQ(c.ops.front().rgb, 0x161B1Bu);
  EXPECT_EQ(c.ops.back().kind, CanvasOp::kFrame);
  EXPECT_EQ(c.ops.back().rgb, 0x414F44u);
  EXPECT_EQ(c.ops.back().size, 1);

  const CanvasOp* title = c.Text(L"TOVRA");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->size, 17);
  EXPECT_EQ(title->weight, kFontWeightSemibold);
  EXPECT_EQ(title->rgb, 0xEEF2EEu);
  // The label contains TOVRA_VERSION_W, so this literal and its twin in the order list have to
  // follow a change of that macro.
  ASSERT_NE(c.Text(L"联机 · 0.4.1"), nullptr);
  EXPECT_EQ(c.Text(L"联机 · 0.4.1")->rgb, 0xB5C1B9u);
  EXPECT_EQ(c.Count(CanvasOp::kCheckbox), 0) << "the child controls exist";

  // The order of the sections.
  const std::vector<std::wstring> order = {L"TOVRA",
                                           L"联机 · 0.4.1",
                                           L"☰",
                                           L"－",
                                           L"×",
                                           L"近卫 · 英雄阵容",
                                           L"色条动画 · 预选中",
                                           L"VS",
                                           L"天灾 · 英雄阵容",
                                           L"友方候选英雄",
                                           L"本机 · 等待日志定位",
                                           L"等待本机选人界面截图",
                                           L"等待友方玩家",
                                           L"菜单 → 联机房间 · 创建或输入房间码"};
  // Each search starts at the previous hit, so a text that appears only earlier is reported as
  // missing. After a miss the position stays put and the remaining texts are still checked.
  int at = 0;
  for (const std::wstring& text : order) {
    const int next = c.Find(text, static_cast<size_t>(at));
    EXPECT_GE(next, at) << "text number " << (&text - order.data()) << " out of order";
    if (next >= 0) at = next;
  }
  // Four is the five rows less the local one, which has its own waiting text. The counts of ten
  // below come from two lineups of five cells.
  EXPECT_EQ(c.CountText(L"等待友方玩家"), 4);
  EXPECT_EQ(c.CountText(L"等待玩家数据"), 4);
  EXPECT_EQ(c.CountText(L"等待选择"), 10);
  EXPECT_EQ(c.CountText(L"等待玩家"), 10);
  EXPECT_EQ(c.Text(L"本机 · 等待日志定位")->rgb, 0xB5C1B9u) << "colour -1 uses the dim text colour";
  EXPECT_EQ(c.Text(L"等待选择")->size, 11);
  EXPECT_EQ(c.Text(L"VS")->flags & kTextCenter, kTextCenter);
  EXPECT_EQ(c.Text(L"色条动画 · 预选中")->flags & kTextRight, kTextRight);
  EXPECT_EQ(c.Count(CanvasOp::kDim), 0);
}

TEST(PaintPanel, StatusTitleAndDetailInTheLeftColumnsFreeBand) {
  struct Case {
    std::wstring title, detail;
    bool live;
    uint32_t titleColour;
  };
  const Case cases[] = {
      {L"游戏不在前台 · 暂停采集", L"保留上次结果；返回游戏后恢复。其他窗口遮挡会影响截图。", false, 0xEEF2EE},
      {L"实时截图 · 截到 3 个英雄槽", L"直接显示游戏截图 · 未进行英雄图片匹配", true, 0x9BD7AD},
  };
  for (const Case& k : cases) {
    AppState state;
    state.statusTitle = k.title;
    state.statusDetail = k.detail;
    state.statusIsLiveResult = k.live;
    // At this scale the 11 point text becomes 16.5 and is expected as 17. The surface is 1120 x
    // 650 times 1.5.
    state.uiScale = 1.5;
    const RecordingCanvas c = Paint(state, {1680, 975});
    const CanvasOp* title = c.Text(k.title);
    const CanvasOp* detail = c.Text(k.detail);
    ASSERT_NE(title, nullptr) << "the title is drawn";
    ASSERT_NE(detail, nullptr) << "the detail is drawn";
    EXPECT_EQ(title->rgb, k.titleColour);
    EXPECT_EQ(detail->rgb, 0xB5C1B9u);
    EXPECT_EQ(title->size, 17) << "the status-line size, scaled";
    EXPECT_EQ(title->rect, (PanelRect{27, 807, 732, 845}));
    EXPECT_EQ(detail->rect, (PanelRect{27, 848, 732, 885}));
    // Between the team 1 names (bottom 516) and the left status line (top 609).
    EXPECT_GT(title->rect.top, static_cast<int32_t>(516 * 1.5));
    // The limit is 609 * 1.5, cut to 913, and the detail ends at 885.
    EXPECT_LT(detail->rect.bottom, static_cast<int32_t>(609 * 1.5));
    EXPECT_LT(c.Find(k.title), c.Find(k.detail));
  }
}

// Covers the ways a picked hero can appear in the lineup: by portrait, by the fixed text for an
// unknown hero, and by the name from the session.
TEST(PaintPanel, LineupWithPicksPortraitsAndUnknownNames) {
  AppState state = LocalGame();
  state.platformPath = L"/games/P/bins/log";
  // Stands in for reading portrait files: a path containing H907 gives a 4 x 4 image of one
  // colour, any other path an invalid image, which forces the text fallback.
  state.portraitCache.decodeFile = [](const std::wstring& path) {
    return path.find(L"H907") != std::wstring::npos ? PixelImage{4, 4, std::vector<uint32_t>(16, 0xFF112233)}
                                                    : PixelImage{};
  };
  state.session.players[0].heroId = 0x48393037;  // H907: a portrait from the platform folder
  state.session.players[2].heroId = 0x5A393939;  // Z999: no portrait, no name
  state.session.players[2].heroName = L"unknown";
  state.session.players[3].heroId = 0x5A393938;
  // A usable session name is drawn as it is, without a catalog lookup.
  state.session.players[3].heroName = L"蓝胖";
  state.session.ended = true;
  const RecordingCanvas c = Paint(state);

  const auto images = c.OfKind(CanvasOp::kImage);
  ASSERT_FALSE(images.empty());
  // The left column is painted before the candidate rows, so the first recorded image is the
  // portrait of cell 0. Its clip is the 78 pixel cell less 1 pixel on each side.
  EXPECT_EQ(images[0]->firstPixel, 0xFF112233u);
  EXPECT_EQ(images[0]->clip, (PanelRect{19, 109, 95, 185}));
  ASSERT_NE(c.Text(L"未知英雄"), nullptr);
  EXPECT_EQ(c.Text(L"未知英雄")->size, 13);
  EXPECT_EQ(c.Text(L"未知英雄")->flags & kTextWordBreak, kTextWordBreak);
  EXPECT_EQ(c.Text(L"未知英雄")->rect, (PanelRect{212, 112, 282, 182})) << "cell shrunk by 4";
  ASSERT_NE(c.Text(L"蓝胖"), nullptr);
  EXPECT_NE(c.Text(L"上一局 · 已结束"), nullptr);

  ASSERT_NE(c.Text(L"本机  (我)"), nullptr);
  EXPECT_EQ(c.Text(L"本机  (我)")->rgb, PlayerColour(2));
  EXPECT_EQ(c.Text(L"本机  (我)")->size, 15);
  // One for each of the three heroes set above; the same three rows are dimmed below.
  EXPECT_EQ(c.CountText(L"已确认选择"), 3);
  EXPECT_EQ(c.Text(L"甲")->rgb, 0x5082FFu) << "colour 1 is the second player colour";
  // Picked rows are dimmed after they are painted.
  const auto dims = c.OfKind(CanvasOp::kDim);
  ASSERT_EQ(dims.size(), 3u);
  EXPECT_EQ(dims[0]->rect, (PanelRect{518, 78, 1103, 176}));
  EXPECT_EQ(c.Text(L"敌一")->rgb, PlayerColour(7));
}

// A name from the log that would turn the row's text around or break it.
TEST(PaintPanel, NamesAreDrawnWithoutControlOrDirectionCharacters) {
  AppState state = LocalGame();
  state.session.players[0].name = L"ab\u202Edc";
  state.session.players[4].name = L"x\ny\x1B";
  const RecordingCanvas c = Paint(state);
  // U+202E would reverse the text after it. Each such character is replaced by one U+FFFD, so the
  // length stays the same. The other name is counted once because that player has a lineup cell
  // but no candidate row.
  EXPECT_EQ(c.CountText(L"ab\uFFFDdc"), 2) << "in the row and in the lineup";
  EXPECT_EQ(c.CountText(L"x\uFFFDy\uFFFD"), 1);
  EXPECT_EQ(c.CountText(L"ab\u202Edc"), 0);
}

TEST(PaintPanel, LocalRowCandidatesCueHighlightAndSecondLine) {
  AppState state = LocalGame();
  state.currentDetection.slots = {Slot(0), Slot(5)};
  state.cueTarget = CueTarget::Cell(5);
  // The height sizes only the background and the outer frame here. The second line of cells comes
  // from slot 5 in the state.
  const RecordingCanvas c = Paint(state, {1120, 714});
  // Cells are 70 pixels apart. Slot 0 starts at 714, so slot 5 at 784 is the second cell of the
  // second line, 68 pixels below the first.
  const PanelRect slot5{784, 272, 848, 336};  // row 1, second line
  const int fill = FindAt(c, CanvasOp::kFill, slot5);
  ASSERT_GE(fill, 0);
  EXPECT_EQ(c.ops[fill].rgb, 0x2B3E31u);
  // Relies on DrawCell() recording fill, frame and image in direct succession.
  EXPECT_EQ(c.ops[fill + 1].kind, CanvasOp::kFrame);
  EXPECT_EQ(c.ops[fill + 1].rgb, 0x9BD7ADu);
  EXPECT_EQ(c.ops[fill + 1].size, 2);
  EXPECT_EQ(c.ops[fill + 2].kind, CanvasOp::kImage);
  EXPECT_EQ(c.ops[fill + 2].rect, (PanelRect{785, 273, 847, 335})) << "64 x 64 fills the 62 x 62 inner area";
  // Slot 0 is not the cue's cell and keeps the plain fill, so the highlight is limited to one
  // cell.
  EXPECT_EQ(c.ops[FindAt(c, CanvasOp::kFill, {714, 204, 778, 268})].rgb, 0x1F2525u);
  EXPECT_NE(c.Text(L"对局进行中"), nullptr);
  // The second line of cells adds 64 pixels: the line that otherwise starts at 609 starts at 673.
  EXPECT_EQ(c.Text(L"对局进行中")->rect, (PanelRect{18, 673, 488, 698})) << "status line moved by one line";
  EXPECT_GE(FindAt(c, CanvasOp::kFill, {502, 60, 503, 679}), 0);
}

TEST(DrawImageCell, CoversTheInnerAreaAndCutsOverflowEvenly) {
  AppState state;
  RecordingCanvas c;
  // Twice as wide as high, so a square cell has to lose part of it on the left and right but
  // nothing at the top or bottom.
  const SlotImage wide = Slot(0, 0xFF010203, 64, 32);
  DrawImageCell(c, state, PanelRect{100, 100, 164, 164}, &wide, false, EmptyCellGlyph::kDash);
  ASSERT_EQ(c.ops.size(), 3u);
  EXPECT_EQ(c.ops[2].rect, (PanelRect{70, 101, 194, 163})) << "124 x 62, 31 cut from each side";
  EXPECT_EQ(c.ops[2].clip, (PanelRect{101, 101, 163, 163}));

  c.ops.clear();
  state.uiScale = 2.0;
  // The cast selects one of the two overloads, as nullptr alone would be ambiguous. Without an
  // image the third call is the glyph: 26 points become 52 at scale 2, and the dash below goes
  // from 19 to 38.
  DrawImageCell(c, state, PanelRect{0, 0, 128, 128}, static_cast<const SlotImage*>(nullptr), false,
                EmptyCellGlyph::kQuestionMark);
  ASSERT_EQ(c.ops.size(), 3u);
  EXPECT_EQ(c.ops[1].size, 2) << "1-unit frame at scale 2";
  EXPECT_EQ(c.ops[2].text, L"?");
  EXPECT_EQ(c.ops[2].size, 52);
  c.ops.clear();
  DrawImageCell(c, state, PanelRect{0, 0, 128, 128}, static_cast<const SlotImage*>(nullptr), false,
                EmptyCellGlyph::kDash);
  EXPECT_EQ(c.ops[2].text, L"\u2014");
  EXPECT_EQ(c.ops[2].size, 38);
}

TEST(PaintPanel, ScreenshotModeMenuAndCheckboxFallback) {
  AppState state = LocalGame();
  state.screenshotTestMode = true;
  state.menuOpen = true;
  state.showSkinRow = false;
  // Both controls are reported missing, so the panel has to draw the boxes and labels itself.
  const RecordingCanvas c = Paint(state, {1120, 650, false, false});
  EXPECT_NE(c.Text(L"截图测试模式 · 仅预览本机候选"), nullptr);
  EXPECT_NE(c.Text(L"截图中没有候选英雄"), nullptr);
  const auto boxes = c.OfKind(CanvasOp::kCheckbox);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->rect, (PanelRect{534, 14, 548, 28}));
  // The second box is unchecked because showSkinRow was switched off above, which shows that each
  // box follows its own flag.
  EXPECT_TRUE(boxes[0]->checked);
  EXPECT_FALSE(boxes[1]->checked);
  EXPECT_EQ(c.Text(L"皮肤英雄")->rect, (PanelRect{680, 7, 778, 35}));

  const std::vector<std::wstring> items = {L"截图测试",     L"校准位置",         L"返回实时", L"最小化窗口",
                                           L"11 平台路径…", L"选人语音：未打包", L"联机房间…"};
  int at = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    const int text = c.Find(items[k], static_cast<size_t>(at));
    // Two calls before the text are read below, so its index must be at least 2.
    ASSERT_GT(text, 1) << k;
    // The items are 29 pixels high and start 31 pixels apart, which leaves a gap of 2.
    const PanelRect rect{912, 42 + 31 * static_cast<int32_t>(k), 1106, 71 + 31 * static_cast<int32_t>(k)};
    EXPECT_EQ(c.ops[text].rect, rect);
    EXPECT_EQ(c.ops[text].size, 12);
    EXPECT_EQ(c.ops[text - 1].kind, CanvasOp::kFrame);
    EXPECT_EQ(c.ops[text - 1].rgb, 0x5A6B5Eu);
    EXPECT_EQ(c.ops[text - 2].rgb, 0x1F2525u);
    at = text;
  }
  // The last menu text is followed by exactly one more call, so nothing is painted over the open
  // menu except the frame.
  EXPECT_EQ(c.ops.size() - 1, static_cast<size_t>(at) + 1) << "the outer frame closes the paint";

  // The third item has three labels. Test mode hides the paused state, so it has to be off before
  // the other two can show.
  state.screenshotTestMode = false;
  state.capturePaused = true;
  // The painted canvas is a temporary that lives until the end of the statement, long enough for
  // comparing the pointer but not for keeping it.
  EXPECT_NE(Paint(state).Text(L"恢复实时"), nullptr);
  state.capturePaused = false;
  EXPECT_NE(Paint(state).Text(L"暂停截图"), nullptr);
}

TEST(PaintPanel, RoomConnectedShowsTeammatesAndPairedBands) {
  AppState state = LocalGame();
  JoinRoom(state);
  // One teammate gets a candidate and the other an empty list, because an empty list and no list
  // at all lead to different messages.
  state.decodedCandidates["m101"] = {Slot(2, 0xFF445566)};
  state.decodedCandidates["m102"] = {};
  // Row 0 takes its look from members[1], which is fully paired, and the local row 1 from
  // members[0], whose request is still open. That way one paint shows both band colours.
  state.roomSnapshot.members[0].pairedWith = "m101";
  state.roomSnapshot.members[0].pairState = PairState::kRequested;
  state.roomSnapshot.members[1].pairedWith = "me";
  state.roomSnapshot.members[1].pairState = PairState::kPaired;
  const RecordingCanvas c = Paint(state);

  EXPECT_EQ(c.Text(L"房间 ABCD1234")->rgb, 0x9BD7ADu);
  ASSERT_NE(c.Text(L"房间 ABCD1234 · 3/5 · 点击队友头像发送提示"), nullptr);
  EXPECT_NE(c.Text(L"等待队友进入选人界面"), nullptr) << "member with an empty list";
  EXPECT_NE(c.Text(L"等待队友加入房间并同步"), nullptr) << "player without a member";

  const PanelRect band0{518, 78, 1103, 176};
  const PanelRect band1{518, 180, 1103, 278};
  EXPECT_EQ(c.ops[FindAt(c, CanvasOp::kFill, band0)].rgb, 0x1D2F30u);
  EXPECT_EQ(c.ops[FindAt(c, CanvasOp::kFill, band1)].rgb, 0x2A2932u);
  // The frame is found by the rectangle of the whole band; InnerFrame is recorded as a frame with
  // the inner flag set.
  const int frame0 = FindAt(c, CanvasOp::kFrame, band0);
  ASSERT_GE(frame0, 0);
  EXPECT_EQ(c.ops[frame0].rgb, 0x40D3DDu);
  EXPECT_EQ(c.ops[frame0].size, 2);
  EXPECT_TRUE(c.ops[frame0].inner) << "a dimmed row must not keep a coloured edge outside its band";
  EXPECT_EQ(c.ops[FindAt(c, CanvasOp::kFrame, band1)].rgb, 0xDC84F5u);
  const int cell = FindAt(c, CanvasOp::kFill, {854, 102, 918, 166});
  ASSERT_GE(cell, 0);
  EXPECT_EQ(c.ops[cell].rgb, 0x1F2525u) << "teammate cells never highlight";
  // Fill, frame and image follow each other, so the picture is two calls after the cell's fill.
  EXPECT_EQ(c.ops[cell + 2].firstPixel, 0xFF445566u);

  // Paired with m101: rows 2 and 3 (not the partner) are dimmed, 0 and 1 are not.
  const auto dims = c.OfKind(CanvasOp::kDim);
  ASSERT_EQ(dims.size(), 3u);
  // Rows start 102 pixels apart from 78, so 282, 384 and 486 are rows 2, 3 and 4.
  EXPECT_EQ(dims[0]->rect.top, 282);
  EXPECT_EQ(dims[1]->rect.top, 384);
  EXPECT_EQ(dims[2]->rect.top, 486);
  // The name with the suffix is drawn only in the local row, which makes it a mark for where row 1
  // begins.
  EXPECT_LT(frame0, FindAt(c, CanvasOp::kText, c.Text(L"本机  (我)")->rect)) << "row 0 finishes before row 1";
}

TEST(PaintPanel, RoomDisconnectedDimsMembersAndShowsTheStatus) {
  AppState state = LocalGame();
  JoinRoom(state);
  state.roomSnapshot.connected = false;
  state.roomSnapshot.statusText = "连接中断，正在重试";
  // The pair state is set although the room is disconnected, to show that the connection decides
  // whether band colour and frame appear.
  state.roomSnapshot.members[1].pairState = PairState::kPaired;
  const RecordingCanvas c = Paint(state);
  EXPECT_EQ(c.Text(L"房间 ABCD1234")->rgb, 0xB5C1B9u);
  ASSERT_NE(c.Text(L"连接中断，正在重试"), nullptr);
  EXPECT_EQ(c.Text(L"连接中断，正在重试")->rgb, 0xB5C1B9u);
  EXPECT_EQ(c.ops[FindAt(c, CanvasOp::kFill, {518, 78, 1103, 176})].rgb, 0x1F2525u)
      << "no paired band while disconnected";
  EXPECT_EQ(FindAt(c, CanvasOp::kFrame, {518, 78, 1103, 176}), -1);
  // The local row counts as well, since a lost connection dims each row that has a member, active
  // or not.
  EXPECT_EQ(c.Count(CanvasOp::kDim), 3) << "the three rows with a member";

  // Reconnecting lifts the dimming from the other members, which leaves the inactive flag as the
  // only cause.
  state.roomSnapshot.connected = true;
  state.roomSnapshot.members[2].active = false;
  EXPECT_EQ(Paint(state).Count(CanvasOp::kDim), 1) << "only the inactive teammate";
}

// Walks through the choices of RightStatusText() in order of precedence. In the second case the
// highlight ends exactly at the painted tick, which must already count as expired; its summary
// says 0/5 because the state has no members.
TEST(PaintPanel, RightStatusLineChoices) {
  struct Case {
    const char* name;
    std::string code;
    std::string status;
    bool connected;
    uint64_t highlightUntil;
    std::wstring text;
    uint32_t colour;
  } cases[] = {
      {"highlighted line wins", "ABCD1234", "x", true, kNow + 1, L"收到队友选择提示", 0xF6CC75u},
      {"highlight expired", "ABCD1234", "x", true, kNow, L"房间 ABCD1234 · 0/5 · 点击队友头像发送提示", 0x9BD7ADu},
      {"code, not connected", "ABCD1234", "正在连接房间…", false, 0, L"正在连接房间…", 0xB5C1B9u},
      {"no code, status", "", "房间不存在", false, 0, L"房间不存在", 0xB5C1B9u},
      {"no code, no status", "", "", false, 0, L"菜单 → 联机房间 · 创建或输入房间码", 0xB5C1B9u},
  };
  for (const Case& k : cases) {
    AppState state;
    state.roomSnapshot.roomCode = k.code;
    state.roomSnapshot.statusText = k.status;
    state.roomSnapshot.connected = k.connected;
    state.roomStatusLine = L"收到队友选择提示";
    // The highlighted text is set in each case, so only the end tick decides whether it shows.
    state.roomStatusHighlightUntil = k.highlightUntil;
    const RecordingCanvas c = Paint(state);
    const auto texts = c.OfKind(CanvasOp::kText);
    // Searches from the end by rectangle instead of by text, so a wrong text is reported as a
    // difference and not as a missing call.
    const auto it = std::find_if(texts.rbegin(), texts.rend(), [](const CanvasOp* op) {
      return op->rect == PanelRect{530, 609, 1100, 634};
    });
    ASSERT_NE(it, texts.rend()) << k.name;
    EXPECT_EQ((*it)->text, k.text) << k.name;
    EXPECT_EQ((*it)->rgb, k.colour) << k.name;
  }
}

// Follows the 78 pixel bar through a cycle: half of the 1400 ms growth gives 39, 1500 ms is in the
// full phase, and 1600 + 700 starts over at 39. With animations off the same 700 ms gives the full
// 78.
TEST(PaintTeamLineup, ColourBarGrowsOverTheCueCycle) {
  struct Case {
    uint64_t sinceCue;
    bool animations;
    int32_t width;
  } cases[] = {{0, true, 0},     {700, true, 39},        {1400, true, 78},
               {1500, true, 78}, {1600 + 700, true, 39}, {700, false, 78}};
  for (const Case& k : cases) {
    AppState state = LocalGame();
    state.currentDetection.slots = {Slot(3)};
    state.cueTarget = CueTarget::Cell(3);
    state.cueSelectedAt = 5000;
    state.animationsEnabled = k.animations;
    RecordingCanvas c;
    // The last argument has no effect on the result, because the cell rectangles already contain
    // the top of each team.
    PaintTeamLineup(c, state, 5000 + k.sinceCue, 0, 108);
    const PanelRect bar{113, 190, 191, 193};  // cell 1: the local player
    const int first = FindAt(c, CanvasOp::kFill, bar);
    // Three fills are expected in a row: the bar in the player's colour, the cell colour over it,
    // and the grown part in the player's colour again.
    ASSERT_GE(first, 0);
    EXPECT_EQ(c.ops[first].rgb, PlayerColour(2));
    EXPECT_EQ(c.ops[first + 1].rgb, 0x1F2525u);
    // At zero width the third fill is left out, so the next call is the player's name and not a
    // fill.
    if (k.width == 0) {
      EXPECT_NE(c.ops[first + 2].kind, CanvasOp::kFill) << k.sinceCue;
    } else {
      EXPECT_EQ(c.ops[first + 2].rect, (PanelRect{113, 190, 113 + k.width, 193})) << k.sinceCue;
      EXPECT_EQ(c.ops[first + 2].rgb, PlayerColour(2));
    }
    EXPECT_EQ(c.OfKind(CanvasOp::kImage).size(), 1u) << "the focused candidate stands in for the portrait";
  }
}

// Paints twice with one cache: the first paint decodes the logo into it, the second must use what
// it finds there.
TEST(PaintPanel, LogoDecodedOnceAndFittedIntoItsBox) {
  AppState state;
  RecordingCanvas c;
  PanelPaintCache cache;
  PaintPanel(c, state, kNow, {1120, 650}, cache);
  ASSERT_EQ(cache.logo.width, 475);
  ASSERT_EQ(cache.logo.height, 190);
  EXPECT_TRUE(std::any_of(cache.logo.pixels.begin(), cache.logo.pixels.end(), [](uint32_t p) {
    return (p >> 24) == 0;
  })) << "the logo keeps its transparency";
  const auto logos = c.OfKind(CanvasOp::kLogo);
  ASSERT_EQ(logos.size(), 1u);
  // The height is 31.2 before rounding. The one spare pixel is halved to 0 by integer division, so
  // the logo sits at the top of its box.
  EXPECT_EQ(logos[0]->rect, (PanelRect{18, 4, 96, 35})) << "78 x 31 centred in 78 x 32";
  EXPECT_EQ(c.ops[1].kind, CanvasOp::kLogo) << "right after the background";

  // A tall image tests the other side of the fit: the height of 32 binds, the width is (10 * 32 *
  // 2 + 40) / 80 = 8, and the left edge is 18 + (78 - 8) / 2 = 53.
  cache.logo = PixelImage{10, 40, std::vector<uint32_t>(400, 0xFFFFFFFF)};  // a valid cache is kept
  c.ops.clear();
  PaintPanel(c, state, kNow, {1120, 650}, cache);
  EXPECT_EQ(cache.logo.width, 10);
  EXPECT_EQ(c.OfKind(CanvasOp::kLogo)[0]->rect, (PanelRect{53, 4, 61, 36}));
}

TEST(DimPixel, GreyFromIntegerLuma) {
  // Shows both the offset of 8 that is added even to black, and that the result is opaque when the
  // input has alpha 0.
  EXPECT_EQ(DimPixel(0x00000000), 0xFF080808u);
  EXPECT_EQ(DimPixel(0xFFFFFFFF), 0xFFA1A1A1u);  // 255 * 157287 / 2^18 = 153.0003 -> 153, + 8
  EXPECT_EQ(DimPixel(0xFF9BD7AD), 0xFF7B7B7Bu);  // luma 192 -> 115, + 8
}

}  // namespace
}  // namespace tovra
