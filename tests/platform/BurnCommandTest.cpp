// quorvel-cli burn end to end: the image it writes under the C locale, read back by another
// tool (osirrox of the xorriso package) from its Joliet tree.
#include <gtest/gtest.h>

#include "platform/BurnFixture.h"

namespace quorvel::test {
namespace {

// Maps each regular file under dir, at any depth, to its bytes. The key is its path relative to
// dir with a leading slash, the same shape ExpectedTree builds, e.g. "/XYZ87654321/2009/0001.txt".
// Folders get no entry, so an empty folder on the disc would go unnoticed here.
std::map<std::string, std::string> FilesUnder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files["/" + fs::relative(e.path(), dir).string()] = ReadFile(e.path());
  return files;
}

class BurnCommandTest : public ::testing::Test {
 protected:
  // The data root is passed by environment. LC_ALL=C means names with Polish letters must reach
  // the disc without help from the caller's character set.
  TRunResult Cli(const std::vector<std::string>& args, const fs::path& root) {
    return RunProgram(QUORVEL_CLI_PATH, args, {"QUORVEL_DATA_ROOT=" + root.string(), "LC_ALL=C"});
  }
  TTempDir tmp;
};

TEST_F(BurnCommandTest, WritesEveryDeviceToAnImageThatAnotherToolReadsBack) {
  const fs::path fm = MakeFiscalMemoryArchive(tmp / "root");
  const fs::path image = tmp / "archiwum.iso";
  // A "stdio:" drive makes the burn write an image file at that path instead of using a physical
  // recorder.
  const auto r = Cli({"burn", "--device", "all", "--drive", "stdio:" + image.string()}, tmp / "root");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // "15/15" is each device's 4 record files plus range.txt, the Polish name and the long name (7 ×
  // 2 = 14), plus XYZ87654321/2009/0001.txt.
  for (const char* step : {"Weryfikacja dysku...", "Nagrywanie...", "Pliki: 15/15 (100%)", "Koniec"})
    EXPECT_NE(r.Err.find(step), std::string::npos) << step << "\n" << r.Err;

  // The Joliet tree, as a Windows reader sees the disc, extracted with names in UTF-8.
  const fs::path out = tmp / "joliet";
  // Rock Ridge is turned off so osirrox has to take names from the Joliet tree, which is where the
  // cut and the Polish letters are tested.
  const auto x = RunProgram("/usr/bin/osirrox", {"-indev", image.string(), "-rockridge", "off", "-extract", "/",
                                                 out.string()},
                            {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(x.ExitCode, 0) << x.Err;
  std::map<std::string, std::string> expected;
  for (const char* device : {"ABC12345678", "XYZ87654321"}) ExpectedTree(fm / device, std::string("/") + device, expected);
  const auto got = FilesUnder(out);
  // The path lists are compared first so that a mismatch shows readable names, because the byte
  // comparison below only says "bytes differ".
  std::vector<std::string> expectedNames, gotNames;
  for (const auto& [p, b] : expected) expectedNames.push_back(p);
  for (const auto& [p, b] : got) gotNames.push_back(p);
  EXPECT_EQ(gotNames, expectedNames);
  EXPECT_TRUE(got == expected) << "bytes differ";
  // The 43-character name must appear only as its first 31 characters.
  EXPECT_EQ(got.count("/XYZ87654321/" + kLongNameCut), 1u);
  EXPECT_EQ(got.count("/ABC12345678/" + kPolishName), 1u);
}

TEST_F(BurnCommandTest, RefusalsAndWrongUsage) {
  // This root has an FMData folder but no device folder the burn would pick, so the first case
  // expects "(nie znaleziono)".
  fs::create_directories(tmp / "empty" / "FMData" / "notatki");
  MakeFiscalMemoryArchive(tmp / "root");
  const std::string image = "stdio:" + (tmp / "x.iso").string();
  struct TCase {
    std::vector<std::string> Args;
    fs::path Root;
    int Exit;
    std::string Err;
  };
  // Exit 1 covers refusals: no device found, an unknown device (its space dropped in the message)
  // and an image folder that does not exist. Exit 2 covers wrong usage: a missing --drive and a
  // device name that is not 11 characters long.
  const std::vector<TCase> cases = {
      {{"burn", "--drive", image}, tmp / "empty", 1, "(nie znaleziono)"},
      {{"burn", "--device", "ABC 12345679", "--drive", image}, tmp / "root", 1, "Brak urządzenia ABC12345679"},
      {{"burn", "--drive", "stdio:" + (tmp / "brak" / "x.iso").string()}, tmp / "root", 1, "Brak nośnika"},
      {{"burn", "--device", "all"}, tmp / "root", 2, "--drive"},
      {{"burn", "--device", "ABC123", "--drive", image}, tmp / "root", 2, "11 znaków"},
  };
  for (const auto& c : cases) {
    const auto r = Cli(c.Args, c.Root);
    EXPECT_EQ(r.ExitCode, c.Exit) << c.Err << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
  // None of the failing cases may leave an image behind.
  EXPECT_FALSE(fs::exists(tmp / "x.iso"));

  // Recorders of this machine, if any: one per line, and never an error when there are none.
  const auto list = Cli({"burn", "--list"}, tmp / "root");
  // Only the exit code is checked, because which recorders exist depends on the machine.
  EXPECT_EQ(list.ExitCode, 0) << list.Err;
}

}  // namespace
}  // namespace quorvel::test
