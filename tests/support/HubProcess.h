// A quorvel-commhub in the background for the length of a test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace quorvel::test {

// Runs `quorvel-commhub --socket SOCKET ARGS...` and waits (up to 3 s) for the socket path it
// prints once it listens. Stopped by Stop(), killed on destruction.
class THubProcess {
 public:
  THubProcess(const std::filesystem::path& socket, const std::vector<std::string>& args);
  THubProcess(const THubProcess&) = delete;
  THubProcess& operator=(const THubProcess&) = delete;

  bool Listening() const { return listening_; }
  // Sends `signal` and returns the exit status (128 + signal when killed by it), -1 if not running.
  int Stop(int signal = 15);
  // What the hub wrote on standard error so far.
  std::string Err() const;

 private:
  std::optional<TProgramProcess> process_;
  bool listening_ = false;
};

}  // namespace quorvel::test
