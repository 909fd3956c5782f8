// The import wizard against the device simulators on pseudo-terminals: its pages and buttons,
// and imports that end with the archive holding the device's data and a browser showing it.
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "QVXMainForms.h"
#include "QVXPrintoutsForms.h"
#include "QVXSelectSourceForms.h"
#include "archive/uConfig.h"
#include "archive/uDailyRecord.h"
#include "base/TextUtils.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"
#include "support/SimProcess.h"
#include "UiSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::Control;
using ui::TQVXSelectSourceForm;
using Page = TQVXSelectSourceForm::TPage;

class ImportWizardTest : public ::testing::Test {
 protected:
  void TearDown() override {
    main.reset();
    reg.reset();
    printer.reset();
  }
  // The program's long-lived objects, as the desktop program makes them, with short waits.
  void MakeMainForm(const std::string& port, int rangeType = 4) {
    config.SaveDirectory = (tmp / "save").string();
    config.PortName = port;
    config.ImportRangeType = rangeType;
    printer = std::make_unique<TFPrinter>(&prompts);
    printer->Config = &config;
    printer->COMPort.RdTimeout = printer->COMPort.WrTimeout = 2000;
    printer->PacketTimeout = 2000;
    reg = std::make_unique<TR5Device>(&prompts);
    reg->ReplyTimeout = 2000;
    reg->Comm.RdTimeout = reg->Comm.WrTimeout = 2000;
    main = std::make_unique<ui::TQVXMainForm>(config, *printer, *reg, prompts);
    main->DeviceLinks().Limits.FrameStartTimeout = main->DeviceLinks().Limits.FrameRestTimeout = 2000;
    main->DeviceLinks().TaxiTimeout = 400;
    main->resize(1200, 800);
    main->show();
  }
  fs::path Archive(const char* kind) const { return tmp / "save" / "Velkora" / kind / "ABC12345678"; }

  bool Shown(QPushButton* b) const { return b->isVisibleTo(b->window()); }
  // Which of the four buttons show, as "back next finish cancel" letters.
  std::string Buttons(TQVXSelectSourceForm& w) const {
    std::string s;
    if (Shown(w.BackBT)) s += "B";
    if (Shown(w.NextBT)) s += "N";
    if (Shown(w.FinishBT)) s += "F";
    if (Shown(w.CancelBT)) s += "C";
    return s;
  }
  void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

  // Walks the wizard from the device page to the execution page and waits for the end.
  void RunWizard(TQVXSelectSourceForm& w, const char* device, const std::function<void()>& range) {
    w.show();
    QTest::qWait(40);  // the 10 ms timer of the first showing
    Control<QRadioButton>(&w, device)->setChecked(true);
    Click(w.NextBT);
    ASSERT_EQ(w.currentId(), Page::PortPage);
    Click(w.NextBT);
    ASSERT_EQ(w.currentId(), Page::RangePage);
    range();
    ASSERT_EQ(w.currentId(), Page::ExecutePage);
    // While the import runs the page has no button.
    EXPECT_EQ(Buttons(w), "");
    EXPECT_TRUE(w.ImportRunning() || !w.ImportEnded());
    QTRY_VERIFY_WITH_TIMEOUT(w.ImportEnded(), 120000);
    EXPECT_EQ(Buttons(w), "F");
    EXPECT_EQ(w.FinishBT->text(), "&Koniec");
    EXPECT_EQ(w.currentPage()->subTitle(), "Koniec.");
    ASSERT_NE(w.BrowserForm(), nullptr);
  }

  test::TTempDir tmp;
  TScriptedPrompts prompts;
  TConfig config;
  std::unique_ptr<TFPrinter> printer;
  std::unique_ptr<TR5Device> reg;
  std::unique_ptr<ui::TQVXMainForm> main;
};

