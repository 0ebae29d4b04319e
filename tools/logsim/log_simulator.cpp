/*
 * Composes one simulated game as timed text lines and turns them into three encoded log files.
 * Script supplies the fixed events and AddNoise the filler; SortedLines merges them by second,
 * LineText adds stamp and line end, and Encode converts the text for its file. BuildSimulatedGame
 * returns the result in memory, WriteSimulatedGame appends it to disk at once or paced over time,
 * and MoreNoise yields further chunks for files already begun. Variation comes from Mix over the
 * seed, so equal options give equal text.
 */
#include "logsim/log_simulator.h"

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "catalog/hero_lookup.h"
#include "catalog/hero_tables.h"
#include "common/text_convert.h"

namespace tovra::tools {
namespace {

namespace fs = std::filesystem;

// The values double as indexes into GameFiles::files, the per-file text buffers and Encode, and
// AddNoise casts 0 to 2 to this type. Reordering them would send lines to the wrong file in the
// wrong encoding.
enum class Family { kCore, kDxWorker, kMain };

struct Line {
  int second;  // since the game folder was created
  Family family;
  std::string text;  // UTF-8, without timestamp
};

// Script indexes this with up to 9, so it needs ten entries. The names also go into the Main log,
// so each must be representable in GBK or Gbk throws.
const char* const kNicknames[] = {"风之子",   "暗夜猎手", "小明同学", "北极熊", "追风少年",
                                  "夜半歌声", "老王",     "星辰大海", "Mango",  "青蛙王子"};
const int kSlots[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11};

uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

std::string Gbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv GBK unavailable");
  // GBK needs at most two bytes a character, so this buffer holds the whole result and one iconv
  // call is enough.
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  // Closed before the check so the descriptor is released on the throwing path too.
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) throw std::runtime_error("text not representable in GBK");
  out.resize(out.size() - outLeft);
  return out;
}

std::string Stamp(const SimulationOptions& o, Family family, int second) {
  const int h = o.startHour + second / 3600, m = (second / 60) % 60, s = second % 60;
  char buf[64];
  switch (family) {
    case Family::kCore:
      std::snprintf(buf, sizeof buf, "[%s %02d:%02d:%02d] ", o.date.c_str(), h, m, s);
      break;
    case Family::kDxWorker:
      std::snprintf(buf, sizeof buf, "[DxWorker] tid=%04d time=%02d:%02d:%02d ", 1000 + s, h, m, s);
      break;
    case Family::kMain:
      std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d ", o.date.substr(5).c_str(), h, m, s);
      break;
  }
  return buf;
}

// Packs the code with its first character highest: L"ABCD" becomes 0x41424344, printed as
// 1094861636. It reads exactly four characters, so the code must have that many.
uint64_t HeroIdOf(const wchar_t* code) {
  uint64_t id = 0;
  for (int i = 0; i < 4; ++i) id = (id << 8) | static_cast<uint8_t>(code[i]);
  return id;
}

