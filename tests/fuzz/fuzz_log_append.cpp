// libFuzzer: grows the three log files of one game by chunks of valid lines
// (in any of the three encodings, cut anywhere) and of raw bytes, truncates
// now and then, and after every poll compares the parse that keeps what it
// read with a fresh parse of the same files. Any difference aborts.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "logmon/game_session.h"
#include "logmon/incremental_session_parser.h"
#include "testing/parse_outcome.h"

namespace {

namespace fs = std::filesystem;

fs::path gRoot;
// The index also selects the line formats in Line and the usual encoding in Chunk, so the order
// set at start-up must match both.
fs::path gFiles[3];

enum Encoding { kUtf8, kUtf16, kGbk };

// ASCII text with '@' standing for a Chinese nickname, encoded one way.
std::string Encode(const std::string& text, Encoding encoding, bool emoji) {
  std::string out;
  for (char c : text) {
    if (c != '@') {
      out.push_back(c);
      // A zero high byte turns ASCII into a little-endian UTF-16 unit: 'A' becomes 41 00.
      if (encoding == kUtf16) out.push_back('\0');
      continue;
    }
    switch (encoding) {
      case kUtf8:
        out += emoji ? "\xE5\xBC\xA0\xF0\x9F\x98\x80" : "\xE5\xBC\xA0\xE4\xB8\x89";  // 张😀 / 张三
        break;
      case kUtf16:
        // The length of 6 is needed because the low surrogate DE00 is stored as 00 DE; a plain C
        // string would end at that zero, after 4 bytes.
        out += emoji ? std::string("\x20\x5F\x3D\xD8\x00\xDE", 6) : std::string("\x20\x5F\x09\x4E", 4);
        break;
      case kGbk:
        // GBK has no code for the emoji, so this case ignores the flag.
        out += "\xD5\xC5\xC8\xFD";
        break;
    }
  }
  return out;
}

std::string Line(FuzzedDataProvider& in, int file) {
  // Every format is given the same three unsigned values: second, a, b. One that uses fewer
  // ignores the rest. The long PLAYERID prefix makes a number too big for 32 bits: a = 3 gives
  // 99999999993.
  static const char* const kCore[] = {"[2024-05-01 20:00:%02u] onGameStart [room] UserId[30%u]",
                                      "[2024-05-01 20:00:%02u] setPlayerInfo PLAYERID[%u]SLOTID[%u]TEAMID[0]",
                                      "[2024-05-01 20:00:%02u] addPlayerInfo USERID[30%u]PLAYERID[%u]NAME[@]",
                                      "[2024-05-01 20:00:%02u] sendRGPSaveData HostId[30%u] SlotId[%u]",
                                      "[2024-05-01 20:00:%02u] sendPlayerHero HeroId[12%u]HeroName[@]",
                                      "[2024-05-01 20:00:%02u] W3GS_LEAVEGAME %u %u",
                                      "[2024-05-01 20:00:%02u] setPlayerInfo PLAYERID[9999999999%u]SLOTID[%u]TEAMID[0]",
                                      "[2024-05-01 20:00:%02u] [net] heartbeat %u %u @"};
  static const char* const kDxWorker[] = {"[DxWorker] time=20:00:%02u user: 30%u, GOT Team id: 0, heroId: 12%u",
                                          "[DxWorker] time=20:00:%02u user: 30%u, GOT Hero id: 12%u, team: 1",
                                          "[DxWorker] time=20:00:%02u VPN_SCORE_HERO ulPlayerId: 30%u HeroID: 12%u",
                                          "[DxWorker] time=20:00:%02u noise %u %u @"};
  static const char* const kMain[] = {"05-01 20:00:%02u [PlayerInfo] pid: %u, name: @%u",
                                      "05-01 20:00:%02u [LoadingSlotDiag] index=0,pid=%u,status=2,AI=%u,team=0,color=2 "
                                      "index=1,pid=2,status=2,AI=0,team=0,color=3",
                                      "05-01 20:00:%02u [PlayerInfo] pid: %u, name: ???%u",
                                      "05-01 20:00:%02u noise %u %u"};
  const char* format = nullptr;
  switch (file) {
    case 0:
      // The upper bound is the last index of the table, so a format added to or taken from a table
      // needs its range changed too.
      format = kCore[in.ConsumeIntegralInRange<size_t>(0, 7)];
      break;
    case 1:
      format = kDxWorker[in.ConsumeIntegralInRange<size_t>(0, 3)];
      break;
    default:
      format = kMain[in.ConsumeIntegralInRange<size_t>(0, 3)];
  }
  const unsigned second = in.ConsumeIntegralInRange<unsigned>(0, 59);
  // Small ranges make the same ids recur across lines and files: a = 3 yields user 303 in both the
  // core and the DxWorker formats. Only a can be 0.
  const unsigned a = in.ConsumeIntegralInRange<unsigned>(0, 4);
  const unsigned b = in.ConsumeIntegralInRange<unsigned>(1, 4);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, second, a, b);
  // With the empty ending the next piece continues the same line, so a line may be completed only
  // after a poll has seen its first half.
  static const char* const kEnds[] = {"\r\n", "\n", "", "\r"};
  return std::string(buffer) + kEnds[in.ConsumeIntegralInRange<size_t>(0, 3)];
}

