/*
 * Compares the converters with tables of inputs and expected texts. The lenient and strict
 * decoders get many of the same broken bytes: what one replaces, the other must refuse. Astral
 * characters are written as \U0001F600, so the same rows hold whether wchar_t needs two units or
 * one.
 */
#include "common/text_convert.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

struct Utf8Case {
  const char* label;
  std::string utf8;
  std::wstring wide;
};

TEST(TextConvert, DecodesValidAndReplacesBrokenSequences) {
  // The number of marks matters: C0 and AF are each invalid alone and give two, while ED A0 80 is
  // one complete sequence and gives one. Literals are split before a letter such as b, which would
  // otherwise extend the hex escape.
  const Utf8Case cases[] = {
      {"ascii", "H906", L"H906"},
      {"chinese", "\xe7\xb2\xbe\xe7\x81\xb5", L"\u7cbe\u7075"},
      {"astral", "\xf0\x9f\x98\x80", std::wstring(L"\U0001F600")},
      {"lone continuation",
       "a\x80"
       "b",
       L"a\uFFFDb"},
      {"truncated at end", "a\xe7\xb2", L"a\uFFFD"},
      {"truncated before ascii",
       "\xe7\xb2"
       "A",
       L"\uFFFDA"},
      {"overlong", "\xc0\xaf", L"\uFFFD\uFFFD"},
      {"surrogate encoded", "\xed\xa0\x80", L"\uFFFD"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", L"\uFFFD"},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.label;
  }
}

TEST(TextConvert, StrictFormRejectsWhatTheLenientOneReplaces) {
  const Utf8Case valid[] = {{"ascii", "H906", L"H906"},
                            {"chinese", "\xe7\xb2\xbe", L"\u7cbe"},
                            {"astral", "\xf0\x9f\x98\x80", std::wstring(L"\U0001F600")},
                            {"empty", "", L""}};
  for (const Utf8Case& c : valid) {
    std::wstring out;
    EXPECT_TRUE(Utf8ToWideStrict(c.utf8, &out)) << c.label;
    EXPECT_EQ(out, c.wide) << c.label;
  }
  // FF can never be a lead byte; D5 is a valid lead, but C5 cannot continue it.
  for (const char* bad : {"a\x80", "\xe7\xb2", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "\xd5\xc5"}) {
    std::wstring out;
    EXPECT_FALSE(Utf8ToWideStrict(bad, &out)) << bad;
  }
}

TEST(TextConvert, RoundTripsThroughUtf8) {
  const std::wstring text = L"\u7a0b\u5e8f\u542f\u52a8\u5931\u8d25\uff1a catalog bounds \U0001F600";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
  EXPECT_EQ(WideToUtf8(L"\u82f1"), "\xe8\x8b\xb1");
}

TEST(TextConvert, PrintableTextReplacesControlsAndDirectionChanges) {
  struct Case {
    const char* label;
    std::wstring in, out;
  };
  // The explicit length of 12 keeps the text after the embedded NUL; without it the string would
  // end at a. Only the ESC itself is replaced, so [31m stays as harmless text.
  const Case cases[] = {
      {"plain", L"\u961f\u53cb A-1", L"\u961f\u53cb A-1"},
      {"astral kept", std::wstring(L"a\U0001F600b"), std::wstring(L"a\U0001F600b")},
      {"nul, cr, lf, esc", std::wstring(L"a\0b\rc\nd\x1B[31m", 12), std::wstring(L"a\uFFFDb\uFFFDc\uFFFDd\uFFFD[31m")},
      {"del and c1",
       L"a\x7F\x85\x9F"
       L"b",
       L"a\uFFFD\uFFFD\uFFFDb"},
      {"right-to-left override", L"abc\u202Egpj.exe", L"abc\uFFFDgpj.exe"},
      {"isolates and marks", L"\u2066x\u2069\u200F\u061C", L"\uFFFDx\uFFFD\uFFFD\uFFFD"},
      {"replacement stays", L"\uFFFD", L"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.label;
}

}  // namespace
}  // namespace tovra
