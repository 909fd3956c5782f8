// The register imports against the register simulator on a pseudo-terminal: an electronic copy
// (default 20 MB, in the simulator's 512-byte packets, each acknowledged) and a fiscal memory of
// 2143 daily reports. Prints wall time, throughput and this process's processor time per megabyte
// (and the simulator's beside it).
//
//   bench_register_import [SIZE_MB] [--ecopy-only]
#include <signal.h>
#include <sys/resource.h>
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

#include "BenchSupport.h"
#include "base/DateTime.h"
#include "base/TextUtils.h"
#include "import/DeviceLink.h"
#include "import/TPrintoutsBrowser.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"

namespace fs = std::filesystem;
using namespace quorvel;
using namespace quorvel::bench;

namespace {

// The measurements of one import run: elapsed seconds, this process's processor seconds, the
// simulator's processor seconds, and how many records the browser holds afterwards.
struct TResult {
  double Seconds = 0, Cpu = 0, SimCpu = 0;
  std::size_t Rows = 0;
};

// Starts the register simulator on a pseudo-terminal at root/tty and opens the printer and
// register links on it. It then loads source `kind` into an archive under `root` and times only
// that load.
TResult RunImport(const fs::path& sim, const fs::path& root, uint8_t kind) {
  const fs::path link = root / "tty";
  // Children's processor time is read before the simulator starts and again after StopSim, so
  // SimCpu is the rise between the two.
  const double simCpu0 = CpuSeconds(RUSAGE_CHILDREN);
  const pid_t pid = StartSim({"register", "--data", sim.string(), "--model", "Varno", "--link", link.string()}, link);
  TSilentPrompts prompts;
  TFPrinter printer(&prompts);
  TR5Device reg(&prompts);
  TDeviceLinks links{printer, reg};
  TResult r;
  // If the link cannot be opened, the simulator is stopped before the benchmark exits with status
  // 1.
  if (!OpenDeviceLink(printer, reg, link.string(), false)) {
    std::fprintf(stderr, "cannot open %s\n", link.c_str());
    StopSim(pid);
    std::exit(1);
  }
  TPrintoutsBrowser b(prompts);
  // The archive root is given as a directory path with a trailing slash.
  b.ArchiveRootDir = (root / "archive").string() + "/";
  b.SourceKind = kind;
  b.ImportAll = true;
  AttachDeviceLinks(b, links);
  // Both clocks start only after the link is open and the browser is set up, so connecting is not
  // counted.
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  b.LoadSource();
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.Cpu = CpuSeconds() - cpu0;
  // Rows is the browser's record count after loading: files for the electronic copy, daily reports
  // for the fiscal memory.
  r.Rows = b.PrintoutsSet.RecordCount();
  // The register link is closed before the simulator is stopped.
  reg.Close();
  StopSim(pid);
  r.SimCpu = CpuSeconds(RUSAGE_CHILDREN) - simCpu0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // A size that is not a number makes atoi give 0.
  const int sizeMb = argc > 1 ? std::atoi(argv[1]) : 20;
  // The electronic copy alone, for profiling its transfer.
  const bool ecopyOnly = argc > 2 && std::string(argv[2]) == "--ecopy-only";
  const fs::path work = fs::temp_directory_path() / ("quorvel-bench-register-" + std::to_string(::getpid()));
  std::fprintf(stderr, "generating %d MB...\n", sizeMb);
  // A negative byte count means generation failed.
  const std::intmax_t bytes = GenerateSimECopy(work, 40, sizeMb, " --line-len 48", true);
  if (bytes < 0) return 1;
  { std::ofstream(work / "sim/register.txt") << "UniqueNo=ABC12345678\nNIP=525-000-11-22\n"; }
  // Throughput and cost per megabyte use the bytes actually generated. For example, 20 MB in 4 s
  // is 5 MB/s, and 0.5 s of processor time gives 25 ms/MB.
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);

  fs::create_directories(work / "run");
  TResult r = RunImport(work / "sim", work / "run", skRegisterECopy);
  std::printf("electronic copy  %7.1f MB  %zu files  %6.2f s  %6.2f MB/s  cpu %6.2f s = %5.1f ms/MB"
              "  (simulator %5.1f ms/MB)\n",
              mb, r.Rows, r.Seconds, mb / r.Seconds, r.Cpu, 1000.0 * r.Cpu / mb, 1000.0 * r.SimCpu / mb);
  if (ecopyOnly) {
    fs::remove_all(work);
    return 0;
  }

  {
    std::ofstream fm(work / "sim/fm.txt");
    // The fiscal memory holds one line per consecutive day. Report numbers run 1 to 2143, and
    // every report carries the same amounts.
    TDateTime day = EncodeDate(2009, 1, 2);
    for (int n = 1; n <= 2143; ++n, day += 1)
      fm << Format("1;%d;%s;0;12300;10000;2000;300;0;0;0;0;2300;5;1;X;3;0;0;100;200;300;0;0;0;0;600;12300\n", n,
                   FormatYyMmDd(day).c_str());
  }
  // The run directory is emptied so the fiscal-memory import does not start on the electronic
  // copy's archive.
  fs::remove_all(work / "run");
  fs::create_directories(work / "run");
  r = RunImport(work / "sim", work / "run", skRegisterFiscalMemory);
  std::printf("fiscal memory    %zu daily reports  %6.2f s  cpu %6.2f s\n", r.Rows, r.Seconds, r.Cpu);
  fs::remove_all(work);
  return 0;
}
