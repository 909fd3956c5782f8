/*
 * Checks that a prepared report is written to its text form and read back equal. It also checks
 * that ParsePreparedReport rejects malformed text with EReadError rather than returning a partial
 * report.
 */
#include <gtest/gtest.h>

#include "base/Errors.h"
#include "print/FixedMetrics.h"
#include "print/PreparedReport.h"
#include "support/TestSupport.h"

using namespace quorvel;

namespace {

TEST(PreparedReport, SavedAndReadBackExactly) {
  // The picture row and the non-ASCII bytes put a picture item and raw bytes into the file; with
  // 150 more rows the report runs to two pages.
  std::vector<AnsiString> lines = {"Zażółć gęślą jaźń: 1/3 \xA4 x", "#!#%$005 F0a1B" "0FFF0" "1234"};
  for (int i = 0; i < 150; ++i) lines.push_back("wiersz " + std::to_string(i));
  auto report = PrepareLines(lines, "Tytuł: raport\r\nDruga linia", 45000.5, quorvel::test::TFixedMetrics());
  ASSERT_TRUE(report);
  ASSERT_EQ(report->Pages.size(), 2u);
  // The extra item holds values awkward for a text format: thirds, a tiny number, a fractional
  // font size, leading and double spaces, and control bytes. Equality demands they come back
  // exactly.
  report->Pages[1].Items.push_back({TPrintItem::TKind::Text, 1.0 / 3, 0.1, 1e-7, 2, {TFontFace::Mono, 11.5},
                                    THAlign::Center, "  spacje:  \x01\xFF", TLineStyle::Solid, {}});
  quorvel::test::TTempDir dir;
  SavePreparedReport(*report, dir / "raport.fp3");
  EXPECT_EQ(LoadPreparedReport(dir / "raport.fp3"), *report);
}

TEST(PreparedReport, AnythingElseIsAReadError) {
  // A single empty 210 × 297 page is a valid text, parsed first to show the failures below come
  // from their own flaws.
  const std::string good = PreparedReportText(TPreparedReport{{TPreparedPage{210, 297, {}}}});
  ASSERT_NO_THROW(ParsePreparedReport(good));
  const char* bad[] = {
      "",
      "QUORVEL-FP3 2\nEND\n",
      "QUORVEL-FP3 1\nPAGE 210 297\n",                               // no END: a cut file
      "QUORVEL-FP3 1\nTEXT 1 2 3 4 0 11 0 1:x\nEND\n",                // an item before a page
      "QUORVEL-FP3 1\nPAGE 210 297\nTEXT 1 2 3 4 0 11 0 5:abc\nEND\n",  // wrong text length
      "QUORVEL-FP3 1\nPAGE 210 297\nLINE 1 2 3 x 0\nEND\n",
      "QUORVEL-FP3 1\nPAGE 210 297\nPICTURE 0 0 1 1 16 2 FFFF\nEND\n",  // too few pixels
      "QUORVEL-FP3 1\nPAGE 210 297\nPICTURE 0 0 1 1 8 1 G0\nEND\n",
      "QUORVEL-FP3 1\nPAGE 210 297\nCIRCLE 1 2 3\nEND\n",
  };
  for (const char* text : bad) EXPECT_THROW(ParsePreparedReport(text), EReadError) << text;
}

}  // namespace
