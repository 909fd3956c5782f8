// Printing from the windows: "Podgląd wydruku" and "Drukuj" of the active browser's view, a
// prepared report opened through "Otwórz" or the program's argument, and the goods list of the
// found printouts in a preview.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QComboBox>
#include <QTabWidget>
#include <algorithm>
#include <sstream>

#include "MyPreview.h"
#include "QVXMainForms.h"
#include "QVXPrintoutsForms.h"
#include "QuorvelProgram.h"
#include "QtText.h"
#include "UiSupport.h"
#include "archive/uConfig.h"
#include "base/Cp1250.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"

namespace quorvel::ui {
namespace {

namespace fs = std::filesystem;
using test::Control;
using test::OutputLines;
using test::RunProgram;

using test::Q;

// Every text of every page, in one string.
std::string AllTexts(const TPreparedReport& report) {
  // Each page's texts are joined with a line feed after every text, so a search can match any text
  // on any page but never across two texts.
  std::string all;
  for (std::size_t p = 0; p < report.Pages.size(); ++p)
    for (const AnsiString& t : report.PageTexts(p)) all += t + "\n";
  return all;
}

// Counts the picture items over all pages of a prepared report, ignoring every other kind of item.
int Pictures(const TPreparedReport& report) {
  int n = 0;
  for (const auto& page : report.Pages)
    n += static_cast<int>(std::count_if(page.Items.begin(), page.Items.end(),
                                        [](const TPrintItem& i) { return i.Kind == TPrintItem::TKind::Picture; }));
  return n;
}

// A main window over an electronic copy with a logo in every receipt's footer.
class PrintFromWindowsTest : public testing::Test {
 protected:
  // Generates one electronic copy of three files for the whole suite, with fixed seed and unique
  // number so every test sees the same printouts, and the picture option to give the receipts a
  // logo.
  static void SetUpTestSuite() {
    dir_ = new test::TTempDir;
    archive_ = dir_->Path() / "ABC12345678";
    const auto r = RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", archive_.string(), "--files", "3", "--seed", "7",
                                                 "--unique", "ABC12345678", "--picture"});
    // An ASSERT here returns from SetUpTestSuite only; a failed generation leaves archive_ naming
    // a directory that may not exist, and the tests then fail on opening it.
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // The printer needs the config before the main form is built over it.
    printer.Config = &config;
    // The form gets references to config, printer, reg and prompts, which are fixture members that
    // outlive it.
    form = std::make_unique<TQVXMainForm>(config, printer, reg, prompts);
    form->show();
  }
  TQVXPrinoutsForm* OpenArchive() {
    // Opens the shared archive as an electronic-copy directory in a new browser window.
    form->OpenBrowser(skECopyDirectory, QString::fromStdString(archive_.string()));
    // The streamed message is evaluated only when the check fails, that is when Messages is
    // non-empty, so indexing its first element is in range.
    EXPECT_TRUE(prompts.Messages.empty()) << prompts.Messages[0].Text;
    return form->ActiveBrowser();
  }
  // Events are processed after the switch so the tab-change handlers run before the caller reads
  // the browser.
  static void ShowTab(TQVXPrinoutsForm* browser, const char* name) {
    Control<QTabWidget>(browser, "PageControl")->setCurrentWidget(Control<QWidget>(browser, name));
    QApplication::processEvents();
  }
  // Collects the MDI children that are previews, in the order the MDI area lists its subwindows;
  // other windows such as the browser are skipped.
  std::vector<TMyPreviewForm*> Previews() const {
    std::vector<TMyPreviewForm*> out;
    for (QMdiSubWindow* sub : form->MdiArea->subWindowList())
      if (auto* p = qobject_cast<TMyPreviewForm*>(sub->widget())) out.push_back(p);
    return out;
  }
  TMyPreviewForm* ActivePreview() const {
    QMdiSubWindow* sub = form->MdiArea->currentSubWindow();
    // Null when no subwindow is active or when the active one holds something other than a
    // preview.
    return sub ? qobject_cast<TMyPreviewForm*>(sub->widget()) : nullptr;
  }

  // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite, so the archive
  // inside it is generated once for all tests.
  static test::TTempDir* dir_;
  static fs::path archive_;
  test::TDataRoot root;
  TConfig config;
  TScriptedPrompts prompts;
  // Members are built in declaration order, so prompts exists before printer and reg take its
  // address.
  TFPrinter printer{&prompts};
  TR5Device reg{&prompts};
  // Declared last so it is destroyed first, before the config, printer, register and prompts it
  // refers to.
  std::unique_ptr<TQVXMainForm> form;
};

