// quorvel-cli verify against the printer simulator over a pseudo-terminal: receipts, invoices,
// pharmacy receipts, daily reports and whole files of a generated archive, the documents saved
// from the windows, and the inputs that must never reach the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive/PrintoutScanner.h"
#include "archive/QVDDeviceInfo.h"
#include "base/TextUtils.h"
#include "ecopy/md5.h"
#include "import/DailyReportDocument.h"
#include "import/PrintoutsVerification.h"
#include "import/ReceiptDocument.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProgram;
using test::TTempDir;
using test::WriteFile;

// The simulator's record of one check: kind, unique number, code, type, pieces, content, answer.
std::vector<std::vector<std::string>> LogLines(const fs::path& log) {
  // Fields are cut at each tab, keeping empty fields between two tabs, so "1\tA\t\t3" gives
  // {"1","A","","3"}; a missing log gives an empty list, which later tests read as "nothing was
  // sent".
  std::vector<std::vector<std::string>> out;
  std::string text = fs::exists(log) ? ReadFile(log) : "";
  for (std::string_view line : SplitLines(text)) {
    // Blank lines, such as one after the final newline, add no record.
    if (line.empty()) continue;
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string_view::npos; at = tab + 1)
      fields.emplace_back(line.substr(at, tab - at));
    // The text after the last tab is the final field, taken after the loop because no tab follows
    // it.
    fields.emplace_back(line.substr(at));
    out.push_back(fields);
  }
  return out;
}

// SetUp generates a three-file archive with a fixed seed; `file` is its second file, used both as
// a daily report and as a whole signed file.
class VerifyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", (dir / "gen").string(), "--files", "3", "--seed", "7"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    fs::create_directories(dir / "data");
    // The CLI gets this directory as its data root through QUORVEL_DATA_ROOT, so it reads and
    // writes only under the temporary directory.
    fs::create_directories(dir / "root");
    file = dir / "gen" / "0001" / "0002.txt";
  }
  // Every call goes to the simulator at dir/tty with a 2000 ms timeout; args is taken by value, so
  // the appended flags never change the caller's vector.
  test::TRunResult Cli(std::vector<std::string> args) {
    args.insert(args.end(), {"--port", (dir / "tty").string(), "--timeout", "2000"});
    return RunProgram(QUORVEL_CLI_PATH, args, {"QUORVEL_DATA_ROOT=" + (dir / "root").string()});
  }
  // The first printout of `kind` in the archive: its file and number.
  std::pair<fs::path, int32_t> FirstOf(int32_t kind) {
    TSearchRec criteria;
    criteria.DocKind = kind;
    criteria.StopAtFirst = true;
    for (const char* name : {"0001.txt", "0002.txt", "0003.txt"}) {
      int32_t number = -1;
      const fs::path f = dir / "gen" / "0001" / name;
      ScanPrintouts(criteria, f, [&number](const TRcpData& d, int32_t) { number = d.PrintoutNo; });
      if (number > 0) return {f, number};
    }
    return {file, -1};
  }
  // Loads the printout into the same document the windows use, so tests can build expected
  // verification texts and save .rcp files from it; on a failed lookup the EXPECT fails and an
  // empty document is returned.
  TReceiptDocument ReceiptOf(const std::pair<fs::path, int32_t>& printout) {
    TReceipt receipt;
    EXPECT_TRUE(FindPrintoutReceipt(printout.first, printout.second, receipt));
    TReceiptDocument doc;
    doc.ShowReceipt(receipt);
    return doc;
  }
  TTempDir dir;
  fs::path file;
};

