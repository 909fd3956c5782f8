/*
 * Runs quorvel-cli's report command on fixture folders and checks its printed text, exit status
 * and the files it leaves. The fiscal-memory test tries a number range, a summary and a date range
 * over one five-record folder. The electronic-copy test writes three fixture days and derives the
 * expected gross total from them. The last test drives a table of bad arguments to exit status 1
 * or 2, each with a message fragment.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/uDailyRecord.h"
#include "base/Cp1250.h"
#include "import/ECopyFixtures.h"
#include "cli/CliTestFixtures.h"
#include "support/TestSupport.h"

using namespace quorvel;
using quorvel::test::Cli;
using quorvel::test::FiscalMemory;
using quorvel::test::RunProgram;
using quorvel::test::TTempDir;

namespace {

namespace fs = std::filesystem;

TEST(CliReport, FiscalMemoryDirectoryAndItsRange) {
  TTempDir root;
  const fs::path dir = FiscalMemory(root, "ABC12345678", 5);
  auto r = Cli(root, {"report", "fm", dir.string(), "--numbers", "2", "4"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  for (int n = 1; n <= 5; ++n) {
    EXPECT_TRUE(fs::exists(dir / Format("%04d.txt", n))) << n;
    // All five record files must exist, yet a report's header line may appear only for numbers
    // inside the requested range 2..4.
    EXPECT_EQ(r.Out.find(Format("Nr raportu:  %04d", n)) != std::string::npos, n >= 2 && n <= 4) << n;
  }
  EXPECT_NE(r.Out.find("ŁĄCZNY RAPORT OKRESOWY"), std::string::npos);
  EXPECT_NE(r.Out.find("PLN 36.90"), std::string::npos);
  // range.txt holds what was printed, in Windows-1250 with CR LF.
  std::string printed;
  // Rebuilds the expected range.txt from the printed text: each byte in CP1250, and each LF
  // preceded by CR, so "a\nb" becomes "a\r\nb".
  for (char c : Utf8ToCp1250(r.Out)) {
    if (c == '\n') printed += '\r';
    printed += c;
  }
  EXPECT_EQ(printed, quorvel::test::ReadFile(dir / "range.txt"));

  r = Cli(root, {"report", "fm", dir.string(), "--summary"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out.find("Nr raportu:"), std::string::npos);
  // With --summary no per-report header is printed, and the range line shows the first and last
  // numbers, 1 and 5, right-aligned.
  EXPECT_NE(r.Out.find("Zakres nr: " + std::string(16, ' ') + "         1          5"), std::string::npos);

  r = Cli(root, {"report", "fm", dir.string(), "--dates", "02-03-2024", "03-03-2024"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // Only report 3 may fall between the two dates; report 4 must not appear.
  EXPECT_NE(r.Out.find("Nr raportu:  0003"), std::string::npos);
  EXPECT_EQ(r.Out.find("Nr raportu:  0004"), std::string::npos);
}

TEST(CliReport, ElectronicCopyDirectory) {
  TTempDir root;
  const fs::path dir = root / "src" / "ABC12345678";
  long cents = 0;
  for (int n = 1; n <= 3; ++n) {
    quorvel::test::TDayFixture day;
    day.ReportNo = n;
    day.Day = 4 + n;
    day.Receipts = n + 1;
    day.FirstPrintout = 10 * n;
    day.Write(dir);
    // Sums each day's gross so the expected total follows the fixtures: 3690 cents, for instance,
    // would read "PLN 36.90".
    cents += day.GrossCents();
  }
  const auto r = Cli(root, {"report", "ecopy", dir.string(), "--summary"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find(Format("PLN %ld.%02ld", cents / 100, cents % 100)), std::string::npos) << r.Out;
  // The range file goes under the data root's CDData/<unique number> folder, not into the source
  // folder.
  EXPECT_TRUE(fs::exists(root / "data" / "CDData" / "ABC12345678" / "range.txt"));

  const auto noCards = Cli(root, {"report", "ecopy", dir.string(), "--card", "1"});
  // Fixture days carry no card history, so --card is refused with exit status 1 and not with the
  // usage status 2.
  EXPECT_EQ(noCards.ExitCode, 1);
  EXPECT_NE(noCards.Err.find("historii kart"), std::string::npos) << noCards.Err;
}

TEST(CliReport, ErrorsAndUsage) {
  TTempDir root;
  fs::create_directories(root / "XYZ");
  const struct {
    std::vector<std::string> Args;
    int Exit;
    const char* Err;
  } cases[] = {
      {{"report", "fm", (root / "XYZ").string()}, 1, "Brak numeru unikatowego lub komunikacji"},
      {{"report", "fm", (root / "missing").string()}, 1, "Brak katalogu"},
      {{"report", "tape", (root / "XYZ").string()}, 2, "fm albo ecopy"},
      {{"report", "fm", (root / "XYZ").string(), "--numbers", "abc", "10"}, 2, "--numbers"},
      {{"report", "fm", (root / "XYZ").string(), "--dates", "1-1-2024", "02-01-2024"}, 2, "dd-mm-yyyy"},
      {{"report", "fm", (root / "XYZ").string(), "--card", "1"}, 2, "--card"},
  };
  // Status 2 marks wrong usage (unknown kind, unreadable number or date, --card with fm), and
  // status 1 marks a folder that is missing or is no device's.
  for (const auto& c : cases) {
    const auto r = Cli(root, c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit) << c.Args[1] << " " << r.Err;
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
  // An archive directory without record files is no error.
  fs::create_directories(root / "ABC12345678");
  // A folder named by a unique number but holding no records ends with status 0 and prints
  // nothing.
  const auto empty = Cli(root, {"report", "fm", (root / "ABC12345678").string()});
  EXPECT_EQ(empty.ExitCode, 0) << empty.Err;
  EXPECT_TRUE(empty.Out.empty());
}

}  // namespace
