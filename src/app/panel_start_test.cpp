/*
 * Runs whole command lines through the parser and the start-up actions, then checks the tray,
 * path, render and status results together. The log parser is replaced by a function that records
 * its folder.
 */
#include "app/panel_start.h"

#include <gtest/gtest.h>

#include "app/recording_host_test_support.h"

namespace tovra {
namespace {

TEST(RunCommandLineActions, ScreenshotLogsAndPreview) {
  struct Case {
    std::vector<std::wstring> args;
    bool tray, render, parsed;
    std::wstring title;
  };
  // A bare --image loads nothing and keeps the waiting title, while --preview with an empty
  // picture path still tries to load and reports failure. Only the fourth case names a log folder.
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
    // Stays empty unless the parser is called, which is how the cases without logs are checked.
    std::wstring parsedFolder;
    const bool render = RunCommandLineActions(state, host, form, [&](const std::wstring& folder) {
      parsedFolder = folder;
      GameSession s;
      s.statusText = L"parsed";
      return s;
    });
    EXPECT_EQ(WantsTrayIcon(form), c.tray) << c.args.size();
    EXPECT_EQ(NeedsPlatformPath(form), c.tray) << c.args.size();
    EXPECT_EQ(render, c.render) << c.args.size();
    EXPECT_EQ(parsedFolder, c.parsed ? L"logs" : L"");
    EXPECT_EQ(state.session.statusText == L"parsed", c.parsed);
    EXPECT_EQ(state.statusTitle, c.title);
  }
}

}  // namespace
}  // namespace tovra
