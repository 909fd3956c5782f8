// Helpers shared by the test programs: temporary folders and running the programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::test {

// A fresh folder removed again when the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct TRunResult {
  int ExitCode = -1;
  std::string Out, Err;
};

// Runs a program with arguments and extra environment ("NAME=value"), standard input closed.
TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});

// A program started as RunProgram starts it, left running until Wait(), so that a test can act
// on it meanwhile (send it a signal). A process still running at destruction is killed.
class TProgramProcess {
 public:
  TProgramProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {});
  ~TProgramProcess();
  TProgramProcess(const TProgramProcess&) = delete;
  TProgramProcess& operator=(const TProgramProcess&) = delete;

  void Signal(int signal) const;
  // Started and not yet waited for.
  bool Running() const { return pid_ > 0; }
  // Waits (up to 3 s) for the first whole line on standard output and returns it without its
  // end; "" when the program ends first (it is then waited for) or prints nothing in time.
  std::string AwaitFirstLine();
  // What the program wrote on standard error so far.
  std::string Err() const;
  // Waits for the end: the exit status (128 + the signal when a signal ended it) and the output.
  TRunResult Wait();

 private:
  TTempDir dir_;
  int pid_ = -1;
  int exitCode_ = -1;
};

void WriteFile(const std::filesystem::path& file, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& file);

}  // namespace quorvel::test
