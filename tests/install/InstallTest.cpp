// The installed programs: `cmake --install` into a scratch DESTDIR, then the programs run from
// there with the working folder elsewhere, and the desktop files pass the desktop's validators.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "HelpWindow.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Installs the project once for the whole suite and runs its programs from the installed tree.
// SetUpTestSuite does not assert. It records whether the install succeeded, and SetUp then stops
// every test with the install log when it did not.
class Installed : public ::testing::Test {
 protected:
  // The install uses prefix /usr with DESTDIR set to Root(), so every file lands under root/usr in
  // the scratch folder. The exit code and both output streams are kept for SetUp to report.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TTempDir>();
    const auto r = test::RunProgram(QUORVEL_CMAKE_COMMAND, {"--install", QUORVEL_BINARY_DIR, "--prefix", "/usr"},
                                    {"DESTDIR=" + Root().string()});
    installed_ = r.ExitCode == 0;
    install_log_ = r.Out + r.Err;
  }
  // Releases the scratch folder after the last test of the suite.
  static void TearDownTestSuite() { dir_.reset(); }
  // A failed install ends each test here, printing cmake's combined output, instead of letting the
  // test fail later on missing files.
  void SetUp() override { ASSERT_TRUE(installed_) << install_log_; }

  // Root() is the DESTDIR, and Usr() is where the /usr prefix lands inside it.
  static fs::path Root() { return dir_->Path() / "root"; }
  static fs::path Usr() { return Root() / "usr"; }
  // Runs an installed program from a folder that holds nothing of the build.
  static test::TRunResult Run(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {}) {
    // create_directories does nothing when the folder already exists, so every call to Run shares
    // one working folder.
    const fs::path cwd = dir_->Path() / "cwd";
    fs::create_directories(cwd);
    // env takes -C to change the working folder, then variable assignments, then the program and
    // its arguments. HOME and XDG_CONFIG_HOME point into the scratch folder, so the programs'
    // settings stay inside it.
    std::vector<std::string> all = {"-C", cwd.string(), "QUORVEL_DATA_ROOT=" + (dir_->Path() / "data").string(),
                                    "HOME=" + (dir_->Path() / "home").string(),
                                    "XDG_CONFIG_HOME=" + (dir_->Path() / "home/.config").string()};
    // Caller entries follow the defaults, and env applies assignments in order. A caller can
    // therefore add variables, or override one of the defaults by naming it again.
    all.insert(all.end(), env.begin(), env.end());
    // The program path is taken from the installed bin folder, never from the build.
    all.push_back((Usr() / "bin" / program).string());
    all.insert(all.end(), args.begin(), args.end());
    return test::RunProgram("/usr/bin/env", all);
  }

  // These static members are shared by all tests of the suite and are filled once by
  // SetUpTestSuite.
  static inline std::unique_ptr<test::TTempDir> dir_;
  static inline bool installed_ = false;
  static inline std::string install_log_;
};

TEST_F(Installed, TheFilesAreInPlace) {
  for (const char* file :
       {"bin/quorvel", "bin/quorvel-cli", "bin/quorvel-commhub", "bin/quorvel-sim",
        "share/quorvel/QuorvelPomoc/html/O programie.html", "share/quorvel/QuorvelPomoc/html/Ustawienia.html",
        "share/applications/pl.velkora.quorvel.desktop", "share/metainfo/pl.velkora.quorvel.metainfo.xml",
        "share/mime/packages/quorvel.xml", "share/icons/hicolor/scalable/apps/quorvel.svg",
        "share/quorvel/screenshots/main.png", "share/man/man1/quorvel-cli.1.gz", "share/man/man1/quorvel-commhub.1.gz",
        "share/man/man1/quorvel-sim.1.gz", "share/man/man1/quorvel.1.gz", "share/doc/quorvel/copyright",
        "share/doc/quorvel/changelog.gz", "lib/systemd/user/quorvel-commhub.service"}) {
    // is_regular_file is false both for a missing path and for a folder. Each failure names its
    // file.
    EXPECT_TRUE(fs::is_regular_file(Usr() / file)) << file;
  }
  // Nothing of the build's layout is left beside the programs.
  EXPECT_FALSE(fs::exists(Usr() / "bin/QuorvelPomoc"));
  // For each hicolor size, the PNG must load and have exactly that size in pixels.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    const QImage icon(QString::fromStdString((Usr() / "share/icons/hicolor" / dim / "apps/quorvel.png").string()));
    ASSERT_FALSE(icon.isNull()) << dim;
    EXPECT_EQ(icon.size(), QSize(size, size));
    // Drawn, not blank: the middle of the page is opaque, the corner transparent.
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 3)), 255) << dim;
    // For size 16, the check above reads pixel (8, 5) and this one reads pixel (0, 15), the
    // bottom-left corner.
    EXPECT_EQ(qAlpha(icon.pixel(0, size - 1)), 0) << dim;
  }
}

