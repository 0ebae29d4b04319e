/*
 * Checks the JSON text, the recognition of the command line and whole runs on files. The text
 * tests feed hand-made results to the formatter, so they can compare exact strings. The file tests
 * render a scene or write a plain file into a temporary folder, run the check and look at both the
 * exit code and the output, with the elapsed time masked because it differs from run to run.
 */
#include "detect/self_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/text_convert.h"
#include "scene/game_scene.h"
#include "scene/image_write.h"
#include "testing/temp_tree.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

DetectionResult Result(std::vector<int> slots, double elapsed) {
  DetectionResult r;
  // The formatter reads only the slot number, so a single pixel is enough for the rest.
  for (int s : slots) r.slots.push_back(SlotImage{s, 1, 1, {0}});
  r.elapsedMs = elapsed;
  return r;
}

TEST(FormatSelfTestJson, ExactText) {
  EXPECT_EQ(FormatSelfTestJson(1920, 1080, Result({0, 1, 5}, 0.4671)),
            "{\n  \"width\": 1920, \"height\": 1080, \"elapsedMs\": 0.4671,\n  \"slots\": [\n"
            "    {\"slot\": 0, \"hasImage\": true},\n"
            "    {\"slot\": 1, \"hasImage\": true},\n"
            "    {\"slot\": 5, \"hasImage\": true}\n  ]\n}\n");
  EXPECT_EQ(FormatSelfTestJson(800, 600, Result({}, 0.8125)),
            "{\n  \"width\": 800, \"height\": 600, \"elapsedMs\": 0.8125,\n  \"slots\": [\n  ]\n}\n");
}

TEST(FormatSelfTestJson, ElapsedUsesSixSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Streams switch to an exponent when it is below -4 or at least 6: 100000 (exponent 5) stays
  // plain, while 1234567 (6) and 0.00001234 (-5) do not.
  const Case cases[] = {{12.345678, "12.3457"}, {1234567.0, "1.23457e+06"}, {0.0, "0"},
                        {2.5, "2.5"},           {0.00001234, "1.234e-05"},  {100000.0, "100000"}};
  for (const Case& c : cases) {
    const std::string json = FormatSelfTestJson(1, 1, Result({}, c.value));
    // The comma and line break belong to the search text, so a number with further digits would
    // not match.
    EXPECT_NE(json.find(std::string("\"elapsedMs\": ") + c.text + ",\n"), std::string::npos) << c.text << "\n" << json;
  }
}

