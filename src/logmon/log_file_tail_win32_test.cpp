// The kept parse on the Win32 file services: identity, size and write time of
// an open handle, ranged reads while the platform keeps its files open for
// writing, and the ANSI code page (GBK) cut only where its converter cuts too.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "logmon/game_session.h"
#include "logmon/incremental_session_parser.h"
#include "logmon/log_file_tail.h"
#include "logmon/log_grammar.h"
#include "logmon/log_platform.h"
#include "logmon/session_model.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

// The platform's side: a file it holds open for appending, shared like its logs.
class PlatformWriter {
 public:
  // With append access alone, each write goes to the end of the file. OPEN_ALWAYS creates a
  // missing file but keeps the content of an existing one, and the share flags let readers open it
  // meanwhile.
  explicit PlatformWriter(const fs::path& path)
      : handle_(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~PlatformWriter() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // A copy would close the same handle twice.
  PlatformWriter(const PlatformWriter&) = delete;
  PlatformWriter& operator=(const PlatformWriter&) = delete;
  // A failed open or a short write also returns false, so a broken setup stops the test at its
  // ASSERT instead of looking like a tail error.
  bool Write(const std::string& bytes) {
    DWORD written = 0;
    return handle_ != INVALID_HANDLE_VALUE &&
           WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

 private:
  HANDLE handle_;
};

std::string ReadFrom(const std::wstring& path, uint64_t offset) {
  LogFileReader reader(path);
  std::string out;
  if (!reader.Seek(offset)) return "seek failed";
  char buffer[64];
  // The small buffer makes longer content take several reads. End of file and a read error both
  // end the loop, so an error shows up as text that is too short.
  for (int64_t got; (got = reader.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
  return out;
}

TEST(WindowsLogFileTail, StatusAndSeekOfAnOpenHandle) {
  const fs::path dir = fs::temp_directory_path() / "tovra_tail_status";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "corelog.log";
  std::optional<LogFileStatus> first, grown;
  {
    PlatformWriter platform(path);
    ASSERT_TRUE(platform.Write("0123456789"));
    first = LogFileReader(path.wstring()).Status();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 10u);
    EXPECT_EQ(ReadFrom(path.wstring(), 4), "456789");
    // Gives the write time a chance to move on; the check below accepts an equal time as well.
    Sleep(20);
    ASSERT_TRUE(platform.Write("abcde"));
    grown = LogFileReader(path.wstring()).Status();
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->size, 15u);
    EXPECT_TRUE(grown->SameFile(*first));
    EXPECT_GE(grown->lastWrite, first->lastWrite);
    // The cheap question must agree with the full one, or no poll would ever
    // find a file unchanged.
    const std::optional<LogFileStamp> stamp = LogFileReader(path.wstring()).Stamp();
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->size, grown->size);
    EXPECT_EQ(stamp->lastWrite, grown->lastWrite);
    EXPECT_EQ(ReadFrom(path.wstring(), 10), "abcde");
  }
  const fs::path replacement = dir / "new.log";
  // The temporary writer closes its handle at the end of the statement, before the move. Its 16
  // bytes begin with the 15 of the old file, so size and content look like an append and only the
  // identity can tell them apart.
  PlatformWriter(replacement).Write("0123456789abcdef");
  ASSERT_TRUE(MoveFileExW(replacement.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  const std::optional<LogFileStatus> replaced = LogFileReader(path.wstring()).Status();
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(replaced->SameFile(*first)) << "a file replaced under its name is another file";
  EXPECT_FALSE(LogFileReader((dir / "missing.log").wstring()).Status());
  fs::remove_all(dir);
}

// Low byte first, so L'[' becomes 5B 00. This relies on the 16-bit wchar_t of Windows, where a
// surrogate pair is already two units. Callers add the mark themselves.
std::string Utf16(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(static_cast<unsigned>(c) >> 8));
  }
  return out;
}

TEST(WindowsLogFileTail, GbkCutAtEveryByteMatchesAWholeRead) {
  // The process code page decides how the ANSI bytes decode, so under another one the GBK cases
  // would test nothing useful.
  ASSERT_EQ(GetACP(), 936u) << "the Wine prefix must run in zh_CN.UTF-8";
  const fs::path dir = fs::temp_directory_path() / "tovra_tail_gbk";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "Main_0501.log";
  // A GBK name, a lead byte right before a line feed, one before CR LF, and a
  // last line without its break.
  const std::string bytes =
      "05-01 20:00:01 [PlayerInfo] pid: 1, name: \xD5\xC5\xC8\xFD\r\n"
      "05-01 20:00:02 [PlayerInfo] pid: 2, name: x\xD5\n"
      "05-01 20:00:03 [PlayerInfo] pid: 3, name: \xC8\r\n"
      "05-01 20:00:04 [PlayerInfo] pid: 4, name: \xC8\xFD";
  const std::wstring date = FileDate(L"Main_0501.log", L"20240501");
  auto whole = [&] {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (const LogRecord& r : ReadLogRecords(path.wstring(), date).records) {
      if (RecordMatters(LogFileKind::kMain, r.text)) out.emplace_back(r.key, r.text);
    }
    return out;
  };
  auto kept = [](const LogFileTail& tail) {
    std::vector<const LogRecord*> records;
    tail.AppendRecords(records);
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (const LogRecord* r : records) out.emplace_back(r->key, r->text);
    return out;
  };
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    // The writer appends to an existing file, so the one from the previous round has to go first;
    // that round's writer has already closed it.
    fs::remove(path);
    PlatformWriter platform(path);
    LogFileTail tail;
    // For cut 0 this writes nothing, and the tail must accept the empty file the writer created.
    ASSERT_TRUE(platform.Write(bytes.substr(0, cut)));
    ASSERT_TRUE(tail.Update(path.wstring(), LogFileKind::kMain, date));
    ASSERT_EQ(kept(tail), whole()) << "first " << cut << " bytes";
    ASSERT_TRUE(platform.Write(bytes.substr(cut)));
    ASSERT_TRUE(tail.Update(path.wstring(), LogFileKind::kMain, date));
    ASSERT_EQ(kept(tail), whole()) << "all after " << cut;
  }
  // Wine's converter takes the line feed after a lone lead byte as its trail
  // byte, so lines 2 and 3 read as one: why the kept parse never cuts there.
  EXPECT_GE(whole().size(), 3u);
  fs::remove_all(dir);
}

