/*
 * Process and file helpers for tests. TTempDir makes a unique directory and removes it with its
 * contents on destruction. Spawn starts a program with input from /dev/null, output and errors in
 * files, and the inherited environment plus extra entries. RunProgram runs a child to completion,
 * while TProgramProcess keeps it running, polls its output for a first line, and reaps it in Wait
 * or kills it on destruction.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quorvel::test {

TTempDir::TTempDir() {
  // mkdtemp fills in the trailing XXXXXX in place, so the string's own buffer is passed and then
  // kept as the path.
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing in the destructor.
  std::filesystem::remove_all(path_, ec);
}

namespace {

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& outPath, const std::string& errPath) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // A child reading standard input gets end of file at once; both outputs go to truncated files
  // that are read later.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  // The extra entries follow the inherited ones, and envStore must outlive posix_spawn because
  // envp points into its strings.
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  for (const auto& e : env) envStore.push_back(e);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// A child killed by a signal reports 128 plus its number, e.g. 143 for signal 15.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

TRunResult Reap(pid_t pid, const std::string& outPath, const std::string& errPath) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  TRunResult r;
  r.ExitCode = ExitCode(status);
  r.Out = ReadFile(outPath);
  r.Err = ReadFile(errPath);
  return r;
}

}  // namespace

TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env) {
  // The temporary directory is removed when RunProgram returns, after Reap has read both files.
  TTempDir tmp;
  const std::string outPath = (tmp.Path() / "out").string(), errPath = (tmp.Path() / "err").string();
  return Reap(Spawn(program, args, env, outPath, errPath), outPath, errPath);
}

TProgramProcess::TProgramProcess(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env)
    : pid_(Spawn(program, args, env, (dir_.Path() / "out").string(), (dir_.Path() / "err").string())) {}

TProgramProcess::~TProgramProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

void TProgramProcess::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

std::string TProgramProcess::AwaitFirstLine() {
  // 300 polls 10 ms apart give about 3 seconds. If the child exits first, its code is kept and
  // pid_ becomes -1, so a later Wait returns that code without waiting.
  for (int i = 0; pid_ > 0 && i < 300; ++i) {
    const std::string printed = ReadFile(dir_.Path() / "out");
    if (const auto end = printed.find('\n'); end != std::string::npos) return printed.substr(0, end);
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exitCode_ = ExitCode(status);
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

std::string TProgramProcess::Err() const { return ReadFile(dir_.Path() / "err"); }

TRunResult TProgramProcess::Wait() {
  // Already reaped: returns the stored exit code with the files as they are now.
  if (pid_ <= 0) return {exitCode_, ReadFile(dir_.Path() / "out"), Err()};
  const TRunResult r = Reap(pid_, (dir_.Path() / "out").string(), (dir_.Path() / "err").string());
  exitCode_ = r.ExitCode;
  pid_ = -1;
  return r;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  // Parent directories are created, so a test can write into a nested path in one call.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace quorvel::test
