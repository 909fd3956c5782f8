#include "QVXPrintoutsForms.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <climits>
#include <limits>

#include <QGroupBox>

#include "DocumentFormSupport.h"
#include "MyPreview.h"
#include "QVXMainForms.h"
#include "QVXSelectPrintModeForms.h"
#include "QVXReceiptForms.h"
#include "QVXReportForms.h"
#include "QVXVerifyForms.h"
#include "import/PrintoutsVerification.h"
#include "links/FiscalPrinter.h"
#include "QtText.h"
#include "PrintoutsTableModel.h"
#include "base/DateTime.h"
#include "ecopy/uPLUList.h"
#include "ui_TQVXPrinoutsForm.h"

namespace quorvel::ui {

namespace {

constexpr int kGridRows = 12;
const char* const kAppTitle = "Przegladarka wydruków fiskalnych";

// Lines [first, last), each followed by a line feed.
std::string Terminated(TStringList::const_iterator first, TStringList::const_iterator last) {
  std::string text;
  std::size_t size = 0;
  for (auto l = first; l != last; ++l) size += l->size() + 1;
  text.reserve(size);
  for (auto l = first; l != last; ++l) {
    text += *l;
    text += '\n';
  }
  return text;
}

// Lines [first, last) of `lines` joined by line feeds, as Unicode.
QString Lines(TStringList::const_iterator first, TStringList::const_iterator last) {
  std::string text = Terminated(first, last);
  if (!text.empty()) text.pop_back();
  return FromCp(text);
}

QString Lines(const TStringList& lines) { return Lines(lines.begin(), lines.end()); }

// Lines a text view takes in one step while it is filled: the insertion of this many lines stays
// well under the time the windows may go without a repaint.
constexpr std::size_t kFillBatch = 2000;
// The longest time the filling of a view goes without letting the windows repaint.
constexpr qint64 kFillPumpMs = 50;

constexpr const char* kGenerationProperty = "quorvelFill";
constexpr const char* kPendingFillName = "quorvelPendingFill";
// How long one step of a fill from the event loop may hold the windows.
constexpr qint64 kFillStepMs = 25;


// Appends lines [first, last) to the end of `doc`, after a line break.
void AppendLines(QTextDocument* doc, TStringList::const_iterator first, TStringList::const_iterator last) {
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  end.insertText(QLatin1Char('\n') + Lines(first, last));
}

// The rest of a text that StartPlainText left to the event loop: each step appends batches for
// a moment and lets the windows paint before the next. The lines wait joined in one text, which
// takes one copy where a list of tens of thousands of lines would take as many.
class TPendingFill : public QObject {
 public:
  TPendingFill(QPlainTextEdit* view, TStringList::const_iterator first, TStringList::const_iterator last,
               int generation)
      : QObject(view), view_(view), rest_(Terminated(first, last)), generation_(generation) {
    setObjectName(kPendingFillName);
    undo_ = view->document()->isUndoRedoEnabled();
    view->document()->setUndoRedoEnabled(false);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(kFillStepMs); });
    timer_.start();
  }

  // Appends batches until `budgetMs` has passed (negative: no limit) or the view holds more
  // than `lines` lines; at the end, or when a later fill took the view over, the fill ends and
  // deletes itself.
  void Step(qint64 budgetMs, int lines = std::numeric_limits<int>::max()) {
    QElapsedTimer clock;
    clock.start();
    while (next_ < rest_.size() && Current() && (budgetMs < 0 || clock.elapsed() < budgetMs) &&
           view_->document()->blockCount() <= lines) {
      std::size_t end = next_;  // past the line feed after the batch's last line
      for (std::size_t n = 0; n < kFillBatch && end < rest_.size(); ++n) end = rest_.find('\n', end) + 1;
      QTextCursor cursor(view_->document());
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(QLatin1Char('\n') + FromCp(std::string_view(rest_).substr(next_, end - 1 - next_)));
      next_ = end;
    }
    if (next_ < rest_.size() && Current()) return;
    timer_.stop();
    view_->document()->setUndoRedoEnabled(undo_);
    setObjectName(QString());  // no longer found as the view's pending fill
    deleteLater();
  }

 private:
  bool Current() const { return view_->property(kGenerationProperty).toInt() == generation_; }

