// Cost of one log poll on a large game folder, beside (a) only reading and
// decoding the same files and (b) the naive parse that runs std::wregex
// patterns on every line; and the poll of the worker's kept parse, first from
// nothing and then steady, with about 10 KB appended between polls (the
// appending is not timed). bench/run_logmon_bench.sh makes the folder with the
// log simulator and prints the ratios and the peak memory.
//
//   logmon_bench LOGFOLDER [benchmark flags]     the timings (appends to the folder)
//   logmon_bench --peak LOGFOLDER                 peak memory of one fresh parse
//   logmon_bench --peak-kept LOGFOLDER            peak memory of the kept parse over polls
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "common/path_normal.h"
#include "common/text_convert.h"
#include "logmon/game_session.h"
#include "logmon/incremental_session_parser.h"
#include "logmon/log_file.h"
#include "logmon/log_location.h"
#include "logmon/log_records.h"
#include "logsim/log_simulator.h"

namespace {

using namespace tovra;
namespace fs = std::filesystem;

std::wstring gLogFolder;

std::vector<std::pair<std::wstring, LogFileKind>> GameFiles() {
  std::vector<std::pair<std::wstring, LogFileKind>> files;
  const std::optional<std::wstring> game = FindSessionFolder(gLogFolder);
  if (!game) return files;
  for (const GameLogFile& f : ListGameLogFiles(*game)) files.emplace_back(f.path, f.kind);
  return files;
}

void BM_ParseGameSession(benchmark::State& state) {
  size_t players = 0;
  for (auto _ : state) {
    GameSession s = ParseGameSession(gLogFolder);
    players = s.players.size();
    benchmark::DoNotOptimize(s);
  }
  if (players == 0) state.SkipWithError("the folder holds no game with players");
}
BENCHMARK(BM_ParseGameSession)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadAndDecodeOnly(benchmark::State& state) {
  const auto files = GameFiles();
  for (auto _ : state) {
    for (const auto& [path, kind] : files) {
      LogFileText text = ReadLogFile(path);
      benchmark::DoNotOptimize(text);
    }
  }
}
BENCHMARK(BM_ReadAndDecodeOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The straightforward parse: key every line and search every event pattern of
// its family with std::wregex. One iteration is plenty to compare.
void BM_NaiveRegexParse(benchmark::State& state) {
  const auto files = GameFiles();
  const std::wregex keys[] = {std::wregex(LR"(\[(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}))"),
                              std::wregex(LR"(time=\s*(\d{2}):(\d{2}):(\d{2}))"),
                              std::wregex(LR"(^(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}))")};
  const std::vector<std::wregex> core = {
      std::wregex(LR"(onGameStart .*UserId\[(\d+)\])"),
      std::wregex(LR"(setPlayerInfo PLAYERID\[(\d+)\]SLOTID\[(\d+)\]TEAMID\[(\d+)\])"),
      std::wregex(LR"(addPlayerInfo USERID\[(\d+)\]PLAYERID\[(\d+)\]NAME\[([^\]]*)\])"),
      std::wregex(LR"(sendRGPSaveData HostId\[(\d+)\] SlotId\[(\d+)\])"),
      std::wregex(LR"(sendPlayerHero HeroId\[(\d+)\]HeroName\[([^\]]*)\])")};
  const std::vector<std::wregex> dx = {std::wregex(LR"(user:\s*(\d+), GOT Team id:\s*\d+, heroId:\s*(\d+))"),
                                       std::wregex(LR"(user:\s*(\d+), GOT Hero id:\s*(\d+), team:\s*\d+)"),
                                       std::wregex(LR"(VPN_SCORE_HERO ulPlayerId:\s*(\d+) HeroID:\s*(\d+))")};
  const std::vector<std::wregex> mainLog = {
      std::wregex(LR"(\[PlayerInfo\] pid:\s*(\d+), name:\s*(.*))"),
      std::wregex(LR"(index=(\d+),pid=(\d+),status=(\d+),AI=(\d+),team=(\d+),color=(\d+))")};
  size_t matches = 0;
  for (auto _ : state) {
    for (const auto& [path, kind] : files) {
      const LogFileText file = ReadLogFile(path);
      const std::vector<std::wregex>& events = kind == LogFileKind::kCore       ? core
                                               : kind == LogFileKind::kDxWorker ? dx
                                                                                : mainLog;
      size_t start = 0;
      while (start < file.text.size()) {
        size_t end = file.text.find(L'\n', start);
        if (end == std::wstring::npos) end = file.text.size();
        const std::wstring line = file.text.substr(start, end - start);
        start = end + 1;
        std::wsmatch m;
        for (const std::wregex& k : keys) {
          if (std::regex_search(line, m, k)) break;
        }
        for (const std::wregex& e : events) matches += std::regex_search(line, m, e);
      }
    }
  }
  benchmark::DoNotOptimize(matches);
}
BENCHMARK(BM_NaiveRegexParse)->Unit(benchmark::kMillisecond)->Iterations(1);

// About `bytes` of noise lines, spread over the game's three files in their
// encodings, as the platform logs them between two polls.
void AppendNoise(const std::vector<std::pair<std::wstring, LogFileKind>>& files, size_t bytes, uint32_t round) {
  tools::SimulationOptions o;  // the dates and times run_logmon_bench.sh writes
  const std::array<std::string, 3> more = tools::MoreNoise(o, 700 + static_cast<int>(round / 2), bytes / 3, round);
  for (const auto& [path, kind] : files) {
    const size_t i = kind == LogFileKind::kCore ? 0 : (kind == LogFileKind::kDxWorker ? 1 : 2);
    std::ofstream(ToFsPath(path), std::ios::binary | std::ios::app) << more[i];
  }
}

constexpr size_t kAppendedPerPoll = 10 * 1024;

void BM_KeptParseFirstPoll(benchmark::State& state) {
  size_t players = 0;
  for (auto _ : state) {
    IncrementalSessionParser parser;
    GameSession s = parser.Parse(gLogFolder);
    players = s.players.size();
    benchmark::DoNotOptimize(s);
  }
  if (players == 0) state.SkipWithError("the folder holds no game with players");
}
BENCHMARK(BM_KeptParseFirstPoll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_KeptParseSteadyPoll(benchmark::State& state) {
  const auto files = GameFiles();
  IncrementalSessionParser parser;
  GameSession s = parser.Parse(gLogFolder);
  uint32_t round = 0;
  uint64_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AppendNoise(files, kAppendedPerPoll, ++round);
    state.ResumeTiming();
    s = parser.Parse(gLogFolder);
    benchmark::DoNotOptimize(s);
    read += parser.LastReadBytes();
  }
  if (s.players.empty()) state.SkipWithError("the folder holds no game with players");
  state.counters["read_per_poll"] = static_cast<double>(read) / static_cast<double>(state.iterations());
  state.counters["kept_bytes"] = static_cast<double>(parser.KeptBytes());
}
// A fixed number of polls, so the folder grows by a known 3 MB at most.
BENCHMARK(BM_KeptParseSteadyPoll)->Unit(benchmark::kMillisecond)->Iterations(300);

long HighWaterKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

uintmax_t BytesOnDisk() {
  uintmax_t onDisk = 0;
  for (const auto& [path, kind] : GameFiles()) onDisk += fs::file_size(ToFsPath(path));
  return onDisk;
}

int PeakMode(const char* folder) {
  gLogFolder = Utf8ToWide(folder);
  const uintmax_t onDisk = BytesOnDisk();
  const long before = HighWaterKiB();
  GameSession s = ParseGameSession(gLogFolder);
  const long after = HighWaterKiB();
  const double peakMiB = (after - before) / 1024.0;
  const double diskMiB = static_cast<double>(onDisk) / (1024.0 * 1024.0);
  std::printf("bytes on disk:        %.1f MiB\n", diskMiB);
  std::printf("peak memory of parse: %.1f MiB (%.2f x the bytes on disk, target <= 4.00)\n", peakMiB,
              peakMiB / diskMiB);
  std::printf("players parsed:       %zu\n", s.players.size());
  return 0;
}

// The first poll from nothing and twenty steady ones: what the worker holds at
// its peak and between polls.
int PeakKeptMode(const char* folder) {
  gLogFolder = Utf8ToWide(folder);
  const auto files = GameFiles();
  const double diskMiB = static_cast<double>(BytesOnDisk()) / (1024.0 * 1024.0);
  const long before = HighWaterKiB();
  IncrementalSessionParser parser;
  GameSession s = parser.Parse(gLogFolder);
  for (uint32_t round = 1; round <= 20; ++round) {
    AppendNoise(files, kAppendedPerPoll, 1000 + round);
    s = parser.Parse(gLogFolder);
  }
  const long after = HighWaterKiB();
  const double peakMiB = (after - before) / 1024.0;
  std::printf("peak memory of the kept parse: %.1f MiB (%.2f x the bytes on disk, target <= 2.00)\n", peakMiB,
              peakMiB / diskMiB);
  std::printf("kept between polls:            %.3f MiB\n", static_cast<double>(parser.KeptBytes()) / (1024.0 * 1024.0));
  std::printf("players parsed:                %zu\n", s.players.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--peak") == 0) return PeakMode(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "--peak-kept") == 0) return PeakKeptMode(argv[2]);
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: logmon_bench LOGFOLDER [benchmark flags] | logmon_bench --peak LOGFOLDER\n");
    return 2;
  }
  gLogFolder = Utf8ToWide(argv[1]);
  argv[1] = argv[0];
  ++argv, --argc;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