std::vector<Line> Script(const SimulationOptions& o) {
  std::vector<Line> lines;
  const int humans = std::clamp(o.humans, 0, 10);
  // Depends on the seed and the player index but not on localIndex, so the ids stay the same for
  // another local player. Results run from 305000000 to 394999999.
  auto userId = [&](int i) { return 305000000ull + static_cast<uint64_t>(Mix(o.seed * 31 + i) % 90000000); };
  auto add = [&](int second, Family f, std::string text) { lines.push_back({second, f, std::move(text)}); };

  add(0, Family::kCore, "[Platform] create room ok, map=DotA-like v6.88");
  add(1, Family::kMain, "[Main] war3 process started");
  add(2, Family::kCore, "onGameStart [room=88123 map=custom] UserId[" + std::to_string(userId(o.localIndex)) + "]");
  std::string diag = "[LoadingSlotDiag] ";
  for (int k = 0; k < 10; ++k) {
    const int slot = kSlots[k];
    const bool human = k < humans;
    const int playerId = k + 1;
    const int team = slot <= 5 ? 0 : 1;
    add(3, Family::kCore,
        "setPlayerInfo PLAYERID[" + std::to_string(playerId) + "]SLOTID[" + std::to_string(slot) + "]TEAMID[" +
            std::to_string(team) + "]");
    diag += "index=" + std::to_string(k) + ",pid=" + std::to_string(playerId) + ",status=2,AI=" + (human ? "0" : "1") +
            ",team=" + std::to_string(team) + ",color=" + std::to_string(slot) + " ";
    // Computer players stop here: they appear in setPlayerInfo and the diagnostic line but get no
    // user id or name.
    if (!human) continue;
    add(4, Family::kCore,
        "addPlayerInfo USERID[" + std::to_string(userId(k)) + "]PLAYERID[" + std::to_string(playerId) + "]NAME[" +
            kNicknames[k] + "]");
    add(5, Family::kCore,
        "sendRGPSaveData HostId[" + std::to_string(userId(k)) + "] SlotId[" + std::to_string(slot) + "]");
    add(6, Family::kMain, std::string("[PlayerInfo] pid: ") + std::to_string(playerId) + ", name: " + kNicknames[k]);
  }
  add(7, Family::kMain, diag);
  const int picks = std::clamp(o.picks, 0, humans);
  for (int k = 0; k < picks; ++k) {
    // The first pick is always the first hero of the tables, which has a Chinese name.
    const PortraitAlias& hero = kPortraitAliasTable[k == 0 ? 0 : (Mix(o.seed * 7 + k) % 400)];
    const uint64_t heroId = HeroIdOf(hero.objectCode);
    // Picks start at second 20, six seconds apart, so the tenth comes at 74.
    const int second = 20 + k * 6;
    const std::string user = std::to_string(userId(k));
    switch (k % 3) {
      case 0:
        add(second, Family::kDxWorker,
            "user: " + user + ", GOT Team id: " + std::to_string(k < 5 ? 0 : 1) +
                ", heroId: " + std::to_string(heroId));
        break;
      case 1:
        add(second, Family::kDxWorker, "user: " + user + ", GOT Hero id: " + std::to_string(heroId) + ", team: 1");
        break;
      default:
        add(second, Family::kDxWorker, "VPN_SCORE_HERO ulPlayerId: " + user + " HeroID: " + std::to_string(heroId));
    }
    add(second + 1, Family::kCore,
        "sendPlayerHero HeroId[" + std::to_string(heroId) + "]HeroName[" +
            WideToUtf8(HeroDisplayName(hero.objectCode).value_or(hero.objectCode)) + "]");
  }
  // With ten picks the leave falls at second 110, after all other scripted lines; AddNoise relies
  // on the last line being the latest.
  if (o.leave) add(20 + picks * 6 + 30, Family::kCore, "W3GS_LEAVEGAME reason=quit");
  return lines;
}

void AddNoise(const SimulationOptions& o, std::vector<Line>& lines) {
  static const char* const kNoise[] = {"[net] heartbeat seq=%u rtt=%ums", "[Render] frame stats fps=%u drop=%u",
                                       "[P2P] relay probe node=%u ok latency=%u", "[Voice] channel idle %u/%u",
                                       "[Store] sync item cache hit=%u miss=%u"};
  size_t written = 0;
  uint32_t n = 0;
  // Taken before noise is added, while the back line is still the latest event. Ten picks without
  // a leave end at 75, giving a span of 105; an empty list gives 60.
  const int span = std::max(60, static_cast<int>(lines.empty() ? 60 : lines.back().second + 30));
  while (written < o.noiseBytes) {
    const uint32_t r = Mix(o.seed * 1000003u + n++);
    const Family family = static_cast<Family>(r % 3);
    std::string text;
    if (o.longLineBytes > 0 && r % 97 == 0) {
      // A dump the platform writes in one line, with fragments of real phrases in it.
      text = "[Dump] ";
      while (text.size() < o.longLineBytes) text += "user: payload onGameStart UserId[ index=7,pid= [PlayerInfo] ";
    } else {
      char buf[160];
      // Each format must take exactly two unsigned values, because they all share this call.
      std::snprintf(buf, sizeof buf, kNoise[r % 5], r % 10000, (r >> 8) % 500);
      text = buf;
    }
    // The 24 is an allowance for stamp and line end. The budget covers the three files together
    // and is counted before encoding.
    written += text.size() + 24;
    lines.push_back({static_cast<int>((r >> 4) % static_cast<uint32_t>(span)), family, std::move(text)});
  }
}

struct GameFiles {
  fs::path folder;
  fs::path files[3];
};

// Computes paths without touching the disk. Date 2024-05-01 and hour 20 give folder
// W3L_2024-05-01_20-00-00 with corelog24-05-01.log, DxWorker.dll_2024-05-01.log and
// Main_0501_w3.log. The fixed substr offsets need the YYYY-MM-DD form.
GameFiles FolderOf(const SimulationOptions& o) {
  const std::string compactDate = o.date.substr(0, 4) + o.date.substr(5, 2) + o.date.substr(8, 2);
  char folderName[64];
  std::snprintf(folderName, sizeof folderName, "W3L_%s_%02d-00-00", o.date.c_str(), o.startHour);
  GameFiles g;
  g.folder = fs::path(o.root) / "bins" / "log" / o.level1 / folderName;
  g.files[0] = g.folder / ("corelog" + o.date.substr(2) + ".log");
  g.files[1] = g.folder / ("DxWorker.dll_" + o.date + ".log");
  g.files[2] = g.folder / ("Main_" + compactDate.substr(4) + "_w3.log");
  return g;
}

