/*
 * Checks the archive index on real files in temporary folders: report names read as numbers,
 * archive and device folders listed into a printout set, e-copy folders loaded with progress and a
 * stop on Escape, and memory card reports copied into group folders. It also covers table sorting,
 * headers used to skip files, the search over files and the display of printout lines. The
 * scripted prompts object answers the loaders' questions from its Answers list in order and
 * records each question, so a test can check both the effect of an answer and the wording.
 * SearchTest writes three reports for each test and registers them in a printout set, which
 * SearchPrintouts then walks file by file.
 */
#include "archive/PrintoutIndex.h"

#include <gtest/gtest.h>

#include "archive/PrintoutFixtures.h"
#include "archive/QVDDeviceInfo.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::Concat;
using test::Cp;
using test::TTempDir;
using test::WriteFile;

TEST(PrintoutIndex, FileNameNumber) {
  const struct {
    const char* Name;
    int32_t Number;
  } cases[] = {{"0001.txt", 1}, {"/a/0100/0157.txt", 157}, {"12ab.txt", 0}, {"0000.txt", 0},
               {"-001.txt", 0}, {"id.txt", 0},             {"2143.fmr", 2143}};
  // A name counts only when its base is all digits and above zero: letters, a sign or 0000 give 0.
  // Folders in front are ignored and the extension does not matter, so 2143.fmr gives 2143.
  for (const auto& c : cases) EXPECT_EQ(FileNameNumber(c.Name), c.Number) << c.Name;
}

TEST(PrintoutIndex, ListArchiveFilesSkipsBadNamesAndReportsTheHighestNumber) {
  TTempDir dir;
  for (const char* name : {"0001/0007.txt", "0100/0157.txt", "0100/0120.txt", "0003.txt", "12ab.txt", "0000.txt",
                           "id.txt", "range.txt"})
    WriteFile(dir / name, "x");
  TPrintoutsSet set;
  // The last two arguments bound the rows taken, yet the return is the highest number seen at all.
  // Here 3 is below 5 and 157 above 150, so only 7 and 120 enter the set while 157 is returned.
  EXPECT_EQ(ListArchiveFiles(set, dir.Path(), 5, 150), 157);
  std::vector<int32_t> numbers;
  for (const auto& row : set) {
    numbers.push_back(row.PrintoutNo);
    EXPECT_GT(row.Date, 0);
    EXPECT_TRUE(fs::exists(row.File));
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{7, 120}));
  // Nothing found: the list stays as it was.
  TTempDir empty;
  EXPECT_EQ(ListArchiveFiles(set, empty.Path(), 0, 2143), 0);
  EXPECT_EQ(set.RecordCount(), 2u);
}

TEST(PrintoutIndex, ListArchiveFilesFormsTheDeviceDirectory) {
  TTempDir root;
  WriteFile(root / "CDData/ABC12345678/0001/0002.txt", "x");
  WriteFile(root / "CDData/-BC12345678/0001/0009.txt", "x");
  TPrintoutsSet set;
  const std::string archive = IncludeTrailingSeparator(root.Path().string());
  // The device name is taken with its blanks removed, so ABC 1234 5678 finds CDData/ABC12345678
  // and returns 2, the number of its one report.
  EXPECT_EQ(ListArchiveFiles(set, archive, "", "ABC 1234 5678", true, true, 0, 2143), 2);
  // With the next flag cleared only the folder spelled with a leading '-' is read, giving 9. The
  // set then holds that one row, so a listing that finds files replaces the rows of the one
  // before.
  EXPECT_EQ(ListArchiveFiles(set, archive, "", "ABC12345678", true, false, 0, 2143), 9);
  ASSERT_EQ(set.RecordCount(), 1u);
  EXPECT_NE(set[0].File.find("-BC12345678"), std::string::npos);
}

