/*
 * Runs RunApplication against a fake platform that adds an entry to one list on each platform
 * call, so the tests can compare the exact order of start-up and shut-down steps. A test sets the
 * fake's inputs first (codec result, catalog bytes, arguments, settings store), runs the
 * application once, then reads back the exit code, the call list and the texts shown. The cases
 * cover the normal start, a codec failure, a broken catalog, the offline self-test form and the
 * command that saves a room server.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/memory_settings_store_test_support.h"
#include "catalog/embedded_catalog.h"
#include "common/text_convert.h"

namespace tovra {
namespace {

class FakePlatform : public StartupPlatform {
 public:
  // One entry per platform call, in call order. Comparing the whole list also catches an extra
  // call, not just a missing one.
  std::vector<std::string> calls;
  bool codecStarts = true;
  std::vector<uint8_t> blob;
  // While this is true, blob is ignored; a test with its own bytes must clear it as well.
  bool useEmbedded = true;
  std::vector<std::wstring> args = {L"tovra.exe"};
  std::wstring errorText, errorCaption;
  testing_support::MemoryStore store;
  std::wstring report;
  bool reportFailed = false;

  void EnableDpiAwareness() override { calls.push_back("dpi"); }
  void InitializeCom() override { calls.push_back("com"); }
  bool StartImageCodec() override {
    calls.push_back("codec");
    return codecStarts;
  }
  void ShutdownImageCodec() override { calls.push_back("codec-off"); }
  void UninitializeCom() override { calls.push_back("com-off"); }
  BlobView CatalogBlob() override {
    calls.push_back("catalog");
    return useEmbedded ? EmbeddedCatalogBlob() : BlobView{blob.data(), blob.size()};
  }
  std::vector<std::wstring> CommandLineArguments() override {
    calls.push_back("args");
    return args;
  }
  void ShowErrorBox(const std::wstring& text, const std::wstring& caption) override {
    calls.push_back("error-box");
    errorText = text;
    errorCaption = caption;
  }
  SettingsStore& Settings() override {
    calls.push_back("settings");
    return store;
  }
  void ReportCommandResult(const std::wstring& text, bool failed) override {
    calls.push_back("report");
    report = text;
    reportFailed = failed;
  }
  int RunInteractive(HeroCatalog& catalog, const std::vector<std::wstring>&) override {
    // The catalog's size is part of the entry, so "interactive:127" shows that a loaded catalog
    // reached the interactive part, not just that the call was made.
    calls.push_back("interactive:" + std::to_string(catalog.size()));
    return 0;
  }
};

using Calls = std::vector<std::string>;

TEST(RunApplication, CatalogLoadsBeforeTheCommandLineIsExamined) {
  FakePlatform p;
  EXPECT_EQ(RunApplication(p), 0);
  // Shut-down mirrors start-up: the codec stops before COM is uninitialised.
  EXPECT_EQ(p.calls, (Calls{"dpi", "com", "codec", "catalog", "args", "interactive:127", "codec-off", "com-off"}));
}

TEST(RunApplication, CodecFailureEndsAtOnceWithoutMessage) {
  FakePlatform p;
  p.codecStarts = false;
  EXPECT_EQ(RunApplication(p), 1);
  // The list ends at "codec", so neither the catalog nor the error box is reached.
  EXPECT_EQ(p.calls, (Calls{"dpi", "com", "codec"}));
}

TEST(RunApplication, BrokenCatalogShowsTheStartupErrorEvenForSelfTest) {
  FakePlatform p;
  p.useEmbedded = false;
  p.blob = {'T', 'V', 'P', '1', 1, 0, 0, 0, 4, 0};
  // A complete self-test command line. It is never read, because the list below has no "args": the
  // catalog failure ends the run first.
  p.args = {L"tovra.exe", L"--test", L"a.png", L"out.json"};
  EXPECT_EQ(RunApplication(p), 1);
  EXPECT_EQ(p.calls, (Calls{"dpi", "com", "codec", "catalog", "error-box", "codec-off", "com-off"}));
  // The escapes spell kStartupErrorPrefix; the failure's own message follows it directly.
  EXPECT_EQ(p.errorText,
            L"\u7a0b\u5e8f\u542f\u52a8\u5931\u8d25\uff1a"
            L"catalog bounds");
  EXPECT_EQ(p.errorCaption, L"\u82f1\u96c4\u622a\u56fe\u63d0\u793a");
}

TEST(RunApplication, SelfTestFormSkipsTheInteractiveStart) {
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "tovra_startup_never_written.json";
  // A file left by an earlier run would make the last check fail.
  std::filesystem::remove(out);
  struct Case {
    std::vector<std::wstring> args;
    int exitCode;
    bool interactive;
  };
  // The self-test needs exactly "--test" and two paths after it. One path, a single dash or a
  // capital T falls through to the interactive start. The full form ends with 2 here because the
  // screenshot does not exist.
  const Case cases[] = {
      {{L"tovra.exe", L"--test", L"/no/such/shot.png", Utf8ToWide(out.string())}, 2, false},
      {{L"tovra.exe", L"--test", L"/no/such/shot.png"}, 0, true},
      {{L"tovra.exe", L"-test", L"/no/such/shot.png", Utf8ToWide(out.string())}, 0, true},
      {{L"tovra.exe", L"--Test", L"/no/such/shot.png", Utf8ToWide(out.string())}, 0, true},
  };
  for (const Case& c : cases) {
    FakePlatform p;
    p.args = c.args;
    EXPECT_EQ(RunApplication(p), c.exitCode) << c.args[1];
    EXPECT_EQ(p.calls.back(), "com-off");
    // An interactive run ends with "interactive:127", "codec-off", "com-off", so its entry is
    // third from the end. In the self-test form another entry stands there.
    EXPECT_EQ(p.calls[p.calls.size() - 3] == "interactive:127", c.interactive) << c.args[1];
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(RunApplication, RoomServerCommandSavesAValidAddressAndEnds) {
  // Exit code 0 means saved and 2 means refused. Plain HTTP passes only for the local machine, and
  // the host is matched by case, so LOCALHOST is refused. An extra argument after the address is
  // ignored, and a missing address gives the usage line.
  const struct {
    std::vector<std::wstring> args;
    int exitCode;
    const wchar_t* saved;  // nullptr: nothing written
    const wchar_t* reportStart;
  } cases[] = {
      {{L"tovra.exe", L"--room-server", L"https://room.example.com/api"},
       0,
       L"https://room.example.com/api",
       L"房间服务器已设为 https://room.example.com/api"},
      {{L"tovra.exe", L"--room-server", L"http://127.0.0.1:8730/api"},
       0,
       L"http://127.0.0.1:8730/api",
       L"房间服务器已设为"},
      {{L"tovra.exe", L"--room-server", L"http://localhost/api", L"extra"},
       0,
       L"http://localhost/api",
       L"房间服务器已设为"},
      {{L"tovra.exe", L"--room-server", L"http://192.168.1.20:8730/api"}, 2, nullptr, L"房间服务器必须使用 HTTPS"},
      {{L"tovra.exe", L"--room-server", L"http://LOCALHOST/api"}, 2, nullptr, L"房间服务器必须使用 HTTPS"},
      {{L"tovra.exe", L"--room-server", L"room.example.com/api"}, 2, nullptr, L"房间服务器地址无效"},
      {{L"tovra.exe", L"--room-server", L"https://:443/api"}, 2, nullptr, L"房间服务器地址无效"},
      {{L"tovra.exe", L"--room-server", L"https://room.example.com:99999/api"}, 2, nullptr, L"房间服务器地址无效"},
      {{L"tovra.exe", L"--room-server"}, 2, nullptr, L"用法：tovra.exe --room-server"},
  };
  for (const auto& c : cases) {
    FakePlatform p;
    p.args = c.args;
    EXPECT_EQ(RunApplication(p), c.exitCode) << c.args.back();
    // The same calls are expected for good and bad addresses: a refusal is also reported through
    // the platform, and the interactive part is not started.
    EXPECT_EQ(p.calls, (Calls{"dpi", "com", "codec", "catalog", "args", "settings", "report", "codec-off", "com-off"}));
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(p.report.rfind(c.reportStart, 0), 0u) << p.report;
    EXPECT_EQ(p.reportFailed, c.exitCode != 0);
    const auto saved = p.store.values.find({L"room", L"serverUrl"});
    if (c.saved == nullptr) {
      EXPECT_EQ(saved, p.store.values.end()) << c.args.back();
    } else {
      ASSERT_NE(saved, p.store.values.end()) << c.args.back();
      EXPECT_EQ(saved->second, c.saved);
    }
  }

  // A valid address that cannot be stored ends with 1, which keeps it apart from the 2 of a
  // refused address.
  FakePlatform readOnly;
  readOnly.store.failWrites = true;
  readOnly.args = {L"tovra.exe", L"--room-server", L"https://room.example.com/api"};
  EXPECT_EQ(RunApplication(readOnly), 1);
  EXPECT_TRUE(readOnly.reportFailed);
  EXPECT_NE(readOnly.report.find(L"未能保存"), std::wstring::npos);
}

}  // namespace
}  // namespace tovra
