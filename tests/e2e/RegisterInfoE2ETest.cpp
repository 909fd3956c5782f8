// quorvel-cli register info against quorvel-sim register on a pseudo-terminal, with the
// register's faults: TAB, NAKs, a wrong checksum, silence, an error report, EOT after a frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;

// Only Out and ErrHas are checked conditionally: Out is compared just when Exit is 0, and ErrHas
// only when it is not empty, so failing rows leave Out empty and passing rows leave ErrHas empty.
struct TCase {
  const char* Name;
  std::string Model;
  std::vector<std::string> Faults;
  const char* Answer;  // "--yes" or "--no" for the link's questions
  int Exit;
  std::string Out;     // the whole standard output when the command succeeds
  std::string ErrHas;  // a text that standard error must hold
  std::string Played;  // the faults the simulator noted, one line each
};

const std::string kVarno = "UniqueNo: ABC12345678\nModel: Varno\nNIP: 525-000-11-22\n";

TEST(RegisterInfoE2E, AgainstTheSimulatorWithFaults) {
  // The error-report pair shows that the answer alone decides the outcome of the same fault:
  // "--no" goes on to exit 0, "--yes" stops with exit 1; likewise six NAKs still pass with "--no"
  // while a seventh, answered "--yes", stops.
  const TCase cases[] = {
      {"plain", "Varno", {}, "--no", 0, kVarno, "", ""},
      {"tab before answers", "Varno", {"--tab", "2"}, "--no", 0, kVarno, "", ""},
      {"six naks", "Varno", {"--nak", "6"}, "--no", 0, kVarno, "", "nak\nnak\nnak\nnak\nnak\nnak\n"},
      {"seventh nak, stop", "Varno", {"--nak", "7"}, "--yes", 1, "",
       "Błędna komunikacja z kasą przerwana przez użytkownika", "nak\nnak\nnak\nnak\nnak\nnak\nnak\n"},
      {"wrong checksums", "Varno", {"--bad-checksum", "5"}, "--no", 0, kVarno, "",
       "bad-checksum\nbad-checksum\nbad-checksum\nbad-checksum\nbad-checksum\n"},
      {"silence", "Varno", {"--silent", "1"}, "--no", 0, kVarno, "", "silent\n"},
      {"error report, go on", "Varno", {"--error", "B7"}, "--no", 0, kVarno, "", "error\n"},
      {"error report, stop", "Varno", {"--error", "B7"}, "--yes", 1, "",
       "Błędna komunikacja z kasą przerwana przez użytkownika", "error\n"},
      {"eot after frame", "Varno", {"--eot-after-frame", "1"}, "--no", 1, "",
       "Kasa zakończyła transmisję z powodu przekroczenia czasu oczekiwania.", "eot-after-frame\n"},
      {"tesmo without status", "Tesmo", {}, "--no", 0, "UniqueNo: ABC12345678\nModel: Tesmo\nNIP: 525-000-11-22\n", "",
       ""},
      {"kira", "KIRA PLUS", {"--tab", "1", "--bad-checksum", "1"}, "--no", 0,
       "UniqueNo: ABC12345678\nModel: KIRA PLUS\nNIP: 525-000-11-22\n", "", "bad-checksum\n"},
  };
  TTempDir tmp;
  // The simulator reads this file; the unique number and NIP in every expected output come from
  // it.
  test::WriteFile(tmp / "data" / "register.txt", "UniqueNo=ABC12345678\nNIP=525-000-11-22\n");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new link path per case ("port0", "port1", ...) so no case opens the path the previous
    // simulator used.
    const fs::path link = tmp / ("port" + std::to_string(n));
    ++n;
    std::vector<std::string> simArgs = {"--model", c.Model};
    simArgs.insert(simArgs.end(), c.Faults.begin(), c.Faults.end());
    test::TSimProcess sim("register", tmp / "data", link, simArgs);
    // The link must exist before the CLI starts, or the run would fail with a port error instead
    // of meeting the fault under test.
    ASSERT_TRUE(fs::exists(link));
    const auto start = std::chrono::steady_clock::now();
    // The short timeouts keep each faulty exchange brief, and the answer flag settles the link's
    // questions without a terminal.
    const auto r = test::RunProgram(QUORVEL_CLI_PATH, {"register", "info", "--port", link.string(), c.Answer,
                                                       "--read-timeout", "300", "--silence-wait", "200",
                                                       "--reply-timeout", "500"});
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    if (c.Exit == 0) {
      EXPECT_EQ(r.Out, c.Out) << r.Err;
    }
    if (!c.ErrHas.empty()) {
      EXPECT_NE(r.Err.find(c.ErrHas), std::string::npos) << r.Err;
    }
    // Every row, failing ones included, must finish within 5 seconds, so a retry loop that does
    // not stop fails here.
    EXPECT_LT(ms, 5000);
    if (std::string(c.Name) == "silence") {
      EXPECT_GE(ms, 500);  // the read time-out, the wait after it and the ignored read
    }
    // Comparing the simulator's notes with Played proves the fault really happened the listed
    // number of times, so a row that passes without meeting its fault is caught.
    EXPECT_EQ(sim.Stop(), c.Played);
  }
}

