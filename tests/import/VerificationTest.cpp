// The verification documents and the browser's checks, without a printer: canonical texts, the
// ".rcp" and ".drp" documents, and what the files of a generated archive give (the generator
// signs its printouts with the MD5 of the very texts the checks must rebuild).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>

#include "archive/QVDDeviceInfo.h"
#include "base/TextUtils.h"
#include "ecopy/md5.h"
#include "import/DailyReportDocument.h"
#include "import/PrintoutsVerification.h"
#include "import/ReceiptDocument.h"
#include "import/TPrintoutsBrowser.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// A daily report typed as on paper: printout 45, report 7, sales in A and C only.
TDailyReportDocument TypedReport() {
  TDailyReportDocument d;
  // Twelve characters with the blank; eleven once it is removed, which is the length the check
  // accepts.
  d.IDNoEdit = "abc 12345678";
  d.PrintoutDatePicker = EncodeDate(2009, 3, 5);
  // Only the time of day is read from this field; the date part is the zero date.
  d.PrintoutTimePicker = EncodeDateTime(1899, 12, 30, 21, 4);
  d.PrintoutNoEdit = "45";
  d.ReportNoEdit = "7";
  // A comma is taken as the decimal separator and the value is written with two decimals.
  d.SaleEdit[0] = "100,5";
  // Surrounding blanks are trimmed before the value is read.
  d.SaleEdit[2] = " 3.1 ";
  d.TotalEdit = "130";
  d.RCPCountEdit = "12";
  d.InvoiceCountEd = "0";
  d.TotalFromBeginEd = "9999.999";
  d.ControlNoEdit = "abcdef";
  return d;
}

// The canonical text from TypedReport, traced: "W", printout 45 padded to "000045", the date
// "05-03-2009", report 7 as "0007", the nets of A and C as "100.50" and "3.10" (empty rates add
// nothing), total "130.00", receipt count "12", invoice count "0", "9999.999" rounded to
// "10000.00", the time "21:04", then the unique number upper-cased with its blank kept.
TEST(DailyReportText, CanonicalFormFromTheFields) {
  const TReceiptText t = TypedReport().VerificationText();
  ASSERT_TRUE(t.Ok) << t.Message;
  EXPECT_EQ(t.Text, "W00004505-03-20090007100.503.10130.00120" "10000.0021:04ABC 12345678");

  TDailyReportDocument d = TypedReport();
  // Index 1 is rate B; its "2.00" lands after "3.10" and before the total.
  d.SaleFEdit[1] = "2";  // invoice nets follow all receipt nets
  EXPECT_EQ(d.VerificationText().Text, "W00004505-03-20090007100.503.102.00130.0012010000.0021:04ABC 12345678");
}

TEST(DailyReportText, FieldsThatStopTheCheck) {
  // Each case expects one of these two messages; the title is always the "bad data" text.
  const std::string bad("Błędne dane"_cp), unique("Błędna wartość \"Nr unikatowy\""_cp);
  struct TCase {
    const char* What;
    void (*Change)(TDailyReportDocument&);
    std::string Message;
  } cases[] = {
      {"printout number", [](TDailyReportDocument& d) { d.PrintoutNoEdit = "4x"; }, bad},
      {"empty report number", [](TDailyReportDocument& d) { d.ReportNoEdit = ""; }, bad},
      {"sale with two separators", [](TDailyReportDocument& d) { d.SaleEdit[6] = "1,2.3"; }, bad},
      {"invoice sale", [](TDailyReportDocument& d) { d.SaleFEdit[0] = "zł"; }, bad},
      {"empty total", [](TDailyReportDocument& d) { d.TotalEdit = ""; }, bad},
      {"cumulative total", [](TDailyReportDocument& d) { d.TotalFromBeginEd = "x"; }, bad},
      {"unique of 10", [](TDailyReportDocument& d) { d.IDNoEdit = "ABC1234567"; }, unique},
      {"unique of 12", [](TDailyReportDocument& d) { d.IDNoEdit = " ABC 123 456 789 "; }, unique},
  };
  // Each case starts from a fresh valid report and breaks one field, so the message can only come
  // from that field.
  for (const auto& c : cases) {
    TDailyReportDocument d = TypedReport();
    c.Change(d);
    const TReceiptText t = d.VerificationText();
    EXPECT_FALSE(t.Ok) << c.What;
    EXPECT_EQ(t.Message, c.Message) << c.What;
    EXPECT_EQ(t.Title, bad) << c.What;
    // The check shows the message, asks nobody and leaves the label alone.
    TScriptedPrompts prompts;
    // With no printer, a text that does not build ends as NotChecked after one message, not as a
    // negative answer.
    EXPECT_EQ(d.Check(nullptr, prompts), TVerifyOutcome::NotChecked) << c.What;
    ASSERT_EQ(prompts.Messages.size(), 1u) << c.What;
    EXPECT_EQ(prompts.Messages[0].Text, c.Message);
    EXPECT_EQ(d.VerificationLabel, "(niezweryfikowany)");
  }
}