// The printer's electronic copy in two runs: reports by number with "Do:" emptied (up to 2143),
// then "Nowe dane" from the configuration, which takes only what is newer than the archive.
TEST_F(ImportWizardTest, PrinterElectronicCopyByNumbersThenNewData) {
  const auto gen = test::GenerateArchive(tmp.Path() / "gen", 8);
  const fs::path sim = tmp / "sim";
  test::WriteFile(sim / "unique.txt", "ABC12345678\n");
  test::WriteFile(sim / "version.txt", "TIKAPOS 1.02\n");
  test::WriteFile(sim / "status.txt", "8\n");
  fs::create_directories(sim / "ecopy");
  const auto genFile = [&gen](int n) { return gen / "0001" / Format("%04d.txt", n); };
  for (int n = 1; n <= 6; ++n) fs::copy_file(genFile(n), sim / "ecopy" / Format("%04d.txt", n));
  fs::copy_file(gen / "idhist.txt", sim / "ecopy" / "idhist.txt");
  test::TSimProcess device("printer", sim, tmp / "tty");
  ASSERT_TRUE(device.Running());
  MakeMainForm((tmp / "tty").string(), 2);

  {
    TQVXSelectSourceForm w(*main);
    RunWizard(w, "PrinterRB", [&] {
      // "Wg numerów raportów dobowych" came from the configuration: "&Dalej >" leads on.
      EXPECT_TRUE(Control<QRadioButton>(&w, "NumbersRB")->isChecked());
      EXPECT_EQ(Buttons(w), "BNC");
      Click(w.NextBT);
      ASSERT_EQ(w.currentId(), Page::NumberRangePage);
      EXPECT_EQ(Buttons(w), "BFC");
      Control<QLineEdit>(&w, "FromNoEd")->setText("1");
      Control<QLineEdit>(&w, "ToNoEd")->clear();
      Click(w.FinishBT);
    });
    EXPECT_TRUE(prompts.Messages.empty()) << prompts.Messages[0].Text;
    auto* files = Control<QTableView>(w.BrowserForm(), "FilesGrid");
    EXPECT_EQ(files->model()->rowCount(), 6);
    EXPECT_EQ(w.BrowserForm()->windowTitle(), "Pliki kopii elektronicznej - ABC12345678");
    // The card history came with the files: "Wszystkie" and one item per card.
    auto* cards = Control<QComboBox>(w.BrowserForm(), "DevicesCB");
    EXPECT_EQ(cards->count(), 1 + w.BrowserForm()->Browser().CardIndex.Count());
    EXPECT_GE(cards->count(), 3);
    EXPECT_EQ(cards->itemText(1), "Karta nr 1");
    EXPECT_EQ(main->MdiArea->subWindowList().size(), 1);
    test::SaveShot(w, "wizard-6-execution");
    test::SaveShot(*main, "main-with-imported-browser");
    Click(w.FinishBT);
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  EXPECT_EQ(config.ImportRangeType, 2);
  for (int n = 1; n <= 6; ++n)
    EXPECT_TRUE(test::ReadFile(Archive("CDData") / "0001" / Format("%04d.txt", n)) == test::ReadFile(genFile(n))) << n;
  EXPECT_FALSE(fs::exists(Archive("CDData") / "0001" / "0007.txt"));

  // Two more reports on the device; the archived first one is changed so that a reading of
  // everything would be seen replacing it.
  for (int n = 7; n <= 8; ++n) fs::copy_file(genFile(n), sim / "ecopy" / Format("%04d.txt", n));
  const fs::path first = Archive("CDData") / "0001" / "0001.txt";
  test::WriteFile(first, test::ReadFile(first) + "kept");
  config.ImportRangeType = 3;
  {
    TQVXSelectSourceForm w(*main);
    RunWizard(w, "PrinterRB", [&] {
      auto* newData = Control<QRadioButton>(&w, "NewDataRB");
      EXPECT_TRUE(newData->isChecked());
      EXPECT_FALSE(newData->isEnabled());
      EXPECT_EQ(Buttons(w), "BFC");
      Click(w.FinishBT);
    });
    EXPECT_TRUE(prompts.Messages.empty()) << prompts.Messages[0].Text;
  }
  EXPECT_EQ(config.ImportRangeType, 3);
  for (int n = 7; n <= 8; ++n)
    EXPECT_TRUE(test::ReadFile(Archive("CDData") / "0001" / Format("%04d.txt", n)) == test::ReadFile(genFile(n))) << n;
  EXPECT_TRUE(test::ReadFile(first) == test::ReadFile(genFile(1)) + "kept");
}

TEST_F(ImportWizardTest, RegisterElectronicCopyEverything) {
  const auto gen = tmp / "gen";
  ASSERT_EQ(test::RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", gen.string(), "--files", "4", "--line-len", "48",
                                                 "--unique", "ABC12345678"})
                .ExitCode,
            0);
  const fs::path data = tmp / "data";
  test::WriteFile(data / "register.txt", "UniqueNo=ABC12345678\nNIP=525-000-11-22\n");
  test::WriteFile(data / "fm.txt", "1;1;090102;0;12300;10000;2000;300;0;0;0;0;2300;5;1;X;3;0;0;100;200;300;0;0;0;0;600;12300\n");
  fs::create_directories(data / "ecopy");
  fs::create_directories(data / "cards");
  for (int n = 1; n <= 4; ++n) fs::copy_file(gen / "0001" / Format("%04d.txt", n), data / "ecopy" / Format("%04d.txt", n));
  fs::copy_file(gen / "idhist.txt", data / "cards" / "idhist.txt");
  test::TSimProcess device("register", data, tmp / "tty", {"--model", "Varno", "--answer-ms", "2000"});
  ASSERT_TRUE(device.Running());
  MakeMainForm((tmp / "tty").string());
  {
    TQVXSelectSourceForm w(*main);
    RunWizard(w, "RegisterRB", [&] {
      EXPECT_TRUE(Control<QRadioButton>(&w, "AllRB")->isChecked());
      Click(w.FinishBT);
    });
    // The register link says once that the transmission monitor is not on this platform.
    for (const auto& m : prompts.Messages)
      EXPECT_NE(Cp1250ToUtf8(m.Text).find("monitora"), std::string::npos) << Cp1250ToUtf8(m.Text);
    EXPECT_EQ(Control<QTableView>(w.BrowserForm(), "FilesGrid")->model()->rowCount(), 4);
  }
  for (int n = 1; n <= 4; ++n)
    EXPECT_TRUE(test::ReadFile(Archive("CDData") / "0001" / Format("%04d.txt", n)) ==
                test::ReadFile(gen / "0001" / Format("%04d.txt", n)))
        << n;
}

