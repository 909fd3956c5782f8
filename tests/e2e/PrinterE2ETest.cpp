// quorvel-cli's printer commands against the printer simulator over a pseudo-terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProgram;
using test::TTempDir;
using test::WriteFile;

class PrinterE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "data/unique.txt", "XYZ87654321\n");
    WriteFile(dir / "data/version.txt", "QS-1 2.05\n");
    WriteFile(dir / "data/status.txt", "8\n");
    content.resize(5000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 31 + i / 7) & 0xFF);
    fs::create_directories(dir / "data/ecopy/0000");
    WriteFile(dir / "data/ecopy/0000/0001.txt", content);
    fs::create_directories(dir / "root");
  }
  test::TRunResult Cli(const std::vector<std::string>& args) {
    return RunProgram(QUORVEL_CLI_PATH, args, {"QUORVEL_DATA_ROOT=" + (dir / "root").string()});
  }
  TTempDir dir;
  std::string content;
};

TEST_F(PrinterE2E, InfoAndDownload) {
  test::TSimProcess sim("printer", dir / "data", dir / "tty", {});
  auto r = Cli({"printer", "info", "--port", (dir / "tty").string(), "--timeout", "2000"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "UniqueNo: XYZ87654321\nVersion: QS-1 2.05\nStatus: 8\n");
  r = Cli({"printer", "info", "--port", (dir / "tty").string(), "--json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "{\"Status\":8,\"UniqueNo\":\"XYZ87654321\",\"Version\":\"QS-1 2.05\"}\n");
  r = Cli({"printer", "download", "--port", (dir / "tty").string(), "0000/0001.txt", (dir / "out.txt").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(ReadFile(dir / "out.txt"), content);
}

TEST_F(PrinterE2E, DownloadRecoversFromBadAndRepeatedPackets) {
  // Reply frames 3 to 5 are corrupted (packet 3 three times), packet 5 comes twice.
  test::TSimProcess sim("printer", dir / "data", dir / "tty", {"--corrupt-frames", "3,4,5", "--repeat-packet", "5"});
  auto r = Cli({"printer", "download", "--port", (dir / "tty").string(), "--timeout", "500", "0000/0001.txt",
                (dir / "out.txt").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(ReadFile(dir / "out.txt"), content);
}

TEST_F(PrinterE2E, SilentPrinterFailsWithTheLinksMessage) {
  test::TSimProcess sim("printer", dir / "data", dir / "tty", {"--silent-after", "0"});
  const auto t0 = std::chrono::steady_clock::now();
  auto r = Cli({"printer", "info", "--port", (dir / "tty").string(), "--timeout", "300"});
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("Komunikacja została przerwana."), std::string::npos) << r.Err;
  r = Cli({"printer", "download", "--port", (dir / "tty").string(), "--timeout", "200", "0000/0001.txt",
           (dir / "out.txt").string()});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("Nie udało się pobrać pliku 0000/0001.txt."), std::string::npos) << r.Err;
}

// Without a terminal there is no Esc to end the printer's long read time-out: the command waits
// for the default bound and ends with the link's error.
TEST_F(PrinterE2E, SilentPrinterWithoutATerminalEndsAfterTheDefaultWait) {
  test::TSimProcess sim("printer", dir / "data", dir / "tty", {"--silent-after", "0"});
  const auto t0 = std::chrono::steady_clock::now();
  const auto r = Cli({"printer", "info", "--port", (dir / "tty").string()});
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::seconds(14));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("Komunikacja została przerwana."), std::string::npos) << r.Err;
}

// On a terminal a wait that lasts says that the program waits for the device (Esc ends it).
TEST_F(PrinterE2E, WaitOnATerminalIsShown) {
  test::TSimProcess sim("printer", dir / "data", dir / "tty", {"--silent-after", "0"});
  const std::string port = (dir / "tty").string(), root = "QUORVEL_DATA_ROOT=" + (dir / "root").string();
  char* const env[] = {const_cast<char*>(root.c_str()), nullptr};
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execle(QUORVEL_CLI_PATH, QUORVEL_CLI_PATH, "printer", "info", "--port", port.c_str(), "--timeout", "2500",
             static_cast<char*>(nullptr), env);
    ::_exit(127);
  }
  std::string seen;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has ended
    seen.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(seen.find("Czekam na odpowiedź urządzenia... (Esc przerywa)"), std::string::npos) << seen;
}

TEST_F(PrinterE2E, PortThatDoesNotOpen) {
  auto r = Cli({"printer", "info", "--port", (dir / "none").string()});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("Nie można otworzyć portu"), std::string::npos) << r.Err;
  EXPECT_EQ(Cli({"printer", "info"}).ExitCode, 2);
}

// A name the printer does not have: a failure (not an empty file reported as downloaded), and an
// earlier file of the name OUT stays as it was.
TEST_F(PrinterE2E, DownloadOfAFileThePrinterDoesNotHave) {
  test::TSimProcess sim("printer", dir / "data", dir / "tty", {});
  const fs::path out = dir / "out.txt";
  auto r = Cli({"printer", "download", "--port", (dir / "tty").string(), "--timeout", "2000", "0000/9999.txt", out.string()});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("Drukarka nie ma pliku 0000/9999.txt."), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(out));
  WriteFile(out, "earlier");
  r = Cli({"printer", "download", "--port", (dir / "tty").string(), "--timeout", "2000", "nosuch.txt", out.string()});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(ReadFile(out), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 4);  // data, root, tty, out.txt
}

// A port that does not open, or is no serial port, says why in Polish, with the device's name.
TEST_F(PrinterE2E, PortFailuresSayTheCause) {
  const struct {
    std::string Port;
    std::string Cause;
  } cases[] = {
      {(dir / "none").string(), "(" + (dir / "none").string() + ": brak takiego urządzenia)"},
      {"ttyS0", "(nieznana nazwa portu; podaj COMn, LPTn albo ścieżkę urządzenia, np. /dev/ttyUSB0)"},
      {"/dev/null", "(to nie jest port szeregowy)"},
  };
  for (const auto& c : cases) {
    const auto r = Cli({"printer", "info", "--port", c.Port, "--timeout", "300"});
    EXPECT_EQ(r.ExitCode, 1) << c.Port;
    EXPECT_NE(r.Err.find(c.Cause), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("System"), std::string::npos) << r.Err;
  }
}

}  // namespace
}  // namespace quorvel
