// One file read piece by piece against the same file read whole: cuts at
// every byte (inside UTF-16 units, surrogate pairs, GBK pairs and UTF-8
// sequences, a mark that arrives late, a last line without its break), what
// makes it start over, and what makes it unreadable.
#include "logmon/log_file_tail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/text_convert.h"
#include "logmon/log_file.h"
#include "logmon/log_grammar.h"
#include "logmon/session_model.h"
#include "logsim/log_simulator.h"
#include "testing/temp_tree.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

using Records = std::vector<std::pair<std::wstring, std::wstring>>;

const std::wstring kDate = L"20240501";

std::string Utf16(const std::wstring& text, bool mark) {
  // The mark passes as a plain C string, which works because neither of its bytes is zero; the
  // encoded text, where ASCII has a zero in each unit, is already a std::string.
  return (mark ? "\xFF\xFE" : "") + tools::Utf16LittleEndian(WideToUtf8(text));
}

// Lines every one of which the session model looks at, and one it does not.
const std::wstring kName1 = L"[2024-05-01 20:00:01] addPlayerInfo USERID[11]PLAYERID[1]NAME[风之子]";
// The character U+1F600 takes a surrogate pair in UTF-16 and four bytes in UTF-8, so byte cuts
// also fall inside it.
const std::wstring kName2 = L"[2024-05-01 20:00:02] addPlayerInfo USERID[12]PLAYERID[2]NAME[Mango\U0001F600]";
const std::wstring kSlot = L"[2024-05-01 20:00:03] setPlayerInfo PLAYERID[1]SLOTID[1]TEAMID[0]";
const std::wstring kNoise = L"[2024-05-01 20:00:04] [net] heartbeat seq=1";
// "张三" in GBK.
const std::string kGbkName = "\xD5\xC5\xC8\xFD";

std::string Ascii(const std::wstring& text) {
  return WideToUtf8(text);
}

class LogFileTailTest : public testing_support::TempTree {
 protected:
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next Update opens it. Binary mode keeps line feeds as they are on Windows.
  std::wstring Write(const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(Path(kName), std::ios::binary | std::ios::out | mode) << bytes;
    return W(kName);
  }
  std::wstring Append(const std::string& bytes) { return Write(bytes, std::ios::app); }

  // What a whole read of the file gives, less the records no event matches.
  Records Whole() const {
    Records out;
    for (const LogRecord& r : ReadLogRecords(W(kName), kDate).records) {
      if (RecordMatters(LogFileKind::kCore, r.text)) out.emplace_back(r.key, r.text);
    }
    return out;
  }
  // Copies key and text, because the pointers lead into the tail's own vectors, which its next
  // Update may change.
  static Records Kept(const LogFileTail& tail) {
    std::vector<const LogRecord*> records;
    tail.AppendRecords(records);
    Records out;
    for (const LogRecord* r : records) out.emplace_back(r->key, r->text);
    return out;
  }
  // Kind and date stay the same from call to call: a change in either makes Update forget what it
  // kept and read from the first byte.
  bool Update(LogFileTail& tail) { return tail.Update(W(kName), LogFileKind::kCore, FileDate(L"corelog.log", kDate)); }
  uint64_t Size() const { return fs::file_size(Path(kName)); }

  const std::string kName = "corelog.log";
};

struct Content {
  const char* label;
  std::string bytes;
};

// Dropping the last four characters of kName1, the three of the name and the bracket, leaves the
// line open after "NAME[" for GBK bytes to follow.
std::vector<Content> Contents() {
  const std::string crlf = "\r\n";
  // The last two entries take different paths. Committed ASCII stands when a line fails as UTF-8,
  // so the form just switches to the ANSI code page; committed Chinese does not, so Read asks for
  // a restart.
  return {
      {"UTF-8, CR LF, last line without its break",
       Ascii(kName1) + crlf + Ascii(kNoise) + "\n" + Ascii(kName2) + crlf + Ascii(kSlot)},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + Ascii(kName1) + "\n" + Ascii(kSlot) + "\n"},
      {"UTF-16 with its mark, a surrogate pair",
       Utf16(kName2 + L"\r\n" + kNoise + L"\n" + kName1 + L"\r\n" + kSlot, true)},
      {"UTF-16 without a mark", Utf16(kSlot + L"\n" + kName1 + L"\n", false)},
      {"GBK", Ascii(kSlot) + "\r\n" + Ascii(kName1.substr(0, kName1.size() - 4)) + kGbkName + "]\r\n" + Ascii(kSlot)},
      {"GBK lead byte before a line feed", Ascii(kSlot) + "\n" + Ascii(kName1.substr(0, kName1.size() - 4)) + "\xD5\n" +
                                               Ascii(kSlot) + "\xC8\n" + Ascii(kName2.substr(0, 30)) + "]\n"},
      {"ASCII, then a line that is not UTF-8", Ascii(kSlot) + "\n" + Ascii(kNoise) + "\n" + "[2024-05-01 20:00:09] " +
                                                   "addPlayerInfo USERID[5]PLAYERID[5]NAME[" + kGbkName + "]\n"},
      {"UTF-8 Chinese, then a line that is not UTF-8",
       Ascii(kName1) + "\n" + Ascii(kSlot) + "\n" + "[2024-05-01 20:00:09] addPlayerInfo USERID[5]PLAYERID[5]NAME[" +
           kGbkName + "]\n" + Ascii(kName1) + "\n"},
  };
}

