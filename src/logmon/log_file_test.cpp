/*
 * Pins down how log bytes become text and how text becomes keyed records. The decoding table needs
 * no files; the other tests write small files through the temp tree fixture and read them back by
 * path. They cover the size cap, paths that can't be read, and which lines survive as records.
 */
#include "logmon/log_file.h"

#include "logmon/log_records.h"
#include "testing/temp_tree.h"

namespace tovra {
namespace {

using LogFiles = testing_support::TempTree;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(DecodeLogBytes, MarksEncodingsAndFallback) {
  struct Case {
    const char* label;
    std::string bytes;
    std::wstring text;
  };
  // An odd last byte is dropped: the marked row ends in a lone 'b' and gives two characters. The
  // four-byte row is taken as narrow text, so its zero bytes stay, and the expected string needs
  // an explicit length of 4 to hold them.
  const Case cases[] = {
      {"UTF-16 with mark", Bytes({0xFF, 0xFE, 'a', 0, 0x2D, 0x4E, 'b'}), L"a\u4e2d"},
      {"UTF-16 without mark", Bytes({'a', 0, 'b', 0, 'c'}), L"ab"},
      {"four bytes are too few for the unmarked test", Bytes({'a', 0, 'b', 0}), std::wstring(L"a\0b\0", 4)},
      {"UTF-8 with BOM", Bytes({0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD}), L"\u4e2d"},
      {"plain UTF-8", "x\xe5\xbc\xa0", L"x\u5f20"},
      {"GBK", Bytes({0xD5, 0xC5, 0xC8, 0xFD}), L"\u5f20\u4e09"},
      {"BOM then GBK", Bytes({0xEF, 0xBB, 0xBF, 0xD5, 0xC5}), L"\u5f20"},
      {"empty", "", L""},
      {"BOM only", Bytes({0xEF, 0xBB, 0xBF}), L""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeLogBytes(c.bytes), c.text) << c.label;
}

TEST_F(LogFiles, SizeCapAndUnreadableFiles) {
  // The cap is inclusive: exactly kMaxLogFileBytes is readable, one byte more is refused.
  WriteBytes("exact.log", std::string(kMaxLogFileBytes, 'a'));
  WriteBytes("over.log", std::string(kMaxLogFileBytes + 1, 'a'));
  Dir("folder.log");
  const LogFileText exact = ReadLogFile(W("exact.log"));
  EXPECT_TRUE(exact.readable);
  EXPECT_EQ(exact.text.size(), kMaxLogFileBytes);
  EXPECT_FALSE(ReadLogFile(W("over.log")).readable);
  EXPECT_FALSE(ReadLogFile(W("missing.log")).readable);
  EXPECT_FALSE(ReadLogFile(W("folder.log")).readable);
  WriteBytes("empty.log", "");
  EXPECT_TRUE(ReadLogFile(W("empty.log")).readable);
}

TEST_F(LogFiles, ReadLogRecordsKeysLinesAndDropsTheRest) {
  WriteBytes("corelog24-05-01.log",
             "time=12:00:03 a\r\n"
             "no time here\n"
             "\r\n"
             "\n"
             "[2023-01-02 03:04:05] b\r\r\n"
             "12-31 23:59:59 c");
  // The date in the name wins over the default passed here, so the first key is 20240501 plus
  // 120003.
  const LogRecords r = ReadLogRecords(W("corelog24-05-01.log"), L"19990101");
  ASSERT_TRUE(r.readable);
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.records[0].key, L"20240501120003");
  EXPECT_EQ(r.records[0].text, L"time=12:00:03 a");
  EXPECT_EQ(r.records[1].text, L"[2023-01-02 03:04:05] b\r") << "only one CR is removed";
  // This form carries no year, so 2024 comes from the file's date.
  EXPECT_EQ(r.records[2].key, L"20241231235959");
  WriteBytes("Main_x.log", "time=01:02:03 d\n");
  EXPECT_EQ(ReadLogRecords(W("Main_x.log"), L"19990101").records.at(0).key, L"19990101010203");
  EXPECT_FALSE(ReadLogRecords(W("nope.log"), L"").readable);
}

}  // namespace
}  // namespace tovra