// A text that builds but has no printer to compare against counts as a negative check, with the
// label set and no message box.
TEST(DailyReportText, NoPrinterIsANegativeAnswer) {
  TDailyReportDocument d = TypedReport();
  TScriptedPrompts prompts;
  EXPECT_EQ(d.Check(nullptr, prompts), TVerifyOutcome::Negative);
  EXPECT_EQ(d.VerificationLabel, "Weryfikacja negatywna!");
  EXPECT_TRUE(prompts.Messages.empty());
}

// ShowDailyRecord copies a fiscal-memory record into the window's edits, normalising some fields
// and copying others verbatim.
TEST(DailyReportText, ShowDailyRecordFillsTheWindowsFields) {
  RFMRecord r;
  r.Date = EncodeDateTime(2009, 3, 5, 21, 4);
  // Leading blanks and zeros are dropped, so " 0007" shows as "7".
  r.Number = " 0007";
  r.PrintoutNumber = "x";  // unreadable: 0
  r.Net[0] = "100,5";
  r.InvoiceNet[3] = "2";
  r.GrossTotal = "130.00";
  // The cumulative total is re-formatted: comma read as decimal point, two decimals written,
  // giving "9999.50".
  r.CumGross = "9999,5";
  // The net at 672 keeps its comma, unlike the cumulative total.
  r.ReceiptCount = "12";
  r.InvoiceCount = "1";
  TDailyReportDocument d;
  d.ShowDailyRecord(r, "ABC12345678", "C0DE");
  EXPECT_EQ(d.ReportNoEdit, "7");
  EXPECT_EQ(d.PrintoutNoEdit, "0");
  EXPECT_EQ(d.SaleEdit[0], "100,5");
  EXPECT_EQ(d.SaleFEdit[3], "2");
  EXPECT_EQ(d.TotalFromBeginEd, "9999.50");
  // The record's single date-time is split between the date picker and the time picker.
  EXPECT_EQ(d.PrintoutDatePicker, EncodeDate(2009, 3, 5));
  EXPECT_EQ(FormatDateTime("hh:nn", d.PrintoutTimePicker), "21:04");
  EXPECT_EQ(d.ControlNoEdit, "C0DE");
  EXPECT_EQ(d.IDNoEdit, "ABC12345678");
}

// Two items, "A" and the exempt symbol "ZW. ", with VAT 0.47 and total 2.50, so both symbol forms
// appear in the texts below.
TReceipt SampleReceipt(int32_t type) {
  TReceipt r;
  r.DocType = type;
  r.IssuedAt = EncodeDateTime(2009, 3, 5, 14, 7);
  r.AddItem("Chleb żytni"_cp, "A", TAmount::FromUnits(1));
  r.AddItem("Woda", "ZW. ", TAmount::FromUnits(2));
  r.VatTotal = TAmount::FromCents(47);
  r.Total = TAmount::FromCents(250);
  r.UniqueNo = "ABC 12345678";
  r.ControlNo = "ab12";
  return r;
}

