/*
 * A receipt window that shows a TReceiptDocument in widgets and sends its buttons to the
 * document's handlers. ShowControls copies the document's fields into the widgets, and
 * ReadControls copies the typed text back before a check or a save. The items grid works
 * differently: TReceiptItemsModel reads and writes the document's ItemsGrid cells directly. Row 0
 * of ItemsGrid holds the column titles, so every model row is one grid row further down.
 * NewReceiptForm builds the window on the main window's printer link and adds it as that window's
 * child.
 */
#include "QVXReceiptForms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "DocumentFormSupport.h"
#include "HeaderBand.h"
#include "QVXMainForms.h"
#include "QtText.h"
#include "base/Errors.h"
#include "base/UserPrompts.h"

namespace quorvel::ui {

// ---- the grid ----

TReceiptItemsModel::TReceiptItemsModel(TReceiptDocument& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document) {}

int TReceiptItemsModel::rowCount(const QModelIndex& parent) const {
  // Grid row 0 holds the titles, which headerData shows, so the model has one row fewer than the
  // grid.
  return parent.isValid() ? 0 : TReceiptDocument::kGridRows - 1;
}

int TReceiptItemsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : TReceiptDocument::kGridColumns;
}

QVariant TReceiptItemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  // Model row 0 reads grid row 1, and model row 4 reads grid row 5, skipping the title row.
  return FromCp(document_.ItemsGrid[static_cast<std::size_t>(index.row() + 1)][static_cast<std::size_t>(index.column())]);
}

bool TReceiptItemsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Column 0 is refused here as well as in flags, so it stays read-only even if a delegate tries
  // to write it.
  if (!index.isValid() || role != Qt::EditRole || index.column() == 0) return false;
  document_.ItemsGrid[static_cast<std::size_t>(index.row() + 1)][static_cast<std::size_t>(index.column())] =
      ToCp(value.toString());
  // Only the edited cell is reported, because a single assignment cannot change any other cell.
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QVariant TReceiptItemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= TReceiptDocument::kGridColumns)
    return {};
  // The titles are taken from grid row 0 each time they are asked for, so they follow whatever the
  // document holds there.
  return FromCp(document_.ItemsGrid[0][static_cast<std::size_t>(section)]);
}

Qt::ItemFlags TReceiptItemsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Columns 1 and up are editable; column 0 is only shown.
  if (index.column() > 0) f |= Qt::ItemIsEditable;
  return f;
}

// The model copies nothing from the document, so an empty reset is enough to make the view reread
// every cell after the document changes its grid in place.
void TReceiptItemsModel::Reset() {
  beginResetModel();
  endResetModel();
}

// ---- the window ----

