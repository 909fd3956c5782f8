/*
 * Checks how line reports are laid out when measured with TFixedMetrics, so every position is a
 * plain number. It covers rows running down two columns and onto further pages, the title band on
 * the first page only, the footer on each page, bands that grow for long titles, wrapped lines and
 * pictures, cancellation, and an empty list. The helpers pick items out of a prepared page by
 * kind, font face or line style, keeping page order. Prepare wraps PrepareLines with a fixed date
 * so the date text is predictable.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "print/FixedMetrics.h"
#include "print/MyReport.h"

using namespace quorvel;
using quorvel::test::TFixedMetrics;

namespace {

using TKind = TPrintItem::TKind;

// Gives "L000", "L001" and so on, three digits zero-padded, so each placed text names its row; 300
// lines end at "L299".
std::vector<AnsiString> NumberedLines(int count) {
  std::vector<AnsiString> lines;
  for (int i = 0; i < count; ++i) lines.push_back(Format("L%03d", i));
  return lines;
}

// The data texts of a page (Courier items), in the order they were placed.
std::vector<const TPrintItem*> DataTexts(const TPreparedPage& page) {
  std::vector<const TPrintItem*> out;
  for (const auto& item : page.Items)
    if (item.Kind == TKind::Text && item.Font.Face == TFontFace::Mono) out.push_back(&item);
  return out;
}

// Returns the first text item equal to text, or nullptr. The tests use it both to find a placed
// text and to assert that a text is absent.
const TPrintItem* FindText(const TPreparedPage& page, std::string_view text) {
  for (const auto& item : page.Items)
    if (item.Kind == TKind::Text && item.Text == text) return &item;
  return nullptr;
}

std::vector<const TPrintItem*> Lines(const TPreparedPage& page, TLineStyle style) {
  std::vector<const TPrintItem*> out;
  for (const auto& item : page.Items)
    if (item.Kind == TKind::Line && item.Style == style) out.push_back(&item);
  return out;
}

// EXPECT_TRUE marks a failed or cancelled preparation without stopping the test; the empty report
// returned then makes the page-count assertions fail with a clear message.
TPreparedReport Prepare(const std::vector<AnsiString>& lines, const AnsiString& title = "Raport") {
  auto r = PrepareLines(lines, title, EncodeDateTime(2024, 3, 5, 0, 0), TFixedMetrics());
  EXPECT_TRUE(r);
  return r.value_or(TPreparedReport{});
}

TEST(MyReport, RowsRunDownTheFirstColumnThenTheSecondThenOntoTheNextPage) {
  // Bands are 4 mm; the first page's columns start below the 19 mm title band (at 29 mm), the
  // others at the 10 mm margin, and all end at the footer's top, 283 mm: 63 rows a column on the
  // first page, 68 on the others.
  const auto report = Prepare(NumberedLines(300));
  // Rows per column: (283 − 29) / 4 = 63.5 gives 63 on the first page, and (283 − 10) / 4 = 68.25
  // gives 68 after it. So the first page holds 126 rows, the second 136 and the third the
  // remaining 38.
  ASSERT_EQ(report.Pages.size(), 3u);
  struct TColumn {
    std::size_t Page;
    double X, Top;
    int First, Last;
  };
  // Each column is 100 mm wide, the left at 20 mm and the right at 120 mm; First and Last are the
  // inclusive row numbers each column must hold.
  const TColumn columns[] = {{0, 20, 29, 0, 62},   {0, 120, 29, 63, 125}, {1, 20, 10, 126, 193},
                             {1, 120, 10, 194, 261}, {2, 20, 10, 262, 299}};
  // Per page, how many of its data texts were matched so far; the left column's rows come first in
  // placement order, so the right column continues at that index.
  std::map<std::size_t, std::size_t> seen;
  for (const auto& c : columns) {
    const auto texts = DataTexts(report.Pages[c.Page]);
    for (int row = c.First; row <= c.Last; ++row) {
      const std::size_t at = seen[c.Page]++;
      ASSERT_LT(at, texts.size()) << row;
      const TPrintItem& t = *texts[at];
      EXPECT_EQ(t.Text, Format("L%03d", row));
      EXPECT_DOUBLE_EQ(t.X, c.X) << row;
      // For example L070, the eighth row of the second column on the first page, must sit at 29 +
      // 4 × 7 = 57 mm.
      EXPECT_NEAR(t.Y, c.Top + 4.0 * (row - c.First), 1e-9) << row;
      EXPECT_DOUBLE_EQ(t.W, 100) << row;
    }
  }
  // Every data text on a page must have been matched, so no row was placed twice.
  for (std::size_t p = 0; p < report.Pages.size(); ++p) EXPECT_EQ(DataTexts(report.Pages[p]).size(), seen[p]);
}

TEST(MyReport, EveryRowIsAskedForOnceAndShowsItsLineThroughTheDisplayFilter) {
  std::vector<AnsiString> lines = NumberedLines(120);
  lines[7] = "A\xA4" "B";  // a marker byte the display filter blanks
  TMyReport report;
  // The array data source runs over this many records; OnGetValue then reads the current one
  // through RecNo.
  report.ArrayDS.RangeEndCount = static_cast<int32_t>(lines.size());
  std::vector<int32_t> asked;
  // Records the record number each time the data value is asked for, then answers through
  // ReportVariable.
  report.OnGetValue = [&](TMyReport& r, std::string_view name) {
    if (name == "data") asked.push_back(r.ArrayDS.RecNo);
    return ReportVariable(r, lines, "T", name);
  };
  const auto prepared = report.Prepare(TFixedMetrics());
  ASSERT_TRUE(prepared);
  ASSERT_EQ(asked.size(), 120u);
  // Record numbers must arrive once each, in order 0 to 119, with none repeated for a stretched
  // band or a page break.
  for (int32_t i = 0; i < 120; ++i) EXPECT_EQ(asked[static_cast<std::size_t>(i)], i);
  std::vector<AnsiString> shown;
  for (const auto& page : prepared->Pages)
    for (const auto* t : DataTexts(page)) shown.push_back(t->Text);
  ASSERT_EQ(shown.size(), 120u);
  EXPECT_EQ(shown[0], "L000");
  EXPECT_EQ(shown[7], "A B");
  EXPECT_EQ(shown[119], "L119");
}

TEST(MyReport, TitleBandOnTheFirstPageOnlyAndTheFooterOnEveryPage) {
  const auto report = Prepare(NumberedLines(200), "Raport okresowy");
  // 200 rows: 126 fit on the first page and the other 74 on the second.
  ASSERT_EQ(report.Pages.size(), 2u);
  const TPreparedPage& first = report.Pages[0];
  const TPrintItem* title = FindText(first, "Raport okresowy");
  ASSERT_TRUE(title);
  EXPECT_DOUBLE_EQ(title->X, 49);
  EXPECT_EQ(title->Font, (TFontSpec{TFontFace::Sans, 19}));
  const TPrintItem* date = FindText(first, "05.03.2024");
  ASSERT_TRUE(date);
  EXPECT_EQ(date->Align, THAlign::Right);
  // The date is right-aligned in its box, so its right edge, X + W, is checked rather than X.
  EXPECT_DOUBLE_EQ(date->X + date->W, 204);
  EXPECT_DOUBLE_EQ(date->Y, 11);
  const auto dotted = Lines(first, TLineStyle::Dotted);
  ASSERT_EQ(dotted.size(), 1u);
  EXPECT_DOUBLE_EQ(dotted[0]->Y, 27);
  EXPECT_DOUBLE_EQ(dotted[0]->X, 20);
  EXPECT_DOUBLE_EQ(dotted[0]->W, 185);

  const TPreparedPage& second = report.Pages[1];
  EXPECT_FALSE(FindText(second, "Raport okresowy"));
  EXPECT_FALSE(FindText(second, "05.03.2024"));
  EXPECT_TRUE(Lines(second, TLineStyle::Dotted).empty());

  // The page number is right-aligned in a box from 20 to 206 mm, on the footer's top at 283 mm,
  // where the solid rule also lies with zero height.
  for (std::size_t p = 0; p < report.Pages.size(); ++p) {
    const TPrintItem* pageNo = FindText(report.Pages[p], "Strona " + std::to_string(p + 1));
    ASSERT_TRUE(pageNo) << p;
    EXPECT_EQ(pageNo->Align, THAlign::Right);
    EXPECT_DOUBLE_EQ(pageNo->X, 20);
    EXPECT_DOUBLE_EQ(pageNo->W, 186);
    EXPECT_DOUBLE_EQ(pageNo->Y, 283);
    const auto solid = Lines(report.Pages[p], TLineStyle::Solid);
    ASSERT_EQ(solid.size(), 1u) << p;
    EXPECT_DOUBLE_EQ(solid[0]->Y, 283);
    EXPECT_DOUBLE_EQ(solid[0]->H, 0);
  }
}

TEST(MyReport, ATitleOfThreeLinesGrowsTheTitleBand) {
  const TFixedMetrics metrics;
  const double lh = metrics.LineHeight(TMyReport::kTitleFont);
  const double growth = 3 * lh - 6;  // the title memo is 6 mm high for one line
  ASSERT_GT(growth, 0);
  // The title is split into lines at "\r\n", each line one line height below the last. Everything
  // under the title band moves down by growth: the dotted rule from 27 mm and the first data row
  // from 29 mm.
  const auto report = Prepare(NumberedLines(10), "Wyniki wyszukiwania\r\nNr wydruku od: 5\r\nTyp dokumentu: Paragon");
  const TPreparedPage& page = report.Pages[0];
  const TPrintItem* l1 = FindText(page, "Wyniki wyszukiwania");
  const TPrintItem* l3 = FindText(page, "Typ dokumentu: Paragon");
  ASSERT_TRUE(l1 && l3 && FindText(page, "Nr wydruku od: 5"));
  EXPECT_NEAR(l3->Y - l1->Y, 2 * lh, 1e-9);
  EXPECT_NEAR(Lines(page, TLineStyle::Dotted).at(0)->Y, 27 + growth, 1e-9);
  EXPECT_NEAR(DataTexts(page).at(0)->Y, 29 + growth, 1e-9);
  // A title line wider than the memo's 72 mm widens it.
  const auto wide = Prepare({}, AnsiString(40, 'W'));
  const TPrintItem* t = FindText(wide.Pages.at(0), AnsiString(40, 'W'));
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->W, metrics.TextWidth(TMyReport::kTitleFont, AnsiString(40, 'W')), 1e-9);
}

TEST(MyReport, ALongLineStretchesItsBand) {
  // 100 mm hold 57 characters of the data font here; a 70-character line takes two lines.
  const AnsiString longLine = AnsiString(50, 'a') + " " + AnsiString(19, 'b');
  // The long line wraps at its only space into 50 'a' and 19 'b', dropping the space, with the
  // second part one line height lower. The band is at least the 4 mm row height, so "next" moves
  // down by max(4, 2 × lh).
  const auto report = Prepare({"first", longLine, "next"});
  const auto texts = DataTexts(report.Pages[0]);
  ASSERT_EQ(texts.size(), 4u);
  const double lh = TFixedMetrics().LineHeight(TMyReport::kDataFont);
  EXPECT_EQ(texts[1]->Text, AnsiString(50, 'a'));
  EXPECT_EQ(texts[2]->Text, AnsiString(19, 'b'));
  EXPECT_NEAR(texts[2]->Y - texts[1]->Y, lh, 1e-9);
  EXPECT_NEAR(texts[3]->Y - texts[1]->Y, std::max(4.0, 2 * lh), 1e-9);
}

TEST(MyReport, PictureRowsShowTheirPictureAndTheOtherRowsNone) {
  const std::vector<AnsiString> lines = {"before", "#!#%$004 FF0000FFF0F0", "after"};
  TMyReport report;
  for (int32_t row = 0; row < 3; ++row) {
    report.ArrayDS.RecNo = row;
    // ReportVariable answers one named value for the record at RecNo and sets up Picture1 as a
    // side effect.
    const auto data = ReportVariable(report, lines, "T", "data");
    ASSERT_TRUE(data);
    if (row == 1) {
      EXPECT_EQ(*data, "");
      EXPECT_TRUE(report.Picture1.Visible);
      // A count of 4 hex digits a row gives 16 pixels a row, and 12 digits make 3 rows. Sizes are
      // pixels at 96 dpi, for example 16 × 25.4 / 96 ≈ 4.23 mm.
      EXPECT_DOUBLE_EQ(report.Picture1.Width, 16 * 25.4 / 96);
      EXPECT_DOUBLE_EQ(report.Picture1.Height, 3 * 25.4 / 96);
    } else {
      EXPECT_EQ(*data, lines[static_cast<std::size_t>(row)]);
      // Rows without a picture must reset Picture1 to hidden with no size, so an earlier picture
      // row does not carry over into them.
      EXPECT_FALSE(report.Picture1.Visible);
      EXPECT_EQ(report.Picture1.Width, 0);
      EXPECT_EQ(report.Picture1.Height, 0);
    }
  }
  // The name "report" yields the title passed in; a name it does not answer, like "footer", yields
  // no value.
  EXPECT_EQ(ReportVariable(report, lines, "Tytuł", "report"), std::optional<AnsiString>("Tytuł"));
  EXPECT_FALSE(ReportVariable(report, lines, "T", "footer"));

  // Through PrepareLines the marker line becomes a picture item and no data text.
  const auto prepared = Prepare(lines);
  const TPreparedPage& page = prepared.Pages[0];
  std::vector<const TPrintItem*> pictures;
  for (const auto& item : page.Items)
    if (item.Kind == TKind::Picture) pictures.push_back(&item);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0]->Picture.Width, 16);
  EXPECT_EQ(pictures[0]->Picture.Height, 3);
  EXPECT_DOUBLE_EQ(pictures[0]->X, 20);
  // "before" fills the row at 29 mm and the picture row starts at 33 mm. Though the picture is
  // under 1 mm tall, "after" still follows a full 4 mm later, at 37 mm.
  EXPECT_NEAR(pictures[0]->Y, 33, 1e-9);
  const auto texts = DataTexts(page);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[1]->Y, 37, 1e-9);  // the picture row is a band of its own
}

TEST(MyReport, APictureWiderThanItsElementIsScaledDownWhole) {
  // 200 digits a row: 800 pixels, 211.7 mm at 96 dpi, shown 99 mm wide with its proportions.
  const auto report = Prepare({"#!#%$200 " + AnsiString(200 * 40, 'F'), "after"});
  const TPrintItem* picture = nullptr;
  for (const auto& item : report.Pages[0].Items)
    if (item.Kind == TKind::Picture) picture = &item;
  ASSERT_TRUE(picture);
  EXPECT_DOUBLE_EQ(picture->W, 99);
  EXPECT_NEAR(picture->H, 99.0 * 40 / 800, 1e-9);
  EXPECT_NEAR(DataTexts(report.Pages[0]).at(0)->Y, 29 + picture->H, 1e-9);
}

TEST(MyReport, DirectPrintingShowsPictureRowsAsText) {
  // Without merging, the picture rows are ordinary lines: four text rows.
  const std::vector<AnsiString> lines = {"\x94" "FF00", "\x94" "00FF", "\x94" "F0F0", "TEXT"};
  const auto report = Prepare(lines);
  const auto texts = DataTexts(report.Pages[0]);
  ASSERT_EQ(texts.size(), 4u);
  // The texts must equal the input bytes exactly, the leading mark byte included.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(texts[i]->Text, lines[i]);
}

TEST(MyReport, ABadPictureStopsThePreparation) {
  // The bad digit pair raises EConvertError in the decoder, and it passes out of PrepareLines
  // instead of becoming an empty result.
  EXPECT_THROW(Prepare({"#!#%$004 FFXX"}), EConvertError);
}

TEST(MyReport, PreparationCanBeCancelled) {
  int calls = 0;
  // The callback returns whether to go on; its second call returns false. No report comes back,
  // and calls == 2 shows no call follows the refusal.
  const auto r = PrepareLines(NumberedLines(5000), "T", 0, TFixedMetrics(), [&calls](int32_t, int32_t) {
    return ++calls < 2;
  });
  EXPECT_FALSE(r);
  EXPECT_EQ(calls, 2);
}

TEST(MyReport, AnEmptyListGivesOnePageWithTitleAndFooter) {
  // Even with no rows the report has one page, carrying the title and "Strona 1".
  const auto report = Prepare({}, "Lista Towarów");
  ASSERT_EQ(report.Pages.size(), 1u);
  EXPECT_TRUE(FindText(report.Pages[0], "Lista Towarów"));
  EXPECT_TRUE(FindText(report.Pages[0], "Strona 1"));
}

}  // namespace
