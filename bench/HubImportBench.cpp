// An electronic-copy import from the printer simulator straight from its pseudo-terminal and the
// same through quorvel-commhub, one after the other on the same data: wall time, throughput, and
// what the hub adds.
//
//   bench_hub_import [SIZE_MB]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/uConfig.h"
#include "BenchSupport.h"
#include "import/DeviceLink.h"
#include "import/TPrintoutsBrowser.h"
#include "links/FiscalPrinter.h"
#include "links/HubChannel.h"
#include "links/R5Devices.h"

namespace fs = std::filesystem;
using namespace quorvel;
using namespace quorvel::bench;

namespace {

// Forks the hub with standard output and error discarded (exit 126 if that fails, 127 if the exec
// fails) and gives it one channel, "ORVOCOMMHUB Brenna", bound to the simulator's pseudo-terminal
// `device`. The parent then polls HubRegistered every 10 ms, up to 500 times (about 5 s). It
// returns the pid even if the hub never registered, so a late hub shows up as a failed open in
// RunImport.
pid_t StartHub(const fs::path& socket, const fs::path& device) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!::freopen("/dev/null", "w", stdout) || !::freopen("/dev/null", "w", stderr)) ::_exit(126);
    ::execl(QUORVEL_COMMHUB_PATH, QUORVEL_COMMHUB_PATH, "--socket", socket.c_str(), "--channel",
            ("ORVOCOMMHUB Brenna=" + device.string()).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 500 && !HubRegistered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pid;
}

// One timed import of the whole electronic copy in `work`/sim, from a fresh `work`/run folder. The
// simulator and, with `viaHub`, the hub are started for this run only and stopped at its end, so
// the direct and hub runs share no process or archive.
double RunImport(const fs::path& work, bool viaHub) {
  const fs::path run = work / "run", link = run / "tty";
  fs::remove_all(run);
  fs::create_directories(run / "hub");
  fs::permissions(run / "hub", fs::perms::owner_all);
  const pid_t sim = StartSim({"printer", "--data", (work / "sim").string(), "--link", link.string()}, link);
  pid_t hub = -1;
  ::setenv("QUORVEL_COMMHUB_SOCKET", (run / "hub" / "hub.sock").c_str(), 1);
  if (viaHub) hub = StartHub(run / "hub" / "hub.sock", link);
  TSilentPrompts prompts;
  TConfig config;
  config.BigPackets = true;
  TFPrinter printer(&prompts);
  printer.Config = &config;
  TR5Device reg(&prompts);
  TDeviceLinks links{printer, reg};
  printer.PacketTimeout = 2000;
  // With the hub the link is opened by channel name, not by the terminal path; the hub then
  // forwards to that terminal.
  if (!OpenDeviceLink(printer, reg, viaHub ? std::string("ORVOCOMMHUB Brenna") : link.string(), true)) {
    std::fprintf(stderr, "cannot open the %s\n", viaHub ? "hub channel" : "port");
    std::exit(1);
  }
  TPrintoutsBrowser b(prompts);
  b.ArchiveRootDir = (run / "archive").string() + "/";
  b.SourceKind = skPrinterECopy;
  b.ByNumber = true;
  b.FromNo = 1;
  // Numbers 1 to kHighestReportNo select every printout by number.
  b.ToNo = kHighestReportNo;
  AttachDeviceLinks(b, links);
  // The clock covers only LoadSource: starting processes and opening the link are outside the
  // measured time.
  const auto t0 = std::chrono::steady_clock::now();
  b.LoadSource();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  printer.ClosePort();
  // StopSim only sends SIGTERM and waits, so it serves for the hub too. The hub goes first, before
  // the terminal it holds disappears.
  if (hub > 0) StopSim(hub);
  StopSim(sim);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int sizeMb = argc > 1 ? std::atoi(argv[1]) : 20;
  const fs::path work = fs::temp_directory_path() / ("quorvel-bench-hub-" + std::to_string(::getpid()));
  const std::intmax_t bytes = GenerateSimECopy(work, 100, sizeMb);
  if (bytes < 0) return 1;
  // Megabytes of 2^20 bytes. The archive index (idhist.txt) is not counted, since GenerateSimECopy
  // leaves it out of the size.
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double direct = RunImport(work, false), hub = RunImport(work, true);
  std::printf("electronic copy %.1f MB: direct %6.2f s %6.2f MB/s; through the hub %6.2f s %6.2f MB/s (%+.0f %%)\n", mb,
              direct, mb / direct, hub, mb / hub, 100.0 * (hub - direct) / direct);
  fs::remove_all(work);
  return 0;
}