TEST(ReceiptDocument, ShowReceiptAndTheTextOfEachType) {
  TReceiptDocument d;
  // DocType 4 maps to combo index 0, the same as an ordinary receipt.
  d.ShowReceipt(SampleReceipt(4));  // a pharmacy receipt is checked as a receipt
  EXPECT_EQ(d.Caption, "Weryfikacja paragonu");
  EXPECT_EQ(d.DocTypeCB, 0);
  EXPECT_EQ(d.ItemsGrid[2][2], "ZW. ");
  EXPECT_EQ(d.ItemsGrid[3][1], "");
  // For a receipt each symbol is cut to its first character, so "ZW. " becomes "Z"; names are
  // upper-cased and glued to their symbol with no separator.
  EXPECT_EQ(d.VerificationText().Text, "05-03-2009CHLEB ŻYTNIAWODAZ0.472.5014:07ABC 12345678"_cp);

  d.ShowReceipt(SampleReceipt(2));
  EXPECT_EQ(d.Caption, "Weryfikacja faktury");
  EXPECT_EQ(d.DocTypeCB, 1);
  // For an invoice, DocType 2 and combo index 1, the symbol "ZW. " is kept whole, trailing blank
  // included.
  EXPECT_EQ(d.VerificationText().Text, "05-03-2009CHLEB ŻYTNIAWODAZW. 0.472.5014:07ABC 12345678"_cp);

  // A row with a name and no symbol ends the items; "Paragon" makes it a receipt again.
  d.ItemsGrid[2][2] = "";
  d.ItemsGrid[3] = {"3", AnsiString("Masło"_cp), "B"};
  d.DocTypeCBChange(0);
  EXPECT_EQ(d.DocType, 1);
  EXPECT_EQ(d.VerificationText().Text, "05-03-2009CHLEB ŻYTNIA0.472.5014:07ABC 12345678"_cp);

  // Clearing blanks the names but keeps the row numbers in column 0 and the header row; row 255
  // exists, so the grid has at least 256 rows.
  d.ClearBTClick();
  EXPECT_EQ(d.ItemsGrid[1][1], "");
  EXPECT_EQ(d.ItemsGrid[1][0], "1");
  EXPECT_EQ(d.ItemsGrid[0][1], "Nazwa Towaru");
  EXPECT_EQ(d.ItemsGrid[255][0], "255");
}

// Each invalid field gives NotChecked with one message captioned "Błędne dane", naming the field.
TEST(ReceiptDocument, FieldsThatStopTheCheck) {
  struct TCase {
    void (*Change)(TReceiptDocument&);
    std::string_view Message;
  } cases[] = {
      {[](TReceiptDocument& d) { d.VATEdit = "0,4,7"; }, "Błędna wartość \"Razem VAT\""_cp},
      {[](TReceiptDocument& d) { d.TotalEdit = ""; }, "Błędna wartość \"Razem brutto\""_cp},
      {[](TReceiptDocument& d) { d.IDNoEdit = "ABC 1234567"; }, "Błędna wartość \"Nr unikatowy\""_cp},
  };
  for (const auto& c : cases) {
    TReceiptDocument d;
    d.ShowReceipt(SampleReceipt(1));
    // The label is set to the positive text first, so the test can see that a failed check does
    // not reset it.
    d.VerificationLabel = "Weryfikacja pozytywna!";
    c.Change(d);
    TScriptedPrompts prompts;
    EXPECT_EQ(d.Check(nullptr, prompts), TVerifyOutcome::NotChecked);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, c.Message);
    EXPECT_EQ(prompts.Messages[0].Caption, "Błędne dane"_cp);
    EXPECT_EQ(d.VerificationLabel, "Weryfikacja pozytywna!");
  }
}

