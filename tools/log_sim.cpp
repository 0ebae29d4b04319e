// Writes a platform log tree for a ten-player game, at once or live.
//   log_sim ROOT [--humans N] [--picks N] [--local K] [--leave] [--seed N] [--date YYYY-MM-DD]
//                [--noise-mb M] [--long-lines BYTES] [--live SECONDS]
//                [--append SECONDS [--append-kb KB] [--keep]]
// ROOT is the platform's installation folder; the logs go below ROOT/bins/log.
// --append keeps the game running afterwards: KB (default 5) of noise lines a
// second, spread over the three files, for SECONDS; with --keep it appends to
// the game already written there instead of writing it again.
// --local K: the K-th human (0-9) runs the program; the same seed with another
// K is the same game as seen from a teammate's machine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "logsim/log_simulator.h"

namespace {

// Twice a second, as a running game does, so a 2-second poll finds about
// 2 x KB appended.
void AppendWhileRunning(const tovra::tools::SimulationOptions& o, double seconds, double kb) {
  const tovra::tools::SimulatedLogs logs = tovra::tools::SimulatedLogPaths(o);
  const auto begin = std::chrono::steady_clock::now();
  const size_t perFile = static_cast<size_t>(kb * 1024 / 2 / 3);
  for (uint32_t round = 1;; ++round) {
    const auto due = begin + std::chrono::milliseconds(500) * round;
    if (std::chrono::duration<double>(due - begin).count() > seconds) break;
    std::this_thread::sleep_until(due);
    // The game keeps the clock of its own logs: half a second per round.
    const std::array<std::string, 3> more =
        tovra::tools::MoreNoise(o, 600 + static_cast<int>(round / 2), perFile, round);
    for (int i = 0; i < 3; ++i) {
      std::ofstream out(logs.paths[i], std::ios::binary | std::ios::app);
      out << more[i];
      if (!out) throw std::runtime_error("cannot append to " + logs.paths[i]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: log_sim ROOT [--humans N] [--picks N] [--local K] [--leave] [--seed N] [--date YYYY-MM-DD]\n"
                 "               [--noise-mb M] [--long-lines BYTES] [--live SECONDS]\n"
                 "               [--append SECONDS [--append-kb KB] [--keep]]\n");
    return 2;
  }
  tovra::tools::SimulationOptions o;
  o.root = argv[1];
  double appendSeconds = 0, appendKb = 5;
  bool keep = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--humans")
      o.humans = std::atoi(v), ++i;
    else if (arg == "--picks")
      o.picks = std::atoi(v), ++i;
    else if (arg == "--local")
      o.localIndex = std::atoi(v), ++i;
    else if (arg == "--leave")
      o.leave = true;
    else if (arg == "--seed")
      o.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10)), ++i;
    else if (arg == "--date")
      o.date = v, ++i;
    else if (arg == "--noise-mb")
      o.noiseBytes = static_cast<size_t>(std::atof(v) * 1024 * 1024), ++i;
    else if (arg == "--long-lines")
      o.longLineBytes = static_cast<size_t>(std::atol(v)), ++i;
    else if (arg == "--live")
      o.liveSeconds = std::atof(v), ++i;
    else if (arg == "--append")
      appendSeconds = std::atof(v), ++i;
    else if (arg == "--append-kb")
      appendKb = std::atof(v), ++i;
    else if (arg == "--keep")
      keep = true;
    else {
      std::fprintf(stderr, "log_sim: bad argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (o.date.size() != 10) {
    std::fprintf(stderr, "log_sim: --date must be YYYY-MM-DD\n");
    return 2;
  }
  try {
    const tovra::tools::SimulatedLogs written = tovra::tools::SimulatedLogPaths(o);
    if (keep && appendSeconds > 0 && std::ifstream(written.paths[0])) {
      std::printf("%s\n", written.gameFolder.c_str());
    } else {
      std::printf("%s\n", tovra::tools::WriteSimulatedGame(o).c_str());
    }
    std::fflush(stdout);
    if (appendSeconds > 0) AppendWhileRunning(o, appendSeconds, appendKb);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "log_sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