TQVXReceiptForm::TQVXReceiptForm(TFPrinter* printer, TUserPrompts& prompts, QWidget* parent)
    : TPlacedChildForm(QStringLiteral("QVXReceiptForm"), parent), printer_(printer), prompts_(prompts) {
  setWindowIcon(QIcon(QStringLiteral(":/icons/receipt.svg")));
  Header = new THeaderBand(FromCp(document_.Header), QString(), QStringLiteral(":/icons/receipt.svg"), this);
  Header->setObjectName("Header");

  IDNoEdit = new QLineEdit(this);
  IDNoEdit->setObjectName("IDNoEdit");
  PrintoutDatePicker = NewPrintoutDatePicker(this);
  PrintoutTimePicker = NewPrintoutTimePicker(this);
  DocTypeCB = new QComboBox(this);
  DocTypeCB->setObjectName("DocTypeCB");
  for (std::string_view item : TReceiptDocument::DocTypeItems()) DocTypeCB->addItem(FromCp(item));

  // The model reads document_ through a reference, so the grid always shows the document's current
  // cells.
  items_ = new TReceiptItemsModel(document_, this);
  ItemsGrid = new QTableView(this);
  ItemsGrid->setObjectName("ItemsGrid");
  ItemsGrid->setModel(items_);
  ItemsGrid->verticalHeader()->hide();
  ItemsGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows have a fixed height of the font height plus 6 pixels.
  ItemsGrid->verticalHeader()->setDefaultSectionSize(ItemsGrid->fontMetrics().height() + 6);
  // Every trigger starts an edit, so typing into a cell edits it straight away.
  ItemsGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // The column titles must fit the fixed widths: "Symbol stawki VAT" in 100 pixels takes the
  // narrower sans face.
  QFont titles = ItemsGrid->horizontalHeader()->font();
  // The narrower face is used only when it is installed; otherwise the header keeps its own family
  // and still drops to 11 pixels.
  if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))) titles.setFamily(QStringLiteral("Liberation Sans"));
  titles.setPixelSize(11);
  ItemsGrid->horizontalHeader()->setFont(titles);
  ItemsGrid->horizontalHeader()->setMinimumSectionSize(24);
  // Each column gets its width from the document's kColumnWidths, one entry per grid column.
  for (int c = 0; c < TReceiptDocument::kGridColumns; ++c)
    ItemsGrid->setColumnWidth(c, TReceiptDocument::kColumnWidths[static_cast<std::size_t>(c)]);

  TotalEdit = new QLineEdit(this);
  TotalEdit->setObjectName("TotalEdit");
  VATEdit = new QLineEdit(this);
  VATEdit->setObjectName("VATEdit");
  ControlNoEdit = new QLineEdit(this);
  ControlNoEdit->setObjectName("ControlNoEdit");
  VerificationLabel = NewBoldLabel(QStringLiteral("VerificationLabel"), this);
  ClearBT = new QPushButton(QStringLiteral("Wyczyść"), this);
  ClearBT->setObjectName("ClearBT");
  SpeedButton2 = NewCheckButton(QStringLiteral(":/icons/receipt.svg"), this);

  auto* fields = new QGridLayout;
  fields->addWidget(NewCaption(QStringLiteral("Nr unikatowy:"), "IDNoLabel", IDNoEdit, this), 0, 0);
  fields->addWidget(IDNoEdit, 0, 1);
  fields->addWidget(NewCaption(QStringLiteral("Typ Dokumentu:"), "DocTypeLabel", DocTypeCB, this), 0, 2);
  fields->addWidget(DocTypeCB, 0, 3);
  fields->addWidget(NewCaption(QStringLiteral("Data wydruku:"), "PrintoutDateLabel", PrintoutDatePicker, this), 1, 0);
  fields->addWidget(PrintoutDatePicker, 1, 1);
  fields->addWidget(NewCaption(QStringLiteral("Czas wydruku:"), "PrintoutTimeLabel", PrintoutTimePicker, this), 1, 2);
  fields->addWidget(PrintoutTimePicker, 1, 3);
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);

  auto* totals = new QGridLayout;
  totals->addWidget(NewCaption(QStringLiteral("Razem brutto:"), "TotalLabel", TotalEdit, this), 0, 0);
  totals->addWidget(TotalEdit, 0, 1);
  totals->addWidget(NewCaption(QStringLiteral("Razem VAT:"), "VATLabel", VATEdit, this), 0, 2);
  totals->addWidget(VATEdit, 0, 3);
  totals->addWidget(NewCaption(QStringLiteral("Nr kontrolny:"), "ControlNoLabel", ControlNoEdit, this), 1, 0);
  // The control number spans columns 1 to 3, below both total fields.
  totals->addWidget(ControlNoEdit, 1, 1, 1, 3);
  totals->setColumnStretch(1, 1);
  totals->setColumnStretch(3, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(VerificationLabel, 1);
  buttons->addWidget(ClearBT);
  buttons->addWidget(SpeedButton2);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 8, 10, 10);
  body->addLayout(fields);
  body->addWidget(NewCaption(QStringLiteral("Pozycje paragonu:"), "ItemsLabel", ItemsGrid, this));
  body->addWidget(ItemsGrid, 1);
  body->addLayout(totals);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Header);
  layout->addLayout(body, 1);

  connect(ClearBT, &QPushButton::clicked, this, &TQVXReceiptForm::ClearBTClick);
  connect(SpeedButton2, &QPushButton::clicked, this, &TQVXReceiptForm::SpeedButton2Click);
  // Qt emits activated only on the user's choice, so when ShowControls sets the index the
  // document's DocTypeCBChange is not called.
  connect(DocTypeCB, &QComboBox::activated, this, &TQVXReceiptForm::DocTypeCBChange);

  // The widgets start out filled with the document's initial state.
  ShowControls();
  NameControlsForAccessibility(*this);
  // Wide enough for the grid's three columns and its scroll bar.
  resize(530, 500);
}