// A .rcp document stores the edits as attributes and the grid cells as cell.column.row, only for
// cells that are not blank.
TEST(ReceiptDocument, RcpRoundTripKeepsEveryFieldAndOnlyFilledCells) {
  TTempDir dir;
  TReceiptDocument d;
  d.ShowReceipt(SampleReceipt(2));
  // 14:06 is 846 of 1440 minutes, stored as the day fraction "0,5875" with a decimal comma; the
  // date 2009-03-05 is stored as its serial 39877.
  d.PrintoutTimePicker = EncodeDateTime(1899, 12, 30, 14, 6);
  d.ItemsGrid[5][1] = "   ";  // blank: not saved
  d.ItemsGrid[7][2] = "C";
  d.SaveReceipt(dir / "doc.rcp");
  const std::string xml = ReadFile(dir / "doc.rcp");
  EXPECT_NE(xml.find("<Receipt IDNoEdit=\"ABC 12345678\" PrintoutDatePicker=\"39877\" PrintoutTimePicker=\"0,5875\" "
                     "TotalEdit=\"2.50\" VATEdit=\"0.47\" ControlNoEdit=\"ab12\" cell.1.1=\"Chleb żytni\" "
                     "cell.2.1=\"A\" cell.1.2=\"Woda\" cell.2.2=\"ZW. \" cell.2.7=\"C\" />"),
            std::string::npos)
      << xml;

  TReceiptDocument back;
  TScriptedPrompts prompts;
  ASSERT_TRUE(back.LoadReceipt(dir / "doc.rcp", prompts));
  // The document holds no type, so the invoice type is set again before the texts are compared.
  back.DocTypeCBChange(1);  // the type is not in the document
  EXPECT_EQ(back.VerificationText().Text, d.VerificationText().Text);
  // Row 0 is the header; from row 1 on, a blank cell must come back empty and every other cell
  // unchanged.
  for (int r = 1; r < TReceiptDocument::kGridRows; ++r)
    for (int c = 1; c <= 2; ++c)
      EXPECT_EQ(back.ItemsGrid[r][c], TrimView(d.ItemsGrid[r][c]).empty() ? "" : d.ItemsGrid[r][c]) << r << c;
  EXPECT_EQ(FormatDateTime("hh:nn", back.PrintoutTimePicker), "14:06");
  EXPECT_EQ(back.ControlNoEdit, "ab12");
  EXPECT_TRUE(prompts.Messages.empty());
}

// Four ways to fail: text that is not XML, a date attribute that is no number, a .drp whose root
// is not a receipt, and a missing file.
TEST(ReceiptDocument, DocumentsThatDoNotOpen) {
  TTempDir dir;
  WriteFile(dir / "text.rcp", "not XML at all <");
  WriteFile(dir / "date.rcp", "<?xml version=\"1.0\"?><Receipt IDNoEdit=\"X\" PrintoutDatePicker=\"jutro\"/>");
  TDailyReportDocument().SaveReport(dir / "report.drp");
  // Each failure shows one "cannot open" message and leaves the document's fields as they were,
  // "kept" included.
  for (const char* name : {"text.rcp", "date.rcp", "report.drp", "missing.rcp"}) {
    TReceiptDocument d;
    d.IDNoEdit = "kept";
    TScriptedPrompts prompts;
    EXPECT_FALSE(d.LoadReceipt(dir / name, prompts)) << name;
    ASSERT_EQ(prompts.Messages.size(), 1u) << name;
    EXPECT_EQ(prompts.Messages[0].Text, "Nie można otworzyć pliku"_cp);
    EXPECT_EQ(prompts.Messages[0].Caption, "Błąd"_cp);
    EXPECT_EQ(d.IDNoEdit, "kept") << name;
  }
  TDailyReportDocument r;
  TScriptedPrompts prompts;
  // The report loader refuses a file that is not XML in the same way, with one message.
  EXPECT_FALSE(r.LoadReport(dir / "text.rcp", prompts));
  EXPECT_EQ(prompts.Messages.size(), 1u);
}