// Each file's usual encoding, but any piece may come in another.
std::string Chunk(FuzzedDataProvider& in, int file) {
  // One byte decides both kind and encoding: below 32 raw bytes, 32 to 39 a UTF-16 byte order
  // mark, 40 to 43 a UTF-8 one, 44 to 199 a line in the usual encoding, the rest choice % 3. For
  // example, 205 gives UTF-16, and as a multiple of 5 also the emoji.
  const uint8_t choice = in.ConsumeIntegral<uint8_t>();
  if (choice < 32) return in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 12));
  if (choice < 40) return "\xFF\xFE";
  if (choice < 44) return "\xEF\xBB\xBF";
  const Encoding usual = file == 0 ? kUtf8 : (file == 1 ? kUtf16 : kGbk);
  const Encoding encoding = choice < 200 ? usual : static_cast<Encoding>(choice % 3);
  std::string piece = Encode(Line(in, file), encoding, choice % 5 == 0);
  // Cut anywhere: inside a code unit, a surrogate pair, a GBK pair, a UTF-8 sequence.
  const size_t keep = in.ConsumeIntegralInRange<size_t>(0, piece.size());
  // Keeps either side of the cut: with keep = 3 a piece of 10 bytes gives its first 3 or its last
  // 7.
  return in.ConsumeBool() ? piece.substr(0, keep) : piece.substr(keep);
}

// The parser passed in lives through all polls of one input and carries its state between them,
// while the fresh parse starts from nothing.
void Compare(tovra::IncrementalSessionParser& parser) {
  const std::wstring folder = (gRoot / "bins" / "log").wstring();
  using tovra::testing_support::AttemptParse;
  const auto kept = AttemptParse([&] { return parser.Parse(folder); });
  const auto fresh = AttemptParse([&] { return tovra::ParseGameSession(folder); });
  if (kept == fresh) return;
  std::fprintf(stderr, "kept:  %s\nfresh: %s\n", kept.Describe().c_str(), fresh.Describe().c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The process id keeps fuzzers running side by side out of each other's files.
  gRoot = fs::temp_directory_path() / ("tovra_fuzz_append_" + std::to_string(getpid()));
  const fs::path game = gRoot / "bins" / "log" / "10001" / "W3L_2024-05-01_20-00-00";
  fs::create_directories(game);
  gFiles[0] = game / "corelog24-05-01.log";
  gFiles[1] = game / "DxWorker.dll_2024-05-01.log";
  gFiles[2] = game / "Main_0501_w3.log";
  // Runs on a normal exit only; after an abort in Compare the files stay on disk.
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(gRoot, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input starts without log files and with a new parser, so a result depends on its bytes
  // alone and can be replayed.
  for (const fs::path& f : gFiles) fs::remove(f);
  FuzzedDataProvider in(data, size);
  tovra::IncrementalSessionParser parser;
  while (in.remaining_bytes() > 0) {
    const uint8_t op = in.ConsumeIntegral<uint8_t>();
    const int file = op % 3;
    // The remainder by 3 picks the file and the quotient the action, five of the eight being
    // appends. For example, 23 truncates file 2, since 23 % 3 = 2 and 23 / 3 = 7.
    switch ((op / 3) % 8) {
      case 5:
      case 6:
        Compare(parser);
        break;
      case 7: {
        // Shrinking shows in the size; polling at once keeps a truncation
        // followed by regrowth from looking like an append.
        std::error_code ec;
        const uintmax_t now = fs::file_size(gFiles[file], ec);
        // A file not yet created has no size to cut, so only the comparison runs.
        if (!ec) fs::resize_file(gFiles[file], in.ConsumeIntegralInRange<uintmax_t>(0, now));
        Compare(parser);
        break;
      }
      default:
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the next poll reads it.
        std::ofstream(gFiles[file], std::ios::binary | std::ios::app) << Chunk(in, file);
    }
  }
  // Covers appends made after the last poll, and for empty input the case of no log files.
  Compare(parser);
  return 0;
}
