// The parse that keeps what it read against a fresh parse of the same folder,
// after every step of a game the simulator grows: appends cut anywhere, files
// rewritten, truncated, replaced, vanished or appearing late, a newer game
// folder, and numbers out of range.
#include "logmon/incremental_session_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "common/text_convert.h"
#include "logmon/log_location.h"
#include "logsim/log_simulator.h"
#include "testing/parse_outcome.h"
#include "testing/temp_tree.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

using testing_support::AttemptParse;
using testing_support::ParseOutcome;

// Holds one parser for the length of a test, so each step meets the state left by the steps before
// it. The helpers change files in different ways, because an append, a rewrite in place and a
// replacement can look alike from outside.
class IncrementalParse : public testing_support::TempTree {
 protected:
  std::wstring LogFolder() const { return W("bins/log"); }

  // The kept parse and a fresh one must agree; gives the kept session.
  GameSession ExpectSameAsFresh(const std::string& step) {
    // Outcomes are compared instead of bare sessions, so a parse that throws can be matched
    // against a fresh one that throws too. No file may change between the two calls, or they would
    // read different contents.
    const ParseOutcome kept = AttemptParse([&] { return parser_.Parse(LogFolder()); });
    const ParseOutcome fresh = AttemptParse([&] { return ParseGameSession(LogFolder()); });
    EXPECT_TRUE(kept == fresh) << step << "\nkept:  " << kept.Describe() << "\nfresh: " << fresh.Describe();
    return kept.session;
  }

  static void Append(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
  }
  // Truncates and refills the existing file, so the path still names the same file; the step that
  // replaces Main uses a rename instead.
  static void Rewrite(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Moves the write time relative to its present value; negative seconds set it back.
  static void ShiftWriteTime(const std::string& path, int seconds) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
  }

  tools::SimulationOptions Options(uint32_t seed) const {
    tools::SimulationOptions o;
    o.root = root_.string();
    o.seed = seed;
    o.picks = 7;
    // Even seeds set leave, so seeds 1 to 3 of the random test run with it both on and off.
    o.leave = seed % 2 == 0;
    o.noiseBytes = 60000;
    o.longLineBytes = 5000;
    return o;
  }

  IncrementalSessionParser parser_;
};

TEST_F(IncrementalParse, AGameGrownInRandomPiecesMatchesAFreshParseAfterEveryStep) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    // The parser is not reset between seeds, so it also has to cope with its kept files vanishing
    // and other contents taking their place.
    fs::remove_all(root_ / "bins");
    const tools::SimulatedLogs logs = tools::BuildSimulatedGame(Options(seed));
    std::mt19937 random(seed);
    size_t written[3] = {0, 0, 0};
    int step = 0;
    GameSession last;
    for (;;) {
      int file = static_cast<int>(random() % 3);
      // The Main log appears only after a while.
      if (step < 12 && file == 2) file = 0;
      // When the chosen file is complete, the unfinished one with the highest index is taken
      // instead; if there is none, the whole game has been written and the loop ends.
      if (written[file] == logs.bytes[file].size()) {
        file = -1;
        for (int i = 0; i < 3; ++i) {
          if (written[i] < logs.bytes[i].size()) file = i;
        }
        if (file < 0) break;
      }
      // Mostly a few lines, now and then a burst; any byte can be the last.
      const size_t most = random() % 8 == 0 ? 20000 : 1500;
      // At least one byte and never more than the file has left. With most = 1500 the piece is 1
      // to 1500 bytes, so it can end inside a character or a line.
      const size_t n = std::min<size_t>(1 + random() % most, logs.bytes[file].size() - written[file]);
      Append(logs.paths[file], logs.bytes[file].substr(written[file], n));
      written[file] += n;
      last = ExpectSameAsFresh("seed " + std::to_string(seed) + ", step " + std::to_string(++step));
      // Stops at the first mismatch, whose message names the seed and the step.
      if (HasFailure()) return;
    }
    EXPECT_EQ(last.players.size(), 10u) << "seed " << seed;
    // Guards the test itself: too few steps would mean the logs were hardly cut into pieces.
    EXPECT_GT(step, 20) << "seed " << seed;
  }
}