// The grid lets go of the document before the document goes: closing the window as it is
// destroyed still asks the grid's header for its titles.
TQVXReceiptForm::~TQVXReceiptForm() { ItemsGrid->setModel(nullptr); }

// The document type and the grid are not read here: the combo box reaches the document through
// DocTypeCBChange, and grid edits go in through setData.
void TQVXReceiptForm::ReadControls() {
  document_.IDNoEdit = ToCp(IDNoEdit->text());
  document_.PrintoutDatePicker = DayOfDate(PrintoutDatePicker->date());
  document_.PrintoutTimePicker = FractionOfTime(PrintoutTimePicker->time());
  document_.TotalEdit = ToCp(TotalEdit->text());
  document_.VATEdit = ToCp(VATEdit->text());
  document_.ControlNoEdit = ToCp(ControlNoEdit->text());
}

void TQVXReceiptForm::ShowControls() {
  setWindowTitle(FromCp(document_.Caption));
  Header->SetCaption(FromCp(document_.Header));
  IDNoEdit->setText(FromCp(document_.IDNoEdit));
  PrintoutDatePicker->setDate(DateOfDay(document_.PrintoutDatePicker));
  PrintoutTimePicker->setTime(TimeOfFraction(document_.PrintoutTimePicker));
  TotalEdit->setText(FromCp(document_.TotalEdit));
  VATEdit->setText(FromCp(document_.VATEdit));
  ControlNoEdit->setText(FromCp(document_.ControlNoEdit));
  DocTypeCB->setCurrentIndex(document_.DocTypeCB);
  VerificationLabel->setText(FromCp(document_.VerificationLabel));
  // The grid is refreshed last, after the other widgets have been set from the document.
  items_->Reset();
}

void TQVXReceiptForm::ShowReceipt(const TReceipt& receipt) {
  // The document takes in the receipt first; the widgets are then filled from the document alone.
  document_.ShowReceipt(receipt);
  ShowControls();
}

void TQVXReceiptForm::DocTypeCBChange(int index) { document_.DocTypeCBChange(index); }

void TQVXReceiptForm::ClearBTClick() {
  document_.ClearBTClick();
  // After the document clears itself, the grid is reread from it.
  items_->Reset();
}

void TQVXReceiptForm::SpeedButton2Click() {
  // The typed fields must be in the document before Check runs, or the check would see older
  // values.
  ReadControls();
  {
    // The busy cursor lasts only for the check and is gone before the result is shown.
    const TBusyCursor busy(prompts_);
    document_.Check(printer_, prompts_);
  }
  VerificationLabel->setText(FromCp(document_.VerificationLabel));
}

void TQVXReceiptForm::SaveReceipt(const std::filesystem::path& file) {
  // The file is written from the document, so the fields typed into the widgets are copied into it
  // first.
  ReadControls();
  document_.SaveReceipt(file);
}

bool TQVXReceiptForm::LoadReceipt(const std::filesystem::path& file) {
  // If loading fails, the widgets keep showing what they showed before.
  if (!document_.LoadReceipt(file, prompts_)) return false;
  ShowControls();
  return true;
}

TQVXReceiptForm* NewReceiptForm(TQVXMainForm& main) {
  // The window keeps a pointer to the main window's printer link and uses it for each later check.
  auto* form = new TQVXReceiptForm(&main.DeviceLinks().Printer, main.Prompts());
  main.AddChild(form);
  return form;
}

}  // namespace quorvel::ui
