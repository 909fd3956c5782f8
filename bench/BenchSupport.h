// What the benchmarks share: a simulator in the background, programs run and timed, and the
// processor time spent.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::bench {

// Starts `quorvel-sim ARGS...` with its output discarded and waits (up to 5 s) for `link`, the
// pseudo-terminal it links to.
inline pid_t StartSim(std::vector<std::string> args, const std::filesystem::path& link) {
  args.insert(args.begin(), QUORVEL_SIM_PATH);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!::freopen("/dev/null", "w", stdout)) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  for (int i = 0; i < 500 && !std::filesystem::exists(link); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pid;
}

inline void StopSim(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// User and system time of this process (RUSAGE_SELF) or of its waited-for children.
inline double CpuSeconds(int who = RUSAGE_SELF) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a program (looked up on PATH) with standard output to the file `out` (none: left as it
// is) and returns its exit status; -1 when it did not exit.
inline int RunProgram(const std::vector<std::string>& args, const std::string& out = {}) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!out.empty() && !std::freopen(out.c_str(), "w", stdout)) ::_exit(127);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One run of a program with its standard output read through a pipe (as a user's pipe to
// another program would take it): the elapsed time, the program's processor time (user and
// system) and the bytes it wrote.
struct TPipedRun {
  double Seconds = 0;
  double Cpu = 0;
  std::uintmax_t Bytes = 0;
};

inline TPipedRun RunPiped(const std::vector<std::string>& args) {
  TPipedRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  std::fflush(stdout);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  static char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    run.Bytes += static_cast<std::uintmax_t>(n);
  }
  ::close(fds[0]);
  int status = 0;
  rusage u{};
  ::wait4(pid, &status, 0, &u);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.Cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  return run;
}

// Generates an electronic copy of `sizeMb` MB in `files` files for the device ABC12345678 under
// `work`/gen (`extra`: further generate options) and hard-links it into the simulator's data
// folder `work`/sim/ecopy; with `cards`, the card history goes to `work`/sim/cards. Returns the
// electronic copy's size in bytes, or -1 when the generator failed.
inline std::intmax_t GenerateSimECopy(const std::filesystem::path& work, int files, int sizeMb,
                                      const std::string& extra = {}, bool cards = false) {
  namespace fs = std::filesystem;
  fs::create_directories(work / "sim/ecopy");
  if (cards) fs::create_directories(work / "sim/cards");
  const std::string gen = std::string(QUORVEL_SIM_PATH) + " generate --out " + (work / "gen").string() + " --files " +
                          std::to_string(files) + " --seed 3" + extra + " --unique ABC12345678 --size " +
                          std::to_string(sizeMb) + "M >/dev/null";
  if (std::system(gen.c_str()) != 0) return -1;
  std::intmax_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(work / "gen")) {
    if (!e.is_regular_file()) continue;
    if (e.path().filename() == "idhist.txt") {
      if (cards) fs::create_hard_link(e.path(), work / "sim/cards/idhist.txt");
    } else {
      fs::create_hard_link(e.path(), work / "sim/ecopy" / e.path().filename());
      bytes += static_cast<std::intmax_t>(e.file_size());
    }
  }
  return bytes;
}

}  // namespace quorvel::bench
