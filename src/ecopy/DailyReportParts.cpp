#include "ecopy/DailyReportParts.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Cp1250.h"
#include "base/Errors.h"
#include "base/FileUtils.h"

namespace quorvel {

namespace {

// How far the workers may read ahead of the walk: far enough that they go on while the walk
// lets the windows paint, not so far that parts as long as their whole files pile up.
constexpr std::size_t kReadAheadFiles = 256;
constexpr std::size_t kReadAheadBytes = 32 * 1024 * 1024;
// A file comes in slices this long, each searched while it is still in the processor's cache:
// read whole first and searched after, a large file would go through memory twice.
constexpr std::size_t kSlice = 64 * 1024;

constexpr std::string_view kRateTitle = "Z M I A N A   S T A W E K   P T U";
// The title is found by its one "W", a letter rare in printouts, and compared whole from there.
constexpr std::size_t kTitleW = kRateTitle.find('W');
static_assert(kTitleW != std::string_view::npos && kTitleW == kRateTitle.rfind('W'));

std::size_t LineStart(std::string_view text, std::size_t pos) {
  while (pos > 0 && text[pos - 1] != '\n' && text[pos - 1] != '\r') --pos;
  return pos;
}

// Searches text[from, to) for the "W" of a rate-change title whose whole text lies in `text`;
// returns where the first such title that does not open its line starts, npos when none does.
std::size_t FindRateTitle(std::string_view text, std::size_t from, std::size_t to) {
  from = std::max(from, kTitleW);
  to = std::min(to, text.size() - std::min(text.size(), kRateTitle.size() - kTitleW - 1));
  while (from < to) {
    const void* hit = ::memchr(text.data() + from, 'W', to - from);
    if (!hit) break;
    const auto w = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    const std::size_t p = w - kTitleW;
    if (text.compare(p, kRateTitle.size(), kRateTitle) == 0 && p > LineStart(text, p)) return p;
    from = w + 1;
  }
  return std::string_view::npos;
}

// The part of `text`, given where its first rate-change title that does not open its line
// starts (npos: none).
std::string_view PartOf(std::string_view text, std::size_t title) {
  // The last line holding "§" after its first character, searched from the end: the day's
  // report closes the file.
  std::size_t cut = std::string_view::npos;
  for (std::size_t end = text.size(); end > 0;) {
    const void* hit = ::memrchr(text.data(), '\xA7', end);
    if (!hit) break;
    const auto p = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    const std::size_t start = LineStart(text, p);
    if (p > start) {
      cut = start;
      break;
    }
    end = start;  // the marker opened its line: look at the lines above
  }
  if (cut == std::string_view::npos) return text;
  // A title above it, starting before the cut (it may run past it).
  if (title < cut) cut = LineStart(text, title);
  const std::string_view part = text.substr(cut);
  std::size_t lines = 0;
  for (const char* p = part.data(); lines < 10;) {
    const void* nl = ::memchr(p, '\n', static_cast<std::size_t>(part.data() + part.size() - p));
    if (!nl) break;
    ++lines;
    p = static_cast<const char*>(nl) + 1;
  }
  return lines >= 10 ? part : text;
}

}  // namespace

std::string_view DailyReportPart(std::string_view text) {
  return PartOf(text, FindRateTitle(text, 0, text.size()));
}

std::string_view TDailyReportParts::ReadPart(const std::string& file, TBuffer& buffer) {
  const TReadOnlyFd fd(file);
  std::size_t have = 0;
  std::size_t title = std::string_view::npos;
  std::size_t searched = 0;  // where the search for the title goes on
  for (;;) {
    if (buffer.Capacity - have < kSlice) {
      const std::size_t bigger = std::max(have + kSlice, buffer.Capacity + buffer.Capacity / 2);
      auto fresh = std::make_unique_for_overwrite<char[]>(bigger);
      if (have > 0) std::memcpy(fresh.get(), buffer.Data.get(), have);
      buffer.Data = std::move(fresh);
      buffer.Capacity = bigger;
    }
    const ssize_t n = ::read(fd.get(), buffer.Data.get() + have, kSlice);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFileError(FileErrorMessage("Błąd odczytu pliku"_cp, file, errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    if (title == std::string_view::npos) {
      // A title cut by the end of the slice is found once the next slice is in.
      const std::string_view text(buffer.Data.get(), have);
      title = FindRateTitle(text, searched, have);
      searched = std::max(searched, have - std::min(have, kRateTitle.size() - kTitleW - 1));
    }
  }
  return PartOf(std::string_view(buffer.Data.get(), have), title);
}

TDailyReportParts::TDailyReportParts(std::vector<std::string> files, unsigned threads)
    : files_(std::move(files)), slots_(files_.size()) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, files_.size()));
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

TDailyReportParts::~TDailyReportParts() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  workable_.notify_all();
  for (auto& w : workers_) w.join();
}

void TDailyReportParts::Work() {
  TBuffer buffer;
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      workable_.wait(lock, [this] {
        return stop_ || next_ >= files_.size() ||
               (next_ < taken_ + kReadAheadFiles && (waiting_ == 0 || waitingBytes_ < kReadAheadBytes));
      });
      if (stop_ || next_ >= files_.size()) return;
      index = next_++;
    }
    TSlot slot;
    try {
      slot.Part.assign(ReadPart(files_[index], buffer));
    } catch (...) {
      slot.Error = std::current_exception();
    }
    slot.Ready = true;
    {
      std::lock_guard lock(mutex_);
      ++waiting_;
      waitingBytes_ += slot.Part.size();
      slots_[index] = std::move(slot);
    }
    ready_.notify_all();
  }
}

std::string TDailyReportParts::Take(std::size_t index) {
  TSlot slot;
  {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return slots_[index].Ready; });
    slot = std::move(slots_[index]);
    slots_[index] = TSlot{};
    --waiting_;
    waitingBytes_ -= slot.Part.size();
    taken_ = std::max(taken_, index + 1);
  }
  workable_.notify_all();
  if (slot.Error) std::rethrow_exception(slot.Error);
  return std::move(slot.Part);
}

}  // namespace quorvel
