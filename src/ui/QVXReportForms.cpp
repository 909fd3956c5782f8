/*
 * Builds the daily-report verification window around a TDailyReportDocument: one line edit is
 * created for each named field the document's Edits() gives, paired with a pointer to that field's
 * string, and the edits are laid out in a header grid, a sales-by-rate grid and a totals grid.
 * ReadControls copies every edit and both pickers into the document, and ShowControls copies the
 * document back into the controls. The check, save and load entry points call them around the
 * document's own calls, so the document holds what is on screen before it is used and the controls
 * are redrawn after it changes. Edit finds an edit by its object name, which is the document's
 * name for the field.
 */
#include "QVXReportForms.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "DocumentFormSupport.h"
#include "HeaderBand.h"
#include "QVXMainForms.h"
#include "QtText.h"
#include "base/UserPrompts.h"

namespace quorvel::ui {

namespace {

// The label's object name comes from its buddy's, with every "Edit", "Ed" and "Picker" removed and
// "Label" added: "TotalEdit" gives "TotalLabel", "TotalFromBeginEd" gives "TotalFromBeginLabel"
// and "PrintoutDatePicker" gives "PrintoutDateLabel". "Edit" is removed before "Ed", because
// otherwise "TotalEdit" would become "Totalit".
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
  return NewCaption(text, buddy->objectName().replace("Edit", "").replace("Ed", "").replace("Picker", "") + "Label",
                    buddy, parent);
}

}  // namespace

TQVXReportForm::TQVXReportForm(TFPrinter* printer, TUserPrompts& prompts, QWidget* parent)
    : TPlacedChildForm(QStringLiteral("QVXReportForm"), parent), printer_(printer), prompts_(prompts) {
  setWindowIcon(QIcon(QStringLiteral(":/icons/report.svg")));
  Header = new THeaderBand(FromCp(document_.Header), FromCp(TDailyReportDocument::Comment()),
                           QStringLiteral(":/icons/report.svg"), this);
  Header->setObjectName("Header");

  // One edit per field of the document, named as the document names it.
  for (auto& [name, field] : document_.Edits()) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(FromCp(name));
    // The pointer is into document_, a member of this form, so it stays valid for as long as the
    // form exists.
    edits_.emplace_back(edit, field);
  }
  PrintoutDatePicker = NewPrintoutDatePicker(this);
  PrintoutTimePicker = NewPrintoutTimePicker(this);
  VerificationLabel = NewBoldLabel(QStringLiteral("VerificationLabel"), this);
  SpeedButton2 = NewCheckButton(QStringLiteral(":/icons/report.svg"), this);

  // The totalisers are kept with the document but never shown.
  for (char slot = 'A'; slot <= 'G'; ++slot) {
    Edit(QStringLiteral("SaleTot%1Edit").arg(slot))->hide();
    Edit(QStringLiteral("SaleTotF%1Edit").arg(slot))->hide();
  }

  auto* head = new QGridLayout;
  // Puts the caption in column c and the field in column c + 1, so each grid row holds two caption
  // and field pairs, in columns 0–1 and 2–3.
  auto row = [this](QGridLayout* grid, int r, int c, const QString& caption, QWidget* field) {
    grid->addWidget(Caption(caption, field, this), r, c);
    grid->addWidget(field, r, c + 1);
  };
  row(head, 0, 0, QStringLiteral("Nr unikatowy:"), Edit("IDNoEdit"));
  row(head, 0, 2, QStringLiteral("Nr Raportu:"), Edit("ReportNoEdit"));
  row(head, 1, 0, QStringLiteral("Data wydruku:"), PrintoutDatePicker);
  row(head, 1, 2, QStringLiteral("Nr wydruku:"), Edit("PrintoutNoEdit"));
  row(head, 2, 0, QStringLiteral("Czas wydruku:"), PrintoutTimePicker);
  head->setColumnStretch(1, 1);
  head->setColumnStretch(3, 1);

  auto* sales = new QGridLayout;
  auto* receipts = new QLabel(QStringLiteral("Paragony"), this);
  receipts->setObjectName("ReceiptsColumnLabel");
  auto* invoices = new QLabel(QStringLiteral("Faktury"), this);
  invoices->setObjectName("InvoicesColumnLabel");
  sales->addWidget(receipts, 0, 1, Qt::AlignHCenter);
  sales->addWidget(invoices, 0, 2, Qt::AlignHCenter);
  // Row 0 holds the column headings, so the rate in slot n goes to row n + 1. The invoice edit has
  // no caption of its own, so its accessible name is the row's caption followed by " Faktury".
  for (int slot = 0; slot < kRateSlots; ++slot) {
    const QChar letter('A' + slot);
    const QString caption = QStringLiteral("Sprzedaż %1:").arg(letter);
    QLineEdit* sale = Edit(QStringLiteral("Sale%1Edit").arg(letter));
    QLineEdit* invoice = Edit(QStringLiteral("SaleF%1Edit").arg(letter));
    sales->addWidget(Caption(caption, sale, this), slot + 1, 0);
    sales->addWidget(sale, slot + 1, 1);
    sales->addWidget(invoice, slot + 1, 2);
    invoice->setAccessibleName(caption + QStringLiteral(" Faktury"));
  }
  sales->setColumnStretch(1, 1);
  sales->setColumnStretch(2, 1);

  auto* totals = new QGridLayout;
  row(totals, 0, 0, QStringLiteral("Należność:"), Edit("TotalEdit"));
  row(totals, 0, 2, QStringLiteral("Należność narast.:"), Edit("TotalFromBeginEd"));
  row(totals, 1, 0, QStringLiteral("Ilość paragonów:"), Edit("RCPCountEdit"));
  row(totals, 1, 2, QStringLiteral("Ilość faktur:"), Edit("InvoiceCountEd"));
  totals->addWidget(Caption(QStringLiteral("Nr kontrolny:"), Edit("ControlNoEdit"), this), 2, 0);
  // The control number spans columns 1 to 3, because it is longer than the other totals.
  totals->addWidget(Edit("ControlNoEdit"), 2, 1, 1, 3);
  totals->setColumnStretch(1, 1);
  totals->setColumnStretch(3, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(VerificationLabel, 1);
  buttons->addWidget(SpeedButton2);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 8, 10, 10);
  body->setSpacing(8);
  for (QGridLayout* grid : {head, sales, totals}) grid->setVerticalSpacing(4);
  body->addLayout(head);
  body->addLayout(sales);
  body->addLayout(totals);
  body->addStretch(1);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Header);
  layout->addLayout(body, 1);

  connect(SpeedButton2, &QPushButton::clicked, this, &TQVXReportForm::SpeedButton2Click);
  // Fills the controls from the new document before they are named for accessibility.
  ShowControls();
  NameControlsForAccessibility(*this);
  resize(520, 510);
}