// Unlike .rcp cells, every edit is written even when empty, in the window's order: rates A to G,
// then the invoice and total groups.
TEST(DailyReportDocument, DrpHoldsEveryEditInWindowOrderAndRoundTrips) {
  TTempDir dir;
  TDailyReportDocument d = TypedReport();
  d.SaveReport(dir / "r.drp");
  const std::string xml = ReadFile(dir / "r.drp");
  std::string expected = "<Data IDNoEdit=\"abc 12345678\" PrintoutNoEdit=\"45\" TotalEdit=\"130\" RCPCountEdit=\"12\" "
                         "ControlNoEdit=\"abcdef\" SaleAEdit=\"100,5\" SaleBEdit=\"\" SaleCEdit=\" 3.1 \" ";
  for (char s = 'D'; s <= 'G'; ++s) expected += std::string("Sale") + s + "Edit=\"\" ";
  expected += "ReportNoEdit=\"7\" ";
  for (const char* group : {"SaleF", "SaleTot", "SaleTotF"})
    for (char s = 'A'; s <= 'G'; ++s) expected += std::string(group) + s + "Edit=\"\" ";
  expected += "InvoiceCountEd=\"0\" TotalFromBeginEd=\"9999.999\" PrintoutDatePicker=\"39877\" PrintoutTimePicker=\"";
  EXPECT_NE(xml.find(expected), std::string::npos) << xml;

  TDailyReportDocument back;
  TScriptedPrompts prompts;
  ASSERT_TRUE(back.LoadReport(dir / "r.drp", prompts));
  // After a reload the canonical text must match, so no field that feeds it is lost or changed.
  EXPECT_EQ(back.VerificationText().Text, d.VerificationText().Text);
  EXPECT_EQ(back.SaleEdit, d.SaleEdit);
  EXPECT_EQ(back.ControlNoEdit, "abcdef");
}

// ---- over a generated archive ----

class GeneratedVerification : public ::testing::Test {
 protected:
  // A fixed clock and seed make the simulator write the same three signed files each run; the
  // folder is named by the unique number.
  void SetUp() override {
    TClock::SetForTests(EncodeDateTime(2024, 4, 2, 12, 0));
    dir = tmp / "ABC12345678";
    const auto r = test::RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", dir.string(), "--files", "3", "--seed",
                                                       "5", "--line-len", "48"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    browser.ArchiveRootDir = (tmp / "archive").string() + "/";
    browser.SourceKind = skECopyDirectory;
    browser.SourceDir = dir.string();
  }
  // The clock is released so that later tests see real time again.
  void TearDown() override { TClock::SetForTests(std::nullopt); }

  TTempDir tmp;
  fs::path dir;
  TScriptedPrompts prompts;
  TPrintoutsBrowser browser{prompts};
};

