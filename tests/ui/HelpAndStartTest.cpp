// The program's start and end, its help pages and its own texts in Polish.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>
#include <regex>

#include "HelpWindow.h"
#include "QVXAboutForms.h"
#include "QVXMainForms.h"
#include "QVXNewForms.h"
#include "QVXSettingsForms.h"
#include "QuorvelProgram.h"
#include "UiSupport.h"
#include "archive/uConfig.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"

namespace quorvel::ui {
namespace {

using test::TDataRoot;

// The help pages lie in QuorvelPomoc/html beside the desktop program's executable.
const QString kHelpFolder = QFileInfo(QUORVEL_GUI_PATH).absolutePath() + "/QuorvelPomoc/html";

TEST(Program, StartsInOrderAndWritesTheConfigurationBackAtTheEnd) {
  TDataRoot root;
  TConfig written;
  written.PortName = "Brak";
  written.PortSpeed = 19200;
  written.LastDir = "/srv/Łódź/FMData"_cp;
  written.AutoDownloadInteval = 77;
  // The program loads this configuration at start. The values it writes back at its end are then
  // read again below.
  ASSERT_TRUE(written.Save());
  {
    TQuorvelProgram program;
    EXPECT_EQ(program.Config.PortSpeed, 19200);  // loaded before anything else is made
    program.Create();
    // The creation order: the configuration first, then the two device links, the main window and
    // the dialogs.
    EXPECT_EQ(program.Created, (std::vector<std::string>{"TConfig", "TFPrinter", "TR5Device", "TQVXMainForm",
                                                           "TOrvoCommHubPropForm", "TQVXSettingsForm", "TQVXAboutForm"}));
    EXPECT_EQ(program.Printer->COMPort.BaudValue(), 19200u);
    EXPECT_EQ(program.MainForm->LastDir, "/srv/Łódź/FMData");
    EXPECT_EQ(program.MainForm->SettingsForm, program.SettingsForm.get());
    EXPECT_TRUE(program.Printer->HubChannelDialog);  // the hub's port set-up shows the channel dialog
    // Changes made while the program runs. When `program` goes out of scope at the closing brace,
    // they are written back. PortSpeed and the interval keep their saved values.
    program.MainForm->LastDir = "/srv/Kopie";
    program.Printer->PortName = "COM2";
  }
  TConfig read;
  ASSERT_TRUE(read.Load());
  EXPECT_EQ(read.PortName, "COM2");
  EXPECT_EQ(read.PortSpeed, 19200);
  EXPECT_EQ(read.LastDir, "/srv/Kopie");
  EXPECT_EQ(read.AutoDownloadInteval, 77);
}

TEST(Program, AForeignConfigurationStartsWithDefaults) {
  // Three kinds of foreign file: bytes that are not XML, XML with another root element, and an
  // empty file. Each must start the program with defaults, such as 9600 baud.
  for (const char* content : {"to nie jest XML \x01\x02", "<?xml version=\"1.0\"?><inny a=\"1\"/>", ""}) {
    SCOPED_TRACE(content);
    // A fresh data root for each case, so that each case writes its own configuration file.
    TDataRoot root;
    test::WriteFile(TConfig::DefaultFile(), content);
    TQuorvelProgram program;
    program.Create();
    EXPECT_EQ(program.MainForm->windowTitle(), "VELKORA SA Quorvel 1.0.530");
    EXPECT_EQ(program.Printer->COMPort.BaudValue(), 9600u);
  }
}

TEST(Program, ArgumentsAreOneDirectoryOrOneFile) {
  struct TCase {
    QStringList Args;
    bool Ok;
    QString Fm, ECopy, File;
  };
  // The accepted forms are nothing, at most one --fm and one --ecopy each followed by a value, or
  // a single file name. An option without a value, a repeated option, an option mixed with a file,
  // two files or an unknown option each fail.
  const TCase cases[] = {
      {{}, true, "", "", ""},
      {{"--fm", "/a"}, true, "/a", "", ""},
      {{"--ecopy", "/b"}, true, "", "/b", ""},
      {{"raport.txt"}, true, "", "", "raport.txt"},
      {{"--fm"}, false, "", "", ""},
      {{"--fm", "/a", "--ecopy", "/b"}, true, "/a", "/b", ""},
      {{"--fm", "/a", "--fm", "/b"}, false, "", "", ""},
      {{"--fm", "/a", "plik.txt"}, false, "", "", ""},
      {{"a.txt", "b.txt"}, false, "", "", ""},
      {{"--druk"}, false, "", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    QString error;
    // On failure the result is empty and `error` carries a non-empty text.
    const auto a = ParseStartArguments(c.Args, error);
    ASSERT_EQ(a.has_value(), c.Ok);
    if (!c.Ok) {
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    EXPECT_EQ(a->FMDir, c.Fm);
    EXPECT_EQ(a->ECopyDir, c.ECopy);
    EXPECT_EQ(a->File, c.File);
  }
}

TEST(Program, QtsOwnTextsArePolish) {
  // Sets up the application's names and translations, so that Qt's own "Cancel" reads "Anuluj".
  SetUpApplication();
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Anuluj");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Przegladarka wydruków fiskalnych");
  EXPECT_EQ(QCoreApplication::organizationName(), "VELKORA");
  EXPECT_EQ(QCoreApplication::applicationName(), "Quorvel");
}

TEST(Program, WindowPlacementIsRestoredPerWindow) {
  TDataRoot root;
  TConfig config;
  TScriptedPrompts prompts;
  TFPrinter printer(&prompts);
  TR5Device reg(&prompts);
  {
    TQVXMainForm form(config, printer, reg, prompts);
    form.show();
    // The geometry is set after show, and close stores it. A second window built over the same
    // configuration comes back at 700 by 500; only the size is compared.
    form.setGeometry(40, 30, 700, 500);
    form.close();
  }
  TQVXMainForm again(config, printer, reg, prompts);
  EXPECT_EQ(again.size(), QSize(700, 500));
}

TEST(Help, EveryWindowsKeywordHasItsPage) {
  THelpWindow::SetFolder(kHelpFolder);
  // Each keyword used by a window must open a page longer than 200 characters that is not the
  // missing-page text.
  for (const char* keyword : {"O programie", "Generowanie raportów", "Pobieranie danych", "Ustawienia", "Zapis danych"}) {
    SCOPED_TRACE(keyword);
    ASSERT_TRUE(THelpWindow::ShowTopic(QString::fromUtf8(keyword)));
    ASSERT_NE(THelpWindow::Current(), nullptr);
    const QString text = THelpWindow::Current()->Browser()->toPlainText();
    EXPECT_FALSE(text.contains("Brak strony pomocy"));
    EXPECT_GT(text.size(), 200);
  }
  THelpWindow::ShowTopic("Ustawienia");
  EXPECT_TRUE(THelpWindow::Current()->Browser()->toPlainText().contains("Pobieraj dane automatycznie co"));
  test::SaveShot(*THelpWindow::Current(), "help-settings");
  // An unknown keyword still opens a window, one that names the missing page.
  THelpWindow::ShowTopic("Nieznane słowo");
  EXPECT_TRUE(THelpWindow::Current()->Browser()->toPlainText().contains("Brak strony pomocy „Nieznane słowo”"));
  // Current becomes null only after the queued events are processed, hence processEvents before
  // the check.
  THelpWindow::CloseAll();
  QApplication::processEvents();
  EXPECT_EQ(THelpWindow::Current(), nullptr);
}

TEST(Help, AMissingHelpFolderDoesNothingAndClosingTheMainWindowClosesHelp) {
  TDataRoot root;
  // With a help folder that does not exist, ShowTopic returns false and opens no window.
  THelpWindow::SetFolder(QString::fromStdString((root / "brak").string()));
  EXPECT_FALSE(THelpWindow::ShowTopic("O programie"));
  EXPECT_EQ(THelpWindow::Current(), nullptr);

  THelpWindow::SetFolder(kHelpFolder);
  TConfig config;
  TScriptedPrompts prompts;
  TFPrinter printer(&prompts);
  TR5Device reg(&prompts);
  TQVXMainForm form(config, printer, reg, prompts);
  form.show();
  // With no child window open, the main window's help action opens "O programie".
  form.acHelp->trigger();
  ASSERT_NE(THelpWindow::Current(), nullptr);
  EXPECT_EQ(THelpWindow::Current()->Keyword(), "O programie");
  // Closing the main window also closes its help window once events are processed.
  form.close();
  QApplication::processEvents();
  EXPECT_EQ(THelpWindow::Current(), nullptr);
}

TEST(Dialogs, AboutAndNewShowTheirTexts) {
  TQVXAboutForm about;
  about.show();
  EXPECT_EQ(about.findChild<QLabel*>("HeaderCaption")->text(), "VELKORA SA Quorvel 1.0.530");
  test::SaveShot(about, "about");
  TQVXNewForm dialog;
  dialog.show();
  EXPECT_EQ(dialog.findChild<QLabel*>("HeaderCaption")->text(), "Wybór typu dokumentu");
  EXPECT_EQ(dialog.findChild<QLabel*>("HeaderComment")->text(), "Wybierz jaki dokument chcesz utworzyć.");
  // The receipt is chosen by default; clicking ReportRB turns that choice off.
  EXPECT_TRUE(dialog.ReceiptChosen());
  test::SaveShot(dialog, "new-document");
  dialog.findChild<QRadioButton*>("ReportRB")->click();
  EXPECT_FALSE(dialog.ReceiptChosen());
}

// Qt stays at the edge: only the windows, the printing painter and the programs' mains include it.
TEST(Layering, NoQtHeaderInTheCore) {
  const std::filesystem::path src = std::filesystem::path(QUORVEL_SOURCE_DIR) / "src";
  // Matches an include of a name starting with Q and letters that ends in >, " or /, such as
  // <QWidget> or <QtCore/...>. "QuorvelProgram.h" does not match, because a '.' follows its
  // letters.
  const std::regex qtInclude(R"(#\s*include\s*[<"]Q[A-Za-z]+[>"/])");
  for (const auto& e : std::filesystem::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    const auto rel = std::filesystem::relative(e.path(), src).generic_string();
    // Skipped: everything under ui/, any path containing Painter or Preview, and every main.cpp.
    if (rel.rfind("ui/", 0) == 0 || rel.find("Painter") != std::string::npos || rel.find("Preview") != std::string::npos ||
        e.path().filename() == "main.cpp")
      continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line))
      EXPECT_FALSE(std::regex_search(line, qtInclude)) << rel << ": " << line;
  }
}

}  // namespace
}  // namespace quorvel::ui
