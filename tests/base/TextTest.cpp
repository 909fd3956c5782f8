/*
 * Checks the Windows-1250 and CP852 conversions byte by byte against glibc's iconv, and the
 * compile-time _cp literal. It also covers the text helpers: trimming, strict integer parsing, the
 * shared tokenizer, Polish case mapping and line splitting. The iconv wrapper is the only helper;
 * the tokenizer test depends on the order of its NextToken calls, which share one remainder.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include "base/Cp1250.h"
#include "base/TextUtils.h"

using namespace quorvel;

namespace {

// Converts with glibc's iconv, the independent reference for the code page tables.
bool IconvConvert(const char* from, const char* to, const std::string& in, std::string& out) {
  // iconv takes non-const pointers and moves them as it works, so the input is copied and the
  // output is sized ahead of time. Four bytes per input byte, plus slack, covers any UTF-8 result.
  // On return ol holds the unused room, which the resize below cuts off.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string src = in;
  out.assign(in.size() * 4 + 8, '\0');
  char* ip = src.data();
  std::size_t il = src.size();
  char* op = out.data();
  std::size_t ol = out.size();
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  // The descriptor is closed before the result is checked, so a failed conversion does not leak
  // it. In that case false means iconv found no mapping for the input.
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return false;
  out.resize(out.size() - ol);
  return true;
}

}  // namespace

TEST(Cp1250, EveryAssignedByteMatchesIconvBothWays) {
  int checked = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    std::string ref;
    if (!IconvConvert("CP1250", "UTF-8", byte, ref)) continue;  // bytes the code page leaves unassigned
    EXPECT_EQ(Cp1250ToUtf8(byte), ref) << "byte " << b;
    EXPECT_EQ(Utf8ToCp1250(ref), byte) << "byte " << b;
    ++checked;
  }
  // 251 is 256 less the five bytes iconv refuses, the same five the next test round-trips.
  EXPECT_EQ(checked, 251);
}

TEST(Cp1250, UnassignedBytesSurviveARoundTrip) {
  for (int b : {0x81, 0x83, 0x88, 0x90, 0x98}) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(byte)), byte);
  }
}

TEST(Cp1250, LiteralIsConvertedAtCompileTime) {
  // Each of the ten characters is one byte in the code page, while the UTF-8 source takes 13
  // because three letters take two bytes each. The static_assert shows the conversion happened
  // during compilation.
  constexpr std::string_view s = "Należność:"_cp;
  static_assert(s.size() == 10);
  EXPECT_EQ(s, std::string_view("Nale\xBFno\x9C\xE6:"));
  EXPECT_EQ(Cp1250ToUtf8(s), "Należność:");
  // 18 characters: the two accented capitals take one byte each here, where UTF-8 would need 20
  // bytes.
  EXPECT_EQ("ZAMKNIĘCIE NOŚNIKA"_cp.size(), 18u);
}

TEST(Cp1250, CharactersOutsideTheCodePageBecomeTheReplacement) {
  // € has a place in the code page, while ✓ has none and becomes '?'. The literal is split so that
  // \x80 is not read together with the b after it as one hex escape.
  EXPECT_EQ(Utf8ToCp1250("a€b✓c"), std::string("a\x80" "b?c"));
  EXPECT_EQ(Utf8ToCp1250("x\xC3"), "x?");  // broken UTF-8 at the end
}

TEST(Cp852, EveryByteMatchesIconv) {
  for (int b = 0x80; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    std::string viaIconv;
    // Every high byte of CP852 must be known to iconv, so a failure here stops the test.
    ASSERT_TRUE(IconvConvert("CP852", "UTF-8", byte, viaIconv)) << b;
    std::string ours;
    AppendUtf8(ours, Cp852ToUnicode(static_cast<unsigned char>(b)));
    EXPECT_EQ(ours, viaIconv) << "byte " << b;
    std::string cp1250;
    // Where iconv cannot put the character into CP1250, Cp852ToCp1250 must give '?'.
    const std::string expected = IconvConvert("UTF-8", "CP1250", viaIconv, cp1250) ? cp1250 : "?";
    EXPECT_EQ(Cp852ToCp1250(byte), expected) << "byte " << b;
  }
  // The Polish letters of a register's goods name.
  EXPECT_EQ(Cp1250ToUtf8(Cp852ToCp1250("\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE")), "ąćęłńóśźż");
}

TEST(Text, TrimRemovesControlBytesAndBlanks) {
  // The explicit length is needed because the text starts with a NUL byte, where the C-string
  // constructor would stop.
  EXPECT_EQ(Trim(std::string("\x00\t  a b \r\n\x1F", 10)), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // a no-break space is a character, not a blank
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
}

TEST(Text, StrictIntegerConversion) {
  struct Case { const char* text; bool ok; int32_t value; };
  // 2147483648 is one past INT32_MAX. The rejected cases show that blanks, exponents, hex prefixes
  // and decimals all fail, as do an empty string and a lone sign.
  const Case cases[] = {
      {"0012", true, 12},   {"-7", true, -7},      {"+5", true, 5},
      {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"", false, 0},   {"-", false, 0},
      {" 12", false, 0},    {"12 ", false, 0},     {"1e3", false, 0},
      {"$1F", false, 0},    {"0x10", false, 0},    {"12.0", false, 0},
  };
  for (const auto& c : cases) {
    int32_t v = -1;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToIntDef("x", 44), 44);
  // StrToIntDef falls back to its default on bad text, while StrToInt throws.
  EXPECT_THROW(StrToInt("abc"), std::exception);
  // Short and long digit runs are read by different loops; both ends of the 64-bit range.
  struct Case64 { const char* text; bool ok; int64_t value; };
  // 9223372036854775807 is INT64_MAX and the next number overflows; a long run of leading zeros
  // still reads as 12.
  const Case64 cases64[] = {
      {"999999999999999999", true, 999999999999999999},  {"-999999999999999999", true, -999999999999999999},
      {"9223372036854775807", true, INT64_MAX},           {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},                  {"00000000000000000000012", true, 12},
      {"1234567890123456789x", false, 0},                 {"12345678901234567x", false, 0},
      {"-0", true, 0},                                    {"+-1", false, 0},
  };
  for (const auto& c : cases64) {
    int64_t v = -1;
    EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(Text, NextTokenRemembersOneRemainder) {
  EXPECT_EQ(NextToken("1;22;;333", ";"), "1");
  // A call with only a separator continues from the remainder the previous call left. The empty
  // field between the two semicolons gives "", and once the remainder is used up the result is ""
  // again.
  EXPECT_EQ(NextToken(";"), "22");
  EXPECT_EQ(NextToken(";"), "");
  EXPECT_EQ(NextToken(";"), "333");
  EXPECT_EQ(NextToken(";"), "");
  // A multi-character separator; a new source replaces the remainder.
  EXPECT_EQ(NextToken("ab\x1B\\cd\x1B\\", "\x1B\\"), "ab");
  EXPECT_EQ(NextToken("x/y", "/"), "x");
  EXPECT_EQ(SharedTokenizer().Remainder(), "y");
  // Text without the separator comes back whole and leaves an empty remainder.
  EXPECT_EQ(NextToken("no-separator", "#"), "no-separator");
  EXPECT_EQ(SharedTokenizer().Remainder(), "");
}

TEST(Text, CaseMappingCoversPolishLetters) {
  EXPECT_EQ(AnsiUpperCase("zażółć gęślą jaźń"_cp), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_cp);
  EXPECT_EQ(AnsiLowerCase("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_cp), "zażółć gęślą jaźń"_cp);
  // Ignoring case must fold Ł, Ó and Ź as well as ASCII letters.
  EXPECT_TRUE(SameText("Łódź"_cp, "łÓDŹ"_cp));
  // 'c' sorts before 'D' once case is ignored, so the result is negative.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(AnsiUpperCase("\xD7\xF7\xDF"), "\xD7\xF7\xDF");  // × ÷ ß have no other case
}

TEST(Text, SplitLinesAcceptsEveryLineEnd) {
  // Each of \r\n, \n and a lone \r ends one line. The doubled \r\n gives the empty fifth line, so
  // the text yields six lines.
  const auto lines = SplitLines("a\r\nb\nc\rd\r\n\r\ne");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "d");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "e");
}

TEST(Cp1250, LiteralsJoinWithStrings) {
  const std::string name = "0001.fmr";
  // _cp literals join a std::string on either side, and the en dash also takes one byte.
  EXPECT_EQ("Błąd "_cp + name + " – koniec"_cp, std::string("B\xB3\xB9\x64 0001.fmr \x96 koniec"));
  EXPECT_EQ("a"_cp + "b", "ab");
  EXPECT_EQ(std::string("x") + "y", "xy");
}