TEST(IsSelfTestCommand, OnlyTheExactFourArgumentForm) {
  struct Case {
    std::vector<std::wstring> args;
    bool selected;
  };
  // A fifth argument is accepted, since only a minimum count is required; case, dashes, trailing
  // spaces and position must be exact.
  const Case cases[] = {
      {{L"tovra.exe", L"--test", L"a.png", L"out.json"}, true},
      {{L"tovra.exe", L"--test", L"a.png", L"out.json", L"extra"}, true},
      {{L"tovra.exe", L"--test", L"a.png"}, false},
      {{L"tovra.exe", L"--TEST", L"a.png", L"out.json"}, false},
      {{L"tovra.exe", L"-test", L"a.png", L"out.json"}, false},
      {{L"tovra.exe", L"--test ", L"a.png", L"out.json"}, false},
      {{L"tovra.exe", L"a.png", L"--test", L"out.json"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSelfTestCommand(c.args), c.selected) << c.args[1];
}

class RunSelfTestFiles : public testing_support::TempTree {
 protected:
  std::wstring P(const std::string& name) const { return W(name); }
  std::string Read(const std::string& name) const { return ReadBytes(name); }
  // Renders a scene and stores it in the format that the file extension selects. `h` is the full
  // height of the picture, band rows included.
  void WriteScene(const std::string& name, int32_t w, int32_t h, int32_t band, std::vector<int> cells) {
    tools::SceneOptions o;
    o.width = w, o.height = h, o.bandRows = band, o.portraitCells = std::move(cells);
    PixelImage portrait{64, 64, std::vector<uint32_t>(64 * 64, 0xFFC08040u)};
    tools::ImageFormat format;
    ASSERT_TRUE(tools::FormatFromPath(name, &format));
    ASSERT_TRUE(
        tools::WriteBytes((root_ / name).string(), tools::EncodeImage(tools::RenderGameScene(o, {&portrait}), format)));
  }
  static std::string WithoutElapsed(std::string json) {
    // 13 is the length of the key with its quotes, colon and space, so `a` is where the number
    // starts. The key must be present, and the number is taken to end at the next comma.
    const size_t a = json.find("\"elapsedMs\": ") + 13;
    return json.replace(a, json.find(',', a) - a, "E");
  }
};

TEST_F(RunSelfTestFiles, WritesTrimmedSizeAndDetectedSlots) {
  // 1110 rows with a band of 30 leave the 1080 that the JSON must report.
  WriteScene("band.png", 1920, 1110, 30, {0, 1, 5});
  EXPECT_EQ(RunSelfTest(P("band.png"), P("out.json")), kSelfTestWritten);
  EXPECT_EQ(WithoutElapsed(Read("out.json")),
            "{\n  \"width\": 1920, \"height\": 1080, \"elapsedMs\": E,\n  \"slots\": [\n"
            "    {\"slot\": 0, \"hasImage\": true},\n"
            "    {\"slot\": 1, \"hasImage\": true},\n"
            "    {\"slot\": 5, \"hasImage\": true}\n  ]\n}\n");
}

// Finding nothing is still a successful run: the file is written with an empty list.
TEST_F(RunSelfTestFiles, BlackImageGivesAnEmptyList) {
  ASSERT_TRUE(
      tools::WriteBytes((root_ / "black.bmp").string(),
                        tools::EncodeImage(PixelImage{1920, 1080, std::vector<uint32_t>(1920 * 1080, 0xFF000000u)},
                                           tools::ImageFormat::kBmp)));
  EXPECT_EQ(RunSelfTest(P("black.bmp"), P("out.json")), kSelfTestWritten);
  EXPECT_EQ(WithoutElapsed(Read("out.json")),
            "{\n  \"width\": 1920, \"height\": 1080, \"elapsedMs\": E,\n  \"slots\": [\n  ]\n}\n");
}

TEST_F(RunSelfTestFiles, ReplacesAnExistingOutput) {
  WriteScene("shot.jpg", 1280, 720, 0, {7});
  // The old content is far longer than the JSON, so any part not truncated would show up as an
  // 'x', a letter the JSON doesn't use.
  std::ofstream(root_ / "out.json") << std::string(5000, 'x');
  EXPECT_EQ(RunSelfTest(P("shot.jpg"), P("out.json")), kSelfTestWritten);
  const std::string json = Read("out.json");
  EXPECT_EQ(json.find('x'), std::string::npos);
  // The closing bracket right after slot 7 shows that it is the last entry.
  EXPECT_NE(json.find("{\"slot\": 7, \"hasImage\": true}\n  ]\n}\n"), std::string::npos);
}

TEST_F(RunSelfTestFiles, UnreadableImageWritesNothing) {
  std::ofstream(root_ / "not-an-image.png") << "plain text";
  EXPECT_EQ(RunSelfTest(P("missing.png"), P("out.json")), kSelfTestBadImage);
  EXPECT_EQ(RunSelfTest(P("not-an-image.png"), P("out.json")), kSelfTestBadImage);
  EXPECT_EQ(RunSelfTest(P(""), P("out.json")), kSelfTestBadImage);
  // The image is rejected before the output is opened, so not even an empty file may appear.
  EXPECT_FALSE(fs::exists(root_ / "out.json"));
}

TEST_F(RunSelfTestFiles, UnwritableOutputIsExitCodeThree) {
  WriteScene("shot.png", 800, 600, 0, {0});
  // Opening a file stream does not create missing parent folders.
  EXPECT_EQ(RunSelfTest(P("shot.png"), P("no/such/folder/out.json")), kSelfTestWriteFailed);
  // An existing directory can't be opened as a file either.
  fs::create_directories(root_ / "a-folder");
  EXPECT_EQ(RunSelfTest(P("shot.png"), P("a-folder")), kSelfTestWriteFailed);
}

}  // namespace
}  // namespace tovra
