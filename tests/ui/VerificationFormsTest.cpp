// The verification windows: the receipt and daily-report windows with their controls, the
// chooser and the file check's window, opened from the main window and from the browser, checked
// against the printer simulator, saved and opened again, and a document that does not open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>

#include "DocumentFormSupport.h"
#include "HeaderBand.h"
#include "QVXMainForms.h"
#include "QVXNewForms.h"
#include "QVXPrintoutsForms.h"
#include "QVXReceiptForms.h"
#include "QVXReportForms.h"
#include "QVXVerifyForms.h"
#include "QtText.h"
#include "UiSupport.h"
#include "archive/QVDDeviceInfo.h"
#include "archive/uConfig.h"
#include "base/Amount.h"
#include "base/Cp1250.h"
#include "base/DateTime.h"
#include "import/PrintoutsVerification.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"
#include "support/SimProcess.h"

namespace quorvel::ui {
namespace {

namespace fs = std::filesystem;
using test::Control;

using test::Q;

// The caption the user reads beside a control: its label's text, or its own for a button.
QString CaptionOf(QWidget* root, QWidget* control) {
  // A button carries its own caption; any other control takes the text of the label whose buddy it
  // is. An empty result makes the caption check in ExpectControls fail.
  if (auto* b = qobject_cast<QAbstractButton*>(control)) return b->text();
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->buddy() == control) return l->text();
  return {};
}

// One expected control: its object name and the caption the user reads beside it.
struct TControlRow {
  const char* Name;
  const char* Caption;
};

// For each row, the caption and the accessible name must both equal the expected text, and the
// control must be visible once the form is. A missing control has already been reported by
// Control, so it is skipped to avoid using a null pointer.
void ExpectControls(QWidget* form, std::initializer_list<TControlRow> rows) {
  for (const TControlRow& r : rows) {
    auto* w = Control<QWidget>(form, r.Name);
    if (!w) continue;
    EXPECT_EQ(CaptionOf(form, w), Q(r.Caption)) << r.Name;
    EXPECT_EQ(w->accessibleName(), Q(r.Caption)) << r.Name;
    EXPECT_TRUE(w->isVisibleTo(form)) << r.Name;
  }
}

// The program's links and a main window over them, the printer on `port` (none: no printer).
struct TMainFixture {
  // An empty port means no printer. The members are built in declaration order, so root redirects
  // the data root first. The form is created in the body, after the port, the config pointer and
  // the timeouts are set.
  explicit TMainFixture(const std::string& port = {}) : printer(&prompts), reg(&prompts) {
    config.PortName = port;
    printer.Config = &config;
    printer.COMPort.RdTimeout = printer.COMPort.WrTimeout = 3000;
    printer.PacketTimeout = 3000;
    form = std::make_unique<TQVXMainForm>(config, printer, reg, prompts);
    // Shown at a fixed size, so MDI child windows open and become active.
    form->resize(1100, 760);
    form->show();
  }
  // The widget of the active MDI child cast to T; nullptr when no child is active or the active
  // one is of another kind.
  template <class T>
  T* Active() const {
    QMdiSubWindow* sub = form->MdiArea->activeSubWindow();
    return sub ? qobject_cast<T*>(sub->widget()) : nullptr;
  }
  test::TDataRoot root;
  TConfig config;
  TScriptedPrompts prompts;
  TFPrinter printer;
  TR5Device reg;
  std::unique_ptr<TQVXMainForm> form;
};

TEST(VerificationForms, ReceiptWindowControlsCaptionsAndGrid) {
  TScriptedPrompts prompts;
  TQVXReceiptForm form(nullptr, prompts);
  form.show();
  EXPECT_EQ(form.objectName(), "QVXReceiptForm");
  EXPECT_EQ(form.windowTitle(), "Weryfikacja Paragonu / Faktury");
  EXPECT_EQ(form.Header->Caption(), "Weryfikacja paragonu lub faktury");
  ExpectControls(&form, {{"IDNoEdit", "Nr unikatowy:"},
                         {"PrintoutDatePicker", "Data wydruku:"},
                         {"PrintoutTimePicker", "Czas wydruku:"},
                         {"ItemsGrid", "Pozycje paragonu:"},
                         {"TotalEdit", "Razem brutto:"},
                         {"VATEdit", "Razem VAT:"},
                         {"ControlNoEdit", "Nr kontrolny:"},
                         {"DocTypeCB", "Typ Dokumentu:"},
                         {"ClearBT", "Wyczyść"},
                         {"SpeedButton2", "Sprawdź"}});
  EXPECT_EQ(form.VerificationLabel->text(), "(niezweryfikowany)");
  EXPECT_EQ(form.PrintoutDatePicker->date(), QDate::currentDate());
  EXPECT_EQ(form.PrintoutTimePicker->displayFormat(), "HH:mm");
  EXPECT_EQ(form.DocTypeCB->count(), 2);
  EXPECT_EQ(form.DocTypeCB->itemText(0), "Paragon");
  EXPECT_EQ(form.DocTypeCB->itemText(1), "Faktura");

  QAbstractItemModel* grid = form.ItemsGrid->model();
  // The grid has 255 rows, numbered 1 to 255 in column 0. Only the numbers are read-only; the name
  // column can be edited.
  EXPECT_EQ(grid->rowCount(), 255);
  const char* titles[] = {"Lp.", "Nazwa Towaru", "Symbol stawki VAT"};
  const int widths[] = {40, 320, 100};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(grid->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(form.ItemsGrid->columnWidth(c), widths[c]);
  }
  EXPECT_EQ(grid->index(0, 0).data().toString(), "1");
  EXPECT_EQ(grid->index(254, 0).data().toString(), "255");
  EXPECT_FALSE(grid->flags(grid->index(3, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(grid->flags(grid->index(3, 1)) & Qt::ItemIsEditable);

  // "Typ Dokumentu:" sets the type; "Wyczyść" empties names and symbols, not the numbers.
  form.DocTypeCB->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, so it is emitted here by hand. Index 1 ("Faktura")
  // gives DocType 2.
  emit form.DocTypeCB->activated(1);
  EXPECT_EQ(form.Document().DocType, 2);
  grid->setData(grid->index(0, 1), Q("Żółty ser"));
  grid->setData(grid->index(0, 2), "A");
  // Model row 0 is read back as ItemsGrid[1], and column 1 holds the name in Windows-1250.
  EXPECT_EQ(form.Document().ItemsGrid[1][1], "Żółty ser"_cp);
  // "Wyczyść" empties columns 1 and 2 but leaves the Lp. numbers.
  QTest::mouseClick(form.ClearBT, Qt::LeftButton);
  EXPECT_EQ(grid->index(0, 1).data().toString(), "");
  EXPECT_EQ(grid->index(0, 2).data().toString(), "");
  EXPECT_EQ(grid->index(0, 0).data().toString(), "1");
}

TEST(VerificationForms, ReportWindowControlsCaptionsAndHiddenTotalisers) {
  TScriptedPrompts prompts;
  TQVXReportForm form(nullptr, prompts);
  form.show();
  EXPECT_EQ(form.objectName(), "QVXReportForm");
  EXPECT_EQ(form.windowTitle(), "Weryfikacja Raportu Dobowego");
  EXPECT_EQ(form.Header->Caption(), "Weryfikacja raportu dobowego");
  EXPECT_EQ(form.Header->Comment(), Q("Jeżeli jakaś pozycja nie wystąpuje na raporcie to należy pozostawić pole puste."));
  ExpectControls(&form, {{"IDNoEdit", "Nr unikatowy:"},
                         {"PrintoutDatePicker", "Data wydruku:"},
                         {"PrintoutTimePicker", "Czas wydruku:"},
                         {"PrintoutNoEdit", "Nr wydruku:"},
                         {"ReportNoEdit", "Nr Raportu:"},
                         {"SaleAEdit", "Sprzedaż A:"},
                         {"SaleDEdit", "Sprzedaż D:"},
                         {"SaleGEdit", "Sprzedaż G:"},
                         {"TotalEdit", "Należność:"},
                         {"RCPCountEdit", "Ilość paragonów:"},
                         {"InvoiceCountEd", "Ilość faktur:"},
                         {"TotalFromBeginEd", "Należność narast.:"},
                         {"ControlNoEdit", "Nr kontrolny:"},
                         {"SpeedButton2", "Sprawdź"}});
  EXPECT_EQ(Control<QLabel>(&form, "ReceiptsColumnLabel")->text(), "Paragony");
  EXPECT_EQ(Control<QLabel>(&form, "InvoicesColumnLabel")->text(), "Faktury");
  EXPECT_EQ(form.PrintoutTimePicker->displayFormat(), "HH:mm");
  EXPECT_EQ(form.VerificationLabel->text(), "(niezweryfikowany)");
  // For each of the seven slots A–G, the invoice field SaleF?Edit must sit on the same row as its
  // receipt field and be visible. The totaliser fields SaleTot?Edit and SaleTotF?Edit must stay
  // hidden.
  for (char slot = 'A'; slot <= 'G'; ++slot) {
    const QString s(slot);
    auto* invoice = Control<QLineEdit>(&form, ("SaleF" + s + "Edit").toLatin1().constData());
    // The invoice column stands in the same row as its receipt field.
    EXPECT_EQ(invoice->geometry().top(), Control<QLineEdit>(&form, ("Sale" + s + "Edit").toLatin1().constData())->geometry().top());
    EXPECT_TRUE(invoice->isVisibleTo(&form));
    EXPECT_FALSE(Control<QLineEdit>(&form, ("SaleTot" + s + "Edit").toLatin1().constData())->isVisibleTo(&form));
    EXPECT_FALSE(Control<QLineEdit>(&form, ("SaleTotF" + s + "Edit").toLatin1().constData())->isVisibleTo(&form));
  }
}

// Input that does not convert stops the check with its message and leaves the label; a window
// with no printer to ask verifies negative.
TEST(VerificationForms, BadInputIsReportedAndNoPrinterIsNegative) {
  TScriptedPrompts prompts;
  TQVXReportForm report(nullptr, prompts);
  // These values all convert, so in each case below only the one field it changes is at fault.
  auto set = [&report](const char* name, const char* text) { report.Edit(name)->setText(Q(text)); };
  set("IDNoEdit", "ABC 12345678");
  set("PrintoutNoEdit", "45");
  set("ReportNoEdit", "7");
  set("SaleAEdit", "10,00");
  set("TotalEdit", "12,30");
  set("RCPCountEdit", "3");
  set("InvoiceCountEd", "0");
  set("TotalFromBeginEd", "100,00");
  // A too-short unique number gets its own message. Amounts or numbers that do not parse give
  // "Błędne dane". An empty SaleC is allowed, so the check runs and, with no printer, comes out
  // negative.
  struct TCase {
    const char* Field;
    const char* Text;
    const char* Message;  // none: the check runs and, with no printer, is negative
  } cases[] = {
      {"IDNoEdit", "ABC 123456", "Błędna wartość \"Nr unikatowy\""},
      {"TotalEdit", "12,3x", "Błędne dane"},
      {"ReportNoEdit", "siedem", "Błędne dane"},
      {"SaleCEdit", "", nullptr},
  };
  for (const TCase& c : cases) {
    const QString before = report.Edit(c.Field)->text();
    set(c.Field, c.Text);
    prompts.Messages.clear();
    QTest::mouseClick(report.SpeedButton2, Qt::LeftButton);
    // The busy state must be cleared even when the check stops on bad input.
    EXPECT_FALSE(prompts.Busy) << c.Field;
    if (c.Message) {
      ASSERT_EQ(prompts.Messages.size(), 1u) << c.Field;
      EXPECT_EQ(Cp1250ToUtf8(prompts.Messages[0].Text), c.Message) << c.Field;
      EXPECT_EQ(Cp1250ToUtf8(prompts.Messages[0].Caption), "Błędne dane");
      EXPECT_EQ(report.VerificationLabel->text(), "(niezweryfikowany)") << c.Field;
    } else {
      // gtest evaluates the streamed message only when the check fails, so Messages[0] is read
      // only if the list is not empty.
      EXPECT_TRUE(prompts.Messages.empty()) << prompts.Messages[0].Text;
      EXPECT_EQ(report.VerificationLabel->text(), "Weryfikacja negatywna!");
    }
    set(c.Field, before.toUtf8().constData());
  }

  // The receipt window stops the same way on an amount that does not convert: one message, and the
  // label is unchanged.
  TQVXReceiptForm receipt(nullptr, prompts);
  receipt.IDNoEdit->setText("ABC12345678");
  receipt.TotalEdit->setText("x");
  prompts.Messages.clear();
  QTest::mouseClick(receipt.SpeedButton2, Qt::LeftButton);
  EXPECT_FALSE(prompts.Busy);
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(receipt.VerificationLabel->text(), "(niezweryfikowany)");
}

// Execute returns the chosen check, or nullopt on Cancel. The cases share one chooser, so the
// first case relies on the daily report being preselected. The two later cases both pick the file
// check before pressing.
TEST(VerificationForms, ChooserOffersTheTwoChecksWithTheDailyReportPreselected) {
  TQVXVerifyTypeForm chooser;
  EXPECT_EQ(chooser.windowTitle(), Q("Wybór weryfikacji"));
  EXPECT_EQ(chooser.findChild<THeaderBand*>()->Comment(), "Wybierz typ weryfikacji");
  EXPECT_EQ(chooser.ECopyFileRB->text(), "Plik kopii elektronicznej");
  EXPECT_EQ(chooser.DailyReportRB->text(), "Raport dobowy");
  EXPECT_TRUE(chooser.DailyReportRB->isChecked());
  EXPECT_EQ(chooser.OKBT->text(), "OK");
  EXPECT_EQ(chooser.CancelBT->text(), "Anuluj");
  struct TCase {
    bool File, Ok;
    std::optional<TVerifyTypeChoice::TOption> Expected;
  } cases[] = {{false, true, TVerifyTypeChoice::DailyReport},
               {true, true, TVerifyTypeChoice::ECopyFile},
               {true, false, std::nullopt}};
  for (const TCase& c : cases) {
    test::WhenModal([&c](QWidget* modal) {
      auto* w = qobject_cast<TQVXVerifyTypeForm*>(modal);
      ASSERT_NE(w, nullptr);
      if (c.File) w->ECopyFileRB->setChecked(true);
      QTest::mouseClick(c.Ok ? w->OKBT : w->CancelBT, Qt::LeftButton);
    });
    EXPECT_EQ(chooser.Execute(), c.Expected);
  }
  // Selects the daily report again so the screenshot shows the window as it opens.
  chooser.DailyReportRB->setChecked(true);
  chooser.show();
  test::SaveShot(chooser, "verify-type-chooser");
}

// "Nowy" and "Sprawdź paragon"/"Sprawdź raport dobowy" open empty windows; "Zapisz" writes the
// active one as ".rcp"/".drp" and "Otwórz" brings it back in a window of its kind.
TEST(VerificationForms, NewSaveAndOpenRoundTripThroughTheWindows) {
  TMainFixture f;
  // The actions are hidden at start; their handlers are what the menus would run.
  test::WhenModal([](QWidget* modal) {
    auto* dialog = qobject_cast<TQVXNewForm*>(modal);
    ASSERT_NE(dialog, nullptr);
    Control<QRadioButton>(dialog, "ReceiptRB")->setChecked(true);
    QTest::mouseClick(Control<QPushButton>(dialog, "OpenBT"), Qt::LeftButton);
  });
  // NewDocument shows TQVXNewForm modally; the answer above picks the receipt, so a receipt window
  // becomes the active child.
  f.form->NewDocument();
  auto* receipt = f.Active<TQVXReceiptForm>();
  ASSERT_NE(receipt, nullptr);
  // A unique number with a space is accepted here, because saving does not run the check's
  // conversion.
  receipt->IDNoEdit->setText("ABC 12345678");
  receipt->PrintoutDatePicker->setDate(QDate(2009, 3, 5));
  receipt->PrintoutTimePicker->setTime(QTime(14, 6));
  receipt->ItemsGrid->model()->setData(receipt->ItemsGrid->model()->index(0, 1), Q("Chleb żytni"));
  receipt->ItemsGrid->model()->setData(receipt->ItemsGrid->model()->index(0, 2), "A");
  receipt->ItemsGrid->model()->setData(receipt->ItemsGrid->model()->index(1, 1), Q("Masło"));
  receipt->ItemsGrid->model()->setData(receipt->ItemsGrid->model()->index(1, 2), "B");
  receipt->TotalEdit->setText("12,30");
  receipt->VATEdit->setText("1,20");
  receipt->ControlNoEdit->setText("0123ABCD");

  // Arms the answer for the next file dialog, then leaves. The caller must call SaveDocument right
  // after, so the dialog being answered is the one SaveDocument shows.
  auto saveAs = [](const fs::path& file) {
    test::WhenModal([file](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      dialog->selectFile(QString::fromStdString(file.string()));
      QMetaObject::invokeMethod(dialog, "accept");
    });
  };
  saveAs(f.root / "paragon");
  f.form->SaveDocument();
  // "paragon" was given without an extension, so the receipt's default extension ".rcp" is added.
  ASSERT_TRUE(fs::exists(f.root / "paragon.rcp"));  // the default extension

  // CheckReport opens an empty report window, which becomes the active child and the one
  // SaveDocument writes.
  f.form->CheckReport();
  auto* report = f.Active<TQVXReportForm>();
  ASSERT_NE(report, nullptr);
  report->Edit("IDNoEdit")->setText("ABC12345678");
  report->Edit("PrintoutNoEdit")->setText("45");
  report->Edit("SaleCEdit")->setText("17,50");
  report->Edit("SaleFAEdit")->setText("3,00");
  report->Edit("InvoiceCountEd")->setText("1");
  report->PrintoutDatePicker->setDate(QDate(2010, 1, 31));
  report->PrintoutTimePicker->setTime(QTime(23, 59));
  saveAs(f.root / "raport.drp");
  f.form->SaveDocument();
  ASSERT_TRUE(fs::exists(f.root / "raport.drp"));

  // Opening must create a new window of the receipt kind, not reuse the one already open. Grid
  // rows 0–2 are compared, so the empty third row must also come back empty.
  f.form->OpenFile(QString::fromStdString((f.root / "paragon.rcp").string()));
  auto* reopened = f.Active<TQVXReceiptForm>();
  ASSERT_NE(reopened, nullptr);
  ASSERT_NE(reopened, receipt);
  for (const char* name : {"IDNoEdit", "TotalEdit", "VATEdit", "ControlNoEdit"})
    EXPECT_EQ(Control<QLineEdit>(reopened, name)->text(), Control<QLineEdit>(receipt, name)->text()) << name;
  EXPECT_EQ(reopened->PrintoutDatePicker->date(), QDate(2009, 3, 5));
  EXPECT_EQ(reopened->PrintoutTimePicker->time(), QTime(14, 6));
  for (int r = 0; r < 3; ++r)
    for (int c = 1; c < 3; ++c)
      EXPECT_EQ(reopened->ItemsGrid->model()->index(r, c).data(), receipt->ItemsGrid->model()->index(r, c).data());

  f.form->OpenFile(QString::fromStdString((f.root / "raport.drp").string()));
  auto* report2 = f.Active<TQVXReportForm>();
  ASSERT_NE(report2, nullptr);
  ASSERT_NE(report2, report);
  // Edits() lists the report's fields by object name, so every edit box is compared without naming
  // each one.
  for (const auto& [name, field] : report->Document().Edits())
    EXPECT_EQ(report2->Edit(QString::fromLatin1(name.c_str()))->text(),
              report->Edit(QString::fromLatin1(name.c_str()))->text())
        << name;
  EXPECT_EQ(report2->PrintoutDatePicker->date(), QDate(2010, 1, 31));
  EXPECT_EQ(report2->PrintoutTimePicker->time(), QTime(23, 59));
  // No step of the round trip may show a message; the streamed Messages[0] is read only on
  // failure.
  EXPECT_TRUE(f.prompts.Messages.empty()) << f.prompts.Messages[0].Text;
  // Tiles the two open windows so the screenshot shows both.
  f.form->MdiArea->tileSubWindows();
  test::SaveShot(*f.form, "verify-main-with-documents");
}

// A file that is not XML, XML of the wrong content, a cut-off file and a missing file each must
// open no window. Each must give exactly one "Nie można otworzyć pliku" message captioned "Błąd".
// Messages are cleared per file so each count stands alone.
TEST(VerificationForms, OpenOfADocumentThatDoesNotReadOpensNoWindow) {
  TMainFixture f;
  test::WriteFile(f.root / "tekst.rcp", "to nie jest XML");
  test::WriteFile(f.root / "obcy.rcp", "<?xml version=\"1.0\"?><Data><IDNoEdit>X</IDNoEdit></Data>");
  test::WriteFile(f.root / "urwany.drp", "<?xml version=\"1.0\"?><Data><IDNoEdit>X</IDN");
  for (const char* name : {"tekst.rcp", "obcy.rcp", "urwany.drp", "brak.drp"}) {
    f.prompts.Messages.clear();
    f.form->OpenFile(QString::fromStdString((f.root / name).string()));
    EXPECT_TRUE(f.form->MdiArea->subWindowList().isEmpty()) << name;
    ASSERT_EQ(f.prompts.Messages.size(), 1u) << name;
    EXPECT_EQ(Cp1250ToUtf8(f.prompts.Messages[0].Text), "Nie można otworzyć pliku") << name;
    EXPECT_EQ(Cp1250ToUtf8(f.prompts.Messages[0].Caption), "Błąd") << name;
  }
}

// OpenVerification(true) opens the receipt window and false the report window. Each must reopen at
// the geometry it had when closed. processEvents lets the close and the activation take effect
// before activeSubWindow is read.
TEST(VerificationForms, WindowsRememberWhereTheyStood) {
  TMainFixture f;
  for (bool receipt : {true, false}) {
    f.form->OpenVerification(receipt);
    QApplication::processEvents();
    QMdiSubWindow* sub = f.form->MdiArea->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    sub->setGeometry(33, 21, 610, 540);
    sub->close();
    QApplication::processEvents();
    f.form->OpenVerification(receipt);
    QApplication::processEvents();
    sub = f.form->MdiArea->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->geometry(), QRect(33, 21, 610, 540)) << receipt;
    sub->close();
  }
}

// The browser's "Sprawdź" and "Weryfikacja" over a generated electronic copy, with the printer
// simulator deciding: what the archive holds verifies, a changed field does not.
class BrowserVerification : public ::testing::Test {
 protected:
  // The archive (three files) is generated once and shared by the suite's tests through the static
  // dir_. The simulator and the main window are new in each test.
  static void SetUpTestSuite() {
    dir_ = new test::TTempDir;
    archive_ = test::GenerateArchive(dir_->Path(), 3);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // The printer simulator runs on tmp/"tty" and writes to log.txt; the tests count one line
    // there for each check the printer answers. The main window's printer is then opened on the
    // same port.
    sim = std::make_unique<test::TSimProcess>("printer", tmp / "sim", tmp / "tty",
                                              std::vector<std::string>{"--verify-log", (tmp / "log.txt").string()});
    ASSERT_TRUE(sim->Running());
    f = std::make_unique<TMainFixture>((tmp / "tty").string());
    // Opens the browser over the generated electronic copy. It must become the active child and
    // show no message.
    f->form->OpenBrowser(skECopyDirectory, QString::fromStdString(archive_.string()));
    browser = f->Active<TQVXPrinoutsForm>();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(f->prompts.Messages.empty()) << f->prompts.Messages[0].Text;
  }
  // Releases the window and its link before the simulator they talk to.
  void TearDown() override {
    f.reset();
    sim.reset();
  }
  // A log that does not exist means no check reached the printer.
  int Checks() const {
    const std::string log = fs::exists(tmp / "log.txt") ? test::ReadFile(tmp / "log.txt") : "";
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }
  // Arms the chooser's answer, the file check when `file` is true and the daily report otherwise,
  // then presses the browser's VerifyBT, which shows the chooser.
  void Verify(bool file) {
    test::WhenModal([file](QWidget* modal) {
      auto* w = qobject_cast<TQVXVerifyTypeForm*>(modal);
      ASSERT_NE(w, nullptr);
      (file ? w->ECopyFileRB : w->DailyReportRB)->setChecked(true);
      QTest::mouseClick(w->OKBT, Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(browser, "VerifyBT"), Qt::LeftButton);
  }

  static test::TTempDir* dir_;
  static fs::path archive_;
  test::TTempDir tmp;
  std::unique_ptr<test::TSimProcess> sim;
  std::unique_ptr<TMainFixture> f;
  TQVXPrinoutsForm* browser = nullptr;
};

// Records the status, "OK" and modality of the file check's window each time it shows.
struct TShowWatch : QObject {
  // One entry per show of the file check's window, as "status/OK enabled/modal". The bools are
  // formatted through arg's int overload, so they read 0 or 1.
  std::vector<QString> Shown;
  // Returns false so the Show event still reaches the window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* v = qobject_cast<TQVXVerifyFileForm*>(watched); v)
        Shown.push_back(QStringLiteral("%1/%2/%3").arg(v->StatusLabel->text()).arg(v->OKBT->isEnabled()).arg(v->isModal()));
    return false;
  }
};

test::TTempDir* BrowserVerification::dir_ = nullptr;
fs::path BrowserVerification::archive_;

// Searches the receipts tab and checks the first receipt found. The expected values are read
// separately with FindPrintoutReceipt from the same file and printout number. A receipt with
// DocType 2 is titled as an invoice, "Weryfikacja faktury".
TEST_F(BrowserVerification, CheckReceiptFillsTheReceiptWindowWhichVerifies) {
  auto* tabs = Control<QTabWidget>(browser, "PageControl");
  tabs->setCurrentWidget(Control<QWidget>(browser, "ReceiptsTS"));
  QTest::mouseClick(Control<QPushButton>(browser, "SearchBT"), Qt::LeftButton);
  ASSERT_GT(browser->Browser().RCPSet.RecordCount(), 0u);
  QTest::mouseClick(Control<QPushButton>(browser, "CheckReceiptBT"), Qt::LeftButton);
  auto* receipt = f->Active<TQVXReceiptForm>();
  ASSERT_NE(receipt, nullptr);
  ASSERT_TRUE(f->prompts.Messages.empty()) << f->prompts.Messages[0].Text;

  // What the window shows is the printout of the selected row.
  const auto& row = browser->Browser().RCPSet[0];
  TReceipt expected;
  ASSERT_TRUE(FindPrintoutReceipt(row.File.str(), row.PrintoutNo, expected));
  EXPECT_EQ(receipt->IDNoEdit->text(), FromCp(expected.UniqueNo));
  EXPECT_EQ(receipt->ControlNoEdit->text(), QString::fromLatin1(expected.ControlNo.c_str()));
  EXPECT_EQ(receipt->TotalEdit->text(), FromCp(AmountToStr2(expected.Total)));
  EXPECT_EQ(receipt->ItemsGrid->model()->index(0, 1).data().toString(), FromCp(expected.Items.front()->Name));
  EXPECT_EQ(receipt->windowTitle(), expected.DocType == 2 ? "Weryfikacja faktury" : "Weryfikacja paragonu");
  EXPECT_EQ(receipt->Header->Caption(), receipt->windowTitle());

  // The receipt as read verifies. One letter added to an item's name makes the printer refuse it,
  // and both checks reach the printer, so the log holds 2 lines.
  QTest::mouseClick(receipt->SpeedButton2, Qt::LeftButton);
  EXPECT_EQ(receipt->VerificationLabel->text(), "Weryfikacja pozytywna!");
  receipt->resize(560, 640);
  test::SaveShot(*receipt, "verify-receipt-window");

  // One letter of an item changed: the printer refuses it.
  QAbstractItemModel* grid = receipt->ItemsGrid->model();
  grid->setData(grid->index(0, 1), grid->index(0, 1).data().toString() + "x");
  QTest::mouseClick(receipt->SpeedButton2, Qt::LeftButton);
  EXPECT_EQ(receipt->VerificationLabel->text(), "Weryfikacja negatywna!");
  EXPECT_EQ(Checks(), 2);
}

// The daily-report check fills the window from the browser's current file without asking the
// printer (0 log lines). The first check is positive. Appending "0" to the receipt count, for
// example "3" becomes "30", makes the second one negative.
TEST_F(BrowserVerification, DailyReportCheckFillsTheReportWindowWhichVerifies) {
  Verify(false);
  auto* report = f->Active<TQVXReportForm>();
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(f->prompts.Messages.empty()) << f->prompts.Messages[0].Text;
  TDailyReportDocument expected;
  ReadDailyReportDocument(browser->Browser().PrintoutsSet[browser->Browser().FileRow].File, expected);
  for (const auto& [name, field] : expected.Edits())
    EXPECT_EQ(report->Edit(QString::fromLatin1(name.c_str()))->text(), FromCp(*field)) << name;
  // The stored time is a fraction of a day; TimeOfFraction turns it into the QTime the picker
  // shows.
  EXPECT_EQ(report->PrintoutTimePicker->time(), TimeOfFraction(expected.PrintoutTimePicker));
  EXPECT_EQ(Checks(), 0);  // filling asks nothing

  QTest::mouseClick(report->SpeedButton2, Qt::LeftButton);
  EXPECT_EQ(report->VerificationLabel->text(), "Weryfikacja pozytywna!");
  report->resize(560, 600);
  test::SaveShot(*report, "verify-report-window");

  report->Edit("RCPCountEdit")->setText(report->Edit("RCPCountEdit")->text() + "0");
  QTest::mouseClick(report->SpeedButton2, Qt::LeftButton);
  EXPECT_EQ(report->VerificationLabel->text(), "Weryfikacja negatywna!");
  EXPECT_EQ(Checks(), 2);
}

// The result window shows only after the chooser is accepted, so its answer is armed inside the
// chooser's answer. The watch on qApp sees each show. First comes the progress window, not modal
// and with OK disabled, then the modal result with OK enabled.
TEST_F(BrowserVerification, FileCheckShowsItsProgressThenTheResult) {
  std::vector<QString> seen;
  // The progress window shows, without a working "OK" and not modal, before the printer is asked.
  TShowWatch watch;
  qApp->installEventFilter(&watch);
  test::WhenModal([&](QWidget* modal) {
    auto* w = qobject_cast<TQVXVerifyTypeForm*>(modal);
    ASSERT_NE(w, nullptr);
    w->ECopyFileRB->setChecked(true);
    QTest::mouseClick(w->OKBT, Qt::LeftButton);
    test::WhenModal([&](QWidget* result) {
      auto* v = qobject_cast<TQVXVerifyFileForm*>(result);
      ASSERT_NE(v, nullptr);
      seen = {v->windowTitle(), v->Header->Caption(), v->Header->Comment(), v->StatusCaption->text(),
              v->StatusLabel->text()};
      EXPECT_TRUE(v->OKBT->isEnabled());
      test::SaveShot(*v, "verify-file-result");
      QTest::mouseClick(v->OKBT, Qt::LeftButton);
    });
  });
  // The click returns only after both modal windows are answered, so the filter can be removed
  // then.
  QTest::mouseClick(Control<QPushButton>(browser, "VerifyBT"), Qt::LeftButton);
  qApp->removeEventFilter(&watch);
  EXPECT_EQ(watch.Shown, (std::vector<QString>{"Trwa weryfikacja/0/0", Q("Weryfikacja pozytywna!/1/1")}));
  const std::vector<QString> expected = {"Weryfikacja", "Weryfikacja pliku",
                                         Q("Trwa weryfikacja pliku kopii elektronicznej. Może to potrwać kilka minut."),
                                         "Status:", "Weryfikacja pozytywna!"};
  EXPECT_EQ(seen, expected);
  // The file check asks the printer once.
  EXPECT_EQ(Checks(), 1);
  EXPECT_TRUE(f->prompts.Messages.empty()) << f->prompts.Messages[0].Text;
}

// Cancelling the chooser must open no window and send nothing to the printer.
TEST_F(BrowserVerification, CancellingTheChooserRunsNoCheck) {
  test::WhenModal([](QWidget* modal) {
    auto* w = qobject_cast<TQVXVerifyTypeForm*>(modal);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->CancelBT, Qt::LeftButton);
  });
  const auto before = f->form->MdiArea->subWindowList().size();
  QTest::mouseClick(Control<QPushButton>(browser, "VerifyBT"), Qt::LeftButton);
  EXPECT_EQ(f->form->MdiArea->subWindowList().size(), before);
  EXPECT_EQ(Checks(), 0);
}

}  // namespace
}  // namespace quorvel::ui
