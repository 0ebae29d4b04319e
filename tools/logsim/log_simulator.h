#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tovra::tools {

// Writes a platform log tree for one ten-slot game the way the platform does:
// <root>/bins/log/<level1>/W3L_<date>_<time>/ with a UTF-8 corelog (bracketed
// timestamps), a UTF-16 DxWorker log (time= fields) and a GBK Main log
// (month-day times), Chinese nicknames, computer slots, slot diagnostics,
// picks over time, an optional leave and noise.
struct SimulationOptions {
  std::string root;              // the platform's installation folder
  std::string level1 = "10001";  // the folder between bins\log and the game
  std::string date = "2024-05-01";
  int startHour = 20;
  int humans = 10;     // the other slots of 1-5 and 7-11 are computer players
  int picks = 10;      // how many humans have picked by the end
  int localIndex = 0;  // which human runs the program
  bool leave = false;  // the local player leaves at the end
  uint32_t seed = 1;
  size_t noiseBytes = 0;     // extra noise across the three files
  size_t longLineBytes = 0;  // when set, some noise lines are this long
  double liveSeconds = 0;    // > 0: append lines over this many seconds
};

// Returns the game folder's path; throws std::runtime_error on a write error.
std::string WriteSimulatedGame(const SimulationOptions& options);

// The same game in memory, for a caller that writes it piece by piece: the
// bytes each file holds once the game is over, encoded as the platform writes
// them (corelog UTF-8, DxWorker UTF-16 with its mark, Main GBK). Creates the
// game folder, removes the three files and writes nothing.
struct SimulatedLogs {
  std::string gameFolder;
  std::array<std::string, 3> paths;  // corelog, DxWorker, Main
  std::array<std::string, 3> bytes;
};
SimulatedLogs BuildSimulatedGame(const SimulationOptions& options);

// UTF-8 text as the platform's UTF-16 little-endian bytes, without a mark.
std::string Utf16LittleEndian(const std::string& utf8);

// Only where the files go (bytes left empty); touches nothing.
SimulatedLogs SimulatedLogPaths(const SimulationOptions& options);

// More of what the platform keeps logging while a game runs: about `bytes` of
// noise lines for each of the three files, stamped `second` seconds after the
// game folder was made, encoded for that file (DxWorker without its mark).
std::array<std::string, 3> MoreNoise(const SimulationOptions& options, int second, size_t bytes, uint32_t round);

}  // namespace tovra::tools
