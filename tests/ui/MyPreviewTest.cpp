/*
 * Runs the print preview window over real output from two external programs. A simulator writes an
 * electronic copy of three files with a picture into a temporary directory, and the command-line
 * program turns it into report or receipt lines. Each test hands those lines to SetLines, prepares
 * pages with ShowLines, and then checks the page count, navigation, zoom, search, saving and
 * loading of prepared reports, the exports, and cancelling by closing. SetUp always generates the
 * data before a test body calls Cli.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QScrollArea>
#include <QToolBar>
#include <filesystem>
#include <sstream>

#include "MyPreview.h"
#include "base/Cp1250.h"
#include "base/DateTime.h"
#include "print/painter/ReportPainter.h"
#include "UiSupport.h"

using namespace quorvel;
using quorvel::test::OutputLines;
using quorvel::test::RunProgram;
using quorvel::test::TTempDir;

namespace {

namespace fs = std::filesystem;

// A generated electronic copy with the logo in every receipt's footer.
class PreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    // An assertion failing here stops the test before its body runs.
    const auto r = RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", (dir / "ABC12345678").string(), "--files", "3", "--picture"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
  std::vector<AnsiString> Cli(const std::vector<std::string>& args) {
    // The command-line program gets a data root inside the temporary directory through its
    // environment.
    const auto r = RunProgram(QUORVEL_CLI_PATH, args, {"QUORVEL_DATA_ROOT=" + (dir / "data").string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return OutputLines(r.Out);
  }
  std::vector<AnsiString> PeriodicReport() { return Cli({"report", "ecopy", (dir / "ABC12345678").string()}); }
  std::vector<AnsiString> FirstReceipt() {
    // Each result row is tab-separated: number, document, type, date, file, start and end. Only
    // the last three are passed on to "show", to print the first receipt. at(0) throws if the
    // search found nothing.
    const auto rows = Cli({"search", (dir / "ABC12345678").string(), "--type", "paragon", "--printout-to", "5"});
    std::istringstream row(rows.at(0));
    std::string no, doc, type, date, file, start, end;
    std::getline(row, no, '\t'), std::getline(row, doc, '\t'), std::getline(row, type, '\t');
    std::getline(row, date, '\t'), std::getline(row, file, '\t'), std::getline(row, start, '\t');
    std::getline(row, end, '\t');
    return Cli({"show", file, start, end});
  }
  static void Screenshot(QWidget& w, const char* name) {
    QDir().mkpath(QUORVEL_SCREENSHOT_DIR);
    EXPECT_TRUE(w.grab().save(QString(QUORVEL_SCREENSHOT_DIR) + "/" + name));
  }
  static QAction* Action(TMyPreviewForm& f, const char* name) {
    // The action is found by object name among the tool bar's children, giving null if none has
    // that name.
    return f.findChild<QToolBar*>("ToolBar")->findChild<QAction*>(name);
  }

  TTempDir dir;
};

TEST_F(PreviewTest, PeriodicReportPagesAndNavigation) {
  const auto lines = PeriodicReport();
  // More than 150 lines are needed for the report to span at least two pages.
  ASSERT_GT(lines.size(), 150u);
  TMyPreviewForm form;
  form.resize(1000, 1100);
  form.SetLines(lines);
  form.Title = "Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 3"_cp;
  ASSERT_TRUE(form.ShowLines()) << form.LastError().toStdString();
  form.show();
  // The form's pages must equal those PrepareLines makes from the same lines, title, today's date
  // and Qt font metrics.
  const auto expected = PrepareLines(lines, form.Title, TClock::Today(), TQtFontMetrics());
  ASSERT_TRUE(expected);
  EXPECT_EQ(form.Prepared(), *expected);
  ASSERT_GE(form.PageCount(), 2);
  EXPECT_EQ(form.CurrentPage(), 0);
  EXPECT_FALSE(Action(form, "PriorB")->isEnabled());
  EXPECT_FALSE(Action(form, "DesignerB")->isVisible());
  form.SetZoomIndex(6);  // page width
  QApplication::processEvents();
  Screenshot(form, "preview_periodic_report.png");

  Action(form, "NextB")->trigger();
  EXPECT_EQ(form.CurrentPage(), 1);
  Action(form, "LastB")->trigger();
  EXPECT_EQ(form.CurrentPage(), form.PageCount() - 1);
  // On the last page Next is disabled, just as Prior is on the first.
  EXPECT_FALSE(Action(form, "NextB")->isEnabled());
  Action(form, "FirstB")->trigger();
  EXPECT_EQ(form.CurrentPage(), 0);
}

TEST_F(PreviewTest, ReceiptWithItsPicture) {
  const auto lines = FirstReceipt();
  std::size_t rows = 0;
  // Counts the lines holding byte 0x94; these are the picture rows the comment below refers to.
  for (const auto& l : lines) rows += l.find('\x94') != std::string::npos;
  ASSERT_EQ(rows, 16u);
  TMyPreviewForm form;
  form.SetLines(lines);
  // The sixteen picture rows became one picture line in their place.
  ASSERT_EQ(form.Lines().size(), lines.size() - 15);
  form.Title = "Wydruk nr 1 (ABC 12345678)";
  ASSERT_TRUE(form.ShowLines());
  ASSERT_EQ(form.PageCount(), 1);
  int pictures = 0;
  for (const auto& item : form.Prepared().Pages[0].Items)
    if (item.Kind == TPrintItem::TKind::Picture) {
      ++pictures;
      EXPECT_EQ(item.Picture.Width, 128);
      EXPECT_EQ(item.Picture.Height, 16);
    }
  EXPECT_EQ(pictures, 1);
  form.resize(1000, 900);
  form.show();
  form.SetZoomIndex(4);  // 150 %: the whole receipt with its logo
  QApplication::processEvents();
  Screenshot(form, "preview_receipt_picture.png");
  form.SetZoomIndex(3);
  const int at100 = form.PageView()->width();
  form.SetZoomIndex(5);
  // Zoom index 5 doubles the page part of the width, leaving a fixed 24 px aside. For example, 424
  // px at 100 % should give 824 px, within 2 px.
  EXPECT_NEAR(form.PageView()->width() - 24, 2 * (at100 - 24), 2);
  form.SetZoomIndex(7);  // whole page: the page fits the window
  const auto* scroll = form.findChild<QScrollArea*>("PreviewScroll");
  // One pixel of slack covers rounding when the page is fitted.
  EXPECT_LE(form.PageView()->height(), scroll->viewport()->height() + 1);
}

TEST_F(PreviewTest, FindMarksTheHitsAndGoesOnPageByPage) {
  TMyPreviewForm form;
  form.SetLines(PeriodicReport());
  form.Title = "Raport";
  ASSERT_TRUE(form.ShowLines());
  ASSERT_GE(form.PageCount(), 2);
  EXPECT_TRUE(form.Find("strona 2"));
  // The search moves to the first page holding a hit, and HitCount counts the hits there.
  EXPECT_EQ(form.CurrentPage(), 1);
  EXPECT_EQ(form.HitCount(), 1);
  EXPECT_TRUE(form.Find("Strona"));  // from the current page on
  EXPECT_EQ(form.CurrentPage(), 1);
  EXPECT_TRUE(form.Find("Strona"));  // again: the next page that holds it
  // With only two pages, the next page after page 1 wraps round to page 0.
  EXPECT_EQ(form.CurrentPage(), form.PageCount() > 2 ? 2 : 0);
  EXPECT_FALSE(form.Find("nie ma takiego tekstu"));
  // A failed search clears the hit count.
  EXPECT_EQ(form.HitCount(), 0);
}

TEST_F(PreviewTest, PreparedReportSavedOpensTheSamePages) {
  TMyPreviewForm form;
  form.SetLines(FirstReceipt());
  form.Title = "Wydruk nr 1";
  ASSERT_TRUE(form.ShowLines());
  const QString file = QString::fromStdString((dir / "wydruk.fp3").string());
  ASSERT_TRUE(form.SavePreparedReport(file));
  TMyPreviewForm opened;
  ASSERT_TRUE(opened.LoadPreparedReport(file));
  EXPECT_EQ(opened.Prepared(), form.Prepared());
  EXPECT_EQ(opened.PageCount(), 1);

  // A file with only a header, a page and an end marker is rejected. The error is recorded and the
  // pages already shown are kept.
  quorvel::test::WriteFile(dir / "zly.fp3", "QUORVEL-FP3 1\nPAGE 210\nEND\n");
  EXPECT_FALSE(opened.LoadPreparedReport(QString::fromStdString((dir / "zly.fp3").string())));
  EXPECT_FALSE(opened.LastError().isEmpty());
  EXPECT_EQ(opened.Prepared(), form.Prepared());  // the pages shown stay

  // The exports write real files.
  const QString html = QString::fromStdString((dir / "w.html").string());
  const QString rtf = QString::fromStdString((dir / "w.rtf").string());
  ASSERT_TRUE(form.ExportHtml(html));
  ASSERT_TRUE(form.ExportRtf(rtf));
  const std::string h = quorvel::test::ReadFile(dir / "w.html"), r = quorvel::test::ReadFile(dir / "w.rtf");
  EXPECT_NE(h.find("Strona 1"), std::string::npos);
  EXPECT_NE(h.find("data:image/png;base64,"), std::string::npos);
  // rfind with position 0 matches only at the start, so this checks the file begins with the RTF
  // header.
  EXPECT_EQ(r.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(r.find("P A R A G O N"), std::string::npos);
}

TEST_F(PreviewTest, ClosingDuringThePreparationCancelsIt) {
  std::vector<AnsiString> lines;
  // 20000 lines make preparation report its progress more than twice, so the window can be closed
  // on the second report.
  for (int i = 0; i < 20000; ++i) lines.push_back("wiersz " + std::to_string(i));
  QPointer<TMyPreviewForm> form = new TMyPreviewForm;
  form->show();
  form->SetLines(lines);
  int calls = 0;
  QObject::connect(form, &TMyPreviewForm::PreparationProgress, form, [&](int, int) {
    if (++calls == 2) form->close();
  });
  // Failing with an empty LastError marks a cancel, not an error.
  EXPECT_FALSE(form->ShowLines());
  EXPECT_TRUE(form->LastError().isEmpty());
  ASSERT_FALSE(form.isNull());  // the window stays: its close button only stopped the work
  EXPECT_EQ(form->PageCount(), 0);
  EXPECT_EQ(calls, 2);
  form->close();
  QApplication::processEvents();
  // processEvents alone does not run deferred deletes at this level, so they are sent explicitly.
  // The window deleting itself on the second close then shows as a null QPointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

}  // namespace
