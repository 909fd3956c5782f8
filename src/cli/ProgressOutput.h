// The progress output of long work on standard error: a line redrawn in place on a terminal, one
// message a line otherwise, nothing with --quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "archive/PrintoutIndex.h"
#include "cli/CliSupport.h"

namespace quorvel::cli {

// For the loops over files: each message is a file's path, as the system names it, or "Koniec".
// With `files` > 0, the number of files the loop takes (one message each), a terminal shows a bar
// of the files done before the path; without it only the path is redrawn.
TProgressFn MakeProgress(TCliContext& ctx, std::size_t files = 0);

// The progress of an import. With a known total (a range of numbers) a terminal shows a bar of the
// files done; where the total is not known (the whole memory, new data, dates) it shows the files
// stored, the bytes received and the speed instead. Without a terminal every step is a line of its
// own (the packet messages at most one a second) and every stored file one more.
class TImportProgress {
 public:
  // `from`..`to`: the range of report numbers when it is known; `to` < `from` when it is not.
  TImportProgress(std::ostream& err, bool terminal, bool quiet, int from = 0, int to = -1);
  ~TImportProgress();
  TImportProgress(const TImportProgress&) = delete;
  TImportProgress& operator=(const TImportProgress&) = delete;

  // A step of the import: `fileName` a path as the system names it, `message` the import's own
  // Windows-1250 text (shown when not empty), `count` the retransmissions so far (-1 none).
  void Message(std::string_view fileName, std::string_view message, int count);
  // The report number the import has reached (the import's own maximum is the highest number a
  // device may have, no total).
  void Position(int position);
  // The running count of a transfer (see TTransferEvent).
  void Transfer(std::string_view storedFile, int files, int64_t bytes);
  // Ends the redrawn line.
  void Finish();

 private:
  bool TotalKnown() const { return to_ >= from_; }
  void Draw();
  void Line(const std::string& utf8);
  // "Pliki: 3   Odebrano: 1,2 MB   2,5 KB/s" in UTF-8.
  std::string TransferText() const;

  std::ostream& err_;
  bool terminal_, quiet_;
  int from_, to_;
  bool drawn_ = false;
  std::string last_;  // UTF-8
  int position_ = 0;
  int files_ = 0;
  int64_t bytes_ = 0;
  bool transferSeen_ = false;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastPacketLine_{};
};

// A bar of `done` out of `total` for a redrawn line: "[#########                     ] " (the
// bar empty when the total is not positive).
std::string ProgressBar(int64_t done, int64_t total);

// A count of bytes as people read it: "512 B", "12,5 KB", "3,1 MB" (1024 steps, "," decimal).
std::string ByteSizeText(double bytes);

}  // namespace quorvel::cli
