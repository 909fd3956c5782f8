// The windows under load, on the offscreen platform: the longest time between two repaints of a
// window while a browser opens a generated electronic-copy directory and while the wizard
// imports from the printer simulator; the opening time against `cat` of the same files; and how
// long after the end of a search that lists every printout the grid shows its first rows.
// Usage: bench_browser [--size BYTES] [--files N] [--import-size BYTES] [--import-files N] [--dir DIR]
//        [--open-only]
// --dir opens an electronic-copy directory generated before (its last component the device's
// unique number) instead of generating one; --open-only stops after the opening figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "QVXMainForms.h"
#include "QVXPrintoutsForms.h"
#include "QVXSelectSourceForms.h"
#include "QtPrompts.h"
#include "archive/uConfig.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"
#include "tests/ui/RepaintWatch.h"

namespace fs = std::filesystem;
using namespace quorvel;

namespace {

int Run(const std::string& command) { return std::system(command.c_str()); }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

using test::TRepaintWatch;

// The Qt prompts without their message boxes, which nobody would close here: what would have
// been shown goes to standard error, questions take their default answer.
class TBenchPrompts : public ui::TQtPrompts {
 public:
  void ShowMessage(std::string_view text, std::string_view caption, TMessageKind) override {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
  bool AskYesNo(std::string_view text, std::string_view, bool defaultYes) override {
    std::fprintf(stderr, "[?] %.*s\n", static_cast<int>(text.size()), text.data());
    return defaultYes;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string size = "200M", files = "400", importSize = "20M", importFiles = "40", given;
  bool openOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--size") size = value();
    else if (a == "--files") files = value();
    else if (a == "--import-size") importSize = value();
    else if (a == "--import-files") importFiles = value();
    else if (a == "--dir") given = value();
    else if (a == "--open-only") openOnly = true;
    else {
      std::fprintf(stderr,
                   "usage: bench_browser [--size BYTES] [--files N] [--import-size BYTES] [--import-files N] "
                   "[--dir DIR] [--open-only]\n");
      return 2;
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const fs::path tmp = fs::temp_directory_path() / ("quorvel-bench-browser-" + std::to_string(getpid()));
  fs::create_directories(tmp);
  setenv("QUORVEL_DATA_ROOT", (tmp / "root").c_str(), 1);
  QApplication app(argc, argv);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  TBenchPrompts prompts;

  // ---- opening a directory ----
  const fs::path dir = given.empty() ? tmp / "ABC12345678" : fs::path(given);
  if (!given.empty()) size = given;
  else std::printf("generating %s in %s files...\n", size.c_str(), files.c_str());
  if (given.empty() && Run(std::string(QUORVEL_SIM_PATH) + " generate --out " + dir.string() + " --size " + size + " --files " + files +
          " --seed 1 --unique ABC12345678 > /dev/null") != 0)
    return 1;
  const std::string cat = "find " + dir.string() + " -name '*.txt' -exec cat {} + > /dev/null";
  Run(cat);  // both readings from the page cache
  auto t0 = std::chrono::steady_clock::now();
  Run(cat);
  const double catSeconds = Seconds(t0);

  {
    ui::TQVXPrinoutsForm form(prompts);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.Browser().ArchiveRootDir = (tmp / "archive").string() + "/";
    form.resize(1180, 680);
    form.show();
    QApplication::processEvents();
    TRepaintWatch watch(&form);
    watch.Start();
    t0 = std::chrono::steady_clock::now();
    form.OpenDirectory(QString::fromStdString(dir.string()), true);
    const double openSeconds = Seconds(t0);
    // The window is up with the beginnings of its texts; the views lay the rest in after.
    const auto* fileView = form.findChild<QPlainTextEdit*>("PrintoutsEdit");
    const auto* reportView = form.findChild<QPlainTextEdit*>("RangeReportMemo");
    while (ui::PlainTextPending(fileView) || ui::PlainTextPending(reportView))
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double filledSeconds = Seconds(t0);
    const qint64 gap = watch.Stop();
    std::printf("open %s: %.2f s, cat %.2f s, ratio %.2f; views filled after %.2f s; longest time without a repaint "
                "%lld ms\n",
                size.c_str(), openSeconds, catSeconds, openSeconds / catSeconds, filledSeconds,
                static_cast<long long>(gap));
    if (openOnly) {
      fs::remove_all(tmp);
      return 0;
    }

    // The periodic report's view alone: set in one step, and filled as the window fills it,
    // batch by batch with paints in between.
    auto* memo = form.findChild<QPlainTextEdit*>("RangeReportMemo");
    const QString report = memo->toPlainText();
    t0 = std::chrono::steady_clock::now();
    memo->setPlainText(report);
    const double oneStep = Seconds(t0);
    watch.Start();
    t0 = std::chrono::steady_clock::now();
    ui::FillPlainText(memo, form.Browser().RangeReportMemo, prompts);
    const double filled = Seconds(t0);
    std::printf("periodic report view: %lld lines set in one step in %.0f ms, filled in batches in %.0f ms with at most "
                "%lld ms without a repaint\n",
                static_cast<long long>(report.count('\n') + 1), oneStep * 1000, filled * 1000,
                static_cast<long long>(watch.Stop()));

    // A search that lists every printout, then the grid's first rows.
    t0 = std::chrono::steady_clock::now();
    form.Browser().Search();
    const double scan = Seconds(t0);
    form.Browser().RCPSet.Clear();
    t0 = std::chrono::steady_clock::now();
    form.SearchBTClick();
    auto* grid = form.findChild<QTableView*>("ReceiptsGrid");
    grid->grab();
    const double shown = Seconds(t0);
    std::printf("search listing %zu printouts: scan %.2f s, scan and grid shown %.2f s, grid after the scan %.2f s\n",
                form.Browser().RCPSet.RecordCount(), scan, shown, shown - scan);
  }

  // ---- the wizard importing from the printer simulator ----
  const fs::path gen = tmp / "gen";
  std::printf("generating %s in %s files for the printer...\n", importSize.c_str(), importFiles.c_str());
  // The printer names its files by their own names: they lie flat in the simulator's folder.
  fs::create_directories(tmp / "sim" / "ecopy");
  if (Run(std::string(QUORVEL_SIM_PATH) + " generate --out " + gen.string() + " --size " + importSize + " --files " +
          importFiles + " --seed 2 --unique ABC12345679 > /dev/null") != 0 ||
      Run("find " + gen.string() + " -name '*.txt' -exec cp -t " + (tmp / "sim" / "ecopy").string() + " {} +") != 0)
    return 1;
  std::FILE* f = std::fopen((tmp / "sim" / "unique.txt").c_str(), "w");
  std::fputs("ABC12345679\n", f);
  std::fclose(f);
  f = std::fopen((tmp / "sim" / "status.txt").c_str(), "w");
  std::fputs("8\n", f);
  std::fclose(f);
  const fs::path link = tmp / "printer";
  const pid_t sim = bench::StartSim({"printer", "--data", (tmp / "sim").string(), "--link", link.string()}, link);
  {
    TConfig config;
    config.PortName = link.string();
    config.ImportRangeType = 4;
    TFPrinter printer(&prompts);
    printer.Config = &config;
    TR5Device reg(&prompts);
    ui::TQVXMainForm main(config, printer, reg, prompts);
    main.show();
    ui::TQVXSelectSourceForm wizard(main);
    wizard.show();
    TRepaintWatch watch(&main);
    QTimer::singleShot(50, [&] {
      wizard.NextBT->click();  // port
      wizard.NextBT->click();  // range: "Wszystko"
      watch.Start();
      t0 = std::chrono::steady_clock::now();
      wizard.FinishBT->click();
    });
    while (!wizard.ImportEnded()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 gap = watch.Stop();
    std::printf("wizard import of %s: %.2f s; longest time without a repaint of the main window %lld ms\n",
                importSize.c_str(), Seconds(t0), static_cast<long long>(gap));
  }
  bench::StopSim(sim);
  fs::remove_all(tmp);
  return 0;
}
