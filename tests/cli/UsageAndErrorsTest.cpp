// What a new user meets first: the help of every command of quorvel-cli and quorvel-sim, the
// version, wrong usage, and error messages that name the file or folder at fault and say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "base/TextUtils.h"
#include "import/ECopyFixtures.h"
#include "cli/CliTestFixtures.h"
#include "support/TestSupport.h"

using namespace quorvel;
using quorvel::test::Cli;
using quorvel::test::RunProgram;
using quorvel::test::TTempDir;

namespace {

namespace fs = std::filesystem;

TEST(CliUsage, EveryCommandHasHelpWithOptionsAndAnExample) {
  const struct {
    const char* Program;
    std::vector<std::string> Commands;
  } programs[] = {
      {QUORVEL_CLI_PATH,
       {"config", "header", "record", "extract", "cards", "inventory", "report", "ls", "search", "show", "receipt",
        "printer", "import", "watch", "register", "verify", "burn"}},
      {QUORVEL_SIM_PATH, {"generate", "printer", "register", "taxi"}},
  };
  for (const auto& p : programs) {
    const std::string name = fs::path(p.Program).filename().string();
    const auto list = RunProgram(p.Program, {"help"});
    EXPECT_EQ(list.ExitCode, 0) << name << list.Err;
    for (const auto& command : p.Commands) {
      SCOPED_TRACE(name + " " + command);
      EXPECT_NE(list.Out.find("  " + command), std::string::npos) << list.Out;
      const auto help = RunProgram(p.Program, {"help", command});
      EXPECT_EQ(help.ExitCode, 0) << help.Err;
      EXPECT_EQ(help.Out.rfind("Użycie: " + name + " " + command, 0), 0u) << help.Out;
      EXPECT_NE(help.Out.find("Przykład:\n  " + name + " " + command), std::string::npos) << help.Out;
      // The same text as the command's --help, whatever else is on the line.
      const auto option = RunProgram(p.Program, {command, "x", "--help"});
      EXPECT_EQ(option.ExitCode, 0) << option.Err;
      EXPECT_EQ(option.Out, help.Out);
    }
    // Only what the commands take: a help of no command is wrong usage.
    const auto unknown = RunProgram(p.Program, {"help", "nosuch"});
    EXPECT_EQ(unknown.ExitCode, 2) << name;
    EXPECT_NE(unknown.Err.find("nieznane polecenie nosuch"), std::string::npos) << unknown.Err;
    EXPECT_TRUE(unknown.Out.empty());
    const auto version = RunProgram(p.Program, {"--version"});
    EXPECT_EQ(version.ExitCode, 0) << name;
    EXPECT_TRUE(std::regex_match(version.Out, std::regex(name + " [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.Out;
  }
}

// Each option a command takes has a line of its own in the command's help, not only a place in
// the usage line: options added later are easily left out there.
TEST(CliUsage, HelpDescribesEachOption) {
  const struct {
    const char* Program;
    std::vector<std::string> Command;
    std::vector<std::string> Options;
  } cases[] = {
      {QUORVEL_CLI_PATH, {"report"}, {"--numbers", "--dates", "--new", "--all", "--summary", "--card", "--pdf", "--print"}},
      {QUORVEL_CLI_PATH, {"show"}, {"--pdf", "--print"}},
      {QUORVEL_CLI_PATH, {"receipt"}, {"--json", "--pdf", "--print"}},
      {QUORVEL_CLI_PATH, {"search"}, {"--printout-from", "--printout-to", "--doc-from", "--doc-to", "--type", "--text",
                                      "--tax-letter", "--date-from", "--date-to", "--item", "--pdf", "--print"}},
      {QUORVEL_CLI_PATH, {"inventory"}, {"--type", "--item", "--pdf", "--print"}},
      {QUORVEL_CLI_PATH, {"import"}, {"--device", "--data", "--port", "--channel", "--numbers", "--dates", "--new",
                                      "--all", "--other-device", "--source", "--summary", "--timeout"}},
      {QUORVEL_CLI_PATH, {"verify"}, {"--port", "--channel", "--json", "--timeout"}},
      {QUORVEL_CLI_PATH, {"burn"}, {"--list", "--device", "--drive"}},
      {QUORVEL_SIM_PATH, {"generate"}, {"--out", "--files", "--size", "--seed", "--unique", "--line-len",
                                        "--start-date", "--no-cumulative", "--voids", "--picture", "--flat", "--cards"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"help"};
    args.insert(args.end(), c.Command.begin(), c.Command.end());
    const auto help = RunProgram(c.Program, args);
    ASSERT_EQ(help.ExitCode, 0) << c.Command[0];
    for (const auto& option : c.Options)
      EXPECT_TRUE(std::regex_search(help.Out, std::regex("\n  (--[^\n]*, )?" + option + "[ =,\n]")))
          << c.Command[0] << " " << option << "\n" << help.Out;
  }
}

// Every simulator refuses what it cannot take before it opens a line: a missing value, a number
// that does not read, an unknown option, a missing data folder.
TEST(SimUsage, WrongUsageIsExitStatusTwo) {
  const std::vector<std::string> cases[] = {
      {"printer", "--data", "d", "--link"},       {"printer", "--data", "d", "--corrupt", "x"},
      {"printer", "--data", "d", "--reply-ms", "-5"}, {"printer", "--data", "d", "--corrupt-frames", "1,a"},
      {"printer", "--bogus"},                      {"printer"},
      {"taxi", "--data", "d", "--corrupt", "x"},   {"register", "--data", "d"},
      {"generate"},                                {"nosuch"},
  };
  for (const auto& args : cases) {
    const auto r = RunProgram(QUORVEL_SIM_PATH, args);
    EXPECT_EQ(r.ExitCode, 2) << args.back() << r.Err;
    EXPECT_TRUE(r.Out.empty()) << args.back() << r.Out;
  }
}

// A header that does not read because the file is not there says so; a periodic report over a
// folder with one damaged file names that file; a folder that is no device's says what is wanted.
TEST(CliErrors, MessagesNameTheFileAndTheCause) {
  TTempDir root;
  const fs::path device = root / "ABC12345678";
  for (int n = 1; n <= 3; ++n) {
    quorvel::test::TDayFixture day;
    day.ReportNo = n;
    day.Day = 4 + n;
    day.Receipts = 2;
    day.FirstPrintout = 10 * n;
    day.Write(device);
  }
  std::string damaged;
  for (const auto& e : fs::recursive_directory_iterator(device))
    if (e.path().filename() == "0002.txt") damaged = e.path().string();
  ASSERT_FALSE(damaged.empty());
  const std::string bytes = quorvel::test::ReadFile(damaged);
  quorvel::test::WriteFile(damaged, bytes.substr(0, bytes.size() * 2 / 3));
  fs::copy(device, root / "archiwum", fs::copy_options::recursive);

  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } cases[] = {
      {{"header", (root / "brak.txt").string()},
       "Nie można otworzyć pliku " + (root / "brak.txt").string() + ": nie ma takiego pliku ani katalogu"},
      {{"header", root.Path().string()}, "Nie można otworzyć pliku " + root.Path().string() + ": to jest katalog"},
      {{"report", "ecopy", device.string()}, damaged + ": "},
      {{"report", "ecopy", (root / "archiwum").string()},
       "katalog " + (root / "archiwum").string() + " nie jest katalogiem urządzenia, jego nazwą musi być 11-znakowy numer unikatowy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    const auto r = Cli(root, c.Args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("Błędny nagłówek pliku"), std::string::npos) << r.Err;
  }
}

}  // namespace
