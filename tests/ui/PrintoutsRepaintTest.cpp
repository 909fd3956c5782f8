// The windows keep painting while the browser lays long texts into its views and while it opens
// a directory: the longest time between two paints of a window stays under a bound, and the text
// a view ends with is what one setPlainText would have left.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <string>

#include "QVXPrintoutsForms.h"
#include "QtPrompts.h"
#include "base/Cp1250.h"
#include "UiSupport.h"

namespace quorvel {
namespace {

using ui::TQVXPrinoutsForm;

// Asks `window` to repaint every 16 ms and records the longest time between two paints.
class TRepaintWatch : public QObject {
 public:
  explicit TRepaintWatch(QWidget* window) : window_(window) {
    window_->installEventFilter(this);
    timer_.setInterval(16);
    QObject::connect(&timer_, &QTimer::timeout, [this] { window_->update(); });
  }
  void Start() {
    clock_.start();
    timer_.start();
  }
  qint64 Stop() {
    timer_.stop();
    return std::max(longest_, clock_.elapsed() - last_);
  }
  int Paints() const { return paints_; }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == window_ && e->type() == QEvent::Paint && clock_.isValid()) {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
      ++paints_;
    }
    return false;
  }

 private:
  QWidget* window_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0, last_ = 0;
  int paints_ = 0;
};

// The windows' own pumping, with nothing shown: a message would wait for a click nobody makes.
class TPaintingPrompts : public ui::TQtPrompts {
 public:
  std::vector<std::string> Shown;
  void ShowMessage(std::string_view text, std::string_view, TMessageKind) override { Shown.emplace_back(text); }
  bool AskYesNo(std::string_view, std::string_view, bool defaultYes) override { return defaultYes; }
};

// On a loaded machine a paint may come late for reasons of its own; the bound is the one the
// windows must keep.
constexpr qint64 kLongestGapMs = 250;

TEST(PrintoutsRepaintTest, LongTextFillsInBatchesWithPaintsBetweenAndEndsAsOneSetWould) {
  // Lines of a periodic report with Polish letters; enough that one setPlainText of them takes
  // well over the bound on this machine.
  TStringList lines;
  for (int i = 0; i < 120000; ++i)
    lines.push_back("Nr raportu: " + std::to_string(i) + "  Sprzedaż opodatkowana PTU A  "_cp +
                    std::to_string(i * 37 % 100000) + ",00");
  lines.emplace_back();  // an empty last line stays
  QWidget window;
  window.resize(800, 600);
  auto* view = new QPlainTextEdit(&window);
  view->resize(780, 580);
  window.show();
  QApplication::processEvents();

  QPlainTextEdit reference;
  QElapsedTimer clock;
  clock.start();
  std::string joined;
  for (const auto& l : lines) joined += l + '\n';
  joined.pop_back();
  reference.setPlainText(QString::fromStdString(Cp1250ToUtf8(joined)));
  const qint64 oneStep = clock.elapsed();

  TPaintingPrompts prompts;
  TRepaintWatch watch(&window);
  view->verticalScrollBar()->setValue(0);
  watch.Start();
  clock.restart();
  ui::FillPlainText(view, lines, prompts);
  const qint64 filled = clock.elapsed();
  const qint64 gap = watch.Stop();
  EXPECT_EQ(view->toPlainText(), reference.toPlainText());
  EXPECT_EQ(view->document()->blockCount(), 120001);
  EXPECT_EQ(view->textCursor().position(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(view->document()->isUndoRedoEnabled());
  EXPECT_LT(gap, kLongestGapMs) << "filled in " << filled << " ms, one step " << oneStep << " ms";
  EXPECT_GE(watch.Paints(), 2) << "filled in " << filled << " ms";

  // A short text is one step, and replaces the long one whole.
  ui::FillPlainText(view, {"Raport", "okresowy"}, prompts);
  EXPECT_EQ(view->toPlainText(), "Raport\nokresowy");
}

TEST(PrintoutsRepaintTest, OpeningADirectoryKeepsTheWindowPainting) {
  test::TTempDir dir, root;
  // Days of some size, so that the periodic report and the first file run to thousands of lines.
  const auto archive = dir.Path() / "ABC12345678";
  const auto r = test::RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", archive.string(), "--files", "60", "--size",
                                                     "30M", "--seed", "3", "--unique", "ABC12345678"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  TPaintingPrompts prompts;
  TQVXPrinoutsForm form(prompts);
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.Browser().ArchiveRootDir = (root.Path() / "archive").string() + "/";
  form.resize(1180, 680);
  form.show();
  QApplication::processEvents();
  TRepaintWatch watch(&form);
  watch.Start();
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(form.OpenDirectory(QString::fromStdString(archive.string()), true));
  const qint64 opened = clock.elapsed();
  const qint64 gap = watch.Stop();
  ASSERT_TRUE(prompts.Shown.empty()) << prompts.Shown[0];
  EXPECT_LT(gap, kLongestGapMs) << "opened in " << opened << " ms";
  const auto* report = form.findChild<QPlainTextEdit*>("RangeReportMemo");
  EXPECT_GT(report->document()->blockCount(), 2000);
  EXPECT_EQ(report->document()->blockCount(), static_cast<int>(form.Browser().RangeReportMemo.size()));
  EXPECT_EQ(form.findChild<QPlainTextEdit*>("PrintoutsEdit")->document()->blockCount(),
            static_cast<int>(form.Browser().PrintoutsEdit.size()));
}

}  // namespace
}  // namespace quorvel