TEST(PrintoutIndex, OpenedDirectoryReportsProgressAndStopsOnEscape) {
  TTempDir dir;
  for (const char* name : {"0001/0001.txt", "0001/0002.txt", "0003.txt", "12ab.txt"}) WriteFile(dir / name, "x");
  TPrintoutsSet set;
  TScriptedPrompts prompts;
  std::vector<std::string> progress;
  // Two folders and a top-level file give three rows, 12ab.txt being skipped. Five progress texts
  // come, the last being Koniec, and no question is asked without an Escape.
  ASSERT_TRUE(LoadECopyDirectory(set, dir.Path(), prompts, [&](std::string_view m) { progress.emplace_back(m); }));
  EXPECT_EQ(set.RecordCount(), 3u);
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress.back(), "Koniec");
  EXPECT_TRUE(prompts.Questions.empty());

  // Escape before the second file, answered No, then Escape again answered Yes.
  TScriptedPrompts esc;
  esc.BreakAfterPumps = 2;
  esc.BreakCount = 2;
  esc.Answers = {false, true};
  // The No to the first question lets reading go on; the Yes to the second stops it, and the load
  // returns false.
  EXPECT_FALSE(LoadECopyDirectory(set, dir.Path(), esc));
  ASSERT_EQ(esc.Questions.size(), 2u);
  EXPECT_EQ(esc.Questions[0].Text, "Czy przerwac odczyt?");
  EXPECT_EQ(esc.Questions[0].Caption, "Pytanie");
  // After the stop the set holds two rows rather than the three of the full load.
  EXPECT_EQ(set.RecordCount(), 2u);
}

TEST(PrintoutIndex, MemoryCardFilesAreCopiedButNeverSilentlyShortenedOrBroken) {
  TTempDir card, archive;
  const std::string good = Cp(Concat(test::HeaderLines(), test::ReceiptLines(1, 1)));
  const std::string longer = Cp(Concat(test::HeaderLines(), test::ReceiptLines(1, 1), test::ReceiptLines(2, 2)));
  const fs::path cardDir = card / "ABC12345.678";
  WriteFile(cardDir / "0001.txt", good);          // new in the archive
  WriteFile(cardDir / "0002.txt", good);          // shorter than the archived copy
  WriteFile(cardDir / "0003.txt", "broken");      // broken over a good archived copy
  WriteFile(cardDir / "0004.txt", longer);        // grows: replaced without asking
  WriteFile(cardDir / "0005.txt", good);          // identical
  WriteFile(cardDir / "12ab.txt", good);
  WriteFile(archive / "0001" / "0002.txt", longer);
  WriteFile(archive / "0001" / "0003.txt", good);
  WriteFile(archive / "0001" / "0004.txt", good);
  WriteFile(archive / "0001" / "0005.txt", good);

  TPrintoutsSet set;
  TScriptedPrompts prompts;
  prompts.Answers = {false, true};  // keep 0002, replace 0003
  ASSERT_TRUE(LoadMemoryCardDirectory(set, cardDir, archive.Path(), prompts));
  // Only the shorter and the broken card files raise a question; a growing file is replaced and an
  // identical one is left without asking.
  ASSERT_EQ(prompts.Questions.size(), 2u);
  EXPECT_NE(prompts.Questions[0].Text.find("0002.txt"), std::string::npos);
  // The question about a shorter card file has No as its default.
  EXPECT_FALSE(prompts.Questions[0].DefaultYes);
  EXPECT_NE(prompts.Questions[1].Text.find("0003.txt"), std::string::npos);
  EXPECT_EQ(test::ReadFile(archive / "0001" / "0001.txt"), good);
  EXPECT_EQ(test::ReadFile(archive / "0001" / "0002.txt"), longer);
  // Answering Yes lets the broken card file replace a good archived copy.
  EXPECT_EQ(test::ReadFile(archive / "0001" / "0003.txt"), "broken");
  EXPECT_EQ(test::ReadFile(archive / "0001" / "0004.txt"), longer);
  // There are five rows, one per numbered card file; 12ab.txt is neither copied nor listed.
  ASSERT_EQ(set.RecordCount(), 5u);
  // Each copy lies in its group folder, where every import stores reports.
  for (const auto& row : set) EXPECT_EQ(fs::path(row.File).parent_path(), archive / "0001");
  // A copy keeps the card file's date.
  EXPECT_EQ(FileDate(archive / "0001" / "0001.txt"), FileDate(cardDir / "0001.txt"));
  // The card folder's name gives the device name with its dot removed.
  EXPECT_EQ(CardDeviceName(cardDir), "ABC12345678");
}

