// quorvel-cli ls, search, show and receipt over archives that quorvel-sim generates.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/Cp1250.h"
#include "base/TextUtils.h"
#include "support/TestSupport.h"

using quorvel::test::RunProgram;
using quorvel::test::TTempDir;

namespace {

// Unlike the shared fixture's Cli, this one makes the temp directory itself the data root, so the
// generated archive under ecopy sits beside the program's data.
quorvel::test::TRunResult Cli(const TTempDir& root, const std::vector<std::string>& args) {
  return RunProgram(QUORVEL_CLI_PATH, args, {"QUORVEL_DATA_ROOT=" + root.Path().string()});
}

// Each test starts from three generated files of about 40 KB. The fixed seed gives the same
// printouts on every run.
class IndexCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto r = RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", Dir(), "--files", "3", "--size", "40K",
                                                 "--seed", "5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
  std::string Dir() const { return (root_ / "ecopy").string(); }
  // With --json each output line is one JSON object, parsed line by line. A nonzero exit is
  // reported, but the rows read are still returned.
  std::vector<nlohmann::json> Search(const std::vector<std::string>& criteria) {
    std::vector<std::string> args = {"search", Dir(), "--json", "--quiet"};
    args.insert(args.end(), criteria.begin(), criteria.end());
    const auto r = Cli(root_, args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<nlohmann::json> rows;
    std::istringstream in(r.Out);
    for (std::string line; std::getline(in, line);) rows.push_back(nlohmann::json::parse(line));
    return rows;
  }
  TTempDir root_;
};

// 12ab.txt and 0000.txt sit among the generated files but must not be listed: only the three
// numbered files appear, from 1, and each line starts with the number and a tab.
TEST_F(IndexCommands, LsListsNumberedFilesOnly) {
  quorvel::test::WriteFile(root_ / "ecopy" / "12ab.txt", "x");
  quorvel::test::WriteFile(root_ / "ecopy" / "0000.txt", "x");
  auto r = Cli(root_, {"ls", Dir(), "--quiet"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::istringstream in(r.Out);
  std::vector<std::string> numbers;
  for (std::string line; std::getline(in, line);) numbers.push_back(line.substr(0, line.find('\t')));
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3"}));
  // --numbers 2 2 limits the list to file 2; a missing directory exits with 1.
  r = Cli(root_, {"ls", Dir(), "--numbers", "2", "2", "--quiet"});
  EXPECT_EQ(r.Out.substr(0, 2), "2\t");
  EXPECT_EQ(Cli(root_, {"ls", (root_ / "nic").string()}).ExitCode, 1);
}

// With no text to match, each row points at its printout's first line, and no printout number
// repeats.
TEST_F(IndexCommands, SearchWithoutCriteriaListsEveryPrintoutOnce) {
  const auto rows = Search({});
  ASSERT_GT(rows.size(), 5u);
  std::set<int> numbers;
  std::set<std::string> types;
  for (const auto& row : rows) {
    EXPECT_EQ(row["Line"], row["StartLine"]);
    EXPECT_LT(row["StartLine"].get<int>(), row["EndLine"].get<int>());
    EXPECT_TRUE(numbers.insert(row["PrintoutNo"].get<int>()).second) << row.dump();
    types.insert(row["Type"].get<std::string>());
  }
  EXPECT_TRUE(types.count("Paragon"));
  EXPECT_TRUE(types.count("Faktura"));
  // --type takes a word such as paragony or faktura, and only rows of the matching Type come back.
  for (const auto& row : Search({"--type", "paragony"})) EXPECT_NE(row["Type"], "Faktura");
  for (const auto& row : Search({"--type", "faktura"})) EXPECT_EQ(row["Type"], "Faktura");
}

TEST_F(IndexCommands, SearchForATextListsTheLinesThatHoldIt) {
  const auto all = Search({});
  // A text taken from the middle of a receipt: its item line.
  const auto& first = all.front();
  const std::string file = first["File"];
  const auto bytes = quorvel::test::ReadFile(file);
  const auto lines = quorvel::SplitLines(bytes);
  std::string needle;
  // The needle is the first five bytes of the first line, inside the first printout, that has a
  // no-break space after its fifth byte.
  for (int i = first["StartLine"].get<int>(); i <= first["EndLine"].get<int>() && needle.empty(); ++i)
    if (const auto nb = lines[i].find('\xA0'); nb != std::string::npos && nb > 5) needle = std::string(lines[i].substr(0, 5));
  ASSERT_FALSE(needle.empty());
  // The files hold Windows-1250 while the arguments are UTF-8, so the needle is converted before
  // it is passed. Each hit's line, read back from the file, must hold the original bytes and lie
  // inside its printout.
  const auto hits = Search({"--text", quorvel::Cp1250ToUtf8(needle)});
  ASSERT_FALSE(hits.empty());
  for (const auto& row : hits) {
    const std::string text = quorvel::test::ReadFile(row["File"]);  // the lines below are views of it
    const auto l = quorvel::SplitLines(text);
    EXPECT_NE(l[row["Line"].get<int>()].find(needle), std::string::npos);
    EXPECT_GE(row["Line"].get<int>(), row["StartLine"].get<int>());
    EXPECT_LE(row["Line"].get<int>(), row["EndLine"].get<int>());
  }
}

// Quiet, the rows go out file by file while later files are still scanned; with progress lines,
// after the search. Either way a scan error leaves the rows found before it written.
TEST_F(IndexCommands, SearchWritesTheRowsFoundBeforeAnError) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Dir()))
    if (e.path().extension() == ".txt" && e.path().filename() != "idhist.txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 2u);
  // In the last file in sorted order, the text after the second nr wydr. is replaced by brak. The
  // eight characters of the label stay and the rest of that line goes, so the file's first
  // printout still reads and the second one fails.
  std::string bytes = quorvel::test::ReadFile(files.back().string());
  const std::size_t second = bytes.find("nr wydr.", bytes.find("nr wydr.") + 1);
  ASSERT_NE(second, std::string::npos);
  bytes.replace(second + 8, bytes.find_first_of("\r\n", second) - second - 8, "brak");
  quorvel::test::WriteFile(files.back(), bytes);
  // The same search runs quiet and with progress lines. Both must fail with exit code 1 and write
  // the same rows.
  const auto quiet = Cli(root_, {"search", Dir(), "--quiet"});
  const auto shown = Cli(root_, {"search", Dir()});
  EXPECT_EQ(quiet.ExitCode, 1);
  EXPECT_EQ(shown.ExitCode, 1);
  EXPECT_NE(quiet.Err.find("Brak numeru wydruku"), std::string::npos) << quiet.Err;
  EXPECT_EQ(quiet.Out, shown.Out);
  // Every earlier file's rows, and the first printout of the spoilt one.
  EXPECT_NE(quiet.Out.find(files.front().string()), std::string::npos);
  EXPECT_NE(quiet.Out.find(files.back().string()), std::string::npos);
}

TEST_F(IndexCommands, ReceiptAndShowOfAFoundPrintout) {
  for (const auto& row : Search({})) {
    SCOPED_TRACE(row.dump());
    // Every found printout opens as a receipt. DocType 2 goes with an invoice, and the text ends
    // in the 12-character ABC 12345678.
    const auto r = Cli(root_, {"receipt", row["File"], std::to_string(row["PrintoutNo"].get<int>()), "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto receipt = nlohmann::json::parse(r.Out);
    EXPECT_EQ(receipt["DocType"] == 2, row["Type"] == "Faktura");
    EXPECT_EQ(receipt["StartLine"], row["StartLine"]);
    ASSERT_TRUE(receipt["Text"].is_string());
    const std::string text = receipt["Text"];
    EXPECT_EQ(text.substr(text.size() - 12), "ABC 12345678");
    EXPECT_FALSE(receipt["Items"].empty());
  }
  const auto all = Search({});
  const auto& row = all.front();
  const int start = row["StartLine"], end = row["EndLine"];
  // show prints the lines from StartLine to EndLine inclusive, so it writes end - start + 1
  // newlines.
  const auto shown = Cli(root_, {"show", row["File"], std::to_string(start), std::to_string(end)});
  ASSERT_EQ(shown.ExitCode, 0) << shown.Err;
  EXPECT_EQ(std::count(shown.Out.begin(), shown.Out.end(), '\n'), end - start + 1);
  EXPECT_EQ(shown.Out.find("\xC2\xA4"), std::string::npos);  // the markers are blanked
  // An end past the file exits with 1, non-numeric line numbers are a usage error with 2, and a
  // printout number not in the file exits with 1.
  EXPECT_EQ(Cli(root_, {"show", row["File"], "5", "100000"}).ExitCode, 1);
  EXPECT_EQ(Cli(root_, {"show", row["File"], "a", "b"}).ExitCode, 2);
  EXPECT_EQ(Cli(root_, {"receipt", row["File"], "999999"}).ExitCode, 1);
}

}  // namespace
