/*
 * Starts the hub program, whose path is set at build time, with "--socket" first and the test's
 * arguments after; it counts as listening once the program prints a first line. Without that path
 * nothing starts and Listening stays false.
 */
#include "support/HubProcess.h"

#include <signal.h>

#include <stdexcept>

namespace quorvel::test {

THubProcess::THubProcess(const std::filesystem::path& socket, const std::vector<std::string>& args) {
#ifdef QUORVEL_COMMHUB_PATH
  std::vector<std::string> all = {"--socket", socket.string()};
  all.insert(all.end(), args.begin(), args.end());
  try {
    process_.emplace(QUORVEL_COMMHUB_PATH, all);
  } catch (const std::runtime_error&) {
    return;  // not started: not listening
  }
  listening_ = !process_->AwaitFirstLine().empty();
#else
  (void)socket;
  (void)args;
#endif
}

// Returns -1 when the process never started or is no longer running.
int THubProcess::Stop(int signal) {
  if (!process_ || !process_->Running()) return -1;
  process_->Signal(signal);
  listening_ = false;
  return process_->Wait().ExitCode;
}

std::string THubProcess::Err() const { return process_ ? process_->Err() : std::string(); }

}  // namespace quorvel::test
