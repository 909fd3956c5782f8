// The browser window over a generated electronic copy: what each control shows, the handlers
// behind the buttons, sorting by a click on a column title, and a list of 300,000 printouts.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "PrintoutsTableModel.h"
#include "QVXPrintoutsForms.h"
#include "base/Cp1250.h"
#include "UiSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::Control;
using ui::PrintoutsTableModel;
using ui::TQVXPrinoutsForm;

using test::Q;

class PrintoutsFormTest : public ::testing::Test {
 protected:
  // Six generated daily files shared by every test in the suite.
  static void SetUpTestSuite() {
    dir_ = new test::TTempDir;
    archive_ = test::GenerateArchive(dir_->Path(), 6);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // A raw pointer deleted in TearDown; delete-on-close is turned off so closing the window
    // cannot free it a second time.
    form = new TQVXPrinoutsForm(prompts);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // The archive root lies inside the per-test temporary directory and ends with a slash.
    form->Browser().ArchiveRootDir = (root.Path() / "archive").string() + "/";
    form->resize(1180, 680);
    form->show();
  }
  void TearDown() override { delete form; }

  void Open() {
    ASSERT_TRUE(form->OpenDirectory(QString::fromStdString(archive_.string()), true));
    ASSERT_TRUE(prompts.Messages.empty()) << prompts.Messages[0].Text;
  }
  void ShowTab(const char* name) {
    auto* tabs = Control<QTabWidget>(form, "PageControl");
    tabs->setCurrentWidget(Control<QWidget>(form, name));
    QApplication::processEvents();
  }
  // Reads a cell's display text straight from the view's model.
  QString Cell(QTableView* view, int row, int col) { return view->model()->index(row, col).data().toString(); }

  static test::TTempDir* dir_;
  static fs::path archive_;
  test::TTempDir root;
  TScriptedPrompts prompts;
  TQVXPrinoutsForm* form = nullptr;
};

test::TTempDir* PrintoutsFormTest::dir_ = nullptr;
fs::path PrintoutsFormTest::archive_;

TEST_F(PrintoutsFormTest, ControlsCarryTheirNamesCaptionsAndAccessibleNames) {
  EXPECT_EQ(form->windowTitle(), "Wydruki");
  struct TCase {
    const char* Name;
    const char* Caption;
  };
  // Each named button or box must show its caption and carry a non-empty accessible name.
  for (const TCase& c : {TCase{"VerifyBT", "Weryfikacja"}, {"FiltrBT", "Filtruj"}, {"SaveReportBT", "Zapisz"},
                         {"SearchBT", "Szukaj"}, {"CheckReceiptBT", "Sprawdź"}, {"PLUListBT", "Inwentaryzacja"},
                         {"NoRangeGB", "Wg Nr"}, {"DatesRangeRG", "Wg Dat"}, {"PrintoutDateFromCB", "Data wydruku od:"}}) {
    auto* b = Control<QAbstractButton>(form, c.Name);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), Q(c.Caption)) << c.Name;
    EXPECT_FALSE(b->accessibleName().isEmpty()) << c.Name;
  }
  // Fields are named by their labels.
  for (const TCase& c : {TCase{"DevicesCB", "Nośnik:"}, {"FromNoEd", "Od:"}, {"ToNoEd", "Do:"}, {"ViewTypeCB", "Wariant:"},
                         {"PrintoutNoFromEd", "Nr Wydruku od:"}, {"DocNoToEd", "do:"}, {"DocTypeCB", "Typ:"},
                         {"SearchTextEd", "Zawiera Text:"}, {"SearchPTUEd", "Zawiera towar w stawce:"},
                         {"ItemStringGrid", "Zawiera Towary:"}, {"PrintoutDateFromEd", "Data wydruku od:"},
                         {"FilesGrid", "Lista plików"}}) {
    auto* w = Control<QWidget>(form, c.Name);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->accessibleName(), Q(c.Caption)) << c.Name;
  }
  auto* types = Control<QComboBox>(form, "DocTypeCB");
  EXPECT_EQ(types->currentText(), "Wszystkie");
  EXPECT_EQ(types->count(), 5);
  EXPECT_EQ(Control<QComboBox>(form, "ViewTypeCB")->currentText(), Q("Pełne dane"));
  auto* grid = Control<QTableWidget>(form, "ItemStringGrid");
  // The goods grid is twelve rows of two columns; the search test below writes a goods name in
  // column 0 and a rate letter in column 1.
  EXPECT_EQ(grid->rowCount(), 12);
  EXPECT_EQ(grid->columnCount(), 2);
  EXPECT_FALSE(Control<QPushButton>(form, "CheckReceiptBT")->isEnabled());
  // The text views: a monospace face with Polish letters, no wrapping.
  for (const char* name : {"PrintoutsEdit", "RangeReportMemo", "ReceiptMemo"}) {
    auto* w = Control<QWidget>(form, name);
    const QString family = w->font().family();
    EXPECT_TRUE(family == "Courier New" || family == "Liberation Mono") << name << " " << family.toStdString();
    EXPECT_TRUE(QFontMetrics(w->font()).inFont(QChar(0x0141))) << name;  // Ł
  }
  EXPECT_EQ(Control<QPlainTextEdit>(form, "PrintoutsEdit")->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(Control<QTextEdit>(form, "ReceiptMemo")->lineWrapMode(), QTextEdit::NoWrap);
}