// Runs a fixed list of file changes, each building on what the previous ones left, and compares
// with a fresh parse after each. The order matters: the truncated corelog has to grow back before
// it is rewritten, and the old game has to exist before a newer one takes over.
TEST_F(IncrementalParse, RewritesTruncationsAndNewGamesMatchAFreshParse) {
  tools::SimulationOptions o = Options(4);
  const tools::SimulatedLogs game = tools::BuildSimulatedGame(o);
  const std::string& core = game.paths[0];
  const std::string& dx = game.paths[1];
  const std::string& mainLog = game.paths[2];
  tools::SimulationOptions next = o;
  next.startHour = 21;
  next.seed = 5;
  // Only the paths and the folder name are used from here; the steps write the newer game's lines
  // by hand.
  const tools::SimulatedLogs newer = tools::SimulatedLogPaths(next);
  const std::string& coreBytes = game.bytes[0];

  struct Step {
    const char* label;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"the game folder, still empty", [] {}},
      {"corelog and DxWorker written, Main not yet",
       [&] {
         Append(core, coreBytes);
         Append(dx, game.bytes[1]);
       }},
      {"Main appears late", [&] { Append(mainLog, game.bytes[2]); }},
      {"corelog truncated inside a character", [&] { fs::resize_file(core, coreBytes.find("风之子") + 1); }},
      {"corelog grows back", [&] { Append(core, coreBytes.substr(fs::file_size(core))); }},
      {"DxWorker rewritten in place, one pick fewer, later write time",
       [&] {
         std::string fewer = game.bytes[1];
         // The explicit length 12 is needed because the pattern is UTF-16 text with zero bytes;
         // without it the string would end after the first h.
         const size_t pick = fewer.rfind(std::string("h\0e\0r\0o\0I\0d\0", 12));
         // Changing one letter's case spoils the key without changing the file's length.
         fewer[pick] = 'H';
         Rewrite(dx, fewer);
         // With the length unchanged, the shift makes sure that the write time differs even if the
         // rewrite came within the same clock tick.
         ShiftWriteTime(dx, 10);
       }},
      {"DxWorker rewritten longer, other bytes where the old end was",
       [&] { Rewrite(dx, game.bytes[1].substr(0, 2) + game.bytes[1].substr(200) + game.bytes[1].substr(2, 198)); }},
      {"Main replaced under its name, without its diagnostics",
       [&] {
         const std::string gbk = game.bytes[2];
         const std::string replacement = mainLog + ".new";
         // Cuts just before the tag, so the new file ends inside a line.
         Rewrite(replacement, gbk.substr(0, gbk.find("[LoadingSlotDiag]")));
         // The rename puts a different file under the old path, here a shorter one.
         fs::rename(replacement, mainLog);
       }},
      {"corelog's write time set back, the leave record gone",
       [&] {
         std::string noLeave = coreBytes;
         const size_t leave = noLeave.find("W3GS_LEAVEGAME");
         if (leave != std::string::npos) noLeave[leave] = 'w';
         // The file gets longer, as after an append, although a byte in its older part has
         // changed.
         Rewrite(core, noLeave + "[2024-05-01 20:30:00] [net] heartbeat seq=1 rtt=1ms\r\n");
         // An hour back, so the changed file carries an older write time than the one seen before.
         ShiftWriteTime(core, -3600);
       }},
      {"a last line without its break, still growing",
       [&] { Append(core, "[2024-05-01 20:31:00] sendRGPSaveData HostId[4242"); }},
      {"the line is finished", [&] { Append(core, "] SlotId[6]\r\n"); }},
      {"DxWorker vanishes", [&] { fs::remove(dx); }},
      {"a folder in DxWorker's place", [&] { fs::create_directory(dx); }},
      {"DxWorker is back",
       [&] {
         // The directory has to go first, as no file can be opened for writing under its name.
         fs::remove(dx);
         Append(dx, game.bytes[1]);
       }},
      {"a number out of range after the start",
       [&] { Append(core, "[2024-05-01 20:40:00] setPlayerInfo PLAYERID[99999999999]SLOTID[3]TEAMID[0]\r\n"); }},
      {"a newer game folder, empty", [&] { fs::create_directories(newer.gameFolder); }},
      {"the newer game's corelog, started",
       [&] {
         Append(newer.paths[0],
                "[2024-05-01 21:00:00] onGameStart [room=1] UserId[8]\r\n"
                "[2024-05-01 21:00:01] sendRGPSaveData HostId[8] SlotId[2]\r\n");
       }},
      {"the old game keeps logging", [&] { Append(core, coreBytes.substr(0, 5000)); }},
      {"a later start record in the newer game",
       [&] {
         Append(newer.paths[0],
                "[2024-05-01 21:05:00] onGameStart [room=2] UserId[9]\r\n"
                "[2024-05-01 21:05:01] sendRGPSaveData HostId[9] SlotId[7]\r\n");
       }},
  };
  for (const Step& step : steps) {
    step.change();
    ExpectSameAsFresh(step.label);
  }
  const GameSession s = parser_.Parse(LogFolder());
  // The start at 21:05 discards user 8 of the 21:00 start, so user 9 is the one player left.
  ASSERT_EQ(s.players.size(), 1u);
  EXPECT_EQ(s.players[0].userId, 9u);
}

// Two games under separate roots are parsed by one parser. Game b has four humans and a has ten,
// so state carried from one to the other would show in the comparison.
TEST_F(IncrementalParse, AnotherLogFolderStartsFromNothing) {
  tools::SimulationOptions a = Options(6);
  a.root = (root_ / "a").string();
  tools::WriteSimulatedGame(a);
  tools::SimulationOptions b = Options(7);
  b.root = (root_ / "b").string();
  b.humans = 4;
  b.picks = 4;
  tools::WriteSimulatedGame(b);
  const std::wstring folderA = ResolveLogFolder(Utf8ToWide(a.root)).logFolder;
  const std::wstring folderB = ResolveLogFolder(Utf8ToWide(b.root)).logFolder;
  // The empty folder between B and the second A makes the parser drop its files, so A has to be
  // read again from the beginning.
  for (const std::wstring& folder : {folderA, folderB, std::wstring(), folderA}) {
    EXPECT_EQ(parser_.Parse(folder), ParseGameSession(folder)) << WideToUtf8(folder);
  }
  // The loop ended on A, so this parse finds everything already kept and the next line can expect
  // zero bytes read.
  EXPECT_EQ(parser_.Parse(folderA).players.size(), 10u);
  EXPECT_EQ(parser_.LastReadBytes(), 0u) << "nothing changed since the last poll";
}

}  // namespace
}  // namespace tovra