// Each receipt row is read back from its file and rebuilt; the MD5 of the rebuilt text must equal
// the printed control number.
TEST_F(GeneratedVerification, EveryReceiptAndInvoiceRebuildsTheTextItsControlNumberWasMadeOf) {
  browser.LoadSource();
  browser.ActiveTab = TBrowserTab::Receipts;
  browser.Search();
  ASSERT_GT(browser.RCPSet.RecordCount(), 20u);
  std::set<std::string> types;
  for (std::size_t row = 0; row < browser.RCPSet.RecordCount(); ++row) {
    browser.RcpRow = row;
    TReceipt receipt;
    ASSERT_TRUE(CheckReceiptBTClick(browser, receipt)) << row;
    TReceiptDocument doc;
    doc.ShowReceipt(receipt);
    const TReceiptText text = doc.VerificationText();
    ASSERT_TRUE(text.Ok) << text.Message;
    // MD5Hex is compared with the upper-cased control number, so case in the stored number does
    // not matter.
    EXPECT_EQ(MD5Hex(text.Text), AnsiUpperCase(doc.ControlNoEdit)) << browser.RCPSet[row].PrintoutNo;
    types.insert(std::string(browser.RCPSet[row].Type));
  }
  EXPECT_EQ(types.size(), 3u);  // receipts, invoices and pharmacy receipts
  EXPECT_TRUE(prompts.Messages.empty());

  // A row whose printout is not in its file any more.
  browser.RCPSet[0].PrintoutNo = 999999;
  browser.RcpRow = 0;
  TReceipt receipt;
  EXPECT_FALSE(CheckReceiptBTClick(browser, receipt));
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(prompts.Messages[0].Text, "Nie znaleziono paragonu spełniającego zadane kryteria"_cp);
  EXPECT_EQ(prompts.Messages[0].Caption, "Inforamcja");
}

TEST_F(GeneratedVerification, DailyReportCheckFillsTheWindowWithTheSignedText) {
  std::vector<std::unique_ptr<TDailyReportDocument>> windows;
  // Each call opens a new window held in the vector, so the test can inspect every one afterwards.
  const TOpenReportWindow open = [&windows]() -> TDailyReportDocument& {
    return *windows.emplace_back(std::make_unique<TDailyReportDocument>());
  };
  EXPECT_FALSE(DailyReportCheck(browser, open));  // nothing loaded yet: no window
  EXPECT_TRUE(windows.empty());
  browser.LoadSource();
  ASSERT_EQ(browser.PrintoutsSet.RecordCount(), 3u);
  // Report 1 also carries the fiscalisation, whose time (07:00) stands in its record's date; the
  // window shows the time the report was printed with, as for every other report.
  for (std::size_t row = 0; row < 3; ++row) {
    browser.FileRow = row;
    ASSERT_TRUE(DailyReportCheck(browser, open));
    const TDailyReportDocument& doc = *windows.back();
    const TReceiptText text = doc.VerificationText();
    ASSERT_TRUE(text.Ok) << text.Message;
    // For reports the control number is compared without upper-casing.
    EXPECT_EQ(MD5Hex(text.Text), doc.ControlNoEdit) << text.Text;
    EXPECT_EQ(doc.ReportNoEdit, std::to_string(row + 1));
    // The generated reports leave the per-rate totals empty.
    EXPECT_EQ(doc.SaleTotEdit[0], "");
  }
  // The chooser: "Anuluj" runs nothing, "Raport dobowy" opens a window.
  VerifyBTClick(browser, std::nullopt, open, nullptr, nullptr);
  EXPECT_EQ(windows.size(), 3u);
  EXPECT_TRUE(prompts.Messages.empty());
  // The chooser's default selection is the daily report, so one more window opens.
  VerifyBTClick(browser, TVerifyTypeChoice().Selected, open, nullptr, nullptr);
  EXPECT_EQ(windows.size(), 4u);
  // Fiscal-memory data: the window opens empty for typing.
  browser.IsECopy = false;
  ASSERT_TRUE(DailyReportCheck(browser, open));
  EXPECT_EQ(windows.back()->ReportNoEdit, "");
}

// Records the order of the progress callbacks and the states they were given, plus when progress
// was first shown.
class RecordingView : public TVerifyFileView {
 public:
  std::vector<std::string> Events;
  TVerifyFileState Shown, Result;
  std::chrono::steady_clock::time_point ShownAt;
  void ShowProgress(const TVerifyFileState& s) override {
    Events.push_back("show");
    Shown = s;
    ShownAt = std::chrono::steady_clock::now();
  }
  void HideProgress() override { Events.push_back("hide"); }
  void ShowResult(const TVerifyFileState& s) override {
    Events.push_back("result");
    Result = s;
  }
};