TEST_F(PrintoutsFormTest, OpenedDirectoryFillsTheTabs) {
  Open();
  EXPECT_EQ(form->windowTitle(), "Pliki kopii elektronicznej - ABC12345678");
  auto* files = Control<QTableView>(form, "FilesGrid");
  ASSERT_EQ(files->model()->rowCount(), 6);
  EXPECT_EQ(files->model()->headerData(0, Qt::Horizontal), "Nr Raportu dobowego");
  EXPECT_EQ(files->model()->headerData(2, Qt::Horizontal), "Plik");
  // The first column numbers the daily reports 1 to 6 in order.
  for (int r = 0; r < 6; ++r) EXPECT_EQ(Cell(files, r, 0), QString::number(r + 1));
  // The third column holds the file name, the first file ending in 0001.txt.
  EXPECT_TRUE(Cell(files, 0, 2).endsWith("0001.txt"));
  EXPECT_EQ(files->currentIndex().row(), 0);
  EXPECT_EQ(files->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(files->editTriggers(), QAbstractItemView::NoEditTriggers);
  // The preview holds the whole selected file, shown as Unicode.
  const QString first = Control<QPlainTextEdit>(form, "PrintoutsEdit")->toPlainText();
  EXPECT_TRUE(first.startsWith("Plik:")) << first.left(80).toStdString();
  EXPECT_TRUE(first.contains(Q("Zawartość pliku:")));
  EXPECT_TRUE(Control<QWidget>(form, "DevicesPanel")->isVisible());
  EXPECT_TRUE(Control<QPushButton>(form, "VerifyBT")->isEnabled());
  auto* tabs = Control<QTabWidget>(form, "PageControl");
  EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(Control<QWidget>(form, "ReceiptsTS"))));
  EXPECT_TRUE(Control<QGroupBox>(form, "ReceiptRangeLB")->title().startsWith("Zakres nr wydruku ("));

  // Another row shows its file.
  files->selectRow(3);
  EXPECT_NE(Control<QPlainTextEdit>(form, "PrintoutsEdit")->toPlainText(), first);
  EXPECT_TRUE(Control<QPlainTextEdit>(form, "PrintoutsEdit")->toPlainText().contains("0004.txt"));

  const QString report = Control<QPlainTextEdit>(form, "RangeReportMemo")->toPlainText();
  // The format pads the number to four digits after two spaces, e.g. 3 gives "Nr raportu:  0003".
  for (int n = 1; n <= 6; ++n) EXPECT_TRUE(report.contains(QString::asprintf("Nr raportu:  %04d", n))) << n;
  EXPECT_TRUE(Control<QPushButton>(form, "SaveReportBT")->isEnabled());

  // A card of the history lists only its own reports (the browser reads the history the
  // imports bring; here it is the generated one beside the files).
  ASSERT_TRUE(form->Browser().CardIndex.LoadFromFile((archive_ / "idhist.txt").string(), false));
  form->Browser().FillCardList();
  auto* cards = Control<QComboBox>(form, "DevicesCB");
  cards->clear();
  for (const auto& item : form->Browser().DevicesCB) cards->addItem(QString::fromStdString(Cp1250ToUtf8(item)));
  ASSERT_GE(cards->count(), 3);
  // Index 0 shows every file, as the check below confirms; index 1 is the first card of the
  // history.
  cards->setCurrentIndex(1);
  const TIDFileRecord* card = form->Browser().CardIndex.Items(0);
  ASSERT_NE(card, nullptr);
  // The card's range is cut at the six files present, e.g. a card from 3 to 9 gives min(9, 6) - 3
  // + 1 = 4 rows.
  const int expected = std::min(card->ReportNoTo, 6) - card->ReportNoFrom + 1;
  EXPECT_EQ(files->model()->rowCount(), expected);
  EXPECT_EQ(Cell(files, 0, 0), QString::number(card->ReportNoFrom));
  EXPECT_TRUE(Control<QPlainTextEdit>(form, "PrintoutsEdit")->toPlainText().contains(
      QString::asprintf("%04d.txt", card->ReportNoFrom)))
      << card->ReportNoFrom << " " << Control<QPlainTextEdit>(form, "PrintoutsEdit")->toPlainText().left(60).toStdString();
  cards->setCurrentIndex(0);
  EXPECT_EQ(files->model()->rowCount(), 6);

  // A fiscal-memory view has neither the card panel nor the search tab.
  TQVXPrinoutsForm fm(prompts);
  fm.setAttribute(Qt::WA_DeleteOnClose, false);
  fm.show();
  fm.Browser().SourceKind = skFiscalMemoryDirectory;
  fm.Browser().SourceDir = (root.Path() / "nothing").string();
  EXPECT_FALSE(fm.OpenDirectory(QString::fromStdString((root.Path() / "nothing").string()), false));
  EXPECT_FALSE(Control<QWidget>(&fm, "DevicesPanel")->isVisible());
}

