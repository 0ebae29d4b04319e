// Writes a platform log tree for a ten-player game, at once or live.
//   log_sim ROOT [--humans N] [--picks N] [--local K] [--leave] [--seed N] [--date YYYY-MM-DD]
//                [--noise-mb M] [--long-lines BYTES] [--live SECONDS]
// ROOT is the platform's installation folder; the logs go below ROOT/bins/log.
// --local K: the K-th human (0-9) runs the program; the same seed with another
// K is the same game as seen from a teammate's machine.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "logsim/log_simulator.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: log_sim ROOT [--humans N] [--picks N] [--local K] [--leave] [--seed N] [--date YYYY-MM-DD]\n"
                 "               [--noise-mb M] [--long-lines BYTES] [--live SECONDS]\n");
    return 2;
  }
  tovra::tools::SimulationOptions o;
  o.root = argv[1];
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
    std::printf("%s\n", tovra::tools::WriteSimulatedGame(o).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "log_sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
