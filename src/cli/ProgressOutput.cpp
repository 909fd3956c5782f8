#include "cli/ProgressOutput.h"

#include <algorithm>
#include <ostream>

#include "base/Cp1250.h"
#include "base/TextUtils.h"

namespace quorvel::cli {

namespace {

using TSteady = std::chrono::steady_clock;

constexpr std::size_t kLineWidth = 100;  // characters of a redrawn line
constexpr int kBarWidth = 30;

// The first `width` characters of a UTF-8 text.
std::string CutToWidth(const std::string& utf8, std::size_t width) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (chars++ == width) return utf8.substr(0, i);
  }
  return utf8;
}

std::string DecimalComma(double value) {
  std::string text = Format("%.1f", value);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// The line redrawn in place: back to its start, erased, and at most the first `kLineWidth`
// characters of the new one.
void RedrawLine(std::ostream& err, const std::string& utf8) {
  err << "\r\x1b[K" << CutToWidth(utf8, kLineWidth);
}

}  // namespace

std::string ProgressBar(int64_t done, int64_t total) {
  const int filled = total > 0 ? static_cast<int>(std::clamp<int64_t>(done * kBarWidth / total, 0, kBarWidth)) : 0;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
}

std::string ByteSizeText(double bytes) {
  if (bytes < 1024) return Format("%.0f B", bytes);
  if (bytes < 1024.0 * 1024) return DecimalComma(bytes / 1024) + " KB";
  if (bytes < 1024.0 * 1024 * 1024) return DecimalComma(bytes / (1024.0 * 1024)) + " MB";
  return DecimalComma(bytes / (1024.0 * 1024 * 1024)) + " GB";
}

TProgressFn MakeProgress(TCliContext& ctx, std::size_t files) {
  if (ctx.Quiet) return {};
  // The paths are the system's own (UTF-8) and are shown as they are. A path names the file being
  // started, so the bar counts the files before it; "Koniec" fills it.
  return [&ctx, files, done = std::size_t{0}](std::string_view message) mutable {
    if (ctx.ErrIsTerminal) {
      const bool end = message == "Koniec";
      if (end) done = files;
      const std::string bar = files > 0 ? ProgressBar(static_cast<int64_t>(std::min(done, files)),
                                                      static_cast<int64_t>(files))
                                        : std::string();
      if (!end) ++done;
      RedrawLine(ctx.Err, bar + std::string(message));
      if (end) ctx.Err << '\n';
      ctx.Err.flush();
    } else {
      ctx.Err << message << '\n';
    }
  };
}

TImportProgress::TImportProgress(std::ostream& err, bool terminal, bool quiet, int from, int to)
    : err_(err), terminal_(terminal), quiet_(quiet), from_(from), to_(to) {}

TImportProgress::~TImportProgress() { Finish(); }

void TImportProgress::Message(std::string_view fileName, std::string_view message, int count) {
  if (quiet_) return;
  std::string text = message.empty() ? std::string(fileName) : Cp1250ToUtf8(message);
  if (count > 0) text += Format("   powtórzenia: %d", count);
  if (terminal_) {
    last_ = std::move(text);
    Draw();
    return;
  }
  // Speed messages come with every packet; a log needs a few of them, the rest are kept back.
  const bool packet = message.substr(0, 6) == "Plik: ";
  const auto now = TSteady::now();
  if (packet && now - lastPacketLine_ < std::chrono::seconds(1)) return;
  if (packet) lastPacketLine_ = now;
  Line(text);
}

void TImportProgress::Position(int position) {
  position_ = position;
  if (!quiet_ && terminal_) Draw();
}

void TImportProgress::Transfer(std::string_view storedFile, int files, int64_t bytes) {
  if (!transferSeen_) {
    transferSeen_ = true;
    started_ = TSteady::now();
  }
  files_ = files;
  bytes_ = bytes;
  if (quiet_) return;
  if (terminal_) {
    Draw();
  } else if (!storedFile.empty()) {
    Line("Zapisano plik " + Cp1250ToUtf8(storedFile) + "   " + TransferText());
  }
}

std::string TImportProgress::TransferText() const {
  const double seconds = std::chrono::duration<double>(TSteady::now() - started_).count();
  std::string text = Format("Pliki: %d   Odebrano: ", files_) + ByteSizeText(static_cast<double>(bytes_));
  if (seconds > 0.2) text += "   " + ByteSizeText(static_cast<double>(bytes_) / seconds) + "/s";
  return text;
}

void TImportProgress::Finish() {
  if (drawn_) err_ << "\n";
  drawn_ = false;
  err_.flush();
}

void TImportProgress::Draw() {
  std::string line;
  if (TotalKnown()) {
    line = ProgressBar(static_cast<int64_t>(position_) - from_, to_ - from_ + 1);
  } else if (transferSeen_) {
    line = "[" + TransferText() + "] ";
  }
  line += last_;
  RedrawLine(err_, line);
  err_.flush();
  drawn_ = true;
}

void TImportProgress::Line(const std::string& utf8) {
  err_ << utf8 << '\n';
  err_.flush();
}

}  // namespace quorvel::cli