test::TTempDir* PrintFromWindowsTest::dir_ = nullptr;
fs::path PrintFromWindowsTest::archive_;

// Both print actions are disabled until a browser window is open.
TEST_F(PrintFromWindowsTest, PrintActionsServeOnlyABrowser) {
  EXPECT_FALSE(form->acPrint->isEnabled());
  EXPECT_FALSE(form->acPrintPreview->isEnabled());
  TQVXPrinoutsForm* browser = OpenArchive();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(form->acPrint->isEnabled());
  EXPECT_TRUE(form->acPrintPreview->isEnabled());
  // A preview in front: nothing of its own to print from the main window.
  form->acPrintPreview->trigger();
  ASSERT_NE(ActivePreview(), nullptr);
  EXPECT_FALSE(form->acPrintPreview->isEnabled());
  // With every window closed no browser is left, so printing goes off too.
  form->MdiArea->closeAllSubWindows();
  QApplication::processEvents();
  EXPECT_FALSE(form->acPrint->isEnabled());
}

TEST_F(PrintFromWindowsTest, PreviewShowsTheCurrentViewOfEachTab) {
  TQVXPrinoutsForm* browser = OpenArchive();
  ASSERT_NE(browser, nullptr);

  // The periodic report: its lines and title, as many windows as uses.
  ShowTab(browser, "RangeTS");
  form->acPrintPreview->trigger();
  TMyPreviewForm* range = ActivePreview();
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->Lines(), browser->Browser().RangeReportMemo);
  EXPECT_EQ(FromCp(range->Title), browser->CurrentViewTitle());
  EXPECT_TRUE(FromCp(range->Title).startsWith("Raport okresowy (ABC12345678)\r\nZakres wg "));
  ASSERT_GE(range->PageCount(), 1);
  const std::string texts = AllTexts(range->Prepared());
  EXPECT_NE(texts.find("Raport okresowy (ABC12345678)"), std::string::npos);
  EXPECT_NE(texts.find("Strona 1"), std::string::npos);
  range->SetZoomIndex(7);  // whole page
  test::SaveShot(*form, "main-preview-periodic-report");

  // The file tab: the receipts' logo rows become pictures in the preview.
  form->MdiArea->setActiveSubWindow(form->MdiArea->subWindowList().front());
  ShowTab(browser, "FilesTS");
  form->acPrintPreview->trigger();
  TMyPreviewForm* file = ActivePreview();
  ASSERT_NE(file, nullptr);
  EXPECT_NE(file, range);
  EXPECT_GT(Pictures(file->Prepared()), 0);
  // The preview has fewer lines than the file view because the logo's rows are drawn as pictures
  // rather than kept as lines.
  EXPECT_LT(file->Lines().size(), browser->Browser().PrintoutsEdit.size());

  // The search tab asks which printouts; "Anuluj" previews nothing.
  form->MdiArea->setActiveSubWindow(form->MdiArea->subWindowList().front());
  ShowTab(browser, "ReceiptsTS");
  Control<QLineEdit>(browser, "SearchTextEd")->setText(Q("Gaza jałowa"));
  Control<QPushButton>(browser, "SearchBT")->click();
  ASSERT_GT(browser->Browser().RCPSet.RecordCount(), 0u);
  int asked = 0;
  // The comma operator counts the call and then returns Cancel, so the test sees that the choice
  // was asked exactly once.
  browser->ChoosePrintMode = [&asked] { return ++asked, TPrintChoice::Cancel; };
  form->acPrintPreview->trigger();
  EXPECT_EQ(asked, 1);
  // Cancel adds no window: only the periodic-report and file previews remain.
  EXPECT_EQ(Previews().size(), 2u);
  // Answering "all documents" yields a third preview titled with the search results that contains
  // the searched text.
  browser->ChoosePrintMode = [] { return TPrintChoice::AllDocuments; };
  form->acPrintPreview->trigger();
  ASSERT_EQ(Previews().size(), 3u);
  EXPECT_TRUE(FromCp(ActivePreview()->Title).startsWith("Wyniki wyszukiwania (ABC12345678)"));
  EXPECT_NE(AllTexts(ActivePreview()->Prepared()).find("Gaza jałowa"_cp), std::string::npos);
}

