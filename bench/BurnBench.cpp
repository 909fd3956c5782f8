// Staging and writing an archive to an ISO image (the "stdio:" recorder) against `cp -r` of the
// same files to the same disc, warm cache, in the same run; the better of `--rounds` alternating
// rounds of each counts (the machine may be shared). Each round burns twice: as the program
// does, with the read-back that compares every file (which `cp -r` does not do), and staging and
// writing alone.
// The read-back of the image runs beside the writing in a thread of its own; its processor time
// is told apart (the writing's is the rest), while its wall time shows only where it outlasts
// the write.
// Usage: bench_burn [--dir DIR] [--size BYTES] [--rounds N] [--keep] [--burn-only]
// Without --dir a folder under the system's temporary folder is used and removed afterwards;
// --burn-only leaves out cp -r (for comparing changes to the burn alone).
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// Watches the processor time of the library's read-back thread while a burn runs: the last
// figure read before the thread ends (the kernel's run time of the thread, in nanoseconds).
class TReadBackClock {
 public:
  TReadBackClock() : thread_([this] { Watch(); }) {}
  ~TReadBackClock() { Stop(); }
  double Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return static_cast<double>(ns_) / 1e9;
  }

 private:
  void Watch() {
    fs::path thread;  // found once, then only its figure is read
    while (!stop_) {
      std::error_code ec;
      if (thread.empty())
        for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
          std::ifstream comm(task.path() / "comm");
          std::string name;
          if (std::getline(comm, name) && name == "qv-readback") thread = task.path();
        }
      if (!thread.empty()) {
        std::ifstream stat(thread / "schedstat");
        unsigned long long ns = 0;
        if (stat >> ns) ns_ = std::max(ns_, ns);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::atomic<bool> stop_{false};
  unsigned long long ns_ = 0;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir, size = "1G";
  int rounds = 2;
  bool keep = false, burnOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--size" && i + 1 < argc) size = argv[++i];
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep") keep = true;
    else if (a == "--burn-only") burnOnly = true;
    else {
      std::fprintf(stderr, "Usage: bench_burn [--dir DIR] [--size BYTES] [--rounds N] [--keep] [--burn-only]\n");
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

  double bestPlain = 1e9, bestPlainCpu = 0;
  double bestCp = 1e9, bestCpSync = 1e9, bestBurn = 1e9, burnCpu = 0, bestReadBackCpu = 0, bestStage = 0, bestWrite = 0,
         bestVerify = 0;
  // One burn of the archive to the image, with or without its read-back: when staging ended,
  // when the recorder reported the write complete (an image file is read back while it is
  // written, so what follows is the part of the read-back the write did not hide), and the
  // read-back's processor time. False, with the message said, when it failed.
  const auto burn = [&](bool verify, TClock::time_point& staged, TClock::time_point& written, double& readBackCpu) {
    try {
      TDiscMaster master;
      master.VerifyAfterBurn = verify;
      master.OnBurnComplete = [&](bool) { written = TClock::now(); };
      master.SelectRecorder(TDiscRecorder::FromAddress("stdio:" + image.string()));
      master.AddFolder(fm.string(), "/", true, true, "*");
      staged = TClock::now();
      TReadBackClock clock;
      master.Burn(false, true);
      readBackCpu = clock.Stop();
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "burn failed: %s\n", e.what());
      return false;
    }
  };
  for (int r = 0; r < rounds; ++r) {
    auto t0 = TClock::now(), t1 = t0, t2 = t0;
    if (!burnOnly) {
    fs::remove_all(copy);
    Run({"sync"});
    t0 = TClock::now();
    if (Run({"cp", "-r", fm.string(), copy.string()}) != 0) return 1;
    t1 = TClock::now();
    Run({"sync"});
    t2 = TClock::now();
    }
    const double cp = Seconds(t0, t1), cpSync = Seconds(t0, t2);
    bestCp = std::min(bestCp, cp);
    bestCpSync = std::min(bestCpSync, cpSync);
    fs::remove_all(copy);
    Run({"sync"});

    fs::remove(image);
    const double cpu0 = bench::CpuSeconds();
    t0 = TClock::now();
    TClock::time_point staged, written;
    double readBackCpu = 0;
    if (!burn(true, staged, written, readBackCpu)) return 1;
    t1 = TClock::now();
    const double took = Seconds(t0, t1), cpu = bench::CpuSeconds() - cpu0;
    const double stage = Seconds(t0, staged), write = Seconds(staged, written), verify = Seconds(written, t1);
    if (took < bestBurn)
      bestBurn = took, burnCpu = cpu, bestReadBackCpu = readBackCpu, bestStage = stage, bestWrite = write, bestVerify = verify;
    std::printf("round %d: cp -r %.2f s (with sync %.2f s), stage+burn+read-back %.2f s (%.2f + %.2f + %.2f; cpu %.2f s, "
                "of it read-back %.2f s), image %.1f MB\n",
                r + 1, cp, cpSync, took, stage, write, verify, cpu, readBackCpu, static_cast<double>(fs::file_size(image)) / 1e6);
    fs::remove(image);
    Run({"sync"});

    // The same burn without the read-back: staging and writing alone.
    const double plainCpu0 = bench::CpuSeconds();
    t0 = TClock::now();
    if (!burn(false, staged, written, readBackCpu)) return 1;
    t1 = TClock::now();
    const double plain = Seconds(t0, t1), plainCpu = bench::CpuSeconds() - plainCpu0;
    if (plain < bestPlain) bestPlain = plain, bestPlainCpu = plainCpu;
    std::printf("round %d: stage+burn without the read-back %.2f s (cpu %.2f s), image %.1f MB\n", r + 1, plain, plainCpu,
                static_cast<double>(fs::file_size(image)) / 1e6);
    fs::remove(image);
  }
  std::printf("best burn: %.2f s (staging %.2f, writing %.2f, read-back after it %.2f); cpu %.2f s: read-back %.2f s, "
              "staging and writing %.2f s\n",
              bestBurn, bestStage, bestWrite, bestVerify, burnCpu, bestReadBackCpu, burnCpu - bestReadBackCpu);
  std::printf("best burn without the read-back: %.2f s (cpu %.2f s)\n", bestPlain, bestPlainCpu);
  if (ownDir && !keep) fs::remove_all(root);
  if (burnOnly) return 0;
  const double ratio = bestPlain / bestCp;
  std::printf("best: cp -r %.2f s, cp -r + sync %.2f s; staging and writing %.2f s, ratio to cp -r %.2f (limit 1.5); "
              "with the read-back %.2f s, ratio to cp -r %.2f, to cp -r + sync %.2f\n",
              bestCp, bestCpSync, bestPlain, ratio, bestBurn, bestBurn / bestCp, bestBurn / bestCpSync);
  return ratio <= 1.5 ? 0 : 3;
}