// An archive that older card imports filled holds reports at the top as well as in their group
// folders: each report is listed once, from its group folder; and a card import stores into the
// group folder, so the two places never both grow.
TEST(PrintoutIndex, ReportAtTheTopAndInItsGroupFolderIsListedOnce) {
  TTempDir card, archive;
  const std::string good = Cp(Concat(test::HeaderLines(), test::ReceiptLines(1, 1)));
  for (const char* name : {"0007.txt", "0001/0007.txt", "0150.txt", "0100/0150.txt", "0160.txt", "0001/0003.txt"})
    WriteFile(archive / name, good);
  // The top-level 0007 and 0150 are dropped because 0001/0007 and 0100/0150 exist. 0160 has no
  // group copy and stays, and the result comes sorted by path.
  const auto files = FindReportFiles(archive.Path());
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(fs::relative(f, archive.Path()).string());
  EXPECT_EQ(names, (std::vector<std::string>{"0001/0003.txt", "0001/0007.txt", "0100/0150.txt", "0160.txt"}));
  TPrintoutsSet set;
  // The listing makes the same choice: four rows, with 160 as the highest number.
  EXPECT_EQ(ListArchiveFiles(set, archive.Path(), 0, 2143), 160);
  EXPECT_EQ(set.RecordCount(), 4u);
  TScriptedPrompts prompts;
  ASSERT_TRUE(LoadECopyDirectory(set, archive.Path(), prompts, {}));
  EXPECT_EQ(set.RecordCount(), 4u);

  WriteFile(card / "ABC12345.678" / "0160.txt", good);
  // Report 160 is stored in group folder 0100, where 120, 150 and 157 also lie, while 3 and 7 lie
  // in 0001. The set then holds the card's single row.
  ASSERT_TRUE(LoadMemoryCardDirectory(set, card / "ABC12345.678", archive.Path(), prompts));
  ASSERT_EQ(set.RecordCount(), 1u);
  EXPECT_EQ(set[0].File, (archive / "0100" / "0160.txt").string());
  // Reloading lists 160 once, from 0100, though 0160.txt still lies at the top.
  ASSERT_TRUE(LoadECopyDirectory(set, archive.Path(), prompts, {}));
  EXPECT_EQ(set.RecordCount(), 4u);
}

TEST(PrintoutIndex, TablesSortOnAColumnWithoutRegardToLetterCase) {
  TRCPSet set;
  for (const auto& [no, type] : std::vector<std::pair<int, const char*>>{
           {3, "paragon"}, {10, "Faktura"}, {2, "Paragon apteczny"}, {1, "faktura"}}) {
    TRCPSetRow row;
    row.PrintoutNo = no;
    row.Type = type;
    set.Append(row);
  }
  auto numbers = [&set] {
    std::vector<int32_t> out;
    for (const auto& row : set) out.push_back(row.PrintoutNo);
    return out;
  };
  // Type is compared without letter case and the sort is stable, so Faktura (10) stays ahead of
  // faktura (1), and Paragon (3) comes before Paragon apteczny (2).
  set.SortBy("Type");
  EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 1, 3, 2}));  // stable among equal texts
  // The column name also ignores case, and false sorts descending: 10, 3, 2, 1.
  set.SortBy("printoutno", false);
  EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 3, 2, 1}));
  EXPECT_EQ(std::get<AnsiString>(set.FieldValue(0, "Type")), "Faktura");
  // FieldIndex gives a column's place in the row layout; an unknown column name makes SortBy
  // throw.
  EXPECT_EQ(TRCPSet::FieldIndex("Line"), 7);
  EXPECT_EQ(TPrintoutsSet::FieldIndex("File"), 2);
  EXPECT_THROW(set.SortBy("Nope"), EQuorvelError);
}

