/*
 * Exercises the portable rules behind the panel: command-line forms and their actions, the preview
 * bitmap, window sizes and hit testing, status changes and row visibility. Most tests walk a table
 * of cases. Where a rule acts on the platform, a RecordingHost notes the calls by name, so a test
 * can check both that they happened and in what order.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/panel_start.h"
#include "app/panel_window_rules.h"
#include "app/preview_bmp.h"
#include "app/recording_host_test_support.h"
#include "app/display_settings.h"

namespace tovra {
namespace {

TEST(ParseCommandLineForm, OfflineFormsAndTheirArguments) {
  struct Case {
    std::vector<std::wstring> args;
    bool offline;
    const wchar_t* screenshot;
    const wchar_t* output;
    const wchar_t* logFolder;
    bool load, render, parse;
  };
  // The flags follow the number of arguments, not their text: an empty picture path still asks for
  // loading and an empty output path still asks for rendering. A third argument loads, a fourth
  // after --preview renders, a fifth parses logs, and anything beyond is ignored. Option names
  // match exactly, so --Preview and -image are ordinary starts with all fields empty.
  const Case cases[] = {
      {{L"tovra.exe"}, false, L"", L"", L"", false, false, false},
      {{L"tovra.exe", L"--image"}, true, L"", L"", L"", false, false, false},
      {{L"tovra.exe", L"--image", L"a.png", L"ignored"}, true, L"a.png", L"", L"", true, false, false},
      {{L"tovra.exe", L"--preview", L"a.png"}, true, L"a.png", L"", L"", true, false, false},
      {{L"tovra.exe", L"--preview", L"a.png", L"o.bmp"}, true, L"a.png", L"o.bmp", L"", true, true, false},
      {{L"tovra.exe", L"--preview", L"a.png", L"o.bmp", L"D:\\log", L"x"},
       true,
       L"a.png",
       L"o.bmp",
       L"D:\\log",
       true,
       true,
       true},
      {{L"tovra.exe", L"--preview", L"", L"o.bmp"}, true, L"", L"o.bmp", L"", true, true, false},
      {{L"tovra.exe", L"--preview", L"a.png", L""}, true, L"a.png", L"", L"", true, true, false},
      {{L"tovra.exe", L"--Preview", L"a.png", L"o.bmp"}, false, L"", L"", L"", false, false, false},
      {{L"tovra.exe", L"-image", L"a.png"}, false, L"", L"", L"", false, false, false},
  };
  for (const Case& c : cases) {
    const CommandLineForm f = ParseCommandLineForm(c.args);
    EXPECT_EQ(f.offline, c.offline) << c.args.size();
    EXPECT_EQ(f.screenshot, c.screenshot);
    EXPECT_EQ(f.previewOutput, c.output);
    EXPECT_EQ(f.previewLogFolder, c.logFolder);
    EXPECT_EQ(f.loadScreenshot, c.load) << c.args.size();
    EXPECT_EQ(f.renderPreview, c.render) << c.args.size();
    EXPECT_EQ(f.parsePreviewLogs, c.parse) << c.args.size();
  }
}

TEST(RunCommandLineActions, ScreenshotLogsAndPreview) {
  struct Case {
    std::vector<std::wstring> args;
    bool tray, render, parsed;
    std::wstring title;
  };
  // The waiting title stays when no picture was named. An empty or missing picture changes the
  // title to the cannot-open message, yet the preview is still rendered and the logs are still
  // parsed.
  const Case cases[] = {
      {{L"tovra.exe"}, true, false, false, L"等待 Warcraft III 窗口"},
      {{L"tovra.exe", L"--image"}, false, false, false, L"等待 Warcraft III 窗口"},
      {{L"tovra.exe", L"--preview", L"", L"o.bmp"}, false, true, false, L"图片打不开"},
      {{L"tovra.exe", L"--preview", L"missing.png", L"o.bmp", L"logs"}, false, true, true, L"图片打不开"},
      {{L"tovra.exe", L"--image", L"missing.png"}, false, false, false, L"图片打不开"},
  };
  for (const Case& c : cases) {
    AppState state;
    testing_support::RecordingHost host;
    const CommandLineForm form = ParseCommandLineForm(c.args);
    std::wstring parsedFolder;
    // The callback records the folder it was given and returns a recognisable session, which shows
    // both that it ran and that its result reached the state.
    const bool render = RunCommandLineActions(state, host, form, [&](const std::wstring& folder) {
      parsedFolder = folder;
      GameSession s;
      s.statusText = L"parsed";
      return s;
    });
    EXPECT_EQ(WantsTrayIcon(form), c.tray) << c.args.size();
    // The tray icon and the platform path are both wanted exactly in the ordinary start, so one
    // column serves for both.
    EXPECT_EQ(NeedsPlatformPath(form), c.tray) << c.args.size();
    EXPECT_EQ(render, c.render) << c.args.size();
    EXPECT_EQ(parsedFolder, c.parsed ? L"logs" : L"");
    EXPECT_EQ(state.session.statusText == L"parsed", c.parsed);
    EXPECT_EQ(state.statusTitle, c.title);
  }
}

// Reads four bytes as a little-endian number; the caller must keep at + 3 inside the buffer. The
// top byte is widened to unsigned first, because shifting a value such as 0xDD by 24 would
// overflow an int.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(EncodePreviewBmp, TopDownThirtyTwoBitLayout) {
  const std::vector<uint32_t> pixels = {0xFF161B1Bu, 0x00EEF2EEu, 0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
  const std::vector<uint8_t> bmp = EncodePreviewBmp(3, 2, pixels);
  // A 14-byte file header and a 40-byte info header make 54, then 3 × 2 pixels of 4 bytes make 24:
  // 78 in all.
  ASSERT_EQ(bmp.size(), 54u + 24u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32At(bmp, 2), 78u);
  EXPECT_EQ(U32At(bmp, 6), 0u);
  EXPECT_EQ(U32At(bmp, 10), 54u);
  EXPECT_EQ(U32At(bmp, 14), 40u);
  EXPECT_EQ(U32At(bmp, 18), 3u);
  // A negative height marks the rows as stored from the top down; a positive one would show the
  // picture upside down.
  EXPECT_EQ(static_cast<int32_t>(U32At(bmp, 22)), -2);
  EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
  EXPECT_EQ(bmp[28] | (bmp[29] << 8), 32);
  for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(U32At(bmp, at), 0u) << at;
  // The first pixel 0xFF161B1B is stored as 1B 1B 16 FF.
  EXPECT_EQ(bmp[54], 0x1B) << "blue first";
  EXPECT_EQ(bmp[56], 0x16) << "then green, red";
  EXPECT_EQ(U32At(bmp, 54 + 4 * 5), 0xDDEEFF00u) << "the fourth byte as drawn";
  // Too few pixels for the size, here five for 3 × 2, or a zero width gives an empty result
  // instead of a broken picture.
  EXPECT_TRUE(EncodePreviewBmp(3, 2, std::vector<uint32_t>(5)).empty());
  EXPECT_TRUE(EncodePreviewBmp(0, 2, {}).empty());
}

TEST(PanelWindowRules, ResizeScalesClampAndFit) {
  struct Case {
    int32_t w, h, logicalHeight;
    double ui, widthScale, heightScale;
  };
  // The scale is the client size over the logical size times the UI scale, held between 0.55 and
  // 2. So 560 / 1120 = 0.5 becomes 0.55, 3000 / 1120 = 2.68 becomes 2, and 1680 / (1120 × 1.5) is
  // 1. Width and height are scaled separately, as the last case shows.
  const Case cases[] = {
      {1120, 650, 650, 1.0, 1.0, 1.0}, {560, 325, 650, 1.0, 0.55, 0.55}, {3000, 2000, 650, 1.0, 2.0, 2.0},
      {1680, 975, 650, 1.5, 1.0, 1.0}, {840, 714, 714, 1.0, 0.75, 1.0},
  };
  for (const Case& c : cases) {
    const PanelScales s = ScalesForClientSize(c.w, c.h, c.logicalHeight, c.ui);
    EXPECT_DOUBLE_EQ(s.width, c.widthScale) << c.w;
    EXPECT_DOUBLE_EQ(s.height, c.heightScale) << c.h;
  }
  EXPECT_DOUBLE_EQ(FitHeightScale(1.0, 650, 1.0, 1040), 1.0);
  // 40 pixels of the available height stay free: 560 - 40 = 520. In the next case 360 / 970 = 0.37
  // is raised to the lower limit.
  EXPECT_DOUBLE_EQ(FitHeightScale(1.0, 650, 1.0, 560), 520.0 / 650);
  EXPECT_DOUBLE_EQ(FitHeightScale(1.0, 970, 1.0, 400), 0.55) << "never below 0.55";
  EXPECT_EQ(PanelMinimumTrackSize(650, 1.0).width, 760);
  // 650 × 0.55 = 357.5, rounded up. For a logical height of 200 the result would be 110, so the
  // floor of 150 applies and gives 150 × 1.5 = 225.
  EXPECT_EQ(PanelMinimumTrackSize(650, 1.0).height, 358);
  EXPECT_EQ(PanelMinimumTrackSize(200, 1.5).height, 225) << "at least 150 logical";
  EXPECT_EQ(PanelWindowSize(1.0, 1.0, 714, 1.5).width, 1680);
  EXPECT_EQ(PanelWindowSize(1.0, 1.0, 714, 1.5).height, 1071);
}

TEST(PanelWindowRules, HitTestBordersCaptionAndCheckboxes) {
  struct Case {
    int32_t x, y;
    PanelHit hit;
  };
  // A corner wins over the two edges that meet there. Inside the borders the caption ends at y =
  // 40, and the checkboxes and the buttons from x = 965 on must be client area, or a click on them
  // would drag the window.
  const Case cases[] = {
      {0, 0, PanelHit::kTopLeft},      {1119, 0, PanelHit::kTopRight},
      {0, 649, PanelHit::kBottomLeft}, {1119, 649, PanelHit::kBottomRight},
      {2, 300, PanelHit::kLeft},       {1117, 300, PanelHit::kRight},
      {500, 3, PanelHit::kTop},        {500, 646, PanelHit::kBottom},
      {100, 20, PanelHit::kCaption},   {540, 20, PanelHit::kClient},
      {700, 20, PanelHit::kClient},    {790, 20, PanelHit::kCaption},
      {964, 39, PanelHit::kCaption},   {965, 20, PanelHit::kClient},
      {100, 40, PanelHit::kClient},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PanelHitTest(c.x, c.y, 1120, 650, 1.0, 1.0, 1.0), c.hit) << c.x << "," << c.y;
  }
}

// Outside readers (the window title, the scenario probes) learn of a status
// only through StatusChanged, so every change must announce itself.
TEST(SetStatus, AnnouncesAndRepaintsOnlyOnAChange) {
  AppState state;
  testing_support::RecordingHost host;
  SetStatus(state, host, state.statusTitle, state.statusDetail, false);
  EXPECT_TRUE(host.calls.empty());
  SetStatus(state, host, L"a", L"b", false);
  // The text is the same but the live flag differs, which counts as a change; the identical third
  // call adds nothing.
  SetStatus(state, host, L"a", L"b", true);
  SetStatus(state, host, L"a", L"b", true);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"status-changed", "repaint", "status-changed", "repaint"}));
  EXPECT_TRUE(state.statusIsLiveResult);
}

// Remembers what was written; enough for the display flags.
class WrittenSettings : public SettingsStore {
 public:
  std::vector<std::wstring> writes;
  // Reads give back the caller's default, as if nothing had been saved.
  int ReadInt(const std::wstring&, const std::wstring&, int d) override { return d; }
  std::wstring ReadString(const std::wstring&, const std::wstring&, const std::wstring& d, size_t) override {
    return d;
  }
  bool WriteString(const std::wstring& s, const std::wstring& k, const std::wstring& v) override {
    writes.push_back(s + L"/" + k + L"=" + v);
    return true;
  }
};

TEST(SetRowVisible, HidingTheCuedButtonDropsTheCue) {
  struct Case {
    CardRow row;
    CueTarget cueBefore;
    CueTarget cueAfter;
    const wchar_t* written;
  };
  // The cue goes only if it points at the button being hidden; a cue on a cell or on the other
  // button stays.
  const Case cases[] = {
      {CardRow::kSkin, CueTarget::Skin(), CueTarget::None(), L"display/showSkin=0"},
      {CardRow::kSkin, CueTarget::Cell(4), CueTarget::Cell(4), L"display/showSkin=0"},
      {CardRow::kReroll, CueTarget::Reroll(), CueTarget::None(), L"display/showReroll=0"},
      {CardRow::kReroll, CueTarget::Skin(), CueTarget::Skin(), L"display/showReroll=0"},
  };
  for (const Case& c : cases) {
    AppState state;
    state.cueTarget = c.cueBefore;
    testing_support::RecordingHost host;
    WrittenSettings store;
    SetRowVisible(state, host, store, c.row, false);
    EXPECT_EQ(state.cueTarget, c.cueAfter)
        << (c.row == CardRow::kReroll ? "reroll " : "skin ") << c.cueBefore;
    EXPECT_EQ(host.Count("hide-cue"), c.cueAfter == c.cueBefore ? 0 : 1);
    ASSERT_EQ(store.writes.size(), 1u);
    EXPECT_EQ(store.writes[0], c.written);
    EXPECT_FALSE(c.row == CardRow::kReroll ? state.showRerollRow : state.showSkinRow);
    // The repaint comes last, after the cue and the flag have changed, so it draws the new state.
    EXPECT_EQ(host.calls.back(), "repaint");
  }
}

}  // namespace
}  // namespace tovra
