/*
 * Runs the import wizard. nextId walks the page ids forward and skips every page PageEnabled
 * rejects, while three custom buttons replace the wizard's own, and UpdateButtons shows or hides
 * them page by page. Shortly after the first show, a timer restores the saved port and range
 * option. Reaching ExecutePage starts the import once: StartImport gets a new browser window from
 * the main form, copies the chosen range and source kind into its browser, opens the device link
 * and queues ImportTimer, which runs the load and marks the wizard ended. The progress callbacks
 * pump messages during the load, reject is ignored while it runs, and the destructor stores the
 * range option.
 */
#include "QVXSelectSourceForms.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "QVXMainForms.h"
#include "QVXPrintoutsForms.h"
#include "QtText.h"
#include "archive/uConfig.h"
#include "base/DateTime.h"
#include "base/TextUtils.h"
#include "import/DeviceLink.h"
#include "import/TPrintoutsBrowser.h"
#include "links/FiscalPrinter.h"
#include "links/HubChannel.h"
#include "platform/SerialPortList.h"
#include "ui_TQVXSelectSourceForm.h"

namespace quorvel::ui {

namespace {

// The first entry of the port list, meaning no port. The port page's Next button and the settings
// button need some other entry.
const QString kNoPort = QStringLiteral("Brak");
const char* const kAppTitle = "Przegladarka wydruków fiskalnych";

// Keeps only the calendar day; the time part of the result is zero.
TDateTime FromQDate(const QDate& date) { return EncodeDate(date.year(), date.month(), date.day()); }

}  // namespace

TQVXSelectSourceForm::TQVXSelectSourceForm(TQVXMainForm& mainForm, QWidget* parent)
    : QWizard(parent), ui_(std::make_unique<Ui::TQVXSelectSourceForm>()), main_(mainForm) {
  ui_->setupUi(this);
  // Month and day names in Polish, whatever the host's locale.
  setLocale(QLocale(QLocale::Polish, QLocale::Poland));
  setProperty(kHelpKeywordProperty, QStringLiteral("Pobieranie danych"));
  setOption(QWizard::NoBackButtonOnStartPage);
  // The wizard's own buttons are left out: which button shows when is decided page by page here.
  setButtonText(QWizard::BackButton, QStringLiteral("< &Wróć"));
  setButtonText(QWizard::NextButton, QStringLiteral("&Dalej >"));
  setButtonText(QWizard::FinishButton, QStringLiteral("&Wykonaj"));
  setButtonText(QWizard::CancelButton, QStringLiteral("Anuluj"));
  setButtonText(QWizard::CustomButton1, QStringLiteral("< &Wróć"));
  setButtonText(QWizard::CustomButton2, QStringLiteral("&Dalej >"));
  setButtonText(QWizard::CustomButton3, QStringLiteral("&Wykonaj"));
  // Only the three custom buttons and Cancel appear in the layout, so the built-in Back, Next and
  // Finish buttons never show. The built-in texts above still take effect wherever Qt uses them.
  setOption(QWizard::HaveCustomButton1);
  setOption(QWizard::HaveCustomButton2);
  setOption(QWizard::HaveCustomButton3);
  setButtonLayout({QWizard::Stretch, QWizard::CustomButton1, QWizard::CustomButton2, QWizard::CustomButton3,
                   QWizard::CancelButton});
  BackBT = qobject_cast<QPushButton*>(button(QWizard::CustomButton1));
  NextBT = qobject_cast<QPushButton*>(button(QWizard::CustomButton2));
  FinishBT = qobject_cast<QPushButton*>(button(QWizard::CustomButton3));
  CancelBT = qobject_cast<QPushButton*>(button(QWizard::CancelButton));
  BackBT->setObjectName(QStringLiteral("BackBT"));
  NextBT->setObjectName(QStringLiteral("NextBT"));
  FinishBT->setObjectName(QStringLiteral("FinishBT"));
  CancelBT->setObjectName(QStringLiteral("CancelBT"));
  // Every custom button press goes through ButtonClicked. Each page change goes through
  // PageChanged, which refreshes the buttons.
  connect(this, &QWizard::customButtonClicked, this, &TQVXSelectSourceForm::ButtonClicked);
  connect(this, &QWizard::currentIdChanged, this, &TQVXSelectSourceForm::PageChanged);

  // Creation: the card reader and its two pages are not offered.
  ui_->CardReaderRB->setEnabled(false);
  // The port list: none, the machine's serial ports, then the hub while it answers.
  ui_->PortCB->addItem(kNoPort);
  std::vector<std::string> ports;
  ListSerialPorts("COM", ports);
  for (const auto& p : ports) ui_->PortCB->addItem(FromCp(p));
  // The hub entry is offered only while HubRegistered reports it. Otherwise the list is the none
  // entry followed by the serial ports.
  if (HubRegistered()) ui_->PortCB->addItem(QStringLiteral("OrvoCommHub"));
  ui_->FromDateCal->setSelectedDate(QDate::currentDate());
  ui_->ToDateCal->setSelectedDate(QDate::currentDate());
  ui_->DeviceDirCB->setEditText(QStringLiteral("(nie znaleziono)"));

  connect(ui_->PortCB, &QComboBox::currentTextChanged, this, &TQVXSelectSourceForm::PortChanged);
  connect(ui_->SettingsBT, &QPushButton::clicked, this, &TQVXSelectSourceForm::SettingsBTClick);
  for (QAbstractButton* b : {ui_->DatesRB, ui_->NumbersRB, ui_->NewDataRB, ui_->AllRB})
    connect(b, &QAbstractButton::clicked, this, &TQVXSelectSourceForm::RangeChanged);
  // The free-text unique-number edit is usable only while its radio button is checked.
  connect(ui_->OtherUniqueRB, &QAbstractButton::toggled, ui_->OtherUniqueEd, &QWidget::setEnabled);

  NameControlsForAccessibility(*this);
  // Centres the wizard on the main window only when that window is a different, visible window.
  // Otherwise Qt's own placement stands.
  if (QWidget* w = main_.window(); w && w != this && w->isVisible()) {
    const QRect r = w->frameGeometry();
    move(r.center() - rect().center());
  }
  UpdateButtons();
}

// Stores 1 for dates, 2 for numbers, 3 for new data or 4 otherwise. FormShowTimer reads this value
// the next time the wizard opens.
TQVXSelectSourceForm::~TQVXSelectSourceForm() { main_.Config().ImportRangeType = RangeType(); }

int TQVXSelectSourceForm::RangeType() const {
  if (ui_->DatesRB->isChecked()) return 1;
  if (ui_->NumbersRB->isChecked()) return 2;
  if (ui_->NewDataRB->isChecked()) return 3;
  return 4;
}

// DataKindPage takes part only until Next is pressed on DeviceKindPage. CardDirPage and
// UniqueNoPage never take part. Each range page takes part only while its own radio button is
// checked, and every other id always does.
bool TQVXSelectSourceForm::PageEnabled(int id) const {
  switch (id) {
    case DataKindPage: return dataKindEnabled_;
    case CardDirPage:
    case UniqueNoPage: return false;
    case DateRangePage: return ui_->DatesRB->isChecked();
    case NumberRangePage: return ui_->NumbersRB->isChecked();
    default: return true;
  }
}

// Returns the first enabled id after the current one, or -1 at ExecutePage. For example, on
// RangePage with "all" chosen, both range pages are skipped and the next page is ExecutePage. With
// dates chosen, the next page is DateRangePage, and from there NumberRangePage is skipped.
int TQVXSelectSourceForm::nextId() const {
  if (currentId() >= ExecutePage) return -1;
  for (int id = currentId() + 1; id <= ExecutePage; ++id)
    if (PageEnabled(id)) return id;
  return -1;
}

void TQVXSelectSourceForm::showEvent(QShowEvent* event) {
  QWizard::showEvent(event);
  // The timer is started only on the first show. It runs once the show event has returned.
  if (shownOnce_) return;
  shownOnce_ = true;
  QTimer::singleShot(10, this, &TQVXSelectSourceForm::FormShowTimer);
}

void TQVXSelectSourceForm::FormShowTimer() {
  const TConfig& config = main_.Config();
  // A port name the list lacks (a device path typed once) still shows as the list's text.
  ui_->PortCB->setEditText(FromCp(config.PortName));
  // Called directly, so that the printer link's port name follows the restored text.
  PortChanged(ui_->PortCB->currentText());
  // A stored value outside 1 to 4 leaves the radio buttons as the form file set them.
  switch (config.ImportRangeType) {
    case 1: ui_->DatesRB->setChecked(true); break;
    case 2: ui_->NumbersRB->setChecked(true); break;
    case 3: ui_->NewDataRB->setChecked(true); break;
    case 4: ui_->AllRB->setChecked(true); break;
    default: break;
  }
  RangeChanged();
}

void TQVXSelectSourceForm::PortChanged(const QString& text) {
  // The port name is what stands before the first blank ("COM3 - Port (COM3)" gives COM3).
  const QString name = text.trimmed().section(' ', 0, 0);
  main_.DeviceLinks().Printer.PortName = ToCp(name);
  UpdateButtons();
}

void TQVXSelectSourceForm::SettingsBTClick() {
  const QString text = ui_->PortCB->currentText().trimmed();
  // Does nothing for an empty text or the none entry. The whole trimmed text becomes the port name
  // only when the link has none yet.
  if (text.isEmpty() || text == kNoPort) return;
  TFPrinter& printer = main_.DeviceLinks().Printer;
  if (Trim(printer.PortName).empty()) printer.PortName = ToCp(text);
  try {
    printer.ConfigurePort();
    main_.OpenDeviceLink(AnsiString(printer.PortName), true);
  } catch (const std::exception& e) {
    main_.Prompts().ShowMessage(e.what(), Utf8ToCp1250(kAppTitle), TMessageKind::Error);
  }
}

void TQVXSelectSourceForm::RangeChanged() {
  // "Nowe dane" only while the data kind may still be chosen and is not the fiscal memory; a
  // chosen option stays chosen when it is disabled.
  ui_->NewDataRB->setEnabled(dataKindEnabled_ && !ui_->FiscalMemoryRB->isChecked());
  UpdateButtons();
}

void TQVXSelectSourceForm::PageChanged(int id) {
  if (id == RangePage) RangeChanged();
  UpdateButtons();
  // started_ keeps the import from starting again if ExecutePage is entered a second time.
  if (id == ExecutePage && !started_) {
    started_ = true;
    StartImport();
  }
}

void TQVXSelectSourceForm::ButtonClicked(int which) {
  switch (which) {
    case QWizard::CustomButton1:
      back();
      break;
    case QWizard::CustomButton2:
      // Leaving the first page settles the data kind: the electronic copy.
      if (currentId() == DeviceKindPage) dataKindEnabled_ = false;
      next();
      break;
    case QWizard::CustomButton3:
      // Before the import ends, this button moves forward. From RangePage without a date or number
      // range, nextId goes straight to ExecutePage.
      if (ended_) accept();
      else next();  // to the execution page
      break;
    default:
      break;
  }
}

void TQVXSelectSourceForm::UpdateButtons() {
  const int id = currentId();
  const bool byPages = ui_->DatesRB->isChecked() || ui_->NumbersRB->isChecked();
  // Back shows past the first page except on ExecutePage, and Cancel shows everywhere except
  // ExecutePage. DataKindPage, CardDirPage and UniqueNoPage fall to the default case, which shows
  // only Next.
  bool back = id > DeviceKindPage && id != ExecutePage, next = false, finish = false, cancel = id != ExecutePage;
  switch (id) {
    case DeviceKindPage:
      next = true;
      break;
    case PortPage: {
      const QString text = ui_->PortCB->currentText().trimmed();
      next = !text.isEmpty() && text != kNoPort;
      break;
    }
    case RangePage:
      // A date or number range needs its own page, so Next shows. Any other range goes straight to
      // execution, so Finish shows.
      next = byPages;
      finish = !byPages;
      break;
    case DateRangePage:
    case NumberRangePage:
      finish = true;
      break;
    case ExecutePage:
      finish = ended_;
      break;
    default:
      next = true;
      break;
  }
  BackBT->setVisible(back);
  NextBT->setVisible(next);
  FinishBT->setVisible(finish);
  CancelBT->setVisible(cancel);
  // Enter presses Next where it shows, otherwise Finish.
  if (next) NextBT->setDefault(true);
  else if (finish) FinishBT->setDefault(true);
}

void TQVXSelectSourceForm::reject() {
  // While the import runs, Escape is the break key of the transfer, not the dialog's close.
  if (running_) return;
  QWizard::reject();
}

void TQVXSelectSourceForm::StartImport() {
  // running_ is set before the buttons are updated, so reject blocks Escape and Cancel stays
  // hidden from now on.
  running_ = true;
  UpdateButtons();
  TQVXPrinoutsForm* form = main_.NewBrowser();
  browserForm_ = form;
  TPrintoutsBrowser& b = form->Browser();
  // The callbacks capture this wizard. They report progress while LoadSource runs from
  // ImportTimer.
  b.OnProgress = [this](TPrintoutsBrowser&, std::string_view file, std::string_view message, int count) {
    OnProgress(file, message, count);
  };
  b.OnPosition = [this](TPrintoutsBrowser&, int position, int maximum) { OnPosition(position, maximum); };

  b.FromDate = FromQDate(ui_->FromDateCal->selectedDate());
  b.ToDate = FromQDate(ui_->ToDateCal->selectedDate());
  // An empty or non-numeric number gives 0 for the start of the range and kHighestReportNo for its
  // end.
  b.FromNo = StrToIntDef(Trim(ToCp(ui_->FromNoEd->text())), 0);
  b.ToNo = StrToIntDef(Trim(ToCp(ui_->ToNoEd->text())), kHighestReportNo);
  b.ImportAll = ui_->AllRB->isChecked();
  b.NewOnly = ui_->NewDataRB->isChecked();
  // Every range except dates counts by number, including "new data" and "all".
  b.ByNumber = !ui_->DatesRB->isChecked();
  b.SourceDir = ToCp(ui_->DeviceDirCB->currentText());

  const bool fiscalMemory = ui_->FiscalMemoryRB->isChecked();
  if (ui_->PrinterRB->isChecked()) {
    b.SourceKind = fiscalMemory ? skPrinterFiscalMemory : skPrinterECopy;
    // For a printer's electronic copy, the source directory becomes the typed unique number, or
    // empty. For every other kind it stays the text of DeviceDirCB.
    if (!fiscalMemory) b.SourceDir = ui_->OtherUniqueRB->isChecked() ? ToCp(ui_->OtherUniqueEd->text()) : "";
  } else if (ui_->RegisterRB->isChecked()) {
    b.SourceKind = fiscalMemory ? skRegisterFiscalMemory : skRegisterECopy;
  } else if (ui_->CardReaderRB->isChecked()) {
    b.SourceKind = skCardDirectory;
  } else {
    b.SourceKind = skTaxi;
  }
  TDeviceLinks& links = main_.DeviceLinks();
  if (b.SourceKind != skCardDirectory && b.SourceKind != skTaxi) {
    // Only the printer and register kinds open the link, and the flag tells which of the two it
    // is.
    const bool isPrinter = b.SourceKind == skPrinterECopy || b.SourceKind == skPrinterFiscalMemory;
    main_.OpenDeviceLink(AnsiString(links.Printer.PortName), isPrinter);
  }
  // The taxi meter is read over the printer link's port as it was left open.
  if (b.SourceKind != skCardDirectory) AttachDeviceLinks(b, links);
  // Queued, so the load runs from the event loop after this page change has returned and the page
  // is shown.
  QTimer::singleShot(100, this, &TQVXSelectSourceForm::ImportTimer);
}

void TQVXSelectSourceForm::ImportTimer() {
  std::string error;
  try {
    // browserForm_ is a QPointer, so the load is skipped if the browser window has already been
    // destroyed.
    if (browserForm_) browserForm_->LoadSource();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The wizard is marked ended before the error is shown. The Finish button, now "Koniec", then
  // closes it.
  running_ = false;
  ended_ = true;
  ui_->ExecutePage->setSubTitle(QStringLiteral("Koniec."));
  FinishBT->setText(QStringLiteral("&Koniec"));
  FinishBT->setAccessibleName(QStringLiteral("Koniec"));
  UpdateButtons();
  raise();
  activateWindow();
  if (!error.empty()) main_.Prompts().ShowMessage(error, Utf8ToCp1250(kAppTitle), TMessageKind::Error);
}

void TQVXSelectSourceForm::OnProgress(std::string_view fileName, std::string_view message, int count) {
  // The message takes the place of the file name when it is not empty. A positive count appends
  // the number of retransmissions.
  QString text = FromCp(message.empty() ? fileName : message);
  if (count > 0) text += QStringLiteral(" Ilość retransmisji: ") + QString::number(count);
  ui_->StatusEd->setText(text);
  ui_->StatusEd->repaint();
  // The load runs in the GUI thread, so the status line is repainted and messages are pumped by
  // hand.
  main_.Prompts().PumpMessages();
}

void TQVXSelectSourceForm::OnPosition(int position, int maximum) {
  // A negative maximum becomes 0, and the position is clamped into 0 to that maximum. For example,
  // a position of 7 against a maximum of 5 shows as 5.
  ui_->ProgressBar->setRange(0, std::max(maximum, 0));
  ui_->ProgressBar->setValue(std::clamp(position, 0, std::max(maximum, 0)));
  ui_->ProgressBar->repaint();
  main_.Prompts().PumpMessages();
}

}  // namespace quorvel::ui