TEST(PrintoutIndex, HeaderPreFilter) {
  TReportFileHeader h;
  h.PrintoutNoFrom = 90;
  h.PrintoutNoTo = 120;
  h.ReceiptNoFrom = 10;
  h.ReceiptNoTo = 20;
  h.InvoiceNoFrom = 1;
  h.InvoiceNoTo = 3;
  h.PrintoutDateFrom = EncodeDateTime(2009, 3, 5, 8, 0);
  h.PrintoutDateTo = EncodeDateTime(2009, 3, 5, 20, 0);
  TSearchRec c;
  EXPECT_TRUE(HeaderAdmits(h, c));
  c.PrintoutNoFrom = 100;
  EXPECT_TRUE(HeaderAdmits(h, c));
  h.PrintoutNoFrom = 20;
  h.PrintoutNoTo = 99;
  // With the header cut to 20..99, printout 100 cannot be in the file, so the file is refused.
  EXPECT_FALSE(HeaderAdmits(h, c));
  c.PrintoutNoFrom = 1;
  c.PrintoutNoTo = 300;  // contains the header's range
  EXPECT_TRUE(HeaderAdmits(h, c));

  const struct {
    int32_t DocKind, From, To;
    bool Admitted;
  } docs[] = {
      {1, 15, -1, true}, {1, 2, 3, false}, {2, 2, 3, true}, {2, 15, 16, false},
      {4, 21, -1, false}, {255, 4, 9, true}, {5, 21, 30, false},  // both kinds span 1..20
  };
  // Kind 1 is held against the receipt numbers 10..20 and kind 2 against the invoice numbers 1..3.
  // So 15 is admitted for receipts and 2..3 is not, while 2..3 is admitted for invoices and 15..16
  // is not.
  for (const auto& d : docs) {
    SCOPED_TRACE(d.DocKind);
    TSearchRec dc;
    dc.DocKind = d.DocKind;
    dc.DocNoFrom = d.From;
    dc.DocNoTo = d.To;
    EXPECT_EQ(HeaderAdmits(h, dc), d.Admitted);
  }
  TSearchRec dates;
  dates.DateFrom = EncodeDateTime(2009, 3, 5, 23, 0);  // date parts only
  EXPECT_TRUE(HeaderAdmits(h, dates));
  dates.DateFrom = EncodeDate(2009, 3, 6);
  // From the next day on, the header's day lies outside the range.
  EXPECT_FALSE(HeaderAdmits(h, dates));
  h.PrintoutDateTo = 0;  // no date in the header: the file is scanned
  EXPECT_TRUE(HeaderAdmits(h, dates));
}

// Three reports are written. 0001 says printouts 20..99 and holds receipts 20 and 99; 0002 says
// 90..120 and holds receipt 100 and invoice 101; 0003 has its header spoilt at index 10.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::THeaderRanges low;
    low.PrintoutFrom = 20;
    low.PrintoutTo = 99;
    test::THeaderRanges high;
    high.ReportNo = 2;
    high.PrintoutFrom = 90;
    high.PrintoutTo = 120;
    Write("0001.txt", Cp(Concat(test::HeaderLines(low), test::ReceiptLines(20, 1), test::ReceiptLines(99, 2))));
    Write("0002.txt", Cp(Concat(test::HeaderLines(high), test::ReceiptLines(100, 3), test::InvoiceLines(101, 1))));
    auto broken = test::HeaderLines();
    broken[10] = "Numer: 3";
    Write("0003.txt", Cp(Concat(broken, test::ReceiptLines(102, 4))));
  }
  void Write(const std::string& name, const std::string& bytes) {
    WriteFile(dir_ / name, bytes);
    // Each file enters the set under its name's number with date 0, so the search takes its paths
    // from the set alone.
    files_.Append({FileNameNumber(name), 0, (dir_ / name).string()});
  }
  TTempDir dir_;
  TPrintoutsSet files_;
  TRCPSet rcp_;
  TScriptedPrompts prompts_;
};

TEST_F(SearchTest, ScansAdmittedFilesAndSkipsBrokenHeaders) {
  ASSERT_TRUE(SearchPrintouts(files_, {}, rcp_, prompts_));
  ASSERT_EQ(rcp_.RecordCount(), 4u);  // the file with the broken header is skipped
  EXPECT_EQ(rcp_[2].Type, "Paragon");
  EXPECT_EQ(rcp_[3].Type, "Faktura");
  EXPECT_EQ(rcp_[3].RCPNo, 1);
  EXPECT_EQ(rcp_[3].Date, EncodeDate(2009, 3, 7));  // the time part is not kept
  EXPECT_EQ(rcp_[0].Line, rcp_[0].StartLine);
  EXPECT_EQ(rcp_[0].StartLine, 34);

  // The header says printouts 20..99: with the range 99.. the file is scanned, with 100.. not.
  rcp_.Clear();
  TSearchRec c;
  c.PrintoutNoFrom = 99;
  SearchPrintouts(files_, c, rcp_, prompts_);
  // From 99 on, both headers reach 99 or beyond. So receipt 99 in 0001 and printouts 100 and 101
  // in 0002 are found: 3 rows.
  ASSERT_EQ(rcp_.RecordCount(), 3u);
  EXPECT_EQ(rcp_[0].PrintoutNo, 99);
  // Even a number that lies in the file is not looked for when the header excludes it.
  WriteFile(files_[0].File, Cp(Concat(test::HeaderLines({1, 20, 99}), test::ReceiptLines(150, 1))));
  rcp_.Clear();
  c.PrintoutNoFrom = 150;
  SearchPrintouts(files_, c, rcp_, prompts_);
  EXPECT_EQ(rcp_.RecordCount(), 0u);
}

