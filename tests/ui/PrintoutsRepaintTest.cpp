// The windows keep painting while the browser lays long texts into its views and while it opens
// a directory: the longest time between two paints of a window stays under a bound, and the text
// a view ends with is what one setPlainText would have left.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>

#include "QVXPrintoutsForms.h"
#include "QtPrompts.h"
#include "base/Cp1250.h"
#include "RepaintWatch.h"
#include "UiSupport.h"

namespace quorvel {
namespace {

using ui::TQVXPrinoutsForm;

using test::TRepaintWatch;

// A window showing one large text view, painted once before the test starts.
struct TShownView {
  TShownView() {
    window.resize(800, 600);
    view->resize(780, 580);
    window.show();
    QApplication::processEvents();
  }
  QWidget window;
  QPlainTextEdit* view = new QPlainTextEdit(&window);
};

// The windows' own pumping, with nothing shown: a message would wait for a click nobody makes.
class TPaintingPrompts : public ui::TQtPrompts {
 public:
  std::vector<std::string> Shown;
  void ShowMessage(std::string_view text, std::string_view, TMessageKind) override { Shown.emplace_back(text); }
  bool AskYesNo(std::string_view, std::string_view, bool defaultYes) override { return defaultYes; }
};

// The lines as one text with line feeds between them, as a view holds them.
QString Joined(const TStringList& lines) {
  std::string text;
  for (const auto& l : lines) text += l + '\n';
  if (!text.empty()) text.pop_back();
  return QString::fromStdString(Cp1250ToUtf8(text));
}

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
  TShownView shown;
  QWidget& window = shown.window;
  QPlainTextEdit* view = shown.view;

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
  // The views show their beginnings at once and lay the rest in while the window paints.
  const auto* report = form.findChild<QPlainTextEdit*>("RangeReportMemo");
  const auto* file = form.findChild<QPlainTextEdit*>("PrintoutsEdit");
  EXPECT_TRUE(ui::PlainTextPending(report) && ui::PlainTextPending(file));
  while ((ui::PlainTextPending(report) || ui::PlainTextPending(file)) && clock.elapsed() < 20000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  const qint64 filled = clock.elapsed();
  const qint64 gap = watch.Stop();
  ASSERT_TRUE(prompts.Shown.empty()) << prompts.Shown[0];
  EXPECT_LT(gap, kLongestGapMs) << "opened in " << opened << " ms, views filled in " << filled << " ms";
  EXPECT_GT(report->document()->blockCount(), 2000);
  EXPECT_EQ(report->document()->blockCount(), static_cast<int>(form.Browser().RangeReportMemo.size()));
  EXPECT_EQ(file->document()->blockCount(), static_cast<int>(form.Browser().PrintoutsEdit.size()));
  QPlainTextEdit reference;
  reference.setPlainText(Joined(form.Browser().PrintoutsEdit));
  EXPECT_EQ(file->toPlainText(), reference.toPlainText());
}

// A text laid in from the event loop: the beginning at once, the rest batch by batch with the
// window painting in between, ending as one setPlainText would; a later fill of the view, or
// the need for a line still to come, cuts the wait short.
TEST(PrintoutsRepaintTest, TextStartedNowEndsFromTheEventLoopAsOneSetWould) {
  TStringList lines;
  for (int i = 0; i < 60000; ++i) lines.push_back(" Paragon nr " + std::to_string(i) + "   Sprzedaż  12,00 A"_cp);
  const QString whole = Joined(lines);
  TShownView shown;
  QWidget& window = shown.window;
  QPlainTextEdit* view = shown.view;

  TRepaintWatch watch(&window);
  watch.Start();
  QElapsedTimer clock;
  clock.start();
  ui::StartPlainText(view, lines);
  const qint64 started = clock.elapsed();
  EXPECT_TRUE(ui::PlainTextPending(view));
  EXPECT_GE(view->document()->blockCount(), 50);  // more than a screenful
  EXPECT_LT(view->document()->blockCount(), 60000);
  EXPECT_TRUE(whole.startsWith(view->toPlainText()));
  while (ui::PlainTextPending(view) && clock.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  const qint64 gap = watch.Stop();
  EXPECT_EQ(view->toPlainText(), whole);
  EXPECT_EQ(view->textCursor().position(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(view->document()->isUndoRedoEnabled());
  EXPECT_LT(gap, kLongestGapMs) << "started in " << started << " ms, filled in " << clock.elapsed() << " ms";
  EXPECT_GE(watch.Paints(), 2);

  // Each later fill replaces a pending one whole, whichever way it fills.
  TPaintingPrompts prompts;
  const TStringList others(lines.rbegin(), lines.rend());
  const TStringList shortText = {"Raport", "okresowy"};
  struct TCase {
    const char* Name;
    std::function<void()> Then;
    QString Expected;
  };
  const std::vector<TCase> cases = {
      {"a short text started", [&] { ui::StartPlainText(view, shortText); }, "Raport\nokresowy"},
      {"a long text started", [&] { ui::StartPlainText(view, others); },
       Joined(others)},
      {"a long text filled", [&] { ui::FillPlainText(view, others, prompts); },
       Joined(others)},
      {"the rest at once", [&] { ui::FinishPlainText(view); }, whole},
  };
  for (const auto& c : cases) {
    ui::StartPlainText(view, lines);
    ASSERT_TRUE(ui::PlainTextPending(view)) << c.Name;
    c.Then();
    for (int i = 0; i < 200 && ui::PlainTextPending(view); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(ui::PlainTextPending(view)) << c.Name;
    EXPECT_EQ(view->toPlainText(), c.Expected) << c.Name;
    EXPECT_TRUE(view->document()->isUndoRedoEnabled()) << c.Name;
  }

  // A caret placed on a line still to come: the lines up to the one after it come at once, the
  // rest later, and the caret stays on its line while they come.
  ui::StartPlainText(view, lines);
  ui::FinishPlainText(view, 30001);
  EXPECT_GT(view->document()->blockCount(), 30001);
  ASSERT_TRUE(ui::PlainTextPending(view));
  view->setTextCursor(QTextCursor(view->document()->findBlockByNumber(30000)));
  for (int i = 0; i < 200 && ui::PlainTextPending(view); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(view->toPlainText(), whole);
  EXPECT_EQ(view->textCursor().blockNumber(), 30000);
}

}  // namespace
}  // namespace quorvel