TEST_F(Installed, TheCommandLineProgramsRunFromThePrefix) {
  struct TCase {
    std::string Program;
    std::vector<std::string> Args;
    std::string Expected;
  };
  // An expected text ending in a newline must equal the whole standard output. Any other expected
  // text only has to appear somewhere in it.
  const std::vector<TCase> cases = {
      {"quorvel-cli", {"--version"}, "quorvel-cli " QUORVEL_VERSION "\n"},
      {"quorvel-cli", {"help"}, "Polecenia:"},
      {"quorvel-sim", {"--version"}, "quorvel-sim " QUORVEL_VERSION "\n"},
      {"quorvel-commhub", {"--version"}, "quorvel-commhub " QUORVEL_VERSION "\n"},
  };
  for (const auto& c : cases) {
    // Every case has at least one argument, which c.Args[0] relies on. The trace names the case
    // that failed.
    SCOPED_TRACE(c.Program + " " + c.Args[0]);
    const auto r = Run(c.Program, c.Args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // For example, "quorvel-cli " QUORVEL_VERSION "\n" must be all of stdout, while "Polecenia:"
    // may sit anywhere in the help text. back() needs a non-empty expected text, and every case
    // has one.
    if (c.Expected.back() == '\n') {
      EXPECT_EQ(r.Out, c.Expected);
    } else {
      EXPECT_NE(r.Out.find(c.Expected), std::string::npos) << r.Out;
    }
  }
}

TEST_F(Installed, TheWindowProgramStartsAndFindsItsHelpUnderThePrefix) {
  const fs::path shot = dir_->Path() / "installed.png";
  // The offscreen platform lets the window program run without a display. The test expects it to
  // exit with 0 by itself and leave an image at the path given in QUORVEL_SCREENSHOT.
  const auto r = Run("quorvel", {}, {"QT_QPA_PLATFORM=offscreen", "QUORVEL_SCREENSHOT=" + shot.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const QImage image(QString::fromStdString(shot.string()));
  ASSERT_FALSE(image.isNull());
  // The saved picture must be at least 900 pixels wide.
  EXPECT_GE(image.width(), 900);
  // The help window's lookup from the installed program's folder reaches the installed pages.
  const QString bin = QString::fromStdString((Usr() / "bin").string());
  EXPECT_EQ(ui::THelpWindow::FolderFor(bin),
            QString::fromStdString((Usr() / "share/quorvel/QuorvelPomoc/html").string()));
  // A build folder keeps the pages beside the program, and that wins.
  EXPECT_EQ(ui::THelpWindow::FolderFor(QString::fromStdString(fs::path(QUORVEL_GUI_PATH).parent_path().string())),
            QString::fromStdString((fs::path(QUORVEL_GUI_PATH).parent_path() / "QuorvelPomoc/html").string()));
}

TEST_F(Installed, TheDesktopFilesPassTheirValidators) {
  struct TCheck {
    std::string Tool;
    std::vector<std::string> Args;
  };
  const std::vector<TCheck> checks = {
      {"/usr/bin/desktop-file-validate", {(Usr() / "share/applications/pl.velkora.quorvel.desktop").string()}},
      {"/usr/bin/appstreamcli",
       {"validate", "--no-net", "--pedantic", (Usr() / "share/metainfo/pl.velkora.quorvel.metainfo.xml").string()}},
      {"/usr/bin/update-mime-database", {(Usr() / "share/mime").string()}},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.Tool);
    // A missing tool fails the test instead of skipping it. GTEST_FAIL returns from the test, so
    // the later checks do not run.
    if (!fs::exists(c.Tool)) GTEST_FAIL() << c.Tool << " is not installed (make deps installs it)";
    const auto r = test::RunProgram(c.Tool, c.Args);
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    // Besides the exit code, any "E: " in the standard output fails the check. A tool that prints
    // an error but exits with 0 is still caught.
    EXPECT_EQ(r.Out.find("E: "), std::string::npos) << r.Out;
  }
  // The documents' patterns reach the MIME database the desktop reads.
  const std::string globs = test::ReadFile(Usr() / "share/mime/globs2");
  for (const char* line : {"application/x-quorvel-receipt:*.rcp", "application/x-quorvel-daily-report:*.drp",
                           "application/x-quorvel-prepared-report:*.fp3"}) {
    // A failure prints the whole globs file beside the missing line.
    EXPECT_NE(globs.find(line), std::string::npos) << line << "\n" << globs;
  }
}

TEST_F(Installed, TheManualPagesCarryThePrograms_Help) {
  struct TCase {
    std::string Page, Program;
    std::vector<std::string> Help;
  };
  const std::vector<TCase> cases = {
      {"quorvel-cli", "quorvel-cli", {"help", "verify"}},
      {"quorvel-sim", "quorvel-sim", {"help", "printer"}},
      {"quorvel-commhub", "quorvel-commhub", {"--help"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Page);
    // MANWIDTH=400 keeps the formatter from wrapping the help lines, so they can be found whole.
    // man -l formats the given gz file directly.
    const auto page = test::RunProgram("/usr/bin/env", {"MANWIDTH=400", "man", "-l",
                                                        (Usr() / "share/man/man1" / (c.Page + ".1.gz")).string()});
    ASSERT_EQ(page.ExitCode, 0) << page.Err;
    const auto help = Run(c.Program, c.Help);
    ASSERT_EQ(help.ExitCode, 0);
    // Every line of the help is in the page, as the program prints it (the page indents it).
    size_t from = 0;
    // Splits the help into lines. A last line without a newline runs to the end of the output.
    // Trailing spaces are stripped and empty lines skipped, so "Usage: x  \n\n" yields only the
    // line "Usage: x".
    while (from < help.Out.size()) {
      size_t end = help.Out.find('\n', from);
      if (end == std::string::npos) end = help.Out.size();
      std::string line = help.Out.substr(from, end - from);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!line.empty()) {
        EXPECT_NE(page.Out.find(line), std::string::npos) << line;
      }
      // When no newline remains, end is the output's size and from becomes size + 1, which ends
      // the loop.
      from = end + 1;
    }
  }
}

// The user service's command line, taken from the installed unit with %E (the configuration
// folder) filled in, started as systemd would start it: the hub reads its channels from the file
// and a program reaches a device through it.
TEST_F(Installed, TheHubServiceServesTheChannelsOfItsConfigurationFile) {
  const std::string unit = test::ReadFile(Usr() / "lib/systemd/user/quorvel-commhub.service");
  // The leading newline makes the match start a line, so a key such as ExecStartPre= does not
  // match.
  const auto at = unit.find("\nExecStart=");
  ASSERT_NE(at, std::string::npos) << unit;
  // 11 is the length of "\nExecStart=", so the substring starts right after the equals sign and
  // ends at that line's newline.
  std::istringstream command(unit.substr(at + 11, unit.find('\n', at + 1) - at - 11));
  const fs::path config = dir_->Path() / "service-config", runtime = dir_->Path() / "service-run";
  std::vector<std::string> words;
  // The line is split on whitespace, and only the first %E in each word is replaced by the
  // configuration folder.
  for (std::string w; command >> w;) {
    if (const auto e = w.find("%E"); e != std::string::npos) w.replace(e, 2, config.string());
    words.push_back(w);
  }
  // At least the program name and two arguments must be present.
  ASSERT_GE(words.size(), 3u);
  EXPECT_EQ(words[0], "quorvel-commhub");
  // The unit's first word must be the bare program name. It is resolved against the installed bin
  // folder and then removed, leaving only the arguments.
  const std::string hubProgram = (Usr() / "bin" / words[0]).string();
  words.erase(words.begin());

  fs::create_directories(runtime);
  // The runtime folder gets owner-only permissions (0700), as the XDG base directory rules require
  // of a runtime folder.
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.string(), "XDG_CONFIG_HOME=" + config.string()};

  // A line that does not read stops the hub at once, naming the file and the line.
  test::WriteFile(config / "quorvel/commhub.conf", "# kanały\nORVOCOMMHUB Brenna\n");
  test::TProgramProcess bad(hubProgram, words, env);
  const auto refused = bad.Wait();
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_NE(refused.Err.find("commhub.conf:2: \"ORVOCOMMHUB Brenna\""), std::string::npos) << refused.Err;

  const fs::path data = dir_->Path() / "printer";
  test::WriteFile(data / "unique.txt", "ABC12345678\n");
  test::WriteFile(data / "version.txt", "TIKAPOS 1.02\n");
  // The configuration below maps channel Brenna to printer-tty at 9600, so the simulator must
  // already be running when the hub starts.
  test::TSimProcess printer("printer", data, dir_->Path() / "printer-tty");
  ASSERT_TRUE(printer.Running());
  // A blank line and leading spaces before the entry are accepted this time.
  test::WriteFile(config / "quorvel/commhub.conf",
                  "# drukarka\n\n  ORVOCOMMHUB Brenna=" + (dir_->Path() / "printer-tty").string() + ":9600\n");
  test::TProgramProcess hub(hubProgram, words, env);
  const fs::path socket = runtime / "quorvel-commhub.sock";
  // Polls for the hub's socket at most 60 times, 50 ms apart, for about 3 seconds in all.
  for (int i = 0; i < 60 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(socket));

  // The client sees the same XDG_RUNTIME_DIR as the hub, which is how it reaches the hub's socket
  // for port OrvoCommHub, channel Brenna.
  const auto info = Run("quorvel-cli", {"printer", "info", "--port", "OrvoCommHub", "--channel", "Brenna", "--timeout", "3000"},
                        {"XDG_RUNTIME_DIR=" + runtime.string()});
  EXPECT_EQ(info.ExitCode, 0) << info.Err;
  EXPECT_NE(info.Out.find("UniqueNo: ABC12345678"), std::string::npos) << info.Out;
  // SIGTERM must end the hub with exit code 0, and the socket must be gone afterwards.
  hub.Signal(SIGTERM);
  EXPECT_EQ(hub.Wait().ExitCode, 0);
  EXPECT_FALSE(fs::exists(socket));
}

}  // namespace
}  // namespace quorvel