// The values come from this test's own register.txt, so they differ from kVarno, and the JSON
// lists the fields in the order Model, NIP, UniqueNo on a single line.
TEST(RegisterInfoE2E, ErrorReportIsShownWithTheRegistersText) {
  TTempDir tmp;
  test::WriteFile(tmp / "data" / "register.txt", "UniqueNo=XYZ00000042\nNIP=111-222-33-44\n");
  const fs::path link = tmp / "port";
  test::TSimProcess sim("register", tmp / "data", link, {"--model", "Varno", "--error", "C7"});
  // Without a terminal and without --yes/--no the question takes its default button, No.
  const auto r = test::RunProgram(QUORVEL_CLI_PATH, {"register", "info", "--port", link.string(), "--json",
                                                     "--read-timeout", "300", "--reply-timeout", "500"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "{\"Model\":\"Varno\",\"NIP\":\"111-222-33-44\",\"UniqueNo\":\"XYZ00000042\"}\n");
}

TEST(RegisterInfoE2E, SilentLineAndBadPort) {
  // A pseudo-terminal that nobody answers: the handshake's read error, then no unique number.
  int master = -1, slave = -1;
  char name[256] = {};
  // The CLI opens the slave side by its name; nothing reads or writes the master, so every request
  // goes unanswered.
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  // Raw mode on the slave turns off echo and line processing, so the CLI's own bytes do not come
  // back to it as an answer.
  termios t{};
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  const auto silent = test::RunProgram(QUORVEL_CLI_PATH, {"register", "info", "--port", name, "--read-timeout", "200"});
  ::close(slave);
  ::close(master);
  // Both messages are expected: first the handshake's read error, then the failure to get the
  // unique number that follows from it.
  EXPECT_EQ(silent.ExitCode, 1);
  EXPECT_NE(silent.Err.find("Błąd komunikacji z kasą: Błąd odczytu."), std::string::npos) << silent.Err;
  EXPECT_NE(silent.Err.find("Nie można odczytać numeru unikatowego"), std::string::npos) << silent.Err;

  TTempDir tmp;
  const auto bad = test::RunProgram(QUORVEL_CLI_PATH, {"register", "info", "--port", (tmp / "nothing").string()});
  EXPECT_EQ(bad.ExitCode, 1);
  // The path appears twice: once as the port name and once inside the system's reason.
  EXPECT_NE(bad.Err.find("Nie można otworzyć portu " + (tmp / "nothing").string() + " (" + (tmp / "nothing").string() +
                         ": brak takiego urządzenia)"),
            std::string::npos)
      << bad.Err;
  // Exit code 2 marks argument errors, apart from the 1 of link failures above: both a missing
  // --port and the name "COM0" end there.
  EXPECT_EQ(test::RunProgram(QUORVEL_CLI_PATH, {"register", "info"}).ExitCode, 2);
  EXPECT_EQ(test::RunProgram(QUORVEL_CLI_PATH, {"register", "info", "--port", "COM0"}).ExitCode, 2);
}

}  // namespace
}  // namespace quorvel