// A linear search over edits_. It returns nullptr when no edit carries the name.
QLineEdit* TQVXReportForm::Edit(const QString& name) const {
  for (const auto& [edit, field] : edits_)
    if (edit->objectName() == name) return edit;
  return nullptr;
}

void TQVXReportForm::ReadControls() {
  for (auto& [edit, field] : edits_) *field = ToCp(edit->text());
  // The document keeps the date as a day number and the time as a fraction of a day, under the
  // same names as the pickers.
  document_.PrintoutDatePicker = DayOfDate(PrintoutDatePicker->date());
  document_.PrintoutTimePicker = FractionOfTime(PrintoutTimePicker->time());
}

void TQVXReportForm::ShowControls() {
  setWindowTitle(FromCp(document_.Caption));
  for (auto& [edit, field] : edits_) edit->setText(FromCp(*field));
  PrintoutDatePicker->setDate(DateOfDay(document_.PrintoutDatePicker));
  PrintoutTimePicker->setTime(TimeOfFraction(document_.PrintoutTimePicker));
  VerificationLabel->setText(FromCp(document_.VerificationLabel));
}

void TQVXReportForm::ShowDailyRecord(const RFMRecord& record, std::string_view uniqueNo, std::string_view controlNo) {
  document_.ShowDailyRecord(record, uniqueNo, controlNo);
  ShowControls();
}

void TQVXReportForm::SpeedButton2Click() {
  // The check works on what is on screen. The busy cursor is scoped to the check alone. If Check
  // throws, the cursor is restored, the exception leaves this slot and the label is not updated.
  ReadControls();
  {
    const TBusyCursor busy(prompts_);
    document_.Check(printer_, prompts_);
  }
  VerificationLabel->setText(FromCp(document_.VerificationLabel));
}

void TQVXReportForm::SaveReport(const std::filesystem::path& file) {
  // Edits made since the last check are saved as well. Errors from the document reach the caller.
  ReadControls();
  document_.SaveReport(file);
}

bool TQVXReportForm::LoadReport(const std::filesystem::path& file) {
  // On failure the controls keep what they showed.
  if (!document_.LoadReport(file, prompts_)) return false;
  ShowControls();
  return true;
}

TQVXReportForm* NewReportForm(TQVXMainForm& main) {
  // The form is created without a parent and handed to the main window by AddChild. It checks
  // against the address of the main window's printer link.
  auto* form = new TQVXReportForm(&main.DeviceLinks().Printer, main.Prompts());
  main.AddChild(form);
  return form;
}

}  // namespace quorvel::ui
