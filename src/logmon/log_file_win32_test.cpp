// Reading the platform's files the way Windows lets us: while the platform
// still writes them, in its code page, and with monster lines on the 1 MB
// stack a secondary thread gets.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "logmon/game_session.h"
#include "logmon/log_file.h"
#include "logmon/log_grammar.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

// First reads with the writer's handle still open, then with a handle that shares nothing, so both
// outcomes of a sharing conflict are covered on the same file.
TEST(WindowsLogFile, ReadsWhileThePlatformHoldsTheFileOpen) {
  const fs::path path = fs::temp_directory_path() / "tovra_shared.log";
  // The writer shares read, write and delete, so whether the read succeeds depends on the reader
  // also allowing a writer that is already there.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // 20 is the exact byte count of the line with its newline and without the terminating zero.
  WriteFile(writer, "time=12:00:00 hello\n", 20, &written, nullptr);
  const LogFileText text = ReadLogFile(path.wstring());
  EXPECT_TRUE(text.readable);
  EXPECT_EQ(text.text, L"time=12:00:00 hello\n");
  CloseHandle(writer);

  // Share mode 0 makes another open of this file fail until the handle is closed, which must also
  // happen before the file is removed.
  HANDLE exclusive =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadLogFile(path.wstring()).readable) << "locked without sharing";
  CloseHandle(exclusive);
  fs::remove(path);
}

TEST(WindowsLogFile, FallsBackToTheAnsiCodePage) {
  // The expected characters hold only under code page 936, so a wrong environment stops here
  // rather than as a puzzling text mismatch.
  ASSERT_EQ(GetACP(), 936u) << "the Wine prefix must run in zh_CN.UTF-8";
  const fs::path path = fs::temp_directory_path() / "tovra_gbk.log";
  std::ofstream(path, std::ios::binary) << "\xD5\xC5\xC8\xFD";  // GBK, not valid UTF-8
  EXPECT_EQ(ReadLogFile(path.wstring()).text, L"\u5f20\u4e09");
  fs::remove(path);
}

// Carries the input to the worker thread and the results back. The test owns it on its own stack,
// so it must wait for the thread before the job goes out of scope.
struct LongLineJob {
  std::wstring line;
  bool allMatched = false;
  std::wstring key;
};

DWORD WINAPI ParseLongLine(void* parameter) {
  auto* job = static_cast<LongLineJob*>(parameter);
  job->key = TimestampKey(job->line, L"20240501");
  // The chain stops at the first matcher that fails. Exactly one slot entry is expected because
  // the repeated filler has "index=" with no digit after it, leaving the entry in the head as the
  // only match.
  job->allMatched = MatchGameStartUser(job->line) && MatchSetPlayerInfo(job->line) && MatchAddPlayerInfo(job->line) &&
                    MatchSaveDataSlot(job->line) && MatchPlayerHero(job->line) && MatchHeroPick(job->line) &&
                    MatchPlayerInfoName(job->line) && MatchSlotDiagnostics(job->line).size() == 1;
  return 0;
}

TEST(WindowsLogFile, MonsterLinesOnAOneMegabyteStack) {
  const std::wstring head =
      L"[2024-05-01 12:00:00] onGameStart [x] UserId[1] setPlayerInfo PLAYERID[1]SLOTID[1]TEAMID[0] "
      L"addPlayerInfo USERID[2]PLAYERID[1]NAME[n] sendRGPSaveData HostId[2] SlotId[1] sendPlayerHero "
      L"HeroId[5]HeroName[h] "
      L"user: 2, GOT Team id: 1, heroId: 5 [LoadingSlotDiag] index=0,pid=1,status=1,AI=0,team=0,color=1 "
      L"W3GS_LEAVEGAME [PlayerInfo] pid: 1, name: ";
  // Two lengths, so that stack use growing with the line would show at one of them even if the
  // shorter line still fitted.
  for (size_t length : {size_t{300000}, size_t{2000000}}) {
    LongLineJob job;
    job.line = head;
    while (job.line.size() < length) job.line += L"onGameStart UserId[ user: time= index= [PlayerInfo] pid: NAME[";
    // The flag makes 1 << 20 the reserved size, the real ceiling of the stack. Without it the
    // value would set only the initial commit, and the thread could grow to the executable's
    // default reserve.
    HANDLE thread = CreateThread(nullptr, 1 << 20, ParseLongLine, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    // Starts non-zero so that a failed query can't pass for a clean exit.
    DWORD exitCode = 1;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(job.allMatched) << length;
    EXPECT_EQ(job.key, L"20240501120000");
  }
}

TEST(WindowsLogFile, WholeParseOfAFileWithAMonsterLine) {
  const fs::path root = fs::temp_directory_path() / "tovra_monster";
  // Clears what an aborted earlier run may have left, since an extra session folder could change
  // which one is parsed.
  fs::remove_all(root);
  fs::create_directories(root / "a" / "W3L_2024-05-01");
  {
    // The inner scope closes the stream, which flushes the log to disk before the parser opens it.
    std::ofstream core(root / "a" / "W3L_2024-05-01" / "corelog24-05-01.log", std::ios::binary);
    core << "[2024-05-01 20:00:00] onGameStart [m] UserId[5]\n[2024-05-01 20:00:01] sendRGPSaveData HostId[5] "
            "SlotId[2] ";
    // The filler is 43 characters long, so 30000 copies add about 1.29 million to the save data
    // line, all without a line break.
    for (int i = 0; i < 30000; ++i) core << "onGameStart UserId[ setPlayerInfo PLAYERID[";
    core << "\n";
  }
  struct Job {
    std::wstring folder;
    GameSession session;
    bool threw = false;
  } job{root.wstring(), {}, false};
  HANDLE thread = CreateThread(
      nullptr, 1 << 20,
      [](void* p) -> DWORD {
        auto* j = static_cast<Job*>(p);
        // An exception leaving a thread function would end the whole process, so it is turned into
        // a flag that the test can report.
        try {
          j->session = ParseGameSession(j->folder);
        } catch (...) {
          j->threw = true;
        }
        return 0;
      },
      &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_FALSE(job.threw);
  ASSERT_EQ(job.session.players.size(), 1u);
  // The slot comes from SlotId[2] at the front of the monster line, whose HostId[5] is the user of
  // the game start line.
  EXPECT_EQ(job.session.localSlot, 2);
  fs::remove_all(root);
}

}  // namespace
}  // namespace tovra