TEST_F(PrintFromWindowsTest, SearchTabAsksWhichPrintoutsToShow) {
  TQVXPrinoutsForm* browser = OpenArchive();
  ASSERT_NE(browser, nullptr);
  ShowTab(browser, "ReceiptsTS");
  Control<QPushButton>(browser, "SearchBT")->click();
  ASSERT_GT(browser->Browser().RCPSet.RecordCount(), 1u);
  bool asked = false;
  // The handler runs once the modal print-mode dialog appears: it checks the captions and the
  // default choice of all documents, then picks the current document and confirms.
  test::WhenModal([&asked](QWidget* modal) {
    asked = true;
    EXPECT_EQ(modal->windowTitle(), Q("Wybór wydruku"));
    auto* current = Control<QRadioButton>(modal, "CurrentRB");
    auto* all = Control<QRadioButton>(modal, "AllRB");
    EXPECT_EQ(current->text(), "Aktualny dokument");
    EXPECT_EQ(all->text(), "Wszystkie dokumenty");
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(Control<QPushButton>(modal, "CancelBT")->text(), "Anuluj");
    test::SaveShot(*modal, "select-print-mode");
    current->setChecked(true);
    Control<QPushButton>(modal, "OKBT")->click();
  });
  form->acPrintPreview->trigger();
  EXPECT_TRUE(asked);
  TMyPreviewForm* preview = ActivePreview();
  ASSERT_NE(preview, nullptr);
  // With only the current document chosen, the preview starts like the receipt view and is no
  // longer than it.
  EXPECT_EQ(preview->Lines().front(), browser->Browser().ReceiptMemo.front());
  EXPECT_LE(preview->Lines().size(), browser->Browser().ReceiptMemo.size());
}

TEST_F(PrintFromWindowsTest, PrintingSendsTheLinesAsTheyAreToThePrinter) {
  TQVXPrinoutsForm* browser = OpenArchive();
  ASSERT_NE(browser, nullptr);
  ShowTab(browser, "FilesTS");
  const fs::path pdf = root / "wydruk.pdf";
  // Instead of showing a dialog, the printer is sent to a PDF file; returning true stands for an
  // accepted dialog.
  form->ChoosePrinter = [&pdf](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf.string()));
    return true;
  };
  form->acPrint->trigger();
  // The first message is streamed only on failure, when there is one.
  ASSERT_TRUE(prompts.Messages.empty()) << prompts.Messages[0].Text;
  // The lines handed to printing equal the file view's lines unchanged.
  EXPECT_EQ(form->PrintLines, browser->Browser().PrintoutsEdit);
  EXPECT_EQ(FromCp(form->PrintTitle), browser->CurrentViewTitle());
  ASSERT_TRUE(fs::exists(pdf));
  // The logo's rows print as their text, not as a picture.
  const auto text = RunProgram("/usr/bin/pdftotext", {"-layout", pdf.string(), "-"});
  ASSERT_EQ(text.ExitCode, 0) << text.Err;
  EXPECT_NE(text.Out.find("Raport dobowy nr "), std::string::npos);
  EXPECT_NE(text.Out.find("\u201D"), std::string::npos);
  // Lists the PDF's images; a listing of only the heading rows means the logo was not embedded as
  // an image.
  const auto images = RunProgram("/usr/bin/pdfimages", {"-list", pdf.string()});
  ASSERT_EQ(images.ExitCode, 0) << images.Err;
  EXPECT_EQ(OutputLines(images.Out).size(), 2u) << images.Out;  // the table's heading only

  // A cancelled print dialog prints nothing.
  fs::remove(pdf);
  // Returning false stands for a cancelled printer dialog; the PDF removed just before must not
  // reappear.
  form->ChoosePrinter = [](QPrinter&) { return false; };
  form->acPrint->trigger();
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(PrintFromWindowsTest, PreparedReportOpensInThePreview) {
  // A preview outside the main window builds the reference report, saved once and then opened
  // three ways.
  TMyPreviewForm saved;
  saved.SetLines({"Pierwszy wiersz", "Zażółć gęślą jaźń"_cp.data()});
  saved.Title = "Tytuł"_cp.data();
  ASSERT_TRUE(saved.ShowLines());
  const fs::path lower = root / "raport.fp3", upper = root / "RAPORT.FP3", bad = root / "zly.fp3";
  ASSERT_TRUE(saved.SavePreparedReport(QString::fromStdString(lower.string())));
  // An upper-case copy checks that the extension is recognised regardless of letter case.
  fs::copy_file(lower, upper);
  // A text file with the report's extension but not a prepared report, for the error case.
  test::WriteFile(bad, "to nie jest raport\n");

  struct TCase {
    const char* Way;
    fs::path File;
  };
  for (const TCase& c : {TCase{"Otwórz", lower}, TCase{"Otwórz", upper}, TCase{"argument", lower}}) {
    SCOPED_TRACE(std::string(c.Way) + " " + c.File.string());
    // Closing every window before each case makes the active preview the one the case just opened.
    form->MdiArea->closeAllSubWindows();
    if (std::string(c.Way) == "argument") {
      TStartArguments args;
      args.File = QString::fromStdString(c.File.string());
      // What the program does with its FILE argument.
      form->OpenFile(args.File);
    } else {
      form->ChooseFile = [&c] { return QString::fromStdString(c.File.string()); };
      form->acOpen->trigger();
    }
    TMyPreviewForm* preview = ActivePreview();
    ASSERT_NE(preview, nullptr);
    // The opened report must equal the saved one whichever way it was opened.
    EXPECT_EQ(preview->Prepared(), saved.Prepared());
  }
  form->MdiArea->closeAllSubWindows();
  QApplication::processEvents();
  // Opening the file that is not a report leaves no preview and reports exactly one error message.
  form->ChooseFile = [&bad] { return QString::fromStdString(bad.string()); };
  form->acOpen->trigger();
  EXPECT_TRUE(Previews().empty());
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(prompts.Messages[0].Kind, TMessageKind::Error);
}

