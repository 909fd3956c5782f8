// Staging and writing an archive to an ISO image (the "stdio:" recorder, read-back included)
// against `cp -r` of the same files to the same disc, warm cache, in the same run; the better of
// `--rounds` alternating rounds of each counts (the machine may be shared).
// Usage: bench_burn [--dir DIR] [--size BYTES] [--rounds N] [--keep]
// Without --dir a folder under the system's temporary folder is used and removed afterwards.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/uDiscBurner.h"

namespace fs = std::filesystem;
using namespace quorvel;
using TClock = std::chrono::steady_clock;

namespace {

double Seconds(TClock::time_point a, TClock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Runs a program with its output discarded.
int Run(const std::vector<std::string>& args) { return bench::RunProgram(args, "/dev/null"); }

uint64_t TreeBytes(const fs::path& dir, int& files) {
  uint64_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) total += e.file_size(), ++files;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, size = "1G";
  int rounds = 2;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--size" && i + 1 < argc) size = argv[++i];
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "Usage: bench_burn [--dir DIR] [--size BYTES] [--rounds N] [--keep]\n");
      return 2;
    }
  }
  const bool ownDir = dir.empty();
  if (ownDir) dir = (fs::temp_directory_path() / ("quorvel-bench-burn-" + std::to_string(::getpid()))).string();
  const fs::path root(dir), fm = root / "FMData", device = fm / "ABC12345678", copy = root / "copy",
      image = root / "archiwum.iso";
  fs::create_directories(fm);
  if (!fs::exists(device)) {
    std::printf("generating %s of archive files...\n", size.c_str());
    if (Run({QUORVEL_SIM_PATH, "generate", "--out", device.string(), "--size", size}) != 0) {
      std::fprintf(stderr, "quorvel-sim generate failed\n");
      return 1;
    }
  }
  int files = 0;
  const uint64_t bytes = TreeBytes(fm, files);
  std::printf("archive: %d files, %.1f MB in %s\n", files, static_cast<double>(bytes) / 1e6, fm.c_str());
  // Warm the cache for both sides.
  Run({"sh", "-c", "find '" + fm.string() + "' -type f -exec cat {} + > /dev/null"});

  double bestCp = 1e9, bestCpSync = 1e9, bestBurn = 1e9, burnCpu = 0, bestStage = 0, bestWrite = 0, bestVerify = 0;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(copy);
    Run({"sync"});
    auto t0 = TClock::now();
    if (Run({"cp", "-r", fm.string(), copy.string()}) != 0) return 1;
    auto t1 = TClock::now();
    Run({"sync"});
    auto t2 = TClock::now();
    const double cp = Seconds(t0, t1), cpSync = Seconds(t0, t2);
    bestCp = std::min(bestCp, cp);
    bestCpSync = std::min(bestCpSync, cpSync);
    fs::remove_all(copy);
    Run({"sync"});

    fs::remove(image);
    const double cpu0 = bench::CpuSeconds();
    t0 = TClock::now();
    TClock::time_point staged, written;
    try {
      TDiscMaster master;
      // The write ends when the recorder reports the burn complete; an image file is read back
      // while it is written, so what follows is the part of the read-back the write did not hide.
      master.OnBurnComplete = [&](bool) { written = TClock::now(); };
      master.SelectRecorder(TDiscRecorder::FromAddress("stdio:" + image.string()));
      master.AddFolder(fm.string(), "/", true, true, "*");
      staged = TClock::now();
      master.Burn(false, true);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "burn failed: %s\n", e.what());
      return 1;
    }
    t1 = TClock::now();
    const double took = Seconds(t0, t1);
    const double stage = Seconds(t0, staged), write = Seconds(staged, written), verify = Seconds(written, t1);
    if (took < bestBurn)
      bestBurn = took, burnCpu = bench::CpuSeconds() - cpu0, bestStage = stage, bestWrite = write, bestVerify = verify;
    std::printf("round %d: cp -r %.2f s (with sync %.2f s), stage+burn+read-back %.2f s (%.2f + %.2f + %.2f), image %.1f MB\n",
                r + 1, cp, cpSync, took, stage, write, verify, static_cast<double>(fs::file_size(image)) / 1e6);
    fs::remove(image);
  }
  const double ratio = bestBurn / bestCp;
  std::printf("best: cp -r %.2f s, cp -r + sync %.2f s, burn %.2f s (staging %.2f, writing %.2f, read-back after it %.2f; cpu %.2f s); "
              "ratio to cp -r %.2f, to cp -r + sync %.2f (limit 1.5)\n",
              bestCp, bestCpSync, bestBurn, bestStage, bestWrite, bestVerify, burnCpu, ratio, bestBurn / bestCpSync);
  if (ownDir && !keep) fs::remove_all(root);
  return ratio <= 1.5 ? 0 : 3;
}