  QPlainTextEdit* view_;
  std::string rest_;      // each line followed by a line feed
  std::size_t next_ = 0;  // where the lines still to come start in rest_
  int generation_;
  bool undo_ = true;
  QTimer timer_;
};

TPendingFill* PendingFill(const QPlainTextEdit* view) {
  return static_cast<TPendingFill*>(view->findChild<QObject*>(kPendingFillName, Qt::FindDirectChildrenOnly));
}

// Starts a new fill of `view`: a fill still going on for it stops at its next batch, and one
// left to the event loop ends now.
int NextGeneration(QPlainTextEdit* view) {
  const int generation = view->property(kGenerationProperty).toInt() + 1;
  view->setProperty(kGenerationProperty, generation);
  if (TPendingFill* pending = PendingFill(view)) pending->Step(0);  // ends it: it is no longer current
  return generation;
}

}  // namespace

void FillPlainText(QPlainTextEdit* view, const TStringList& lines, TUserPrompts& prompts) {
  // A long fill often follows other long work (the periodic report after the walk over the
  // files, the file's text after the report): the windows paint before it starts too.
  if (lines.size() > kFillBatch) prompts.PumpMessages();
  // A later fill of the same view (from a handler run while this one let the windows paint)
  // supersedes this one.
  const int generation = NextGeneration(view);
  if (lines.size() <= kFillBatch) {
    view->setPlainText(Lines(lines));
    return;
  }
  // One setPlainText of tens of thousands of lines is one step in which no window paints: the
  // first batch replaces the text (caret and scroll at the top, as setPlainText leaves them),
  // the rest go to the end batch by batch, the windows painting in between.
  view->setPlainText(Lines(lines.begin(), lines.begin() + kFillBatch));
  QTextDocument* doc = view->document();
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  QElapsedTimer clock;
  clock.start();
  for (std::size_t from = kFillBatch; from < lines.size(); from += kFillBatch) {
    if (clock.elapsed() >= kFillPumpMs) {
      prompts.PumpMessages();
      if (view->property(kGenerationProperty).toInt() != generation) break;
      clock.restart();
    }
    AppendLines(doc, lines.begin() + static_cast<std::ptrdiff_t>(from),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(from + kFillBatch, lines.size())));
  }
  doc->setUndoRedoEnabled(undo);
}

void StartPlainText(QPlainTextEdit* view, const TStringList& lines) {
  const int generation = NextGeneration(view);
  if (lines.size() <= kFillBatch) {
    view->setPlainText(Lines(lines));
    return;
  }
  // A long text: what a tall window shows and a few pages more now, the rest from the loop.
  constexpr std::size_t kFirstLines = 300;
  view->setPlainText(Lines(lines.begin(), lines.begin() + kFirstLines));
  new TPendingFill(view, lines.begin() + kFirstLines, lines.end(), generation);
}

void FinishPlainText(QPlainTextEdit* view, int lines) {
  if (TPendingFill* pending = PendingFill(view)) pending->Step(-1, lines < 0 ? std::numeric_limits<int>::max() : lines);
}

bool PlainTextPending(const QPlainTextEdit* view) { return PendingFill(view) != nullptr; }

namespace {

void SetupGrid(QTableView* view, PrintoutsTableModel* model) {
  view->setModel(model);
  view->verticalHeader()->hide();
  // Rows of one height: the view never measures the rows of a list of 300,000 printouts.
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->horizontalHeader()->setStretchLastSection(true);
  view->horizontalHeader()->setSortIndicatorShown(true);
  view->horizontalHeader()->setSectionsClickable(true);
  view->setWordWrap(false);
  // Wide enough for the column's title with its sort mark and for a date, and no wider: the
  // printout list shares its tab with the search form and the preview, and both number columns
  // should show whole in the width it gets.
  const int dateWidth = view->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 16;
  for (int c = 0; c < model->columnCount(); ++c)
    view->setColumnWidth(c, std::max(view->horizontalHeader()->sectionSizeHint(c), dateWidth));
}

}  // namespace