// The taxi meter is read over the printer link's port that the main window opened at start.
TEST_F(ImportWizardTest, TaxiMeterFiscalMemory) {
  const fs::path meter = tmp / "meter";
  test::WriteFile(meter / "meter.txt", "UniqueNo=ABC12345678\nNIP=525-000-11-22\n");
  test::WriteFile(meter / "entries.txt",
                  "129\t11\t01-03-2024 08:00\t0\t0\t0\t0\t2300\t800\t500\t0\t\t\t\t0\t1\t2\t0\t0\t0\t0\n"
                  "129\t10\t01-03-2024 21:15\t12\t0\t0\t150\t10000\t2000\t0\t0\t0\t0\t0\t1\tKierowca\t\t2100\t12000\n"
                  "129\t10\t02-03-2024 21:15\t12\t0\t0\t150\t25050\t2000\t0\t0\t0\t0\t0\t2\tKierowca\t\t2100\t12000\n");
  test::TSimProcess device("taxi", meter, tmp / "tty");
  ASSERT_TRUE(device.Running());
  MakeMainForm((tmp / "tty").string());
  {
    TQVXSelectSourceForm w(*main);
    RunWizard(w, "TaxiRB", [&] { Click(w.FinishBT); });
    EXPECT_TRUE(prompts.Messages.empty()) << prompts.Messages[0].Text;
    EXPECT_EQ(w.BrowserForm()->windowTitle(), QString::fromUtf8("Rekordy pamięci fiskalnej - ABC12345678"));
    EXPECT_EQ(Control<QTableView>(w.BrowserForm(), "FilesGrid")->model()->rowCount(), 2);
  }
  RFMRecord r;
  ASSERT_TRUE(fs::exists(Archive("FMData") / RecordFileName(3)));
  ReadRecordFile(Archive("FMData") / RecordFileName(2), r);
  EXPECT_EQ(r.Kind, kKindDaily);
  EXPECT_EQ(Trim(r.Number), "1");
}