TEST_F(LogFileTailTest, AnyCutGivesTheRecordsOfTheWholeFile) {
  for (const Content& c : Contents()) {
    const std::string& all = c.bytes;
    const size_t n = all.size();
    for (size_t cut = 0; cut <= n; ++cut) {
      // Halfway between the first cut and the end, rounded up: for n = 10, cut 0 gives 5, cut 9
      // gives 10 and cut 10 gives 10. It never falls below cut, so the length second - cut cannot
      // wrap around.
      const size_t second = (cut + n + 1) / 2;
      LogFileTail tail;
      // An empty file must be readable too. With fewer than five bytes seen, the next growth
      // starts over, which is how a mark that arrives in pieces is still recognised.
      Write(all.substr(0, cut));
      ASSERT_TRUE(Update(tail));
      ASSERT_EQ(Kept(tail), Whole()) << c.label << ", first " << cut << " bytes";
      Append(all.substr(cut, second - cut));
      ASSERT_TRUE(Update(tail));
      ASSERT_EQ(Kept(tail), Whole()) << c.label << ", first " << second << " bytes after " << cut;
      Append(all.substr(second));
      ASSERT_TRUE(Update(tail));
      ASSERT_EQ(Kept(tail), Whole()) << c.label << ", all after " << cut << " and " << second;
    }
    // Two empty lists would also compare equal, so each content has to yield some record.
    EXPECT_FALSE(Whole().empty()) << c.label;
  }
}

TEST_F(LogFileTailTest, ReadsOnlyWhatWasAppended) {
  struct Case {
    const char* label;
    std::function<std::string(const std::wstring&)> encode;
    // Kept apart from encode so that it stands once at the start of the file and not before every
    // appended line.
    std::string mark;
  };
  const Case cases[] = {
      {"UTF-8", [](const std::wstring& t) { return WideToUtf8(t); }, ""},
      {"UTF-16", [](const std::wstring& t) { return Utf16(t, false); }, "\xFF\xFE"},
      {"GBK", [](const std::wstring& t) { return kGbkName + WideToUtf8(t); }, ""},
  };
  for (const Case& c : cases) {
    std::string start = c.mark;
    for (int i = 0; i < 2000; ++i) start += c.encode((i % 7 ? kNoise : kName1) + L"\r\n");
    LogFileTail tail;
    Write(start);
    ASSERT_TRUE(Update(tail));
    // Equality also shows that one pass was enough, since bytes of an abandoned pass would count
    // too. The GBK case fails as UTF-8 before anything is committed and so switches form without a
    // restart.
    EXPECT_EQ(tail.LastReadBytes(), start.size()) << c.label;
    ASSERT_TRUE(Update(tail));
    EXPECT_EQ(tail.LastReadBytes(), 0u) << c.label << ": nothing changed";

    // The last 64 bytes already read are read again to see they still stand.
    const std::string line = c.encode(kSlot + L"\r\n");
    Append(line);
    ASSERT_TRUE(Update(tail));
    EXPECT_EQ(tail.LastReadBytes(), 64 + line.size()) << c.label;
    // In UTF-8 the line is 67 bytes, so half is 34 and rest is 33. The polls then read 64 + 34 =
    // 98 and 64 + 67 = 131 bytes: without a line feed, half is never committed and is fetched
    // again.
    const std::string half = line.substr(0, line.size() / 2 + 1), rest = line.substr(half.size());
    Append(half);
    ASSERT_TRUE(Update(tail));
    EXPECT_EQ(tail.LastReadBytes(), 64 + half.size()) << c.label;
    Append(rest);
    ASSERT_TRUE(Update(tail));
    EXPECT_EQ(tail.LastReadBytes(), 64 + line.size()) << c.label << ": the unfinished line is read again";
    EXPECT_EQ(Kept(tail), Whole()) << c.label;
  }
}

