// quorvel-commhub with the client side of the links: channels bound to pseudo-terminals (a test
// playing the device, or quorvel-sim), the sharing rule, a device that fails, a client killed or
// a hub stopped in the middle, the socket's mode and a stale socket; and quorvel-cli reading the
// simulated devices through the hub into an archive equal to the one a direct import makes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "base/Cp1250.h"
#include "base/TextUtils.h"
#include "links/FiscalPrinter.h"
#include "links/HubChannel.h"
#include "links/PtyPair.h"
#include "support/HubProcess.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

// Lets Spawn copy this process's whole environment into the child it starts.
extern char** environ;

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunProgram;
using test::THubProcess;
using test::TSimProcess;
using test::TTempDir;

using TSteady = std::chrono::steady_clock;

// Bytes a channel brings within `ms` (stops once `want` came).
std::string ReadFor(IOrvoCommLink& link, int ms, size_t want = SIZE_MAX) {
  // Polls ReadByte, sleeping 1 ms whenever no byte is there, until `want` bytes came or the time
  // is up. An empty result therefore means the line stayed silent for the whole time.
  std::string got;
  const auto end = TSteady::now() + std::chrono::milliseconds(ms);
  while (got.size() < want && TSteady::now() < end) {
    uint8_t b;
    if (link.ReadByte(b)) got += static_cast<char>(b);
    else std::this_thread::sleep_for(1ms);
  }
  return got;
}

