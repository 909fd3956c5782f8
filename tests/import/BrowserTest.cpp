/*
 * Tests drive a TPrintoutsBrowser over folders built in a temporary directory: fiscal-memory
 * record files, electronic-copy day fixtures and a memory-card folder. Each test fixes the clock
 * and the archive root in SetUp, sets SourceKind and SourceDir, and calls LoadSource before
 * Filter, Search, card choice or the view and save methods. The checks read the browser's public
 * fields, the files it writes and the messages, questions and pump counts kept by the scripted
 * prompts. The helpers turn the browser's CP1250 text into UTF-8, so the expected Polish texts can
 * be written as plain literals.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/QVDDeviceInfo.h"
#include "archive/uDailyRecord.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "import/ECopyFixtures.h"
#include "import/TPrintoutsBrowser.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The search restarts one byte past each hit, so overlapping matches count too; "aaa" holds "aa"
// twice.
int CountOccurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The space count must match the formatter's padding exactly, so each expectation names the label,
// the run of blanks and the value.
std::string Row(const std::string& label, int blanks, const std::string& value) {
  return label + std::string(static_cast<std::size_t>(blanks), ' ') + value;
}

std::string Utf(const std::string& cp) { return Cp1250ToUtf8(cp); }

// Each line is followed by "\n", so a find() can span line ends, as the check for the two-line
// summary title needs.
std::string Text(const TStringList& lines) {
  std::string out;
  for (const auto& l : lines) out += Cp1250ToUtf8(l) + "\n";
  return out;
}

// Report `no` is dated day `day` of March 2024 at 21:00, with rate slot 0 at "23" and every other
// slot at "99,99". It has one receipt, zero VAT, and `gross` both in slot 0 and as the total.
RFMRecord DailyRecord(int no, int day, const std::string& gross) {
  RFMRecord r;
  r.Kind = kKindDaily;
  r.Number = std::to_string(no);
  r.Date = EncodeDateTime(2024, 3, day, 21, 0);
  for (auto& rate : r.Rates) rate = "99,99";
  r.Rates[0] = "23";
  r.Gross[0] = gross;
  r.VatTotal = "0";
  r.GrossTotal = gross;
  r.ReceiptCount = "1";
  return r;
}

class BrowserTest : public ::testing::Test {
 protected:
  // A fixed clock keeps date-dependent output stable. The trailing "/" on the archive root makes
  // DeviceDirectory results the root followed directly by the sub-path.
  void SetUp() override {
    TClock::SetForTests(EncodeDateTime(2024, 4, 2, 12, 0));
    browser.ArchiveRootDir = (tmp / "archive").string() + "/";
  }
  // Clears the override so later code sees the real clock again.
  void TearDown() override { TClock::SetForTests(std::nullopt); }

  // A fiscal-memory directory: the opening rates, reports 1..n, a RAM reset after report 2.
  fs::path FiscalMemoryDir(const std::string& name, int reports) {
    const fs::path dir = tmp / name;
    fs::create_directories(dir);
    // Record files are numbered from 1 in write order. For three reports that gives rates, report
    // 1, report 2, reset, report 3: five files, which is why FiscalMemoryDirectoryView expects
    // five progress calls before the end.
    int pos = 1;
    RFMRecord rates;
    rates.Kind = kKindRateChange;
    rates.Date = EncodeDateTime(2024, 3, 1, 6, 0);
    // Both the record's rates and the rates in force get the same values.
    for (int s = 0; s < kRateSlots; ++s) rates.Rates[s] = rates.Stats.RatesInForce[s] = "99,99";
    rates.Rates[0] = "23";
    WriteRecordFile(dir / RecordFileName(pos++), rates);
    for (int n = 1; n <= reports; ++n) {
      // Report n is dated day n, and each is 12.30, so three reports add up to 36.90.
      WriteRecordFile(dir / RecordFileName(pos++), DailyRecord(n, n, "12.30"));
      // The reset is written right after report 2, so in file order it falls before report 3.
      if (n == 2) {
        RFMRecord reset;
        reset.Kind = kKindRamReset;
        reset.Date = EncodeDateTime(2024, 3, 2, 22, 0);
        reset.ResetNo = "1";
        reset.ResetKind = "1";
        WriteRecordFile(dir / RecordFileName(pos++), reset);
      }
    }
    return dir;
  }

  // Members are built in declaration order, so prompts exists before browser is constructed from
  // it.
  test::TTempDir tmp;
  TScriptedPrompts prompts;
  TPrintoutsBrowser browser{prompts};
};

// A name that is not eleven characters is refused, and a trailing slash is tolerated. A card
// folder's dot is dropped, so "ABC12345.678" gives "ABC12345678".
TEST_F(BrowserTest, DirectoryNamesGiveTheUniqueNumber) {
  struct TCase {
    uint8_t Kind;
    const char* Dir;
    const char* UniqueNo;  // nullptr: the number is refused
  } cases[] = {
      {skFiscalMemoryDirectory, "XYZ", nullptr},
      {skFiscalMemoryDirectory, "ABC12345678", "ABC12345678"},
      {skFiscalMemoryDirectory, "ABC12345678/", "ABC12345678"},
      {skCardDirectory, "ABC12345.678", "ABC12345678"},
      {skECopyDirectory, "ABC1234567", nullptr},
  };
  for (const auto& c : cases) {
    // A fresh browser per case keeps UniqueNo and PrintoutsSet from one case out of the next.
    TPrintoutsBrowser b(prompts);
    b.ArchiveRootDir = (tmp / "archive").string() + "/";
    b.SourceKind = c.Kind;
    b.SourceDir = (tmp / c.Dir).string();
    // The folder exists in every case, so each outcome depends only on its name.
    fs::create_directories(tmp / c.Dir);
    if (!c.UniqueNo) {
      try {
        b.LoadSource();
        ADD_FAILURE() << c.Dir;
      } catch (const EQuorvelError& e) {
        // A refusal throws, and it also leaves UniqueNo empty, Loading false and the set empty.
        EXPECT_EQ(std::string(e.what()), "Brak numeru unikatowego lub komunikacji");
      }
      EXPECT_TRUE(b.UniqueNo.empty());
      EXPECT_FALSE(b.Loading);
      EXPECT_TRUE(b.PrintoutsSet.IsEmpty());
    } else {
      b.LoadSource();  // an empty directory is no error
      EXPECT_EQ(b.UniqueNo, c.UniqueNo) << c.Dir;
      // The formatter is given the same number as the browser.
      EXPECT_EQ(b.Formatter.UniqueNo, c.UniqueNo);
      EXPECT_TRUE(b.PrintoutsSet.IsEmpty());
      EXPECT_FALSE(b.Loading);
    }
  }
}

TEST_F(BrowserTest, FiscalMemoryDirectoryView) {
  const fs::path dir = FiscalMemoryDir("ABC12345678", 3);
  TDeviceInfo info;
  info.NIP = "1112223344";
  info.LineLen = 40;
  // device.xml in the source folder supplies the NIP and the line width of 40 that the formatter
  // and the preview then use.
  info.SaveDeviceInfo(dir / "device.xml");

  browser.SourceKind = skFiscalMemoryDirectory;
  browser.SourceDir = dir.string();
  std::vector<std::string> progress;
  // In this load every progress call passes -1 as its count.
  browser.OnProgress = [&progress](TPrintoutsBrowser&, std::string_view file, std::string_view msg, int count) {
    EXPECT_EQ(count, -1);
    progress.push_back(std::string(file) + "|" + std::string(msg));
  };
  browser.LoadSource();

  EXPECT_EQ(Utf(browser.Caption), "Rekordy pamięci fiskalnej - ABC12345678");
  EXPECT_FALSE(browser.IsECopy);
  EXPECT_FALSE(browser.CardPanelVisible);
  EXPECT_FALSE(browser.ReceiptsTabVisible);
  // Only the three daily reports become rows; the rate-change and reset records do not.
  ASSERT_EQ(browser.PrintoutsSet.RecordCount(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const auto& row = browser.PrintoutsSet[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(row.PrintoutNo, n);
    // Each row points at a text printout written into the source folder, named by its report
    // number.
    EXPECT_EQ(fs::path(row.File), dir / Format("%04d.txt", n));
    EXPECT_EQ(row.Date, EncodeDateTime(2024, 3, n, 21, 0));
    EXPECT_TRUE(fs::exists(row.File));
  }
  EXPECT_EQ(browser.FromNo, 1);
  EXPECT_EQ(browser.ToNo, 3);
  EXPECT_TRUE(browser.ByNumber);
  EXPECT_EQ(browser.Formatter.LineLen, 40);
  // Counts the single reset record written after report 2.
  EXPECT_EQ(browser.Formatter.ResetRecordCount, 1);
  EXPECT_EQ(progress.size(), 6u);  // five record files, then the end
  // The closing call has an empty file name.
  EXPECT_EQ(progress.back(), "|Koniec");

  // The file preview shows report 1; its text has the device's NIP and width.
  const std::string first = Text(browser.PrintoutsEdit);
  EXPECT_NE(first.find("NIP: 1112223344\n"), std::string::npos);
  EXPECT_NE(first.find(std::string(40, '~') + "\n"), std::string::npos);
  // The reset after report 2 is printed in report 3.
  EXPECT_NE(Utf(test::ReadFile(dir / "0003.txt")).find("ZEROWANIE PAMIĘCI RAM"), std::string::npos);

  const std::string range = Text(browser.RangeReportMemo);
  // range.txt in the source folder holds exactly the memo's lines joined.
  EXPECT_EQ(TDailyReportFormatter::JoinLines(browser.RangeReportMemo), test::ReadFile(dir / "range.txt"));
  EXPECT_NE(range.find(Row("Podany Zakres nr:", 11, "1          3")), std::string::npos);
  // Three reports of 12.30 each give 36.90.
  EXPECT_NE(range.find(Row("Należność:", 21, "PLN 36.90")), std::string::npos);
  EXPECT_NE(range.find(Row("Ilość zerowań RAM:", 21, "1")), std::string::npos);

  browser.ActiveTab = TBrowserTab::RangeReport;
  // The title's lines are joined with "\r\n"; the second line names the range by numbers.
  EXPECT_EQ(Utf(browser.CurrentViewTitle()), "Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 3");
  browser.ActiveTab = TBrowserTab::Files;
  EXPECT_EQ(browser.CurrentViewTitle(), "Raport dobowy nr 1 (ABC12345678)");
  // On the Files tab the printable lines are the preview.
  EXPECT_EQ(browser.CurrentViewLines(), browser.PrintoutsEdit);
}

TEST_F(BrowserTest, FilterOverTheFiscalMemory) {
  browser.SourceKind = skFiscalMemoryDirectory;
  browser.SourceDir = FiscalMemoryDir("ABC12345678", 5).string();
  browser.LoadSource();
  const TStringList before = browser.RangeReportMemo;

  // Both edits are filled and one is not a number: a message is shown and the memo stays as it
  // was.
  browser.FromNoEd = "abc";
  browser.ToNoEd = "10";
  browser.Filter();
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(Utf(prompts.Messages[0].Text), "Wprowadź poprawne dane");
  EXPECT_EQ(Utf(prompts.Messages[0].Caption), "Błędne dane");
  EXPECT_EQ(browser.RangeReportMemo, before);

  // One edit filled and the other not a number: the formatter's conversion error.
  browser.FromNoEd = "abc";
  browser.ToNoEd = "";
  // This input throws instead of showing a message, and the memo is still unchanged.
  EXPECT_THROW(browser.Filter(), EConvertError);
  EXPECT_EQ(browser.RangeReportMemo, before);

  // Range 2..3 leaves out reports 1 and 4, and FromNo and ToNo follow the edits.
  browser.FromNoEd = "2";
  browser.ToNoEd = "3";
  browser.Filter();
  std::string text = Text(browser.RangeReportMemo);
  EXPECT_EQ(text.find("Nr raportu:  0001"), std::string::npos);
  EXPECT_NE(text.find("Nr raportu:  0002"), std::string::npos);
  EXPECT_NE(text.find("Nr raportu:  0003"), std::string::npos);
  EXPECT_EQ(text.find("Nr raportu:  0004"), std::string::npos);
  EXPECT_EQ(browser.FromNo, 2);
  EXPECT_EQ(browser.ToNo, 3);

  // Empty edits give the whole range 1..5, and the Summary view starts with the centred title.
  browser.FromNoEd = "";
  browser.ToNoEd = "";
  browser.ViewType = TViewType::Summary;
  browser.Filter();
  text = Text(browser.RangeReportMemo);
  EXPECT_EQ(text.rfind("             ŁĄCZNY RAPORT OKRESOWY", 0), 0u);
  EXPECT_NE(text.find(Row("Zakres nr: ", 16, "         1          5")), std::string::npos);

  // Reports 1..5 are dated March 1..5, so the range 4..9 March keeps reports 4 and 5 and drops 3.
  browser.RangeByNumberSelected = false;
  browser.ViewType = TViewType::FullData;
  browser.FromDateEd = EncodeDate(2024, 3, 4);
  browser.ToDateEd = EncodeDate(2024, 3, 9);
  browser.Filter();
  text = Text(browser.RangeReportMemo);
  EXPECT_NE(text.find(Row("Podany Zakres dat:", 9, "04-03-2024 09-03-2024")), std::string::npos);
  EXPECT_EQ(text.find("Nr raportu:  0003"), std::string::npos);
  EXPECT_NE(text.find("Nr raportu:  0004"), std::string::npos);
  EXPECT_NE(text.find("Nr raportu:  0005"), std::string::npos);
  browser.ActiveTab = TBrowserTab::RangeReport;
  // The title writes the dates with dots, while the report row uses dashes.
  EXPECT_EQ(browser.CurrentViewTitle(), "Raport okresowy (ABC12345678)\r\nZakres wg dat: 04.03.2024 - 09.03.2024");
}

TEST_F(BrowserTest, BadRecordFileAndSaveErrors) {
  const fs::path dir = FiscalMemoryDir("ABC12345678", 2);
  test::WriteFile(dir / "0003.fmr", std::string("\x02\x02\x09", 3));  // a date value with a wrong tag
  browser.SourceKind = skFiscalMemoryDirectory;
  browser.SourceDir = dir.string();
  try {
    // The read error names the faulty file, and Loading is reset even though the load threw.
    browser.LoadSource();
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("0003.fmr"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(browser.Loading);

  // With the bad file gone, the same folder loads without error.
  fs::remove(dir / "0003.fmr");
  browser.LoadSource();
  ASSERT_TRUE(browser.SaveReportEnabled());
  // The saved file holds the memo joined, the same text as range.txt.
  EXPECT_TRUE(browser.SaveReport((tmp / "saved.txt").string()));
  EXPECT_EQ(test::ReadFile(tmp / "saved.txt"), TDailyReportFormatter::JoinLines(browser.RangeReportMemo));
  // A folder sitting at the target path makes the save fail: it returns false and shows one error
  // message.
  fs::create_directories(tmp / "folder.txt");
  EXPECT_FALSE(browser.SaveReport((tmp / "folder.txt").string()));
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(Utf(prompts.Messages[0].Text).rfind("Nie można zapisać pliku raportu: ", 0), 0u);
  EXPECT_EQ(Utf(prompts.Messages[0].Caption), "Błąd");
}

TEST_F(BrowserTest, DeviceDirectoryHonoursTheOverride) {
  const std::string root = (tmp / "archive").string() + "/";
  // With both flags true the path is under CDData and keeps the number as given. With both false
  // it is under FMData, and the number's first character becomes '-'.
  EXPECT_EQ(browser.DeviceDirectory("ABC12345678", true, true), root + "CDData/ABC12345678/");
  EXPECT_EQ(browser.DeviceDirectory("ABC12345678", false, false), root + "FMData/-BC12345678/");
  // Once an override is set, both flag pairs tried here give the override, "/" and the number.
  browser.DirectoryOverride = (tmp / "auto").string();
  EXPECT_EQ(browser.DeviceDirectory("ABC12345678", true, true), (tmp / "auto").string() + "/ABC12345678/");
  EXPECT_EQ(browser.DeviceDirectory("ABC12345678", false, true), (tmp / "auto").string() + "/ABC12345678/");
  // The calls also create the directories they return.
  EXPECT_TRUE(fs::is_directory(tmp / "auto" / "ABC12345678"));
  EXPECT_TRUE(fs::is_directory(tmp / "archive" / "FMData" / "-BC12345678"));
}

class ECopyBrowserTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    source = tmp / "ABC12345678";
    // Day n is report n on March 4+n, has n receipts and its first printout is 10n. That makes six
    // receipts in all, which SearchAndPrintViews relies on.
    for (int n = 1; n <= 3; ++n) {
      test::TDayFixture day;
      day.ReportNo = n;
      day.Day = 4 + n;
      day.Receipts = n;
      day.FirstPrintout = 10 * n;
      day.Write(source);
      // Sums each day's gross so the test can check the periodic total.
      totalCents += day.GrossCents();
    }
  }

  // The card covers reports from..to, dated March 2009 on days 4+from through 4+to. A `to` of 2143
  // gives kLargestDateTime as its end date.
  void AddCard(int from, int to) {
    auto card = std::make_unique<TIDFileRecord>();
    card->ReportNoFrom = from;
    card->ReportNoTo = to;
    card->ReportDateFrom = EncodeDate(2009, 3, 4 + from);
    card->ReportDateTo = to == 2143 ? kLargestDateTime : EncodeDate(2009, 3, 4 + to);
    browser.CardIndex.Entries.push_back(std::move(card));
  }

  fs::path source;
  long totalCents = 0;
};

TEST_F(ECopyBrowserTest, DirectoryOpenedInPlace) {
  browser.SourceKind = skECopyDirectory;
  browser.SourceDir = source.string();
  browser.LoadSource();
  EXPECT_EQ(browser.Caption, "Pliki kopii elektronicznej - ABC12345678");
  EXPECT_TRUE(browser.IsECopy && browser.CardPanelVisible && browser.VerifyEnabled && browser.ReceiptsTabVisible);
  ASSERT_EQ(browser.PrintoutsSet.RecordCount(), 3u);
  EXPECT_EQ(browser.ReceiptRangeLB, "Zakres nr wydruku (10 - 33)");
  EXPECT_EQ(browser.FromNo, 1);
  EXPECT_EQ(browser.ToNo, 3);
  EXPECT_TRUE(browser.Formatter.HasTotals);
  EXPECT_TRUE(browser.Formatter.HasInvoices);
  // For an electronic copy, range.txt goes into the archive's CDData folder, not into the source
  // folder.
  const fs::path range = tmp / "archive" / "CDData" / "ABC12345678" / "range.txt";
  ASSERT_TRUE(fs::exists(range));
  const std::string text = Text(browser.RangeReportMemo);
  EXPECT_EQ(TDailyReportFormatter::JoinLines(browser.RangeReportMemo), test::ReadFile(range));
  for (int n = 1; n <= 3; ++n) EXPECT_NE(text.find(Format("Nr raportu:  %04d", n)), std::string::npos);
  // The periodic total is what the receipts of the three days sold.
  const std::string total = Format("PLN %ld.%02ld", totalCents / 100, totalCents % 100);
  // The printout's width is 19: the summary title takes two lines.
  EXPECT_EQ(browser.Formatter.LineLen, 19);
  // With a width of 19 the title wraps onto two lines.
  const auto summary = text.find("   ŁĄCZNY RAPORT\n     OKRESOWY\n");
  ASSERT_NE(summary, std::string::npos);
  // The total is searched for only after the summary title.
  EXPECT_NE(text.find(total, summary), std::string::npos) << total << "\n" << text;
  // The number is printed split after its three letters.
  EXPECT_NE(text.find("ABC 12345678"), std::string::npos);
}

// The walk over the files of the periodic report lets the windows paint between files, and
// Escape, confirmed, ends it: the report then covers the files read before the break.
TEST_F(ECopyBrowserTest, RangeReportPumpsAndStopsOnEscape) {
  browser.SourceKind = skECopyDirectory;
  browser.SourceDir = source.string();
  browser.LoadSource();
  // The first load fixes how many pumps one full load takes.
  const int pumpsPerOpening = prompts.Pumps;
  EXPECT_GE(pumpsPerOpening, 5);  // three files listed, two more looked at by the report
  ASSERT_TRUE(prompts.Questions.empty());

  prompts.Pumps = 0;
  prompts.BreakAfterPumps = pumpsPerOpening - 1;  // during the report's second file
  prompts.BreakCount = 1;
  // Answering yes to the break question stops the report.
  prompts.Answers = {true};
  browser.LoadSource();
  ASSERT_EQ(prompts.Questions.size(), 1u);
  EXPECT_EQ(prompts.Questions[0].Text, "Czy przerwac odczyt?");
  // The listing is complete, but the report holds only the file read before the break.
  EXPECT_EQ(browser.PrintoutsSet.RecordCount(), 3u);
  const std::string text = Text(browser.RangeReportMemo);
  EXPECT_NE(text.find("Nr raportu:  0001"), std::string::npos) << text;
  EXPECT_EQ(text.find("Nr raportu:  0002"), std::string::npos);
  EXPECT_EQ(text.find("Nr raportu:  0003"), std::string::npos);
}

TEST_F(ECopyBrowserTest, CardChoiceAndWarnings) {
  browser.SourceKind = skECopyDirectory;
  browser.SourceDir = source.string();
  browser.LoadSource();
  AddCard(1, 1);
  AddCard(2, 3);
  AddCard(4, 2143);  // the medium still in the device
  // The list starts with the entry for all cards, followed by one entry per card.
  browser.FillCardList();
  EXPECT_EQ(browser.DevicesCB, (std::vector<AnsiString>{"Wszystkie", "Karta nr 1", "Karta nr 2", "Karta nr 3"}));

  // Entry 2 is the card for reports 2..3, so only two rows remain and FromNo becomes 2.
  browser.CardChanged(2);
  ASSERT_EQ(browser.PrintoutsSet.RecordCount(), 2u);
  EXPECT_EQ(browser.PrintoutsSet[0].PrintoutNo, 2);
  EXPECT_EQ(browser.FromNo, 2);
  std::string text = Text(browser.RangeReportMemo);
  EXPECT_EQ(text.find("Nr raportu:  0001"), std::string::npos);

  // The warning lines are right-aligned to the formatter's width.
  const int width = browser.Formatter.LineLen;
  browser.FromNoEd = "1";
  browser.ToNoEd = "3000";
  browser.Filter();
  ASSERT_GE(browser.RangeReportMemo.size(), 3u);
  // Card 2 is chosen and card 3 is the last: only card 1 is named.
  EXPECT_EQ(Utf(browser.RangeReportMemo[0]), Format("%*s", width, "Uwaga, raporty z zakresu od 1 do 1"));
  // Two letters of the line take two bytes each in UTF-8.
  EXPECT_EQ(Utf(browser.RangeReportMemo[1]), Format("%*s", width + 2, " znajdują się na karcie nr 1"));
  // A blank line follows the warning.
  EXPECT_EQ(browser.RangeReportMemo[2], "");
  // This text was taken before the Filter, when no warning had been printed yet.
  EXPECT_EQ(text.find("Uwaga"), std::string::npos);

  // Entry 0 shows all three rows. The range 2..5 then names only card 2; the last card is never
  // named here.
  browser.CardChanged(0);
  EXPECT_EQ(browser.PrintoutsSet.RecordCount(), 3u);
  browser.FromNoEd = "2";
  browser.ToNoEd = "5";
  browser.Filter();
  text = Text(browser.RangeReportMemo);
  EXPECT_EQ(text.find("karcie nr 1"), std::string::npos);
  EXPECT_NE(text.find("Uwaga, raporty z zakresu od 2 do 3"), std::string::npos);
  EXPECT_EQ(text.find("karcie nr 3"), std::string::npos);

  // By dates: the card's dates, written in the short form.
  browser.RangeByNumberSelected = false;
  // The card-2 warning ends at 06.03, the end of the asked range, not at the card's own 07.03.
  browser.FromDateEd = EncodeDate(2009, 3, 1);
  browser.ToDateEd = EncodeDate(2009, 3, 6);
  browser.Filter();
  text = Text(browser.RangeReportMemo);
  EXPECT_NE(text.find("Uwaga, raporty z zakresu od 05.03.2009 do 05.03.2009"), std::string::npos);
  EXPECT_NE(text.find("Uwaga, raporty z zakresu od 06.03.2009 do 06.03.2009"), std::string::npos);

  // A history of one card never warns.
  browser.CardIndex.Entries.resize(1);
  // With one card no warning is made, whatever range is asked for.
  EXPECT_TRUE(browser.CardWarnings(true, 1, 2143, 0, 0).empty());
}

TEST_F(ECopyBrowserTest, SearchAndPrintViews) {
  browser.SourceKind = skECopyDirectory;
  browser.SourceDir = source.string();
  browser.LoadSource();

  browser.DocTypeCB = "Faktura";
  // No invoices match, so an information message is shown and the receipt check stays disabled.
  browser.Search();
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(Utf(prompts.Messages[0].Text), "Nie znaleziono faktur spełniających zadane kryteria");
  EXPECT_EQ(prompts.Messages[0].Caption, "Inforamcja");
  EXPECT_FALSE(browser.CheckReceiptEnabled);

  browser.DocTypeCB = "Paragon";
  browser.SearchTextEd = "SUMA";
  // A match adds no message, so the count stays at one.
  browser.Search();
  EXPECT_EQ(prompts.Messages.size(), 1u);
  // Six receipts, each matching on two lines.
  ASSERT_EQ(browser.RCPSet.RecordCount(), 12u);
  EXPECT_TRUE(browser.CheckReceiptEnabled);
  EXPECT_FALSE(browser.Loading);
  ASSERT_FALSE(browser.ReceiptMemo.empty());
  // The matching line itself is the one in red.
  ASSERT_EQ(browser.ReceiptHighlight, browser.RCPSet[0].Line - browser.RCPSet[0].StartLine);
  EXPECT_NE(browser.ReceiptMemo[static_cast<std::size_t>(browser.ReceiptHighlight)].find("SUMA"), std::string::npos);
  // The view scrolls to the highlighted line.
  EXPECT_EQ(browser.ReceiptScroll, browser.ReceiptHighlight);

  browser.ActiveTab = TBrowserTab::Receipts;
  // Cancel yields no lines at all.
  EXPECT_FALSE(browser.CurrentViewLines(TPrintChoice::Cancel).has_value());
  EXPECT_EQ(browser.CurrentViewLines(TPrintChoice::CurrentDocument), browser.ReceiptMemo);
  // Twelve matches print as six receipts, each receipt once.
  const auto all = browser.CurrentViewLines(TPrintChoice::AllDocuments);
  ASSERT_TRUE(all.has_value());
  // Each receipt once: eight lines and an empty one.
  EXPECT_EQ(all->size(), 6u * 9u);
  EXPECT_EQ(CountOccurrences(Text(*all), "PARAGON FISKALNY"), 6);

  browser.PrintoutDateFromChecked = browser.PrintoutDateToChecked = true;
  browser.PrintoutDateFromEd = EncodeDate(2009, 3, 5);
  browser.PrintoutDateToEd = EncodeDate(2009, 3, 7);
  // Item names are trimmed and upper-cased in the title, and a rate appears only when one is
  // given.
  browser.ItemStringGrid[3] = {" chleb ", "a"};
  browser.ItemStringGrid[4] = {"masło"_cp.data(), ""};
  EXPECT_EQ(Utf(browser.CurrentViewTitle()),
            "Wyniki wyszukiwania (ABC12345678)\r\n"
            "Zawiera tekst: SUMA\r\n"
            "Typ dokumentu: Paragon\r\n"
            "Data wydruku od: 05.03.2009\r\n"
            "Data wydruku do: 07.03.2009\r\n"
            "Zawiera towar \"CHLEB\" w stawce A\r\n"
            "Zawiera towar \"MASŁO\"");
}

TEST_F(ECopyBrowserTest, MemoryCardIsCopiedIntoTheArchive) {
  const fs::path card = tmp / "card" / "ABC12345.678";
  fs::create_directories(card);
  // The card holds the three printouts flat, taken from the fixture's group folder "0001".
  for (int n = 1; n <= 3; ++n) fs::copy_file(source / "0001" / Format("%04d.txt", n), card / Format("%04d.txt", n));
  browser.SourceKind = skCardDirectory;
  browser.SourceDir = card.string();
  browser.LoadSource();
  // The card folder's dot is dropped from the number.
  EXPECT_EQ(browser.UniqueNo, "ABC12345678");
  ASSERT_EQ(browser.PrintoutsSet.RecordCount(), 3u);
  const fs::path archived = tmp / "archive" / "CDData" / "ABC12345678";
  EXPECT_EQ(fs::path(browser.PrintoutsSet[0].File), archived / "0001" / "0001.txt");  // its group folder
  // range.txt is written into the archive copy.
  EXPECT_TRUE(fs::exists(archived / "range.txt"));
  EXPECT_NE(Text(browser.RangeReportMemo).find("Nr raportu:  0003"), std::string::npos);
}

TEST_F(ECopyBrowserTest, BrokenFilesStopTheRangeReport) {
  browser.SourceKind = skECopyDirectory;
  browser.SourceDir = source.string();
  // The first and the last header read; the middle file is not a daily report.
  test::WriteFile(source / "0001" / "0002.txt", "Plik: 0002.txt\r\nnothing else\r\n");
  try {
    browser.LoadSource();
    ADD_FAILURE();
  } catch (const EQuorvelError& e) {
    // The message names the file at fault.
    EXPECT_EQ(Utf(e.what()), (source / "0001" / "0002.txt").string() + ": Błędny format pliku");
  }
  // After the failure Loading is reset and the listing keeps its three rows, but the memo stays
  // empty.
  EXPECT_FALSE(browser.Loading);
  EXPECT_EQ(browser.PrintoutsSet.RecordCount(), 3u);
  EXPECT_TRUE(browser.RangeReportMemo.empty());
  // The last header does not read.
  test::WriteFile(source / "0001" / "0003.txt", "Plik: 0003.txt\r\n");
  try {
    browser.LoadSource();
    ADD_FAILURE();
  } catch (const EQuorvelError& e) {
    // A broken last header gives a different message, which names the header and the file.
    EXPECT_EQ(Utf(e.what()), "Błędne pliki: błędny nagłówek pliku " + (source / "0001" / "0003.txt").string());
  }
}

}  // namespace
}  // namespace quorvel