TQVXPrinoutsForm::TQVXPrinoutsForm(TUserPrompts& prompts, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TQVXPrinoutsForm>()), prompts_(prompts), browser_(prompts) {
  ui_->setupUi(this);
  // The date pickers' month and day names in Polish, whatever the host's locale.
  setLocale(QLocale(QLocale::Polish, QLocale::Poland));
  setAttribute(Qt::WA_DeleteOnClose);
  setProperty(kHelpKeywordProperty, QStringLiteral("Generowanie raportów"));
  browser_.OnProgress = nullptr;
  browser_.OnPosition = nullptr;
  browser_.KeepFirstChar = true;

  // Grids over the browser's two lists. Sorting is switched on before the model comes, so the
  // header's first sort acts on empty tables.
  filesModel_ = new PrintoutsTableModel(browser_.PrintoutsSet, this);
  receiptsModel_ = new PrintoutsTableModel(browser_.RCPSet, this);
  SetupGrid(ui_->FilesGrid, filesModel_);
  SetupGrid(ui_->ReceiptsGrid, receiptsModel_);
  // The file's name is at the end of its path: cut paths on the left.
  ui_->FilesGrid->setTextElideMode(Qt::ElideLeft);
  ui_->DevicesCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ui_->DevicesCB->setMinimumWidth(ui_->DevicesCB->fontMetrics().horizontalAdvance(QStringLiteral("Wszystkie")) + 40);
  ui_->FilesSplitter->setSizes({520, 640});
  ui_->RangeSplitter->setSizes({380, 780});
  // The preview of a printout is at least 30 characters wide: narrower than a printout's line, so
  // that the browser with its three panes still fits the main window's first client area (a wider
  // frame would reach past it, and assistive technology would count it as off screen); the
  // splitter's first sizes give the preview a whole line wherever there is room.
  ui_->ReceiptMemo->setMinimumWidth(QFontMetrics(MonospaceFont()).horizontalAdvance(QString(30, 'M')) + 24);
  ui_->ReceiptsSplitter->setSizes({380, 380, 400});
  ui_->FilesSplitter->setStretchFactor(1, 1);
  ui_->RangeSplitter->setStretchFactor(1, 1);
  ui_->ReceiptsSplitter->setStretchFactor(1, 1);
  ui_->ReceiptsSplitter->setStretchFactor(2, 1);
  ui_->FilesGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  ui_->ReceiptsGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  connect(ui_->FilesGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { FileRowChanged(current.row()); });
  connect(ui_->ReceiptsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { ReceiptRowChanged(current.row()); });
  // A click on a column title sorted the table: show its first row.
  connect(filesModel_, &QAbstractItemModel::modelReset, this, [this] {
    if (!syncing_ && !browser_.PrintoutsSet.IsEmpty()) SelectRow(ui_->FilesGrid, 0), FileRowChanged(0);
  });
  connect(receiptsModel_, &QAbstractItemModel::modelReset, this, [this] {
    if (!syncing_ && !browser_.RCPSet.IsEmpty()) SelectRow(ui_->ReceiptsGrid, 0), ReceiptRowChanged(0);
  });

  const QFont mono = MonospaceFont();
  for (QWidget* view : {static_cast<QWidget*>(ui_->PrintoutsEdit), static_cast<QWidget*>(ui_->RangeReportMemo),
                        static_cast<QWidget*>(ui_->ReceiptMemo)})
    view->setFont(mono);
  // No automatic font or keyboard switching in the rich-text view: its text is the device's.
  ui_->ReceiptMemo->setAutoFormatting(QTextEdit::AutoNone);
  ui_->ReceiptMemo->document()->setDefaultFont(mono);

  ui_->ItemStringGrid->setHorizontalHeaderLabels({QStringLiteral("Nazwa towaru"), QStringLiteral("Stawka")});
  ui_->ItemStringGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  ui_->ItemStringGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  ui_->ItemStringGrid->verticalHeader()->setDefaultSectionSize(ui_->ItemStringGrid->fontMetrics().height() + 6);

  // The four date pickers show today's date (the browser's clock).
  ui_->FromDateEd->setDate(DateOfDay(browser_.FromDateEd));
  ui_->ToDateEd->setDate(DateOfDay(browser_.ToDateEd));
  ui_->PrintoutDateFromEd->setDate(DateOfDay(browser_.PrintoutDateFromEd));
  ui_->PrintoutDateToEd->setDate(DateOfDay(browser_.PrintoutDateToEd));

  connect(ui_->FiltrBT, &QPushButton::clicked, this, &TQVXPrinoutsForm::FiltrBTClick);
  connect(ui_->SaveReportBT, &QPushButton::clicked, this, &TQVXPrinoutsForm::SaveReportBTClick);
  connect(ui_->SearchBT, &QPushButton::clicked, this, &TQVXPrinoutsForm::SearchBTClick);
  connect(ui_->VerifyBT, &QPushButton::clicked, this, &TQVXPrinoutsForm::VerifyBTClick);
  connect(ui_->CheckReceiptBT, &QPushButton::clicked, this, &TQVXPrinoutsForm::CheckReceiptBTClick);
  connect(ui_->PLUListBT, &QPushButton::clicked, this, &TQVXPrinoutsForm::PLUListBTClick);
  connect(ui_->DevicesCB, qOverload<int>(&QComboBox::currentIndexChanged), this, &TQVXPrinoutsForm::DevicesCBChange);
  connect(ui_->ViewTypeCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &TQVXPrinoutsForm::ViewTypeCBChange);

  AskReportFileName = [this] {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Pliki raportu (*.txt)"), QStringLiteral("Wszystkie pliki (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(DefaultReportFileName());
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                    : QString();
  };

  ChoosePrintMode = [this] {
    TQVXSelectPrintModeForm dialog(this);
    if (dialog.exec() != QDialog::Accepted) return TPrintChoice::Cancel;
    return dialog.AllChosen() ? TPrintChoice::AllDocuments : TPrintChoice::CurrentDocument;
  };

  NameControlsForAccessibility(*this);
  // A grid alone in its panel is named by the panel's title.
  for (QGroupBox* panel : findChildren<QGroupBox*>())
    for (QAbstractItemView* view : panel->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
      if (view->accessibleName().isEmpty()) view->setAccessibleName(panel->title().trimmed());
  // The date pickers are named by the check boxes beside them.
  ui_->PrintoutDateFromEd->setAccessibleName(ui_->PrintoutDateFromCB->text());
  ui_->PrintoutDateToEd->setAccessibleName(ui_->PrintoutDateToCB->text());

  QSettings settings(QStringLiteral("VELKORA"), QStringLiteral("Quorvel"));
  settings.beginGroup(QStringLiteral("TQVXPrinoutsForm"));
  if (const QSize size = settings.value(QStringLiteral("Size")).toSize(); size.isValid()) resize(size);
  for (QSplitter* s : {ui_->FilesSplitter, ui_->RangeSplitter, ui_->ReceiptsSplitter})
    s->restoreState(settings.value(s->objectName()).toByteArray());
  ShowControls();
}

TQVXPrinoutsForm::~TQVXPrinoutsForm() = default;

void TQVXPrinoutsForm::closeEvent(QCloseEvent* event) {
  QSettings settings(QStringLiteral("VELKORA"), QStringLiteral("Quorvel"));
  settings.beginGroup(QStringLiteral("TQVXPrinoutsForm"));
  settings.setValue(QStringLiteral("Size"), size());
  for (QSplitter* s : {ui_->FilesSplitter, ui_->RangeSplitter, ui_->ReceiptsSplitter})
    settings.setValue(s->objectName(), s->saveState());
  QWidget::closeEvent(event);
}

void TQVXPrinoutsForm::ReportProgressToStatus() {
  browser_.OnProgress = [this](TPrintoutsBrowser&, std::string_view fileName, std::string_view message, int) {
    emit StatusMessage(FromCp(message.empty() ? fileName : message));
  };
}

bool TQVXPrinoutsForm::Run(const std::function<void()>& handler) {
  ReadControls();
  syncing_ = true;
  filesModel_->BeginChange();
  receiptsModel_->BeginChange();
  std::string error;
  try {
    const TBusyCursor busy(prompts_);
    handler();
  } catch (const std::exception& e) {
    error = e.what();
  }
  filesModel_->EndChange();
  receiptsModel_->EndChange();
  ShowControls();
  syncing_ = false;
  if (!error.empty()) prompts_.ShowMessage(error, AnsiString(Utf8ToCp1250(kAppTitle)), TMessageKind::Error);
  return error.empty();
}

void TQVXPrinoutsForm::LoadSource() {
  std::exception_ptr failure;
  syncing_ = true;
  filesModel_->BeginChange();
  receiptsModel_->BeginChange();
  try {
    browser_.LoadSource();
  } catch (...) {
    failure = std::current_exception();
  }
  filesModel_->EndChange();
  receiptsModel_->EndChange();
  ShowControls();
  syncing_ = false;
  if (failure) std::rethrow_exception(failure);
}

bool TQVXPrinoutsForm::OpenDirectory(const QString& dir, bool isECopy) {
  browser_.SourceKind = isECopy ? skECopyDirectory : skFiscalMemoryDirectory;
  browser_.SourceDir = dir.toStdString();
  std::string error;
  try {
    const TBusyCursor busy(prompts_);
    LoadSource();
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error.empty()) return true;
  prompts_.ShowMessage(error, Utf8ToCp1250(kAppTitle), TMessageKind::Error);
  return false;
}

// ---- controls and the browser ----

void TQVXPrinoutsForm::ReadControls() {
  TPrintoutsBrowser& b = browser_;
  const QWidget* tab = ui_->PageControl->currentWidget();
  b.ActiveTab = tab == ui_->RangeTS ? TBrowserTab::RangeReport
                : tab == ui_->ReceiptsTS ? TBrowserTab::Receipts
                                         : TBrowserTab::Files;
  b.ViewType = ui_->ViewTypeCB->currentIndex() == 1 ? TViewType::Summary : TViewType::FullData;
  b.RangeByNumberSelected = ui_->NoRangeGB->isChecked();
  b.FromNoEd = ToCp(ui_->FromNoEd->text());
  b.ToNoEd = ToCp(ui_->ToNoEd->text());
  b.FromDateEd = DayOfDate(ui_->FromDateEd->date());
  b.ToDateEd = DayOfDate(ui_->ToDateEd->date());
  b.PrintoutNoFromEd = ToCp(ui_->PrintoutNoFromEd->text());
  b.PrintoutNoToEd = ToCp(ui_->PrintoutNoToEd->text());
  b.DocNoFromEd = ToCp(ui_->DocNoFromEd->text());
  b.DocNoToEd = ToCp(ui_->DocNoToEd->text());
  b.DocTypeCB = ToCp(ui_->DocTypeCB->currentText());
  b.SearchTextEd = ToCp(ui_->SearchTextEd->text());
  b.SearchPTUEd = ToCp(ui_->SearchPTUEd->text());
  b.PrintoutDateFromChecked = ui_->PrintoutDateFromCB->isChecked();
  b.PrintoutDateToChecked = ui_->PrintoutDateToCB->isChecked();
  b.PrintoutDateFromEd = DayOfDate(ui_->PrintoutDateFromEd->date());
  b.PrintoutDateToEd = DayOfDate(ui_->PrintoutDateToEd->date());
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < 2; ++c) {
      const QTableWidgetItem* cell = ui_->ItemStringGrid->item(r, c);
      b.ItemStringGrid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = cell ? ToCp(cell->text()) : "";
    }
}

void TQVXPrinoutsForm::ShowControls() {
  const TPrintoutsBrowser& b = browser_;
  const bool wasSyncing = syncing_;
  syncing_ = true;
  setWindowTitle(FromCp(b.Caption));
  ui_->DevicesPanel->setVisible(b.CardPanelVisible);
  {
    QSignalBlocker block(ui_->DevicesCB);
    ui_->DevicesCB->clear();
    for (const auto& item : b.DevicesCB) ui_->DevicesCB->addItem(FromCp(item));
    ui_->DevicesCB->setCurrentIndex(b.DevicesIndex);
  }
  ui_->VerifyBT->setEnabled(b.VerifyEnabled);
  ui_->PageControl->setTabVisible(ui_->PageControl->indexOf(ui_->ReceiptsTS), b.ReceiptsTabVisible);
  StartPlainText(ui_->RangeReportMemo, b.RangeReportMemo);
  ui_->SaveReportBT->setEnabled(b.SaveReportEnabled());
  ui_->ReceiptRangeLB->setTitle(b.ReceiptRangeLB.empty() ? QStringLiteral(" Lista") : FromCp(b.ReceiptRangeLB));
  ui_->CheckReceiptBT->setEnabled(b.CheckReceiptEnabled);
  if (!b.PrintoutsSet.IsEmpty()) SelectRow(ui_->FilesGrid, b.FileRow);
  ShowFileText();
  if (!b.RCPSet.IsEmpty()) SelectRow(ui_->ReceiptsGrid, b.RcpRow);
  ShowReceiptText();
  syncing_ = wasSyncing;
}

void TQVXPrinoutsForm::SelectRow(QTableView* view, std::size_t row) {
  const QModelIndex index = view->model()->index(static_cast<int>(row), 0);
  if (!index.isValid()) return;
  const bool wasSyncing = syncing_;
  syncing_ = true;
  view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->scrollTo(index);
  syncing_ = wasSyncing;
}

void TQVXPrinoutsForm::ShowFileText() { StartPlainText(ui_->PrintoutsEdit, browser_.PrintoutsEdit); }

void TQVXPrinoutsForm::ShowReceiptText() {
  const TPrintoutsBrowser& b = browser_;
  QTextEdit* memo = ui_->ReceiptMemo;
  memo->clear();
  if (b.ReceiptMemo.empty()) return;
  QTextCursor cursor(memo->document());
  QTextCharFormat plain;
  plain.setFont(memo->font());
  QTextCharFormat red = plain;
  red.setForeground(Qt::red);
  const int count = static_cast<int>(b.ReceiptMemo.size());
  const int mark = b.ReceiptHighlight;
  const auto part = [&b](int from, int to) {  // lines [from, to)
    TStringList lines(b.ReceiptMemo.begin() + from, b.ReceiptMemo.begin() + to);
    return Lines(lines);
  };
  if (mark < 0 || mark >= count) {
    cursor.insertText(part(0, count), plain);
  } else {
    if (mark > 0) cursor.insertText(part(0, mark) + '\n', plain);
    cursor.insertText(FromCp(b.ReceiptMemo[static_cast<std::size_t>(mark)]), red);
    if (mark + 1 < count) cursor.insertText('\n' + part(mark + 1, count), plain);
  }
  memo->moveCursor(QTextCursor::Start);
  // Down by one line for each line between the printout's first line and the matching one.
  memo->verticalScrollBar()->setValue(b.ReceiptScroll * memo->fontMetrics().lineSpacing());
}

void TQVXPrinoutsForm::FileRowChanged(int row) {
  if (syncing_ || row < 0) return;
  browser_.ShowFile(static_cast<std::size_t>(row));
  ShowFileText();
}

void TQVXPrinoutsForm::ReceiptRowChanged(int row) {
  if (syncing_ || row < 0) return;
  ReadControls();
  try {
    browser_.ShowPrintout(static_cast<std::size_t>(row));
  } catch (const std::exception& e) {
    prompts_.ShowMessage(e.what(), Utf8ToCp1250(kAppTitle), TMessageKind::Error);
  }
  ShowReceiptText();
  // The caret of the file's view goes to the printout's first line, which may be among the
  // lines still to come: they are laid in up to the line after it (a caret on the last line
  // would move on with the lines appended after it).
  FinishPlainText(ui_->PrintoutsEdit, static_cast<int>(std::min<std::size_t>(browser_.PrintoutsCaretLine, INT_MAX - 1)) + 1);
  const QTextBlock block = ui_->PrintoutsEdit->document()->findBlockByNumber(static_cast<int>(browser_.PrintoutsCaretLine));
  if (block.isValid()) {
    QTextCursor c(block);
    ui_->PrintoutsEdit->setTextCursor(c);
  }
}

// ---- handlers ----

void TQVXPrinoutsForm::FiltrBTClick() {
  Run([this] { browser_.Filter(); });
}

void TQVXPrinoutsForm::ViewTypeCBChange(int) {
  if (syncing_) return;
  FiltrBTClick();
}

void TQVXPrinoutsForm::DevicesCBChange(int index) {
  if (syncing_ || index < 0) return;
  // The list now holds the card's files: its first row is the current one.
  Run([this, index] {
    browser_.CardChanged(index);
    browser_.FileRow = 0;
    if (!browser_.PrintoutsSet.IsEmpty()) browser_.ShowFile(0);
  });
}

void TQVXPrinoutsForm::SearchBTClick() {
  Run([this] { browser_.Search(); });
}

QString TQVXPrinoutsForm::DefaultReportFileName() {
  return QStringLiteral("raport_") + FromCp(browser_.UniqueNo) + QStringLiteral(".txt");
}

void TQVXPrinoutsForm::SaveReportBTClick() {
  if (!browser_.SaveReportEnabled()) return;
  const QString file = AskReportFileName ? AskReportFileName() : QString();
  if (file.isEmpty()) return;
  browser_.SaveReport(file.toStdString());
}

// The verification windows belong to the main window the browser lies in, and check against
// its printer link; a browser standing alone has no printer to ask.
void TQVXPrinoutsForm::CheckReceiptBTClick() {
  TReceipt receipt;
  bool found = false;
  Run([this, &receipt, &found] { found = quorvel::CheckReceiptBTClick(browser_, receipt); });
  if (!found) return;
  if (auto* main = qobject_cast<TQVXMainForm*>(window())) {
    NewReceiptForm(*main)->ShowReceipt(receipt);
  } else {
    auto* form = new TQVXReceiptForm(nullptr, prompts_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->ShowReceipt(receipt);
    form->show();
  }
}

void TQVXPrinoutsForm::VerifyBTClick() {
  if (!VerificationAvailable(browser_)) return;
  TQVXVerifyTypeForm chooser(this);
  const auto choice = chooser.Execute();
  auto* main = qobject_cast<TQVXMainForm*>(window());
  TFPrinter* printer = main ? &main->DeviceLinks().Printer : nullptr;
  TQVXReportForm* report = nullptr;
  const TOpenReportWindow openWindow = [this, main, &report]() -> TDailyReportDocument& {
    if (main) {
      report = NewReportForm(*main);
    } else {
      report = new TQVXReportForm(nullptr, prompts_);
      report->setAttribute(Qt::WA_DeleteOnClose);
      report->show();
    }
    return report->Document();
  };
  TQVXVerifyFileForm progress(this);
  // No busy cursor here: the file check ends in a modal window waiting for "OK".
  try {
    quorvel::VerifyBTClick(browser_, choice, openWindow, printer, &progress);
  } catch (const std::exception& e) {
    prompts_.ShowMessage(e.what(), Utf8ToCp1250(kAppTitle), TMessageKind::Error);
  }
  if (report) report->ShowControls();
}
void TQVXPrinoutsForm::PLUListBTClick() {
  // The goods of the printouts found; the list comes back sorted by printout number, its first
  // row current. "Brak danych" (nothing sold) is shown by the inventory itself.
  std::vector<AnsiString> lines;
  bool found = false;
  Run([this, &lines, &found] {
    found = InventoryLines(browser_.RCPSet, prompts_, lines);
    browser_.RcpRow = 0;
    if (!browser_.RCPSet.IsEmpty()) browser_.ShowPrintout(0);
  });
  if (!found) return;
  if (auto* main = qobject_cast<TQVXMainForm*>(window())) {
    main->OpenPreview(lines, AnsiString(kInventoryTitle));
    return;
  }
  // A browser on its own (not in the main window) shows the list in a window of its own.
  auto* preview = new TMyPreviewForm;
  preview->SetLines(lines);
  preview->Title = AnsiString(kInventoryTitle);
  preview->show();
  if (!preview->ShowLines() && !preview->LastError().isEmpty())
    prompts_.ShowMessage(ToCp(preview->LastError()), Utf8ToCp1250(kAppTitle), TMessageKind::Error);
}

std::optional<TStringList> TQVXPrinoutsForm::CurrentViewLines(TPrintChoice choice) {
  ReadControls();
  return browser_.CurrentViewLines(choice);
}

std::optional<TStringList> TQVXPrinoutsForm::AskCurrentViewLines() {
  ReadControls();
  TPrintChoice choice = TPrintChoice::CurrentDocument;
  if (browser_.ActiveTab == TBrowserTab::Receipts) choice = ChoosePrintMode ? ChoosePrintMode() : TPrintChoice::Cancel;
  std::optional<TStringList> lines;
  // Gathering all found printouts reads their files: an error is shown, and nothing printed.
  try {
    lines = browser_.CurrentViewLines(choice);
  } catch (const std::exception& e) {
    prompts_.ShowMessage(e.what(), Utf8ToCp1250(kAppTitle), TMessageKind::Error);
    return std::nullopt;
  }
  if (lines && lines->empty()) return std::nullopt;
  return lines;
}

QString TQVXPrinoutsForm::CurrentViewTitle() {
  ReadControls();
  return FromCp(browser_.CurrentViewTitle());
}

}  // namespace quorvel::ui