TEST_F(PrintFromWindowsTest, GoodsListOfTheFoundPrintouts) {
  TQVXPrinoutsForm* browser = OpenArchive();
  ASSERT_NE(browser, nullptr);
  ShowTab(browser, "ReceiptsTS");
  // All receipt types are searched so that the goods list covers more than one printout.
  Control<QComboBox>(browser, "DocTypeCB")->setCurrentText("Wszystkie Paragony");
  Control<QPushButton>(browser, "SearchBT")->click();
  ASSERT_GT(browser->Browser().RCPSet.RecordCount(), 1u);
  Control<QPushButton>(browser, "PLUListBT")->click();
  ASSERT_TRUE(prompts.Messages.empty()) << prompts.Messages[0].Text;
  TMyPreviewForm* preview = ActivePreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(Cp1250ToUtf8(preview->Title), "Lista Towarów");
  // The same list as the command line's for the same printouts.
  const auto cli = RunProgram(QUORVEL_CLI_PATH, {"inventory", archive_.string(), "--type", "paragony"},
                              {"QUORVEL_DATA_ROOT=" + (root / "cli").string()});
  ASSERT_EQ(cli.ExitCode, 0) << cli.Err;
  EXPECT_EQ(preview->Lines(), OutputLines(cli.Out));
  EXPECT_GE(preview->PageCount(), 1);
  // The list is left sorted by printout number.
  const auto& rcp = browser->Browser().RCPSet;
  // Each printout number is no smaller than the one before it.
  for (std::size_t i = 1; i < rcp.RecordCount(); ++i) EXPECT_LE(rcp[i - 1].PrintoutNo, rcp[i].PrintoutNo);
  preview->SetZoomIndex(3);
  test::SaveShot(*form, "main-preview-goods-list");

  // Nothing found: "Brak danych" and no window.
  form->MdiArea->setActiveSubWindow(form->MdiArea->subWindowList().front());
  Control<QLineEdit>(browser, "SearchTextEd")->setText(Q("Nie ma takiego tekstu"));
  Control<QPushButton>(browser, "SearchBT")->click();
  // Cleared after the search because a search with no match shows its own warning; only the goods
  // list's message is counted.
  prompts.Messages.clear();
  Control<QPushButton>(browser, "PLUListBT")->click();
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(prompts.Messages[0].Text, "Brak danych");
  // No new preview: the single window is still the goods list opened earlier.
  EXPECT_EQ(Previews().size(), 1u);
}

TEST_F(PrintFromWindowsTest, PreviewKeepsItsPlacement) {
  TQVXPrinoutsForm* browser = OpenArchive();
  ASSERT_NE(browser, nullptr);
  form->acPrintPreview->trigger();
  TMyPreviewForm* first = ActivePreview();
  ASSERT_NE(first, nullptr);
  QMdiSubWindow* sub = form->MdiArea->currentSubWindow();
  // Moves and resizes the preview's subwindow so the next preview can be checked against this
  // placement.
  sub->setGeometry(37, 21, 420, 300);
  QApplication::processEvents();
  const QSize size = first->size();
  sub->close();
  QApplication::processEvents();
  form->MdiArea->setActiveSubWindow(form->MdiArea->subWindowList().front());
  form->acPrintPreview->trigger();
  TMyPreviewForm* second = ActivePreview();
  ASSERT_NE(second, nullptr);
  // A preview opened after the first was closed takes the closed one's size and position.
  EXPECT_EQ(second->size(), size);
  EXPECT_EQ(form->MdiArea->currentSubWindow()->pos(), QPoint(37, 21));
}

}  // namespace
}  // namespace quorvel::ui