// ReadFileSignature splits a file into its data and the signature stored after them; the MD5 of
// the data must equal that signature.
TEST_F(GeneratedVerification, FileCheckReadsTheDataAndTheSignatureAfterThem) {
  browser.LoadSource();
  const fs::path file = browser.PrintoutsSet[1].File;
  AnsiString data, signature;
  ASSERT_TRUE(ReadFileSignature(file, data, signature));
  EXPECT_EQ(MD5Hex(data), AnsiUpperCase(signature));
  EXPECT_GT(data.size(), 128u);

  // Without a printer the answer is negative, after the progress window had 200 ms to paint.
  browser.FileRow = 1;
  RecordingView view;
  const auto t0 = std::chrono::steady_clock::now();
  // With no printer, FileCheck still shows progress, waits at least 200 ms, then hides it and
  // shows a negative result.
  EXPECT_EQ(FileCheck(browser, nullptr, &view), TVerifyOutcome::Negative);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  EXPECT_EQ(view.Events, (std::vector<std::string>{"show", "hide", "result"}));
  EXPECT_EQ(view.Shown.Caption, "Weryfikacja");
  EXPECT_EQ(view.Shown.Title, "Weryfikacja pliku");
  EXPECT_EQ(view.Shown.Comment, "Trwa weryfikacja pliku kopii elektronicznej. Może to potrwać kilka minut."_cp);
  EXPECT_EQ(view.Shown.Status, "Trwa weryfikacja");
  EXPECT_FALSE(view.Shown.OKEnabled);
  EXPECT_EQ(view.Result.Status, "Weryfikacja negatywna!");
  EXPECT_TRUE(view.Result.OKEnabled);
  // At least one message pump ran during the wait, so the window could paint.
  EXPECT_GE(prompts.Pumps, 1);
}

// Truncated copies of a good file: 200 bytes (no full header), the data without the signature, and
// half of the data.
TEST_F(GeneratedVerification, FilesThatDoNotReadAreReportedBeforeAnyCheck) {
  const fs::path good = dir / "0001" / "0002.txt";
  const std::string bytes = ReadFile(good);
  TReportFileHeader header;
  ASSERT_TRUE(ReadReportFileHeader(good, header));
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"no-header.txt", bytes.substr(0, 200)},
      {"no-signature.txt", bytes.substr(0, static_cast<std::size_t>(header.DataOffset + header.DataSize))},
      {"short-data.txt", bytes.substr(0, static_cast<std::size_t>(header.DataOffset + header.DataSize / 2))},
  };
  for (const auto& c : cases) {
    WriteFile(tmp / c.Name, c.Bytes);
    RecordingView view;
    TScriptedPrompts p;
    // Each is refused as NotChecked with one message before any progress is shown, which is why
    // the view records no events.
    EXPECT_EQ(VerifyECopyFile(tmp / c.Name, "ABC12345678", nullptr, p, &view), TVerifyOutcome::NotChecked) << c.Name;
    EXPECT_TRUE(view.Events.empty()) << c.Name;
    ASSERT_EQ(p.Messages.size(), 1u) << c.Name;
    EXPECT_EQ(p.Messages[0].Text, "Błędny plik lub brak dostępu"_cp);
    EXPECT_EQ(p.Messages[0].Caption, "Informacja");
  }
}

// The chooser starts on the daily report, and its caption and option texts are fixed.
TEST(VerifyTypeChoice, DailyReportIsPreselected) {
  TVerifyTypeChoice choice;
  EXPECT_EQ(choice.Selected, TVerifyTypeChoice::DailyReport);
  EXPECT_EQ(TVerifyTypeChoice::Caption(), "Wybór weryfikacji"_cp);
  EXPECT_EQ(TVerifyTypeChoice::OptionText(TVerifyTypeChoice::ECopyFile), "Plik kopii elektronicznej");
}

}  // namespace
}  // namespace quorvel