GameFiles PrepareFolder(const SimulationOptions& o) {
  const GameFiles g = FolderOf(o);
  fs::create_directories(g.folder);
  // WriteSimulatedGame opens for append, so files left from an earlier run must go first. A file
  // that isn't there is no error.
  for (const fs::path& f : g.files) fs::remove(f);
  return g;
}

std::vector<Line> SortedLines(const SimulationOptions& o) {
  std::vector<Line> lines = Script(o);
  AddNoise(o, lines);
  // Stable, so scripted lines of the same second keep their order and come before the noise of
  // that second.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.second < b.second; });
  return lines;
}

// UTF-8 text of whole lines -> the bytes of file i; the DxWorker file opens with its mark.
std::string Encode(int i, const std::string& text, bool first) {
  // The mark belongs only at the very start; later chunks pass first as false so it doesn't turn
  // up mid-file.
  if (i == 1) return (first ? std::string("\xFF\xFE") : std::string()) + Utf16LittleEndian(text);
  if (i == 2) return Gbk(text);
  return text;
}

std::string LineText(const SimulationOptions& o, const Line& line) {
  // CR LF, as the platform writes on Windows.
  return Stamp(o, line.family, line.second) + line.text + "\r\n";
}

}  // namespace

// Encodes each file's text in one go, which gives the same bytes WriteSimulatedGame puts together
// from chunks; liveSeconds has no effect here.
SimulatedLogs BuildSimulatedGame(const SimulationOptions& o) {
  const GameFiles g = PrepareFolder(o);
  std::string text[3];
  for (const Line& line : SortedLines(o)) text[static_cast<int>(line.family)] += LineText(o, line);
  SimulatedLogs logs;
  logs.gameFolder = g.folder.string();
  for (int i = 0; i < 3; ++i) {
    logs.paths[i] = g.files[i].string();
    logs.bytes[i] = Encode(i, text[i], true);
  }
  return logs;
}

std::string Utf16LittleEndian(const std::string& utf8) {
  std::string out;
  const std::wstring wide = Utf8ToWide(utf8);
  for (wchar_t c : wide) {
    const uint32_t cp = static_cast<uint32_t>(c);
    auto unit = [&](uint32_t u) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    };
    // Code points above 0xFFFF become a surrogate pair: U+1F600 leaves 0xF600, giving D83D and
    // DE00, written as 3D D8 00 DE.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

SimulatedLogs SimulatedLogPaths(const SimulationOptions& o) {
  const GameFiles g = FolderOf(o);
  SimulatedLogs logs;
  logs.gameFolder = g.folder.string();
  for (int i = 0; i < 3; ++i) logs.paths[i] = g.files[i].string();
  return logs;
}

std::array<std::string, 3> MoreNoise(const SimulationOptions& o, int second, size_t bytes, uint32_t round) {
  SimulationOptions noise = o;
  // The round changes the seed, so successive chunks differ yet repeat exactly for the same
  // options.
  noise.seed = o.seed * 7919u + round;
  noise.noiseBytes = bytes * 3;
  std::vector<Line> lines;
  AddNoise(noise, lines);
  std::string text[3];
  for (Line& line : lines) {
    // Replaces the random second, as the whole chunk belongs to one moment.
    line.second = second;
    text[static_cast<int>(line.family)] += LineText(o, line);
  }
  return {Encode(0, text[0], false), Encode(1, text[1], false), Encode(2, text[2], false)};
}

std::string WriteSimulatedGame(const SimulationOptions& o) {
  const std::vector<Line> lines = SortedLines(o);
  const GameFiles g = PrepareFolder(o);
  std::string pending[3];
  bool started[3] = {false, false, false};
  auto flush = [&]() {
    for (int i = 0; i < 3; ++i) {
      // The first flush goes through even without text, so all three files exist from the start
      // and the DxWorker file gets its mark.
      if (pending[i].empty() && started[i]) continue;
      std::ofstream out(g.files[i], std::ios::binary | std::ios::app);
      out << Encode(i, pending[i], !started[i]);
      if (!out) throw std::runtime_error("cannot write " + g.files[i].string());
      started[i] = true;
      pending[i].clear();
    }
  };
  const int last = lines.empty() ? 0 : lines.back().second;
  int current = -1;
  for (const Line& line : lines) {
    // Without liveSeconds this never holds and the final flush writes everything. Otherwise the
    // finished second is written out before waiting for the next.
    if (o.liveSeconds > 0 && line.second != current) {
      flush();
      if (current >= 0) {
        // Each gap gets its share of liveSeconds: 15 seconds over a last second of 75 makes the
        // step from 21 to 26 wait one second.
        std::this_thread::sleep_for(
            std::chrono::duration<double>(o.liveSeconds * (line.second - current) / std::max(1, last)));
      }
      current = line.second;
    }
    pending[static_cast<int>(line.family)] += LineText(o, line);
  }
  flush();
  return g.folder.string();
}

}  // namespace tovra::tools