TEST(WindowsLogFileTail, AGameAppendedWhileThePlatformWritesMatchesAFreshParse) {
  const fs::path root = fs::temp_directory_path() / "tovra_tail_game";
  fs::remove_all(root);
  const fs::path game = root / "10001" / "W3L_2024-05-01_20-00-00";
  fs::create_directories(game);
  // One file each in UTF-8, UTF-16 with a mark and GBK, so the three decodings advance side by
  // side within one game.
  const std::string lines[3] = {
      "[2024-05-01 20:00:02] onGameStart [room] UserId[305]\r\n"
      "[2024-05-01 20:00:03] setPlayerInfo PLAYERID[1]SLOTID[1]TEAMID[0]\r\n"
      "[2024-05-01 20:00:04] addPlayerInfo USERID[305]PLAYERID[1]NAME[\xE9\xA3\x8E\xE4\xB9\x8B\xE5\xAD\x90]\r\n"
      "[2024-05-01 20:00:05] sendRGPSaveData HostId[306] SlotId[7]\r\n"
      "[2024-05-01 20:00:30] sendPlayerHero HeroId[1214344264]HeroName[\xE5\xBC\xA0]\r\n",
      "\xFF\xFE" + Utf16(L"[DxWorker] time=20:00:20 user: 305, GOT Team id: 0, heroId: 1214344264\r\n"
                         L"[DxWorker] time=20:00:25 VPN_SCORE_HERO ulPlayerId: 306 HeroID: 1214344265\r\n"),
      "05-01 20:00:06 [PlayerInfo] pid: 2, name: \xD5\xC5\xC8\xFD\r\n"
      "05-01 20:00:07 [LoadingSlotDiag] index=0,pid=1,status=2,AI=0,team=0,color=1 \r\n"};
  const wchar_t* const names[3] = {L"corelog24-05-01.log", L"DxWorker.dll_2024-05-01.log", L"Main_0501_w3.log"};
  {
    // The handles stay open through every parse, as in real use. The block closes them before
    // remove_all, since a file still open could keep its folder from being deleted.
    PlatformWriter core(game / names[0]), dx(game / names[1]), mainLog(game / names[2]);
    PlatformWriter* writers[3] = {&core, &dx, &mainLog};
    IncrementalSessionParser parser;
    // A fixed seed, and a generator whose output the standard defines, repeat the same order of
    // writes in every run, so a failing step number can be reproduced.
    std::mt19937 random(12);
    size_t written[3] = {0, 0, 0};
    for (int step = 0; written[0] + written[1] + written[2] < lines[0].size() + lines[1].size() + lines[2].size();
         ++step) {
      const size_t file = random() % 3;
      // Pieces of 1 to 40 bytes cut lines and characters anywhere. Once a file is complete n is 0,
      // and the step becomes a parse with nothing new.
      const size_t n = std::min<size_t>(1 + random() % 40, lines[file].size() - written[file]);
      ASSERT_TRUE(writers[file]->Write(lines[file].substr(written[file], n)));
      written[file] += n;
      const GameSession fresh = ParseGameSession(root.wstring());
      // The parser keeps its state across all steps while the fresh parse has none, so anything
      // stale shows at the first step where it matters.
      ASSERT_EQ(parser.Parse(root.wstring()), fresh) << "step " << step;
    }
    // Agreement alone could mean that both miss the same thing, so fixed values are checked too.
    // The name's bytes occur only in the UTF-8 file and hero 1214344265 only in the UTF-16 one.
    const GameSession s = parser.Parse(root.wstring());
    ASSERT_EQ(s.players.size(), 2u);
    EXPECT_EQ(s.players[0].name, L"风之子");
    EXPECT_EQ(s.players[1].heroId, 1214344265u);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace tovra
