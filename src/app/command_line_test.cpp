/*
 * Checks ParseCommandLineForm against a table of whole argument lists, each with the seven field
 * values it must produce.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

TEST(ParseCommandLineForm, OfflineFormsAndTheirArguments) {
  struct Case {
    // Includes the program name at index 0, as the parser expects.
    std::vector<std::wstring> args;
    bool offline;
    const wchar_t* screenshot;
    const wchar_t* output;
    const wchar_t* logFolder;
    bool load, render, parse;
  };
  // The match is exact, so --Preview and -image leave offline false. Extra arguments are dropped:
  // "ignored" after an --image screenshot does not become an output path. An empty argument still
  // sets its flag, so --preview "" o.bmp gives load and render true with an empty screenshot.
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
    // The count narrows a failure down to the rows of that length; several rows have four.
    EXPECT_EQ(f.offline, c.offline) << c.args.size();
    EXPECT_EQ(f.screenshot, c.screenshot);
    EXPECT_EQ(f.previewOutput, c.output);
    EXPECT_EQ(f.previewLogFolder, c.logFolder);
    EXPECT_EQ(f.loadScreenshot, c.load) << c.args.size();
    EXPECT_EQ(f.renderPreview, c.render) << c.args.size();
    EXPECT_EQ(f.parsePreviewLogs, c.parse) << c.args.size();
  }
}

}  // namespace
}  // namespace tovra
