// The part of an electronic-copy file that the daily-report extraction reads, and a reader that
// finds these parts for a list of files on worker threads, handing them over in file order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvel {

// From the first rate-change title or the last header marker "§" (each counting from the line's
// second character), whichever comes first, to the end. The receipts of the day before it are
// most of the file and are never read by the extraction, so they need not be split into lines.
// The whole text when there is no such marker, or when the part has fewer than ten lines (it
// would fail the extraction's own checks that the whole file passes).
std::string_view DailyReportPart(std::string_view text);

// Reads the files of a range ahead of the one walking it: each worker reads a whole file into
// its own buffer and keeps only its daily-report part, so that the walk, which must deliver the
// records in file order on one thread, spends its time on the small parts alone.
class TDailyReportParts {
 public:
  // Starts reading `files` on `threads` workers (0: one per processor, at most four).
  explicit TDailyReportParts(std::vector<std::string> files, unsigned threads = 0);
  // Stops the workers; the files not yet read are not read.
  ~TDailyReportParts();
  TDailyReportParts(const TDailyReportParts&) = delete;
  TDailyReportParts& operator=(const TDailyReportParts&) = delete;

  // The part of file `index`, waiting for it; the files are taken in order from 0. The error
  // that reading the file raised (EFileError) is raised here.
  std::string Take(std::size_t index);

 private:
  struct TSlot {
    bool Ready = false;
    std::string Part;
    std::exception_ptr Error;
  };
  struct TBuffer {
    std::unique_ptr<char[]> Data;
    std::size_t Capacity = 0;
  };
  void Work();
  // Reads `file` into `buffer` and returns its part; EFileError when it cannot be read.
  static std::string_view ReadPart(const std::string& file, TBuffer& buffer);

  std::vector<std::string> files_;
  std::vector<TSlot> slots_;
  std::mutex mutex_;
  std::condition_variable workable_;  // a file may be claimed, or the reader stops
  std::condition_variable ready_;     // a part came in
  std::size_t next_ = 0;              // the next file a worker claims
  std::size_t taken_ = 0;             // the files the walk has taken
  std::size_t waiting_ = 0;           // parts read and not yet taken
  std::size_t waitingBytes_ = 0;      // and their length
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quorvel