TEST_F(PrintoutsFormTest, ClickOnColumnTitleSortsTheTableItself) {
  Open();
  auto* files = Control<QTableView>(form, "FilesGrid");
  QHeaderView* header = files->horizontalHeader();
  // Clicks the middle height of the first column's title, 10 pixels in from its left edge.
  const QPoint at(header->sectionViewportPosition(0) + 10, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  const Qt::SortOrder first = header->sortIndicatorOrder();
  // Whichever order the first click gives, a second click when it is ascending ends on descending
  // order.
  if (first == Qt::AscendingOrder) QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // The browser's own table is in the new order, and the grid reads it.
  EXPECT_EQ(form->Browser().PrintoutsSet[0].PrintoutNo, 6);
  EXPECT_EQ(Cell(files, 0, 0), "6");
  EXPECT_EQ(Cell(files, 5, 0), "1");
  EXPECT_TRUE(Control<QPlainTextEdit>(form, "PrintoutsEdit")->toPlainText().contains("0006.txt"));
}

TEST_F(PrintoutsFormTest, FilterAndSave) {
  Open();
  ShowTab("RangeTS");
  auto* memo = Control<QPlainTextEdit>(form, "RangeReportMemo");
  const QString whole = memo->toPlainText();
  // A non-numeric start number is refused with one message and leaves the report as it was.
  Control<QLineEdit>(form, "FromNoEd")->setText("abc");
  Control<QLineEdit>(form, "ToNoEd")->setText("10");
  QTest::mouseClick(Control<QPushButton>(form, "FiltrBT"), Qt::LeftButton);
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(prompts.Messages[0].Text), "Wprowadź poprawne dane");
  EXPECT_EQ(Cp1250ToUtf8(prompts.Messages[0].Caption), "Błędne dane");
  EXPECT_EQ(memo->toPlainText(), whole);

  // A valid range keeps only reports 2 and 3 and names that range at the end of the view title.
  Control<QLineEdit>(form, "FromNoEd")->setText("2");
  Control<QLineEdit>(form, "ToNoEd")->setText("3");
  QTest::mouseClick(Control<QPushButton>(form, "FiltrBT"), Qt::LeftButton);
  const QString part = memo->toPlainText();
  EXPECT_FALSE(part.contains("Nr raportu:  0001"));
  EXPECT_TRUE(part.contains("Nr raportu:  0002"));
  EXPECT_TRUE(part.contains("Nr raportu:  0003"));
  EXPECT_FALSE(part.contains("Nr raportu:  0004"));
  EXPECT_TRUE(form->CurrentViewTitle().endsWith(Q("Zakres wg numerów: 2 - 3")));
  // The summary variant refilters at once.
  Control<QComboBox>(form, "ViewTypeCB")->setCurrentIndex(1);
  EXPECT_LT(memo->toPlainText().size(), part.size());

  // "Zapisz" writes the memo's lines.
  const fs::path file = root.Path() / "raport.txt";
  // The file dialog is replaced by a function that returns the target path; an empty string stands
  // for a cancelled dialog.
  form->AskReportFileName = [&file] { return QString::fromStdString(file.string()); };
  QTest::mouseClick(Control<QPushButton>(form, "SaveReportBT"), Qt::LeftButton);
  ASSERT_TRUE(fs::exists(file));
  std::string saved;
  for (const auto& l : form->Browser().RangeReportMemo) saved += l + "\r\n";
  // The file holds the report's lines joined by the formatter used for saving.
  EXPECT_EQ(test::ReadFile(file), TDailyReportFormatter::JoinLines(form->Browser().RangeReportMemo));
  // A cancelled dialog writes nothing.
  fs::remove(file);
  form->AskReportFileName = [] { return QString(); };
  QTest::mouseClick(Control<QPushButton>(form, "SaveReportBT"), Qt::LeftButton);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PrintoutsFormTest, SearchFillsTheListAndShowsTheMatchInRed) {
  Open();
  ShowTab("ReceiptsTS");
  // A search for invoices with text that nowhere occurs gives one warning and leaves the receipt
  // check disabled.
  Control<QComboBox>(form, "DocTypeCB")->setCurrentText("Faktura");
  Control<QLineEdit>(form, "SearchTextEd")->setText(Q("Nie ma takiego tekstu"));
  QTest::mouseClick(Control<QPushButton>(form, "SearchBT"), Qt::LeftButton);
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(prompts.Messages[0].Text), "Nie znaleziono faktur spełniających zadane kryteria");
  EXPECT_EQ(prompts.Messages[0].Caption, "Inforamcja");
  EXPECT_EQ(prompts.Messages[0].Kind, TMessageKind::Warning);
  EXPECT_FALSE(Control<QPushButton>(form, "CheckReceiptBT")->isEnabled());

  Control<QComboBox>(form, "DocTypeCB")->setCurrentText("Wszystkie Paragony");
  Control<QLineEdit>(form, "SearchTextEd")->setText(Q("Gaza jałowa"));
  QTest::mouseClick(Control<QPushButton>(form, "SearchBT"), Qt::LeftButton);
  // The successful search adds no message, so the earlier warning is still the only one.
  EXPECT_EQ(prompts.Messages.size(), 1u);
  auto* list = Control<QTableView>(form, "ReceiptsGrid");
  const auto& rcp = form->Browser().RCPSet;
  ASSERT_GT(rcp.RecordCount(), 1u);
  EXPECT_EQ(list->model()->rowCount(), static_cast<int>(rcp.RecordCount()));
  EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal), "Nr dokumentu");
  // The first column shows each record's printout number.
  EXPECT_EQ(Cell(list, 0, 0), QString::number(rcp[0].PrintoutNo));
  EXPECT_TRUE(Control<QPushButton>(form, "CheckReceiptBT")->isEnabled());

  // The preview: the printout's lines, the matching one in red and nothing else in red.
  auto* memo = Control<QTextEdit>(form, "ReceiptMemo");
  // Returns the numbers of blocks that hold at least one non-blank red fragment, each block
  // counted once because of the break.
  const auto redBlocks = [memo] {
    std::vector<int> red;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().foreground().color() == Qt::red && !it.fragment().text().trimmed().isEmpty()) {
          red.push_back(b.blockNumber());
          break;
        }
    return red;
  };
  std::vector<int> red = redBlocks();
  ASSERT_EQ(red.size(), 1u);
  // The single red block is the line the browser marked as the match.
  EXPECT_EQ(red[0], form->Browser().ReceiptHighlight);
  EXPECT_TRUE(memo->document()->findBlockByNumber(red[0]).text().contains(Q("Gaza jałowa")));
  EXPECT_TRUE(memo->toPlainText().contains(Q("P A R A G O N")));

  // Another row: its printout, and the file preview's caret on the printout's first line.
  list->selectRow(1);
  EXPECT_EQ(redBlocks().size(), 1u);
  // Selecting a found printout moves the file view's caret to the block of that printout's first
  // line.
  EXPECT_EQ(Control<QPlainTextEdit>(form, "PrintoutsEdit")->textCursor().blockNumber(), rcp[1].StartLine);

  // The search title names the ticked dates and the goods rows.
  Control<QCheckBox>(form, "PrintoutDateFromCB")->setChecked(true);
  Control<QCheckBox>(form, "PrintoutDateToCB")->setChecked(true);
  // The goods row " mydło " with rate "a" appears in the title trimmed and upper-cased as "MYDŁO"
  // with rate "A".
  Control<QTableWidget>(form, "ItemStringGrid")->setItem(2, 0, new QTableWidgetItem(Q(" mydło ")));
  Control<QTableWidget>(form, "ItemStringGrid")->setItem(2, 1, new QTableWidgetItem("a"));
  const QStringList title = form->CurrentViewTitle().split("\r\n");
  EXPECT_EQ(title[0], "Wyniki wyszukiwania (ABC12345678)");
  EXPECT_TRUE(title.contains(Q("Zawiera tekst: Gaza jałowa")));
  EXPECT_EQ(title.filter("Data wydruku od: ").size(), 1);
  EXPECT_EQ(title.filter("Data wydruku do: ").size(), 1);
  EXPECT_EQ(title.last(), Q("Zawiera towar \"MYDŁO\" w stawce A"));
}