// The pages without a device: the buttons page by page, "Brak", a typed device path, the
// range page's rules, "Anuluj" before the execution page, and a screenshot of each page.
TEST_F(ImportWizardTest, PagesButtonsAndScreenshots) {
  MakeMainForm("");
  TQVXSelectSourceForm w(*main);
  w.show();
  QTest::qWait(40);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Źródło danych"));
  EXPECT_EQ(w.property("HelpKeyword").toString(), QString::fromUtf8("Pobieranie danych"));
  EXPECT_EQ(w.currentPage()->title(), "Import danych");
  EXPECT_FALSE(Control<QRadioButton>(&w, "CardReaderRB")->isEnabled());
  EXPECT_TRUE(Control<QRadioButton>(&w, "PrinterRB")->isChecked());
  // A fresh configuration has no port: the first page still leads on.
  EXPECT_EQ(Buttons(w), "NC");
  test::SaveShot(w, "wizard-1-device");

  Click(w.NextBT);
  ASSERT_EQ(w.currentId(), Page::PortPage);
  auto* port = Control<QComboBox>(&w, "PortCB");
  EXPECT_EQ(port->itemText(0), "Brak");
  EXPECT_EQ(Buttons(w), "BC");
  port->setEditText("/dev/serial/by-id/usb-Vanta_Printer-if00 - drukarka");
  EXPECT_EQ(Buttons(w), "BNC");
  EXPECT_EQ(main->DeviceLinks().Printer.PortName, "/dev/serial/by-id/usb-Vanta_Printer-if00");
  port->setCurrentIndex(0);
  EXPECT_EQ(Buttons(w), "BC");
  port->setEditText("/dev/pts/99");
  test::SaveShot(w, "wizard-2-port");

  Click(w.NextBT);
  ASSERT_EQ(w.currentId(), Page::RangePage);
  EXPECT_FALSE(Control<QRadioButton>(&w, "NewDataRB")->isEnabled());
  EXPECT_EQ(Buttons(w), "BFC");
  EXPECT_EQ(w.FinishBT->text(), "&Wykonaj");
  test::SaveShot(w, "wizard-3-range");
  Control<QRadioButton>(&w, "DatesRB")->click();
  EXPECT_EQ(Buttons(w), "BNC");
  Click(w.NextBT);
  ASSERT_EQ(w.currentId(), Page::DateRangePage);
  EXPECT_EQ(Control<QCalendarWidget>(&w, "FromDateCal")->selectedDate(), QDate::currentDate());
  EXPECT_EQ(Buttons(w), "BFC");
  test::SaveShot(w, "wizard-4-dates");
  Click(w.BackBT);
  Control<QRadioButton>(&w, "NumbersRB")->click();
  Click(w.NextBT);
  ASSERT_EQ(w.currentId(), Page::NumberRangePage);
  EXPECT_EQ(Control<QLineEdit>(&w, "FromNoEd")->text(), "0");
  EXPECT_EQ(Control<QLineEdit>(&w, "ToNoEd")->text(), "2143");
  test::SaveShot(w, "wizard-5-numbers");

  // "Anuluj" before the execution page: no browser.
  Click(w.CancelBT);
  EXPECT_EQ(w.result(), QDialog::Rejected);
  EXPECT_TRUE(main->MdiArea->subWindowList().isEmpty());
}

// A port that does not open: the import fails in the core, the page still ends with "Koniec."
// and "&Koniec", and the error is shown.
TEST_F(ImportWizardTest, FailedImportEndsThePageAndShowsTheError) {
  MakeMainForm((tmp / "no-such-port").string());
  TQVXSelectSourceForm w(*main);
  RunWizard(w, "PrinterRB", [&] { Click(w.FinishBT); });
  ASSERT_FALSE(prompts.Messages.empty());
  EXPECT_EQ(prompts.Messages.back().Kind, TMessageKind::Error);
  // The link's own error, or the core's when the device does not answer.
  const std::string text = Cp1250ToUtf8(prompts.Messages.back().Text);
  EXPECT_TRUE(text.find("nie jest otwarty") != std::string::npos ||
              text == "Brak numeru unikatowego lub komunikacji")
      << text;
  test::SaveShot(w, "wizard-7-failed");
}


// "Otwórz katalog kopii elektronicznej" and "quorvel --ecopy DIR" end in OpenBrowser: a child
// window of the main window filled from the directory; a directory without files stays empty.
TEST_F(ImportWizardTest, MainWindowOpensBrowsersOnDirectories) {
  const auto dir = test::GenerateArchive(tmp.Path() / "opened", 3);
  MakeMainForm("");
  EXPECT_TRUE(main->acOpenFMData->isEnabled());
  EXPECT_TRUE(main->acImport->isEnabled());
  main->OpenBrowser(skECopyDirectory, QString::fromStdString(dir.string()));
  ASSERT_EQ(main->MdiArea->subWindowList().size(), 1);
  auto* form = qobject_cast<ui::TQVXPrinoutsForm*>(main->MdiArea->subWindowList()[0]->widget());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "Pliki kopii elektronicznej - ABC12345678");
  EXPECT_EQ(Control<QTableView>(form, "FilesGrid")->model()->rowCount(), 3);
  EXPECT_EQ(main->CurrentHelpKeyword(), QString::fromUtf8("Generowanie raportów"));
  // In a frame of its start size a second browser still has its caption inside the client area and
  // is no taller than the area.
  main->resize(921, 640);
  main->show();
  main->OpenBrowser(skFiscalMemoryDirectory, QString::fromStdString(dir.string()));
  ASSERT_EQ(main->MdiArea->subWindowList().size(), 2);
  {
    QMdiSubWindow* sub = main->MdiArea->subWindowList()[1];
    const QRect area = main->MdiArea->viewport()->rect();
    EXPECT_TRUE(area.contains(sub->geometry().topLeft())) << sub->x() << "," << sub->y();
    EXPECT_LE(sub->height(), std::max(area.height(), sub->minimumSizeHint().height()));
  }
  main->MdiArea->subWindowList()[1]->close();
  // Closing the window frees it.
  QPointer<QWidget> closed(form);
  main->MdiArea->subWindowList()[0]->close();
  QTRY_VERIFY(closed.isNull());
}

}  // namespace
}  // namespace quorvel
