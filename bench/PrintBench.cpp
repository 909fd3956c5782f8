// Timing of printing a long view: 100,000 lines of receipts (with the generator's logo in every
// receipt's footer) laid out by the printing template and written as a PDF, as the preview's PDF
// export and `quorvel-cli ... --pdf` do it, and the time until the preview can show its first page.
// Usage: bench_print [--lines N] [--keep DIR]
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include <QImage>
#include <QPainter>

#include "archive/PrintoutIndex.h"
#include "archive/PrintoutScanner.h"
#include "base/DateTime.h"
#include "base/TextUtils.h"
#include "print/MyReport.h"
#include "print/PrintPicture.h"
#include "print/painter/ReportPainter.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t wanted = 100000;
  fs::path keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--lines") wanted = std::stoul(argv[i + 1]);
    else if (a == "--keep") keep = argv[i + 1];
  }
  const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("quorvel-print-bench-" + std::to_string(::getpid()))
                                    : keep;
  const fs::path ec = dir / "ec";
  if (!fs::exists(ec)) {
    const std::string cmd = std::string(QUORVEL_SIM_PATH) + " generate --out " + ec.string() +
                            " --files 20 --size " + std::to_string(wanted * 60) + " --picture > /dev/null";
    if (std::system(cmd.c_str()) != 0) {
      std::cerr << "generator failed\n";
      return 1;
    }
  }
  // The view: the files' printout lines (after their 34-line headers) through the display filter.
  std::vector<AnsiString> lines;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(ec))
    if (e.path().extension() == ".txt" && e.path().filename() != "idhist.txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::string bytes;
    ReadWholeFile(f, bytes);
    const auto all = SplitLines(bytes);
    for (std::size_t i = 34; i < all.size() && lines.size() < wanted; ++i) lines.push_back(DisplayLine(all[i]));
  }
  std::size_t pictureRows = 0;
  for (const auto& l : lines) pictureRows += l.find(kPictureRowMark) != std::string::npos;

  TPaintSession session;
  const TQtFontMetrics metrics;
  const std::clock_t c0 = std::clock();
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<AnsiString> merged = lines;
  MergePictureRows(merged);
  const auto report = PrepareLines(merged, "Wyniki wyszukiwania (ABC12345678)", TClock::Today(), metrics);
  const double layout = Seconds(t0);
  // What the preview needs before its first page shows: the layout and one page painted at the
  // screen's 96 dpi.
  const auto tp = std::chrono::steady_clock::now();
  {
    QImage screen(static_cast<int>(210 * 96 / 25.4), static_cast<int>(297 * 96 / 25.4), QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    PaintPage(painter, report->Pages.front(), 96 / 25.4);
  }
  const double firstPage = layout + Seconds(tp);
  const auto t1 = std::chrono::steady_clock::now();
  const fs::path pdf = dir / "view.pdf";
  ExportPdf(*report, pdf, "Wyniki wyszukiwania (ABC12345678)");
  const double paint = Seconds(t1);
  const double total = Seconds(t0);
  const double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  std::cout << "lines: " << lines.size() << " (picture rows " << pictureRows << ", rows after merging " << merged.size()
            << ")\npages: " << report->Pages.size() << "\nlayout: " << layout
            << " s\npreview's first page (layout and one page painted): " << firstPage << " s\nPDF: " << paint
            << " s\ntotal: " << total << " s (processor time " << cpu << " s)\nPDF size: " << fs::file_size(pdf) / 1024 << " KB\n"
            << (total < 10 ? "under 10 s: yes" : "under 10 s: NO") << "\n";
  if (keep.empty()) fs::remove_all(dir);
  return total < 10 ? 0 : 1;
}