// Waits up to `ms` for `done`.
template <class F>
bool WaitFor(F done, int ms = 3000) {
  // Checks `done` every 10 ms and gives up with false once the deadline has passed (3000 ms by
  // default).
  const auto end = TSteady::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (TSteady::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class CommHubTest : public testing::Test {
 protected:
  // Points the hub socket variable of this test process at a socket inside the test's own
  // temporary folder, so tests never meet another hub. TearDown removes the variable.
  void SetUp() override { ::setenv("QUORVEL_COMMHUB_SOCKET", Socket().c_str(), 1); }
  void TearDown() override { ::unsetenv("QUORVEL_COMMHUB_SOCKET"); }
  fs::path Socket() const { return dir / "run" / "hub.sock"; }
  // The same socket setting in the form RunProgram passes to child programs.
  std::vector<std::string> HubEnv() const { return {"QUORVEL_COMMHUB_SOCKET=" + Socket().string()}; }
  // The printer always goes on the Brenna channel, and the register goes on Corvi only when a
  // device path is given.
  static std::vector<std::string> Channels(const std::string& printer, const std::string& reg = {}) {
    std::vector<std::string> a = {"--channel", "ORVOCOMMHUB Brenna=" + printer};
    if (!reg.empty()) a.insert(a.end(), {"--channel", "ORVOCOMMHUB Corvi=" + reg});
    return a;
  }
  TTempDir dir;
};

TEST_F(CommHubTest, OneHolderPerChannelAndAQuietLineForTheNext) {
  test::TPtyPair printer, reg;
  THubProcess hub(Socket(), Channels(printer.Path(), reg.Path()));
  ASSERT_TRUE(hub.Listening()) << hub.Err();
  EXPECT_TRUE(HubRegistered());

  auto first = GetActiveHubServer();
  // With no busy wait, a connect to a held channel is refused at once instead of waiting.
  first->BusyWaitMs = 0;
  int32_t number = 1;
  // The channel number is passed by reference; asking for 1 must leave it at 1.
  auto link = first->Connect(number, "Przeglądarka - drukarka"_cp, true, "Pierwszy");
  EXPECT_EQ(number, 1);
  EXPECT_TRUE(link->Setting(100));
  // These eight bytes include a NUL and a byte above 0x7F, and the pseudo-terminal must receive
  // them unchanged.
  EXPECT_TRUE(link->WriteString(std::string("\x1bP#u\x1b\\\0\x86", 8)));
  EXPECT_EQ(printer.Receive(2000, 8), std::string("\x1bP#u\x1b\\\0\x86", 8));
  printer.Send("ABC12345678");
  EXPECT_EQ(ReadFor(*link, 2000, 11), "ABC12345678");

  // A second program is told at once who holds the channel; the other channel serves it.
  auto second = CreateHubServer();
  second->BusyWaitMs = 0;
  int32_t other = 1;
  try {
    second->Connect(other, "Przeglądarka - drukarka"_cp, true, "Drugi");
    ADD_FAILURE() << "a held channel was connected twice";
  } catch (const EHubRefused& e) {
    EXPECT_NE(std::string(e.what()).find("\"Pierwszy\""), std::string::npos) << e.what();
  }
  int32_t kasa = 2;
  auto regLink = second->Connect(kasa, "Przeglądarka - Kasa"_cp, true, "Drugi");
  EXPECT_TRUE(regLink->WriteString("\x05"));
  EXPECT_EQ(reg.Receive(2000, 1), "\x05");
  // Device bytes go only to the holder of channel 1. The second client's link on channel 2 must
  // stay silent for 200 ms.
  printer.Send("only for the first");
  EXPECT_EQ(ReadFor(*link, 2000, 18), "only for the first");
  EXPECT_EQ(ReadFor(*regLink, 200), "");

  // The list comes in channel order and names the holder of each channel.
  const auto list = ListHubChannels();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "ORVOCOMMHUB Brenna");
  EXPECT_EQ(list[0].Number, 1);
  EXPECT_TRUE(list[0].Held);
  EXPECT_EQ(list[0].HolderName, "Pierwszy");
  EXPECT_EQ(list[1].Number, 2);
  EXPECT_EQ(list[1].HolderName, "Drugi");

  // A third waits for the channel, and gets it when the first lets go; what the device said in
  // between belongs to nobody and never reaches it.
  auto third = CreateHubServer();
  // The third client may wait up to 5000 ms. The thread releases the first link after 300 ms, and
  // an elapsed time of at least 250 ms shows that the connect blocked until then.
  third->BusyWaitMs = 5000;
  std::thread letGo([&] {
    std::this_thread::sleep_for(300ms);
    first->Disconnect(link);
  });
  const auto start = TSteady::now();
  int32_t again = 1;
  // An empty channel name with number 1 connects by number alone.
  auto thirdLink = third->Connect(again, "", true, "Trzeci");
  letGo.join();
  EXPECT_GE(TSteady::now() - start, 250ms);
  printer.Send("fresh");
  EXPECT_EQ(ReadFor(*thirdLink, 2000, 5), "fresh");

  // A reset drops what came and was not read.
  printer.Send("stale");
  // The pause lets "stale" reach the hub before the reset, so the reset has unread bytes to drop.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(thirdLink->Reset());
  printer.Send("next");
  EXPECT_EQ(ReadFor(*thirdLink, 2000, 4), "next");
}

TEST_F(CommHubTest, ChannelsOfOtherNamesAreReachedByTheNumbersTheHubGaveThem) {
  test::TPtyPair scale, printer;
  THubProcess hub(Socket(), {"--channel", "Waga=" + scale.Path(), "--channel", "Drukarka=" + printer.Path()});
  ASSERT_TRUE(hub.Listening()) << hub.Err();
  // Neither name is a known one, so numbering gives Waga 1 and Drukarka 2, and each is reached
  // under the port name of that number. The lookup ignores case, and an unknown name throws
  // EQuorvelError.
  EXPECT_EQ(HubPortNameFor("drukarka"), "ORVOCOMMHUB Corvi");
  EXPECT_EQ(HubPortNameFor("Waga"), "ORVOCOMMHUB Brenna");
  EXPECT_THROW(HubPortNameFor("Skaner"), EQuorvelError);

  TFPrinter link;
  ASSERT_TRUE(link.OpenPort(HubPortNameFor("Drukarka")));
  link.SendCommand("#u", soFrame);
  EXPECT_EQ(printer.Receive(2000, 6), "\x1bP#u\x1b\\");
  EXPECT_EQ(scale.Receive(100), "");
}

TEST_F(CommHubTest, DeviceFailureReachesItsHolderAndTheOtherChannelsServeOn) {
  test::TPtyPair printer, reg;
  auto args = Channels(printer.Path(), reg.Path());
  // The third channel points at a path that does not exist, yet the hub must still start.
  args.insert(args.end(), {"--channel", "Waga=" + (dir / "no-such-device").string()});
  THubProcess hub(Socket(), args);
  ASSERT_TRUE(hub.Listening()) << hub.Err();
  auto server = GetActiveHubServer();
  server->BusyWaitMs = 0;
  // A device that is not there: the hub runs, and a program asking for it is told why.
  int32_t scale = 0;
  try {
    server->Connect(scale, "Waga", true, "Sklep");
    ADD_FAILURE() << "a channel without its device was connected";
  } catch (const EHubRefused& e) {
    EXPECT_NE(std::string(e.what()).find("Nie można otworzyć urządzenia"_cp), std::string::npos) << e.what();
  }
  int32_t one = 1, two = 2;
  auto link = server->Connect(one, "x", true, "Drukarka");
  auto regLink = server->Connect(two, "y", true, "Kasa");

  // WaitFor keeps reading because the link's failure is expected to show through its reads.
  printer.CloseMaster();  // the adapter is pulled
  EXPECT_TRUE(WaitFor([&] {
    uint8_t b;
    link->ReadByte(b);
    return link->Failed();
  })) << hub.Err();
  // After the failure a write fails, the list marks the channel DeviceFailed, and a fresh connect
  // is refused, while channel 2 keeps carrying bytes both ways.
  EXPECT_FALSE(link->WriteString("\x05"));
  EXPECT_TRUE(ListHubChannels()[0].DeviceFailed);
  server->Disconnect(link);
  int32_t again = 1;
  EXPECT_THROW(server->Connect(again, "x", true, "Drukarka"), EHubRefused);

  EXPECT_TRUE(regLink->WriteString("\x05"));
  EXPECT_EQ(reg.Receive(2000, 1), "\x05");
  reg.Send("\x06");
  EXPECT_EQ(ReadFor(*regLink, 2000, 1), "\x06");
  EXPECT_FALSE(regLink->Failed());
}

TEST_F(CommHubTest, SocketIsTheUsersAloneAndAStaleOneIsReplaced) {
  test::TPtyPair printer;
  // The socket of a hub that died: the file is there, nobody answers.
  fs::create_directories(Socket().parent_path());
  // The folder is made owner-only first, so only the socket file is left to judge.
  fs::permissions(Socket().parent_path(), fs::perms::owner_all);
  {
    // A socket bound and then closed leaves its file behind with nobody listening, the state a
    // dead hub leaves.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, Socket().c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  EXPECT_FALSE(HubRegistered());

  // A hub run under each signal must replace the stale or earlier socket, exit with 0 on that
  // signal, and remove the socket file.
  for (const int signal : {SIGTERM, SIGINT}) {
    THubProcess hub(Socket(), Channels(printer.Path()));
    ASSERT_TRUE(hub.Listening()) << hub.Err();
    struct stat st{};
    ASSERT_EQ(::stat(Socket().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The socket allows only its owner (0600), and its folder grants nothing to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Socket().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_TRUE(HubRegistered());

    // A second hub on the same socket leaves the first one alone.
    THubProcess twin(Socket(), Channels(printer.Path()));
    // The twin must fail with "już działa" and leave the first hub still registered.
    EXPECT_FALSE(twin.Listening());
    EXPECT_NE(twin.Err().find("już działa"), std::string::npos) << twin.Err();
    EXPECT_TRUE(HubRegistered());

    EXPECT_EQ(hub.Stop(signal), 0) << signal;
    EXPECT_FALSE(fs::exists(Socket())) << signal;
    EXPECT_FALSE(HubRegistered());
  }

  // A folder others may enter is refused; a missing one is made for the user alone.
  fs::create_directories(dir / "open");
  // Owner-only plus search rights for group and others is enough for the hub to refuse, and its
  // message suggests chmod 700.
  fs::permissions(dir / "open", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  THubProcess open(dir / "open" / "hub.sock", Channels(printer.Path()));
  EXPECT_FALSE(open.Listening());
  EXPECT_NE(open.Err().find("chmod 700"), std::string::npos) << open.Err();
  // Two missing folder levels are created and the hub listens.
  THubProcess made(dir / "new" / "deeper" / "hub.sock", Channels(printer.Path()));
  EXPECT_TRUE(made.Listening()) << made.Err();
  // A folder open to all with the sticky bit, as /tmp is, leaves the socket to its owner alone.
  fs::create_directories(dir / "sticky");
  // Mode 1777, like /tmp, is accepted.
  fs::permissions(dir / "sticky", fs::perms::all | fs::perms::sticky_bit);
  THubProcess sticky(dir / "sticky" / "hub.sock", Channels(printer.Path()));
  EXPECT_TRUE(sticky.Listening()) << sticky.Err();
}

TEST_F(CommHubTest, HelpVersionAndWrongUsage) {
  const auto help = RunProgram(QUORVEL_COMMHUB_PATH, {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("ORVOCOMMHUB Brenna"), std::string::npos);
  EXPECT_NE(help.Out.find("--channel"), std::string::npos);
  EXPECT_EQ(RunProgram(QUORVEL_COMMHUB_PATH, {"help"}).Out, help.Out);
  const auto version = RunProgram(QUORVEL_COMMHUB_PATH, {"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out.rfind("quorvel-commhub ", 0), 0u);
  // Each case must exit with 2: no arguments, a channel without "=", two names differing only in
  // case, an unknown option, and help for an unknown command.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--channel", "no-equals"}, {"--channel", "A=COM1", "--channel", "a=COM2"}, {"--bogus"}, {"help", "nosuch"}}) {
    const auto r = RunProgram(QUORVEL_COMMHUB_PATH, args, HubEnv());
    EXPECT_EQ(r.ExitCode, 2) << (args.empty() ? "" : args.back()) << r.Err;
  }
}

// --- quorvel-cli through the hub -------------------------------------------------------------------

// Every file below `root`, by its path relative to it.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // Maps relative path to contents, skipping config.xml; a missing root yields an empty map. Two
  // archives are compared through these maps.
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() != "config.xml")
      files[fs::relative(e.path(), root).string()] = test::ReadFile(e.path());
  return files;
}

class CommHubCli : public CommHubTest {
 protected:
  void MakePrinter(int files) {
    // Gives the printer simulator its unique number and version, generates the requested number of
    // files with fixed seed 5, and copies them flat into sim/ecopy.
    test::WriteFile(dir / "sim/unique.txt", "ABC12345678\n");
    test::WriteFile(dir / "sim/version.txt", "TIKAPOS 1.02\n");
    const auto gen = RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", (dir / "gen").string(), "--files",
                                                   std::to_string(files), "--seed", "5", "--unique", "ABC12345678"});
    ASSERT_EQ(gen.ExitCode, 0) << gen.Err;
    fs::create_directories(dir / "sim/ecopy");
    for (const auto& e : fs::recursive_directory_iterator(dir / "gen"))
      if (e.is_regular_file()) fs::copy_file(e.path(), dir / "sim/ecopy" / e.path().filename(), fs::copy_options::overwrite_existing);
  }
  test::TRunResult Cli(const std::vector<std::string>& args, const fs::path& root) {
    // Each run gets its own data root, so a direct import and a hub import write separate
    // archives.
    std::vector<std::string> env = HubEnv();
    env.push_back("QUORVEL_DATA_ROOT=" + root.string());
    return RunProgram(QUORVEL_CLI_PATH, args, env);
  }
  // Starts quorvel-cli in the background (for the tests that cut it off).
  pid_t Spawn(const std::vector<std::string>& args, const fs::path& root) {
    // Builds argv and an environment of this process's variables plus the data root, sends all
    // three standard streams to /dev/null, and returns -1 if posix_spawn fails.
    std::vector<std::string> all = {QUORVEL_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    envStore.push_back("QUORVEL_DATA_ROOT=" + root.string());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  // Any exception, such as a hub that no longer answers, counts as not held, so WaitFor simply
  // polls again.
  static bool ChannelHeld(int index) {
    try {
      const auto list = ListHubChannels();
      return static_cast<int>(list.size()) > index && list[index].Held;
    } catch (const std::exception&) {
      return false;
    }
  }
  // Selects the hub as port together with the full channel name.
  const std::vector<std::string> kViaHub = {"--port", "OrvoCommHub", "--channel", "ORVOCOMMHUB Brenna"};
};

TEST_F(CommHubCli, PrinterInfoAndImportThroughTheHubEqualADirectImport) {
  MakePrinter(12);
  TSimProcess sim("printer", dir / "sim", dir / "tty");
  ASSERT_TRUE(sim.Running());
  std::vector<std::string> import = {"import", "--device", "printer", "--data", "ecopy", "--all", "--timeout", "3000"};
  // The direct import straight over the simulator's terminal is the reference archive.
  const auto direct = Cli([&] { auto a = import; a.insert(a.end(), {"--port", (dir / "tty").string()}); return a; }(),
                          dir / "direct");
  ASSERT_EQ(direct.ExitCode, 0) << direct.Err;

  THubProcess hub(Socket(), Channels((dir / "tty").string()));
  ASSERT_TRUE(hub.Listening()) << hub.Err();
  std::vector<std::string> info = {"printer", "info", "--timeout", "3000"};
  info.insert(info.end(), kViaHub.begin(), kViaHub.end());
  const auto r = Cli(info, dir / "hub");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("UniqueNo: ABC12345678"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Version: TIKAPOS 1.02"), std::string::npos) << r.Out;

  // The channel by its short name, as a user would type it.
  import.insert(import.end(), {"--port", "OrvoCommHub", "--channel", "Brenna"});
  const auto viaHub = Cli(import, dir / "hub");
  ASSERT_EQ(viaHub.ExitCode, 0) << viaHub.Err;
  EXPECT_EQ(viaHub.Out, direct.Out);
  const auto want = Tree(dir / "direct"), got = Tree(dir / "hub");
  // Both the printed output and every archived file, byte for byte, must match the direct import.
  EXPECT_GE(want.size(), 12u);
  EXPECT_TRUE(got == want) << got.size() << " files against " << want.size();
}

TEST_F(CommHubCli, AHeldChannelIsRefusedWithItsHolderAfterTheTimeout) {
  test::TPtyPair printer;
  THubProcess hub(Socket(), Channels(printer.Path()));
  ASSERT_TRUE(hub.Listening()) << hub.Err();
  auto pos = GetActiveHubServer();
  int32_t number = 1;
  // Another client holds the channel before quorvel-cli asks for it.
  auto held = pos->Connect(number, "POS", true, "Kasa POS");

  const auto start = TSteady::now();
  auto info = kViaHub;
  info.insert(info.begin(), {"printer", "info", "--timeout", "400"});
  const auto r = Cli(info, dir / "hub");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("Nie można otworzyć portu ORVOCOMMHUB Brenna. Zmień port !"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("jest zajęty przez \"Kasa POS\""), std::string::npos) << r.Err;
  // The refusal comes only after the 400 ms timeout, and well before 5 s.
  EXPECT_GE(TSteady::now() - start, 399ms);  // whole-millisecond ticks: up to one short
  EXPECT_LT(TSteady::now() - start, 5s);
  EXPECT_EQ(printer.Receive(100), "");  // nothing of the refused program reached the line

  const struct {
    std::vector<std::string> Args;
    int Exit;
    const char* Says;
  } usage[] = {
      {{"printer", "info", "--port", "/dev/null", "--channel", "Brenna"}, 2, "--channel"},
      {{"printer", "info", "--port", "OrvoCommHub", "--channel", "Nieznany"}, 1, "Koncentrator nie ma kanału"},
  };
  // A --channel with a port that is not the hub is wrong usage (2), while a channel the hub lacks
  // is an error (1).
  for (const auto& u : usage) {
    const auto bad = Cli(u.Args, dir / "hub");
    EXPECT_EQ(bad.ExitCode, u.Exit) << u.Args.back() << bad.Err;
    EXPECT_NE(bad.Err.find(u.Says), std::string::npos) << bad.Err;
  }
}

TEST_F(CommHubCli, RegisterThroughTheHubEqualsADirectImport) {
  test::WriteFile(dir / "reg/register.txt", "UniqueNo=ABC12345678\nNIP=525-000-11-22\n");
  test::WriteFile(dir / "reg/fm.txt",
                  "1;1;090102;0;12300;10000;2000;300;0;0;0;0;2300;5;1;X;3;0;0;100;200;300;0;0;0;0;600;12300\n"
                  "1;2;090103;2;5000;5000;0;0;0;0;0;0;935;2;0;Y;4;1;250;50;0;0;0;0;0;0;650;17300\n");
  TSimProcess sim("register", dir / "reg", dir / "rtty", {"--model", "Varno", "--answer-ms", "2000"});
  ASSERT_TRUE(sim.Running());
  const std::vector<std::string> import = {"import", "--device", "register", "--data", "fm", "--all", "--no", "--timeout", "1000"};
  auto directArgs = import;
  directArgs.insert(directArgs.end(), {"--port", (dir / "rtty").string()});
  const auto direct = Cli(directArgs, dir / "direct");
  ASSERT_EQ(direct.ExitCode, 0) << direct.Err;

  test::TPtyPair printer;  // the hub's other channel, idle
  THubProcess hub(Socket(), Channels(printer.Path(), (dir / "rtty").string()));
  ASSERT_TRUE(hub.Listening()) << hub.Err();
  // The register's info read through the Corvi channel must show its unique number and NIP.
  const auto info = Cli({"register", "info", "--port", "OrvoCommHub", "--channel", "ORVOCOMMHUB Corvi"}, dir / "hub");
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  EXPECT_NE(info.Out.find("UniqueNo: ABC12345678"), std::string::npos) << info.Out;
  EXPECT_NE(info.Out.find("NIP: 525-000-11-22"), std::string::npos) << info.Out;

  auto hubArgs = import;
  hubArgs.insert(hubArgs.end(), {"--port", "OrvoCommHub", "--channel", "ORVOCOMMHUB Corvi"});
  const auto viaHub = Cli(hubArgs, dir / "hub");
  ASSERT_EQ(viaHub.ExitCode, 0) << viaHub.Err;
  const auto want = Tree(dir / "direct"), got = Tree(dir / "hub");
  EXPECT_FALSE(want.empty());
  EXPECT_TRUE(got == want) << got.size() << " files against " << want.size();
}

TEST_F(CommHubCli, AClientKilledInTheMiddleFreesItsChannel) {
  MakePrinter(6);
  TSimProcess sim("printer", dir / "sim", dir / "tty", {"--silent-after", "8"});
  ASSERT_TRUE(sim.Running());
  THubProcess hub(Socket(), Channels((dir / "tty").string()));
  ASSERT_TRUE(hub.Listening()) << hub.Err();
  std::vector<std::string> import = {"import", "--device", "printer", "--all", "--timeout", "60000"};
  import.insert(import.end(), kViaHub.begin(), kViaHub.end());
  // A 60 s timeout keeps the child inside the import, so the SIGKILL comes while it still holds
  // the channel.
  const pid_t cli = Spawn(import, dir / "hub");
  ASSERT_GT(cli, 0);
  // Index 0 is the Brenna channel the child uses.
  ASSERT_TRUE(WaitFor([] { return ChannelHeld(0); }));
  std::this_thread::sleep_for(300ms);  // inside its exchange with the silent printer
  ::kill(cli, SIGKILL);
  ::waitpid(cli, nullptr, 0);

  EXPECT_TRUE(WaitFor([] { return !ChannelHeld(0); }));
  auto server = GetActiveHubServer();
  server->BusyWaitMs = 0;
  int32_t number = 1;
  // Once the hub has seen the client die, a new client gets the channel at once.
  EXPECT_NO_THROW(server->Connect(number, "", true, "Następny"_cp));
}

TEST_F(CommHubCli, AHubStoppedInTheMiddleEndsTheImportWithNoPartialFile) {
  MakePrinter(6);
  TSimProcess sim("printer", dir / "sim", dir / "tty", {"--silent-after", "12"});
  ASSERT_TRUE(sim.Running());
  THubProcess hub(Socket(), Channels((dir / "tty").string()));
  ASSERT_TRUE(hub.Listening()) << hub.Err();
  std::vector<std::string> import = {"import", "--device", "printer", "--all", "--timeout", "60000"};
  import.insert(import.end(), kViaHub.begin(), kViaHub.end());
  test::TRunResult r;
  const auto start = TSteady::now();
  // The import runs on its own thread so the hub can be stopped while the import holds the
  // channel.
  std::thread run([&] { r = Cli(import, dir / "hub"); });
  const bool held = WaitFor([] { return ChannelHeld(0); });
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(hub.Stop(SIGTERM), 0);
  run.join();
  ASSERT_TRUE(held);
  EXPECT_NE(r.ExitCode, 0) << r.Out;
  // The link gave up when the hub went, not at the end of its 60 s wait.
  EXPECT_LT(TSteady::now() - start, 30s);
  for (const auto& [name, bytes] : Tree(dir / "hub")) {
    // No dot-prefixed file may be left behind in the archive.
    EXPECT_EQ(fs::path(name).filename().string()[0] == '.', false) << "left over: " << name;
    const std::string file = fs::path(name).filename().string();
    // Names such as "0001.txt" (eight characters, starting with a digit) under CDData are
    // electronic-copy files, and each must equal its source.
    if (file.size() == 8 && std::isdigit(static_cast<unsigned char>(file[0])) && name.find("CDData") != std::string::npos) {
      // Every electronic-copy file that is there is whole.
      EXPECT_EQ(bytes, test::ReadFile(dir / "sim/ecopy" / file)) << name;
    }
  }
}

}  // namespace
}  // namespace quorvel
