/*
 * Tests the picture-row helpers. MergePictureRows turns runs of mark-led lines into a single
 * marker line, DecodePictureBitmap reads such a line into a one-bit picture, DecodePicture writes
 * the same picture as a bitmap file into a byte string, and IsPictureLine spots the marker text. A
 * marker line is the marker, a three-digit count of hex digits a row, one space, then the rows'
 * digits back to back.
 */
#include <gtest/gtest.h>

#include "base/Errors.h"
#include "print/PrintPicture.h"

using namespace quorvel;

namespace {

const std::string kMark = "\x94";  // the picture-row character in Windows-1250

// Taking the lines by value lets the in-place merge work on a copy, leaving each case's input as
// written.
std::vector<AnsiString> Merged(std::vector<AnsiString> lines) {
  MergePictureRows(lines);
  return lines;
}

TEST(MergePictureRows, JoinsEachRunIntoOnePictureLineInPlace) {
  struct TCase {
    const char* Name;
    std::vector<AnsiString> Lines, Expected;
  };
  // Text before the mark and surrounding spaces are dropped. The count is the length of the first
  // row's remaining text: 4 for "FF00", and 5 in the fourth case, where the second mark byte is
  // among the digits.
  const TCase cases[] = {
      {"three rows then text",
       {" " + kMark + "FF00", kMark + " 00FF ", " " + kMark + "F0F0", "TEXT"},
       {"#!#%$004 FF0000FFF0F0", "TEXT"}},
      {"text around two pictures",
       {"A", kMark + "AB", "B", kMark + "CD", kMark + "EF", "C"},
       {"A", "#!#%$002 AB", "B", "#!#%$002 CDEF", "C"}},
      // A run that ends the list keeps its picture rather than vanishing.
      {"picture at the end", {"A", kMark + "0F0F", kMark + "F0F0"}, {"A", "#!#%$004 0F0FF0F0"}},
      {"text after the mark is part of the digits only", {"x" + kMark + "12" + kMark + "34"},
       {"#!#%$005 12" + kMark + "34"}},
      {"no pictures", {"A", "", "B"}, {"A", "", "B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Merged(c.Lines), c.Expected) << c.Name;
}

TEST(DecodePicture, TheRowsBecomePixelsMostSignificantBitFirst) {
  // Each hex digit is 4 pixels, so 4 digits make 16 pixels a row and 12 digits 3 rows; "F0F0"
  // gives black at 0–3 and 8–11.
  const auto p = DecodePictureBitmap("#!#%$004 FF0000FFF0F0");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Width, 16);
  ASSERT_EQ(p->Height, 3);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(p->Black(x, 0), x < 8) << x;
    EXPECT_EQ(p->Black(x, 1), x >= 8) << x;
    EXPECT_EQ(p->Black(x, 2), x < 4 || (x >= 8 && x < 12)) << x;
  }
  // The stream holds the same picture as a Windows bitmap file.
  std::string stream;
  DecodePicture("text before #!#%$004 FF0000FFF0F0", stream);
  ASSERT_EQ(stream.substr(0, 2), "BM");
  // Reading the stream back must give the decoded picture, so both paths agree; the text before
  // the marker is skipped.
  EXPECT_EQ(ReadMonoBitmap(stream), p);
}

TEST(DecodePicture, LowerCaseOddDigitsAndAnIncompleteLastRow) {
  // Width 5: the odd fifth digit of a row is ignored, and so are the 3 digits after the last row.
  const auto p = DecodePictureBitmap("#!#%$005 ffF0a" "0f0fF" "123");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width, 20);
  EXPECT_EQ(p->Height, 2);
  for (int x = 0; x < 20; ++x) {
    EXPECT_EQ(p->Black(x, 0), x < 12) << x;
    EXPECT_EQ(p->Black(x, 1), (x >= 4 && x < 8) || (x >= 12 && x < 16)) << x;
  }
}

TEST(DecodePicture, NoPictureWithoutAPositiveWidth) {
  // A zero, non-numeric, negative or missing count, no marker at all, or fewer digits than one row
  // all give no picture.
  for (const char* text : {"#!#%$000 FFFF", "#!#%$0x4 FFFF", "#!#%$-04 FFFF", "#!#%$04", "no marker FF", "#!#%$004 FF"}) {
    // The stream starts non-empty to show that DecodePicture clears it when there is no picture.
    std::string stream = "old";
    DecodePicture(text, stream);
    EXPECT_TRUE(stream.empty()) << text;
    EXPECT_FALSE(DecodePictureBitmap(text)) << text;
  }
}

TEST(DecodePicture, ABadPairIsAConversionError) {
  std::string stream;
  EXPECT_THROW(DecodePicture("#!#%$004 FF00G0FF", stream), EConvertError);
  // The second space is read as the first digit of the pair " F", which is not hex.
  EXPECT_THROW(DecodePicture("#!#%$002  F", stream), EConvertError);
}

TEST(IsPictureLine, TheMarkerAnywhere) {
  EXPECT_TRUE(IsPictureLine("#!#%$004 FF00"));
  EXPECT_TRUE(IsPictureLine("  abc #!#%$"));
  // The marker must be contiguous, and a mark-led row is not a marker line until merged.
  EXPECT_FALSE(IsPictureLine("#!#% $"));
  EXPECT_FALSE(IsPictureLine(kMark + "FF00"));
}

}  // namespace