TEST_F(SearchTest, StopAtFirstEndsTheSearchAndErrorsKeepTheRowsFound) {
  TSearchRec c;
  c.DocNoFrom = 1;
  c.DocNoTo = 3;
  c.StopAtFirst = true;
  SearchPrintouts(files_, c, rcp_, prompts_);
  // Receipt 20 is document 1 of the first file, and StopAtFirst ends the whole search there,
  // though 0002 also holds documents numbered 1..3.
  ASSERT_EQ(rcp_.RecordCount(), 1u);
  EXPECT_EQ(rcp_[0].PrintoutNo, 20);

  auto bad = test::ReceiptLines(105, 9);
  bad[1] = "05-03-2009   bez numeru";
  WriteFile(files_[1].File, Cp(Concat(test::HeaderLines(), test::ReceiptLines(104, 8), bad)));
  rcp_.Clear();
  EXPECT_THROW(SearchPrintouts(files_, {}, rcp_, prompts_), EConvertError);
  // The rows found before the error stay: 20 and 99 from 0001, and 104 from 0002, whose next
  // receipt has no printout number.
  ASSERT_EQ(rcp_.RecordCount(), 3u);
  EXPECT_EQ(rcp_[2].PrintoutNo, 104);
  // A text that occurs nowhere finds nothing, yet the missing printout number is still reported.
  rcp_.Clear();
  TSearchRec absent;
  absent.Text = "nigdzie";
  EXPECT_THROW(SearchPrintouts(files_, absent, rcp_, prompts_), EConvertError);
  EXPECT_EQ(rcp_.RecordCount(), 0u);
}

TEST_F(SearchTest, EscapeStopsTheSearch) {
  prompts_.BreakAfterPumps = 2;
  prompts_.BreakCount = 1;
  prompts_.Answers = {true};
  // A single Yes at the first Escape question ends the search, which returns false.
  EXPECT_FALSE(SearchPrintouts(files_, {}, rcp_, prompts_));
  EXPECT_EQ(rcp_.RecordCount(), 2u);  // the first file only
}

TEST(PrintoutIndex, DisplayLineBlanksMarkers) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"Chleb\u00A0 1 x2,50 ¨ A", "Chleb  1 x2,50   A"},
      {"´SUMA PTU ·5,00 …ˇ¬¤¦§", " SUMA PTU  5,00       "},
      {"Żółć łąka ęś", "Żółć łąka ęś"},  // Polish letters stay
      {"ş and Ş, ö and Ö", "  and  ,   and  "},  // the other letter case goes too
      {"  ‡‡‡‡ koniec", "             "},
      {"‡ first only", "‡ first only"},  // "‡" counts from the second character on
  };
  // Each marker is replaced by one blank, so the line keeps its length; both sides are converted
  // to CP-1250, as the files hold them.
  for (const auto& c : cases) EXPECT_EQ(DisplayLine(Utf8ToCp1250(c.In)), Utf8ToCp1250(c.Out)) << c.In;
  // Raw bytes given directly blank the same way, five in and five out.
  EXPECT_EQ(DisplayLine("\x1F\x91\x85\x95\x9B"), "     ");
}

TEST(PrintoutIndex, PrintoutLinesChecksTheBounds) {
  TTempDir dir;
  WriteFile(dir / "0001.txt", Utf8ToCp1250("zero\r\n·jeden\r\ndwa\r\n"));
  const struct {
    int32_t Start, End;
    std::vector<std::string> Lines;
  } cases[] = {{0, 2, {"zero", " jeden", "dwa"}}, {1, 1, {" jeden"}}, {2, 3, {}}, {-1, 1, {}}, {2, 1, {}}};
  for (const auto& c : cases) {
    TRCPSetRow row;
    row.File = (dir / "0001.txt").string();
    row.StartLine = c.Start;
    row.EndLine = c.End;
    std::vector<AnsiString> out{"before"};
    PrintoutLines(row, out);
    std::vector<std::string> want{"before"};
    want.insert(want.end(), c.Lines.begin(), c.Lines.end());
    EXPECT_EQ(out, want) << c.Start << ".." << c.End;
  }
}

}  // namespace
}  // namespace quorvel