TEST_F(LogFileTailTest, StartsOverWhenTheOldBytesChanged) {
  const std::string base =
      Ascii(kName1) + "\r\n" + Ascii(kNoise) + "\r\n" + Ascii(kSlot) + "\r\n" + Ascii(kName1) + "\r\n";
  auto later = [this](int seconds) {
    fs::last_write_time(Path(kName), fs::last_write_time(Path(kName)) + std::chrono::seconds(seconds));
  };
  struct Case {
    const char* label;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"shrunk inside a character", [&] { fs::resize_file(Path(kName), 40); }},
      {"replaced under its name",
       [&] {
         // The new file begins with all the old bytes and is longer, so by size and seam it would
         // pass for an append; the file's identity is what differs.
         std::ofstream(Path("new.log"), std::ios::binary) << base + Ascii(kSlot) + "\n";
         fs::rename(Path("new.log"), Path(kName));
       }},
      {"rewritten in place, same size, later write time",
       [&] {
         std::string other = base;
         other[40] = '9';
         Write(other);
         // Moves the write time explicitly, since a quick rewrite could land on the same clock
         // tick, and equal size and time count as unchanged.
         later(5);
       }},
      {"grown, write time set back",
       [&] {
         std::string other = base;
         // Only the first USERID[11] changes. The last line of base is 74 bytes long and keeps its
         // own, so the 64-byte seam still matches and the write time alone reveals the rewrite.
         other.replace(other.find("USERID[11]"), 10, "USERID[99]");
         Write(other + Ascii(kSlot) + "\n");
         later(-3600);
       }},
      {"rewritten longer, other bytes where the old end was",
       [&] { Write(Ascii(kSlot) + "\n" + base + Ascii(kName2) + "\n"); }},
      {"a line that is not UTF-8 after Chinese",
       [&] { Append("[2024-05-01 20:00:09] sendRGPSaveData HostId[7] SlotId[2] \xFF\n"); }},
  };
  for (const Case& c : cases) {
    Write(base);
    LogFileTail tail;
    ASSERT_TRUE(Update(tail));
    c.change();
    ASSERT_TRUE(Update(tail)) << c.label;
    // At least, not exactly: a pass that ends in a restart has already counted its bytes. The
    // longer rewrite, for one, reads from the old seam, finds a mismatch and then reads the whole
    // file.
    EXPECT_GE(tail.LastReadBytes(), Size()) << c.label << ": read from the first byte";
    EXPECT_EQ(Kept(tail), Whole()) << c.label;
  }
}

TEST_F(LogFileTailTest, UnreadableKeepsNothingAndReadsAgainFromTheStart) {
  const std::string base = Ascii(kName1) + "\n" + Ascii(kSlot) + "\n";
  struct Case {
    const char* label;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"vanished after it was listed", [&] { fs::remove(Path(kName)); }},
      {"a folder in its place, so reading fails",
       [&] {
         fs::remove(Path(kName));
         fs::create_directory(Path(kName));
       }},
      {"one byte over 64 MiB", [&] { fs::resize_file(Path(kName), kMaxLogFileBytes + 1); }},
  };
  for (const Case& c : cases) {
    Write(base);
    LogFileTail tail;
    ASSERT_TRUE(Update(tail));
    c.spoil();
    EXPECT_FALSE(Update(tail)) << c.label;
    EXPECT_TRUE(Kept(tail).empty()) << c.label;
    // Removes whatever the case left, including a folder, which Write could not open as a file.
    fs::remove_all(Path(kName));
    Write(base + Ascii(kName2) + "\n");
    ASSERT_TRUE(Update(tail)) << c.label;
    EXPECT_EQ(tail.LastReadBytes(), Size()) << c.label;
    EXPECT_EQ(Kept(tail), Whole()) << c.label;
  }
}

TEST_F(LogFileTailTest, AFileOfExactly64MiBIsRead) {
  std::string big;
  const std::string noise = Ascii(kNoise) + "\n";
  const std::string last = Ascii(kSlot) + "\n";
  while (big.size() + noise.size() + last.size() + 1 < kMaxLogFileBytes) big += noise;
  // The filler brings the total to exactly the limit, leaving room for its line feed and the last
  // line. The loop stops early enough that it is 1 to 44 characters long.
  big += std::string(kMaxLogFileBytes - big.size() - last.size() - 1, 'x') + "\n" + last;
  // A third is 22369621 bytes, about 85 batches, and ends 21 bytes into a noise line, so the
  // second poll has to pick up an unfinished line.
  Write(big.substr(0, big.size() / 3));
  LogFileTail tail;
  ASSERT_TRUE(Update(tail));
  Append(big.substr(big.size() / 3));
  ASSERT_TRUE(Update(tail));
  EXPECT_EQ(Size(), kMaxLogFileBytes);
  ASSERT_EQ(Kept(tail).size(), 1u);
  EXPECT_EQ(Kept(tail)[0].second, kSlot);
  // One byte more crosses the limit, and Update refuses the file by its size before reading.
  Append("\n");
  EXPECT_FALSE(Update(tail));
}

}  // namespace
}  // namespace tovra
