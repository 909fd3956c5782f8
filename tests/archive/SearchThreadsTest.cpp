// The search on several threads gives the rows one thread gives, in the same order, for every
// kind of criterion, over a generated archive; and the rows it keeps share their file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/PrintoutIndex.h"
#include "archive/PrintoutScanner.h"
#include "base/Cp1250.h"
#include "base/DateTime.h"
#include "base/UserPrompts.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class SearchThreadsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TTempDir;
    const auto r = test::RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", (*dir_ / "ecopy").string(), "--files",
                                                       "9", "--size", "900000", "--seed", "5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(LoadECopyDirectory(files_, *dir_ / "ecopy", prompts_)); }

  TRCPSet Search(const TSearchRec& criteria, unsigned threads) {
    TRCPSet rcp;
    EXPECT_TRUE(SearchPrintouts(files_, criteria, rcp, prompts_, nullptr, {}, threads));
    return rcp;
  }

  static test::TTempDir* dir_;
  TSilentPrompts prompts_;
  TPrintoutsSet files_;
};

test::TTempDir* SearchThreadsTest::dir_ = nullptr;

void ExpectSameRows(const TRCPSet& a, const TRCPSet& b, const std::string& what) {
  ASSERT_EQ(a.RecordCount(), b.RecordCount()) << what;
  for (std::size_t i = 0; i < a.RecordCount(); ++i) {
    const TRCPSetRow &x = a[i], &y = b[i];
    ASSERT_TRUE(x.PrintoutNo == y.PrintoutNo && x.RCPNo == y.RCPNo && x.Type == y.Type && x.Date == y.Date &&
                x.File.str() == y.File.str() && x.StartLine == y.StartLine && x.EndLine == y.EndLine &&
                x.Line == y.Line)
        << what << ": row " << i << " differs";
  }
}

TEST_F(SearchThreadsTest, SeveralThreadsGiveTheRowsOfOne) {
  ASSERT_GE(files_.RecordCount(), 9u);
  struct TCase {
    std::string What;
    TSearchRec Criteria;
  };
  auto with = [](auto set) {
    TSearchRec c;
    set(c);
    return c;
  };
  const std::vector<TCase> cases = {
      {"no criterion", {}},
      {"common text", with([](TSearchRec& c) { c.Text = "SUMA PLN"; })},
      {"rarer text", with([](TSearchRec& c) { c.Text = "Krem do r"; })},
      {"absent text", with([](TSearchRec& c) { c.Text = "ZZQXWY"; })},
      {"printout numbers", with([](TSearchRec& c) { c.PrintoutNoFrom = 40, c.PrintoutNoTo = 900; })},
      {"document numbers", with([](TSearchRec& c) { c.DocNoFrom = 10, c.DocNoTo = 300; })},
      {"dates", with([](TSearchRec& c) { c.DateFrom = EncodeDate(2009, 1, 3), c.DateTo = EncodeDate(2009, 1, 6); })},
      {"invoices", with([](TSearchRec& c) { c.DocKind = kPrintoutInvoice; })},
      {"receipts of both kinds", with([](TSearchRec& c) { c.DocKind = kDocKindReceipts; })},
      {"tax letter", with([](TSearchRec& c) { c.TaxLetter = "B"; })},
      {"goods", with([](TSearchRec& c) { c.Items = {{"Krem", ""}, {"", "A"}}; })},
  };
  std::size_t nonEmpty = 0;
  for (const auto& c : cases) {
    const TRCPSet one = Search(c.Criteria, 1);
    if (!one.IsEmpty()) ++nonEmpty;
    for (const unsigned threads : {2u, 5u}) ExpectSameRows(Search(c.Criteria, threads), one, c.What);
  }
  EXPECT_GE(nonEmpty, cases.size() - 1) << "only the absent text finds nothing";
}

TEST_F(SearchThreadsTest, RowsOfOneFileShareItsName) {
  const TRCPSet rcp = Search({}, 2);
  ASSERT_GT(rcp.RecordCount(), 100u);
  std::size_t names = 1;
  for (std::size_t i = 1; i < rcp.RecordCount(); ++i) {
    if (rcp[i].File.str() != rcp[i - 1].File.str()) ++names;
    else EXPECT_TRUE(rcp[i].File.SharesWith(rcp[i - 1].File)) << i;
  }
  EXPECT_EQ(names, files_.RecordCount());
  // The one-thread way (the browser's callback) shares them too.
  TRCPSet serial = Search({}, 1);
  EXPECT_TRUE(serial[1].File.SharesWith(serial[0].File));
}

// A file in which a goods name that every hit needs stands nowhere is passed over after one look
// at the whole text; the rows must be those of the scan that reads every line (asked for the
// lines, the scan never passes a file over).
TEST_F(SearchThreadsTest, FilesPassedOverForAnAbsentGoodsNameLoseNoRow) {
  const std::vector<std::vector<TSearchItem>> cases = {
      {{"Krem", ""}},                          // in some files, written in mixed case
      {{"kReM", "A"}},                         // any letter case, with a tax letter
      {{"ZZQXWY", ""}},                        // nowhere
      {{"Krem", ""}, {"ZZQXWY", ""}},          // one of two nowhere
      {{AnsiString("Ł"_cp), ""}},              // an upper-case Polish letter
      {{AnsiString("łOw"_cp), ""}},            // a lower-case Polish letter among others
      {{"", "B"}},                             // a letter alone
  };
  std::size_t withRows = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    TSearchRec c;
    c.Items = cases[k];
    std::size_t rows = 0;
    for (const auto& file : files_) {
      std::string text;
      ReadWholeFile(file.File, text);
      std::vector<std::pair<int32_t, int32_t>> fast, full;
      ScanPrintoutText(c, text, file.File, [&fast](const TRcpData& r, int32_t line) {
        fast.emplace_back(r.PrintoutNo, line);
      });
      std::vector<AnsiString> lines;
      ScanPrintoutText(
          c, text, file.File, [&full](const TRcpData& r, int32_t line) { full.emplace_back(r.PrintoutNo, line); },
          nullptr, &lines);
      ASSERT_EQ(fast, full) << "case " << k << ", " << file.File;
      rows += fast.size();
    }
    if (rows > 0) ++withRows;
  }
  EXPECT_EQ(withRows, cases.size() - 2) << "only the cases with the absent name find nothing";
}

}  // namespace
}  // namespace quorvel