TEST_F(VerifyE2E, EveryKindOfAGeneratedArchiveVerifiesPositive) {
  // The verify log records every check the printer receives, one tab-separated line each.
  test::TSimProcess sim("printer", dir / "data", dir / "tty", {"--verify-log", (dir / "log.txt").string()});
  ASSERT_TRUE(sim.Running());
  std::vector<std::string> texts;
  for (int32_t kind : {1, 2, 4}) {
    const auto printout = FirstOf(kind);
    ASSERT_GT(printout.second, 0) << kind;
    const auto r = Cli({"verify", "receipt", printout.first.string(), std::to_string(printout.second), "--json"});
    EXPECT_EQ(r.ExitCode, 0) << kind << r.Err;
    // The expected JSON is built from the local document's verification text, so the CLI and the
    // document must produce the same text byte for byte once converted to UTF-8.
    const TReceiptText text = ReceiptOf(printout).VerificationText();
    EXPECT_EQ(r.Out, "{\"Text\":\"" + Cp1250ToUtf8(text.Text) + "\",\"Positive\":true}\n");
    texts.push_back(text.Text);
  }
  auto r = Cli({"verify", "report", file.string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  TDailyReportDocument report;
  ReadDailyReportDocument(file, report);
  // A report prints its verification text, a newline, then the result label.
  EXPECT_EQ(r.Out, Cp1250ToUtf8(report.VerificationText().Text) + "\nWeryfikacja pozytywna!\n");

  r = Cli({"verify", "file", file.string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  AnsiString data, signature;
  ASSERT_TRUE(ReadFileSignature(file, data, signature));
  // For a whole file the printed text is the file's signature in upper case.
  EXPECT_EQ(r.Out, AnsiUpperCase(signature) + "\nWeryfikacja pozytywna!\n");

  // What reached the printer: the kinds, the unique number without spaces, the control numbers
  // in upper case, the texts, and the file in pieces of 128 bytes as hexadecimal digits.
  const auto log = LogLines(dir / "log.txt");
  // Five checks in order: the three receipts, the report, then the file; field 6, the printer's
  // answer, is "1" in each.
  ASSERT_EQ(log.size(), 5u);
  const char* kinds[] = {"1", "2", "1", "3", "4"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(log[i][0], kinds[i]) << i;
    EXPECT_EQ(log[i][1], "ABC12345678");
    EXPECT_EQ(log[i][6], "1");
  }
  // Field 3 holds the type: "3" for each receipt and "2" for the whole file.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(log[i][3], "3");
  EXPECT_EQ(log[3][2], report.ControlNoEdit);
  EXPECT_EQ(log[4][3], "2");
  std::string pieces;
  // Pieces of at most 128 bytes, so 300 bytes of data give "128,128,44".
  for (size_t at = 0; at < data.size(); at += 128) pieces += (at ? "," : "") + std::to_string(std::min<size_t>(128, data.size() - at));
  EXPECT_EQ(log[4][4], pieces);
  std::string hex;
  // The file is sent as two upper-case hexadecimal digits per byte.
  for (unsigned char c : data) hex += Format("%02X", c);
  EXPECT_EQ(log[4][5], hex);
}

TEST_F(VerifyE2E, AChangedDocumentOrFileVerifiesNegative) {
  test::TSimProcess sim("printer", dir / "data", dir / "tty");
  TReceiptDocument receipt = ReceiptOf(FirstOf(1));
  TDailyReportDocument report;
  ReadDailyReportDocument(file, report);
  // The unchanged copies must verify positive, so a negative result for the others can come only
  // from their one change.
  receipt.SaveReceipt(dir / "same.rcp");
  report.SaveReport(dir / "same.drp");
  {
    // Each variant starts again from the original, so each saved file differs in exactly one
    // field.
    TReceiptDocument d = receipt;
    d.ItemsGrid[1][1] += "X";
    d.SaveReceipt(dir / "item.rcp");
    d = receipt;
    // The total grows by one cent, the smallest change of an amount.
    d.TotalEdit = AmountToStr2(AmountOf(d.TotalEdit) + TAmount::FromCents(1));
    d.SaveReceipt(dir / "total.rcp");
    d = receipt;
    // The picker holds fractions of a day, and 1/1440 of a day is one minute.
    d.PrintoutTimePicker += 1.0 / 1440;
    d.SaveReceipt(dir / "time.rcp");
    TDailyReportDocument r = report;
    // Appending "0" turns a count such as "5" into "50".
    r.RCPCountEdit += "0";
    r.SaveReport(dir / "count.drp");
  }
  std::string bytes = ReadFile(file);
  TReportFileHeader header;
  ASSERT_TRUE(ReadReportFileHeader(file, header));
  // XOR with 0x01 always changes the byte; with a data offset of 100 and a size of 1000, byte 600
  // in the middle of the signed data flips.
  bytes[static_cast<size_t>(header.DataOffset + header.DataSize / 2)] ^= 0x01;
  WriteFile(dir / "byte.txt", bytes);

  struct TCase {
    std::vector<std::string> Args;
    int Exit;
  } cases[] = {
      {{"verify", "receipt", "--document", (dir / "same.rcp").string()}, 0},
      {{"verify", "receipt", "--document", (dir / "item.rcp").string()}, 3},
      {{"verify", "receipt", "--document", (dir / "total.rcp").string()}, 3},
      {{"verify", "receipt", "--document", (dir / "time.rcp").string()}, 3},
      {{"verify", "report", "--document", (dir / "same.drp").string()}, 0},
      {{"verify", "report", "--document", (dir / "count.drp").string()}, 3},
      {{"verify", "file", (dir / "byte.txt").string()}, 3},
  };
  // Exit 3 means a negative verification, and the last line of output states the result either
  // way.
  for (const auto& c : cases) {
    const auto r = Cli(c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit) << c.Args[3] << r.Err;
    const std::string label = c.Exit == 0 ? "Weryfikacja pozytywna!\n" : "Weryfikacja negatywna!\n";
    EXPECT_TRUE(r.Out.ends_with(label)) << c.Args[3] << r.Out;
  }
}

TEST_F(VerifyE2E, LongTextsGoInPiecesAndPolishLettersInMazovia) {
  test::TSimProcess sim("printer", dir / "data", dir / "tty", {"--verify-log", (dir / "log.txt").string()});
  TReceiptDocument d;
  d.IDNoEdit = "ABC 123 456 78";
  d.PrintoutDatePicker = EncodeDate(2009, 3, 5);
  d.PrintoutTimePicker = EncodeDateTime(1899, 12, 30, 14, 7);
  // Thirty item rows of Polish text push the verification text past 512 bytes.
  for (int r = 1; r <= 30; ++r) {
    d.ItemsGrid[static_cast<size_t>(r)][1] = AnsiString("żółw świętej łąki "_cp) + std::to_string(r);
    d.ItemsGrid[static_cast<size_t>(r)][2] = "a";
  }
  d.VATEdit = "0,47";
  d.TotalEdit = "2,5";
  const AnsiString text = d.VerificationText().Text;
  // Between 512 and 768 bytes the text goes in exactly three pieces of 256.
  ASSERT_GT(text.size(), 512u);
  ASSERT_LT(text.size(), 768u);
  // The control number is computed from the same text, so the check passes only if the CLI
  // rebuilds that exact text from the saved document.
  d.ControlNoEdit = AnsiLowerCase(MD5Hex(text));  // sent in upper case
  d.SaveReceipt(dir / "long.rcp");

  auto r = Cli({"verify", "receipt", "--document", (dir / "long.rcp").string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const auto log = LogLines(dir / "log.txt");
  ASSERT_EQ(log.size(), 1u);
  // A text of 600 bytes gives "256,256,88".
  EXPECT_EQ(log[0][4], Format("256,256,%zu", text.size() - 512));
  // "ŻÓŁW ŚWIĘTEJ ŁĄKI" in Mazovia: Ż A1, Ó A3, Ł 9C, Ś 98, Ę 90, Ą 8F.
  EXPECT_NE(log[0][5].find("\xA1\xA3\x9CW \x98WI\x90TEJ \x9C\x8FKI 1A"), std::string::npos);
  // No Windows-1250 "Ż" may remain, so every letter was converted before sending.
  EXPECT_EQ(log[0][5].find("Ż"_cp), std::string::npos);
  EXPECT_EQ(r.Out, Cp1250ToUtf8(text) + "\nWeryfikacja pozytywna!\n");
}

TEST_F(VerifyE2E, APrinterThatSaysNoOrIsNotThereIsNegative) {
  TReceiptDocument doc = ReceiptOf(FirstOf(1));
  doc.SaveReceipt(dir / "doc.rcp");
  {
    // The printer answers the check with "no": exit 3, and the JSON carries Positive false.
    test::TSimProcess sim("printer", dir / "data", dir / "tty", {"--deny-verify"});
    const auto r = Cli({"verify", "receipt", "--document", (dir / "doc.rcp").string(), "--json"});
    EXPECT_EQ(r.ExitCode, 3) << r.Err;
    EXPECT_TRUE(r.Out.ends_with(",\"Positive\":false}\n")) << r.Out;
  }
  {
    // The printer never answers; the CLI is called directly with a 300 ms timeout instead of Cli's
    // 2000 ms, and the silence also counts as negative.
    test::TSimProcess sim("printer", dir / "data", dir / "tty", {"--silent-after", "0"});
    const auto r = RunProgram(QUORVEL_CLI_PATH, {"verify", "report", file.string(), "--port", (dir / "tty").string(),
                                                 "--timeout", "300"},
                              {"QUORVEL_DATA_ROOT=" + (dir / "root").string()});
    EXPECT_EQ(r.ExitCode, 3) << r.Err;
    EXPECT_TRUE(r.Out.ends_with("Weryfikacja negatywna!\n"));
  }
  // With no simulator on the port the failure still ends as a negative result, exit 3, not as an
  // error.
  const auto r = Cli({"verify", "file", file.string()});  // nothing on the port
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  EXPECT_TRUE(r.Out.ends_with("Weryfikacja negatywna!\n"));
}

TEST_F(VerifyE2E, BadInputIsReportedAndNeverReachesThePrinter) {
  test::TSimProcess sim("printer", dir / "data", dir / "tty", {"--verify-log", (dir / "log.txt").string()});
  TReceiptDocument receipt = ReceiptOf(FirstOf(1));
  // A plain text file that is not a saved document.
  WriteFile(dir / "text.rcp", "Paragon nr 1\n");
  receipt.TotalEdit = "dwa";
  receipt.SaveReceipt(dir / "total.rcp");
  // A fresh receipt, so the unique-number file carries no trace of the bad total set above.
  receipt = ReceiptOf(FirstOf(1));
  // Ten characters, one short of the generated unique number.
  receipt.IDNoEdit = "ABC1234567";
  receipt.SaveReceipt(dir / "unique.rcp");
  TDailyReportDocument report;
  ReadDailyReportDocument(file, report);
  report.PrintoutNoEdit = "4 5";
  report.SaveReport(dir / "number.drp");
  const std::string bytes = ReadFile(file);
  // Only the first 300 bytes, so the file cannot be read as a whole report file.
  WriteFile(dir / "header.txt", bytes.substr(0, 300));
  TReportFileHeader header;
  ASSERT_TRUE(ReadReportFileHeader(file, header));
  // Cut right after the data, so the signature is missing.
  WriteFile(dir / "unsigned.txt", bytes.substr(0, static_cast<size_t>(header.DataOffset + header.DataSize)));

  struct TCase {
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
      {{"verify", "receipt", "--document", (dir / "text.rcp").string()}, "Błąd: Nie można otworzyć pliku"},
      {{"verify", "receipt", "--document", (dir / "none.rcp").string()}, "Błąd: Nie można otworzyć pliku"},
      {{"verify", "receipt", "--document", (dir / "total.rcp").string()}, "Błędne dane: Błędna wartość \"Razem brutto\""},
      {{"verify", "receipt", "--document", (dir / "unique.rcp").string()}, "Błędne dane: Błędna wartość \"Nr unikatowy\""},
      {{"verify", "report", "--document", (dir / "number.drp").string()}, "Błędne dane: Błędne dane"},
      {{"verify", "report", "--document", (dir / "text.rcp").string()}, "Błąd: Nie można otworzyć pliku"},
      {{"verify", "file", (dir / "header.txt").string()}, "Informacja: Błędny plik lub brak dostępu"},
      {{"verify", "file", (dir / "unsigned.txt").string()}, "Informacja: Błędny plik lub brak dostępu"},
      {{"verify", "file", file.string(), "--unique", "ABC1234567"}, "Błędne dane: Błędna wartość \"Nr unikatowy\""},
      {{"verify", "file", file.string(), "--unique", ""}, "Błędne dane: Błędna wartość \"Nr unikatowy\""},
      {{"verify", "receipt", file.string(), "999999"}, "Nie znaleziono paragonu spełniającego zadane kryteria"},
  };
  // Each bad input ends with exit 1, its message on standard error and nothing on standard output.
  for (const auto& c : cases) {
    const auto r = Cli(c.Args);
    EXPECT_EQ(r.ExitCode, 1) << c.Args.back() << r.Out;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.Args.back() << r.Err;
    EXPECT_EQ(r.Out, "") << c.Args.back();
  }
  // An empty log proves that none of the inputs above reached the printer.
  EXPECT_TRUE(LogLines(dir / "log.txt").empty());

  // Exit 2 marks usage errors: a missing subcommand or file, an unknown subcommand or type, or a
  // receipt without its number.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"verify"}, {"verify", "paragon"}, {"verify", "receipt", file.string()},
        {"verify", "receipt", "--document", "a.rcp", "--type", "rachunek"}, {"verify", "file"}}) {
    EXPECT_EQ(Cli(args).ExitCode, 2) << args.back();
  }
  // Run without Cli, so --port is absent, which is also a usage error.
  EXPECT_EQ(RunProgram(QUORVEL_CLI_PATH, {"verify", "file", file.string()}).ExitCode, 2);  // no --port
}

}  // namespace
}  // namespace quorvel