// A search that finds 300,000 printouts shows them at once and scrolls without measuring rows.
TEST_F(PrintoutsFormTest, ThreeHundredThousandRowsShowAtOnce) {
  Open();
  ShowTab("ReceiptsTS");
  auto& model = form->ReceiptsModel();
  // Records appended between BeginChange and EndChange are taken in by the model only at
  // EndChange.
  model.BeginChange();
  for (int i = 0; i < 300000; ++i)
    form->Browser().RCPSet.Append({i + 1, i % 500, "Paragon", 39814.0 + i % 30, "x.txt", 0, 0, 0});
  QElapsedTimer timer;
  // The timer covers only EndChange and the first paint, not filling the set.
  timer.start();
  model.EndChange();
  auto* list = Control<QTableView>(form, "ReceiptsGrid");
  list->grab();
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_EQ(list->model()->rowCount(), 300000);
  timer.restart();
  for (int step = 0; step < 20; ++step) {
    // Twenty steps from 0 to the maximum: step/19 is 0 at the first and 1 at the last, so the loop
    // ends at the bottom.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() * step / 19);
    list->grab();
  }
  EXPECT_LT(timer.elapsed() / 20, 100) << "per scroll step";
  // After the last step, at the maximum, the row at the view's bottom is among the last ten.
  EXPECT_EQ(list->rowAt(list->viewport()->height() - 2) >= 299990, true);
  // Sorting the whole list by a click's worth of work.
  timer.restart();
  // Sorting descending puts printout 300000 first.
  model.sort(0, Qt::DescendingOrder);
  EXPECT_EQ(list->model()->index(0, 0).data().toInt(), 300000);
  EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(PrintoutsFormTest, ScreenshotsOfTheThreeTabs) {
  Open();
  ShowTab("FilesTS");
  test::SaveShot(*form, "browser-files");
  ShowTab("RangeTS");
  test::SaveShot(*form, "browser-range-report");
  ShowTab("ReceiptsTS");
  Control<QLineEdit>(form, "SearchTextEd")->setText(Q("Gaza jałowa"));
  // A goods row with the same text as the search makes the receipts shot show a filled grid.
  Control<QTableWidget>(form, "ItemStringGrid")->setItem(0, 0, new QTableWidgetItem(Q("Gaza jałowa")));
  QTest::mouseClick(Control<QPushButton>(form, "SearchBT"), Qt::LeftButton);
  QApplication::processEvents();
  test::SaveShot(*form, "browser-receipts");
}

}  // namespace
}  // namespace quorvel
