// The settings window: which port it opens with, what "Ok" and the close box do to config.xml,
// the categories and their pages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>

#include <QFileInfo>

#include "HeaderBand.h"
#include "HelpWindow.h"
#include "QVXSettingsForms.h"
#include "UiSupport.h"
#include "archive/uConfig.h"
#include "links/FiscalPrinter.h"

namespace quorvel::ui {
namespace {

using test::TDataRoot;
using test::WhenModal;

// The window lists these at indexes 0–2. The tests also expect an entry at index 3 that selects
// "OrvoCommHub", which is not in this list.
const std::vector<std::string> kPorts = {"COM1 - Port komunikacyjny (COM1)", "COM3 - USB Serial Port (COM3)",
                                         "/dev/ttyUSB0 - FT232R (/dev/ttyUSB0)"};

// Members are built in declaration order. root comes first, so QUORVEL_DATA_ROOT points at a
// scratch folder before config is built. prompts and printer come before form, which takes
// references to config and printer.
struct TSettingsFixture {
  TSettingsFixture() : printer(&prompts), form(config, printer) {
    // The printer's configuration pointer is set after construction, before the form is used.
    printer.Config = &config;
    form.FillPortList(kPorts, true);
  }
  // Runs the window and presses "Ok" (or closes it with the close box) once `before` has run.
  bool Run(bool ok, std::function<void()> before = {}) {
    // Armed before Execute, because Execute blocks in the window's modal loop. close() stands for
    // the close box.
    WhenModal([this, ok, before](QWidget*) {
      if (before) before();
      if (ok) form.OkBT->click();
      else form.close();
    });
    // Execute's result: false when the window is closed with the close box, true after Ok.
    return form.Execute();
  }
  TDataRoot root;
  TConfig config;
  TScriptedPrompts prompts;
  TFPrinter printer;
  TQVXSettingsForm form;
};

// Port matching ignores case ("com3" selects index 1) and needs the whole name ("COM" selects
// nothing). An unknown port selects -1, which also disables OptionsBT.
TEST(SettingsForm, OpensWithTheLinksPortSelected) {
  struct TCase {
    const char* LinkPort;
    int Selected;
  };
  for (const TCase c : {TCase{"COM3", 1}, TCase{"com3", 1}, TCase{"/dev/ttyUSB0", 2}, TCase{"OrvoCommHub", 3},
                        TCase{"COM9", -1}, TCase{"COM", -1}}) {
    SCOPED_TRACE(c.LinkPort);
    TSettingsFixture f;
    f.printer.PortName = c.LinkPort;
    // -2 cannot come from currentIndex, so a value left at -2 would show that `before` never ran.
    int selected = -2;
    bool options = false;
    f.Run(false, [&] {
      selected = f.form.PortNamesCB->currentIndex();
      options = f.form.OptionsBT->isEnabled();
    });
    EXPECT_EQ(selected, c.Selected);
    EXPECT_EQ(options, c.Selected >= 0);
    // Selecting the link's own entry does not rename the link.
    EXPECT_EQ(f.printer.PortName, c.LinkPort);
  }
}

TEST(SettingsForm, OkSavesAtOnceAndTheCloseBoxLeavesTheFileAlone) {
  TSettingsFixture f;
  // With 1 stored, the window shows 10 (checked below), and Ok saves that 10.
  f.config.AutoDownloadInteval = 1;  // below what the window admits
  f.config.DeviceType = 1;
  f.config.Directory = "/srv/kopie"_cp;
  ASSERT_TRUE(f.config.Save());
  const std::string before = test::ReadFile(TConfig::DefaultFile());

  // Closing with the close box discards edits. config.xml keeps its exact bytes, and the in-memory
  // config is untouched.
  EXPECT_FALSE(f.Run(false, [&] {
    f.form.AutoDownloadCB->setChecked(true);
    f.form.SaveDirectoryEdit->setText("/srv/archiwum");
  }));
  EXPECT_EQ(test::ReadFile(TConfig::DefaultFile()), before);
  EXPECT_FALSE(f.config.AutoDownload);
  EXPECT_EQ(f.config.SaveDirectory, "");

  int shownInterval = 0;
  int shownDevice = -1;
  // Ok writes config.xml at once, so a fresh TConfig loading from disk sees every edit.
  EXPECT_TRUE(f.Run(true, [&] {
    shownInterval = f.form.AutoTime->value();
    shownDevice = f.form.DeviceTypeCB->currentIndex();
    f.form.AutoDownloadCB->setChecked(true);
    f.form.DownloadAfterCB->setChecked(true);
    f.form.DownloadAfterTime->setTime(QTime(20, 0));
    f.form.CloseAfterDownloadCB->setChecked(true);
    f.form.BigPacketsCB->setChecked(true);
    f.form.SaveDirectoryEdit->setText("/srv/archiwum źródłowe");
  }));
  EXPECT_EQ(shownInterval, 10);
  EXPECT_EQ(shownDevice, 1);
  TConfig saved;
  ASSERT_TRUE(saved.Load());
  EXPECT_TRUE(saved.AutoDownload);
  EXPECT_EQ(saved.AutoDownloadInteval, 10);
  EXPECT_TRUE(saved.DownloadAfterEnabled);
  // The time of day is stored as a fraction of a day: 20:00 becomes 20/24 ≈ 0.8333.
  EXPECT_NEAR(saved.DownloadAfterTime, 20.0 / 24, 1e-6);
  EXPECT_TRUE(saved.CloseAfterDownload);
  EXPECT_TRUE(saved.BigPackets);
  EXPECT_EQ(saved.DeviceType, 1);
  // Directory was not edited, so it keeps its saved value. SaveDirectory keeps its non-ASCII
  // letters through the save.
  EXPECT_EQ(saved.Directory, "/srv/kopie"_cp);
  EXPECT_EQ(saved.SaveDirectory, "/srv/archiwum źródłowe"_cp);
}

// A chosen port is applied to the printer as soon as it is selected, even when the window is then
// closed. The printer gets the bare name, "/dev/ttyUSB0", without the description.
TEST(SettingsForm, ChoosingAPortTakesEffectAtOnceEvenWhenCancelled) {
  TSettingsFixture f;
  f.printer.PortName = "COM9";
  EXPECT_FALSE(f.Run(false, [&] { f.form.PortNamesCB->setCurrentIndex(2); }));
  EXPECT_EQ(f.printer.PortName, "/dev/ttyUSB0");
  EXPECT_TRUE(f.form.OptionsBT->isEnabled());
  f.Run(false, [&] { f.form.PortNamesCB->setCurrentIndex(3); });
  EXPECT_EQ(f.printer.PortName, "OrvoCommHub");
}

// The window opens on EmptyPage with a generic prompt, and clicking each category row shows its
// page and its header comment. On reopening, the last page chosen (SchedulePage, row 1) stays, but
// the header returns to the generic prompt.
TEST(SettingsForm, CategoriesShowTheirPagesAndTheLastPageStays) {
  TSettingsFixture f;
  struct TPage {
    int Row;
    const char* Page;
    const char* Comment;
  };
  const TPage pages[] = {{0, "CommunicationPage", "Komunikacja"},
                         {1, "SchedulePage", "Automatyczne pobieranie"},
                         {2, "OptionsPage", "Opcje"}};
  QStringList seen;
  QString firstPage, firstComment, reopenedPage, reopenedComment;
  f.Run(false, [&] {
    firstPage = f.form.Pages->currentWidget()->objectName();
    firstComment = f.form.Header->Comment();
    for (const TPage& p : pages) {
      QListWidgetItem* item = f.form.CategoryList->item(p.Row);
      QTest::mouseClick(f.form.CategoryList->viewport(), Qt::LeftButton, {},
                        f.form.CategoryList->visualItemRect(item).center());
      seen << f.form.Pages->currentWidget()->objectName() << f.form.Header->Comment();
      test::SaveShot(f.form, QStringLiteral("settings-%1").arg(p.Page));
    }
    // Selecting row 1 and then clicking it checks that a click on an already selected row still
    // ends on its page, so SchedulePage is the last one shown.
    f.form.CategoryList->item(1)->setSelected(true);
    QTest::mouseClick(f.form.CategoryList->viewport(), Qt::LeftButton, {},
                      f.form.CategoryList->visualItemRect(f.form.CategoryList->item(1)).center());
  });
  EXPECT_EQ(firstPage, "EmptyPage");
  EXPECT_EQ(firstComment, "Należy wybrać kategorię opcji");
  EXPECT_EQ(seen, QStringList({"CommunicationPage", "Komunikacja", "SchedulePage", "Automatyczne pobieranie",
                               "OptionsPage", "Opcje"}));
  f.Run(false, [&] {
    reopenedPage = f.form.Pages->currentWidget()->objectName();
    reopenedComment = f.form.Header->Comment();
    test::SaveShot(f.form, "settings-reopened");
  });
  EXPECT_EQ(reopenedPage, "SchedulePage");
  EXPECT_EQ(reopenedComment, "Należy wybrać kategorię opcji");
}

// OptionsBT runs the port dialog through the scripted prompts, which accept it and apply
// PortDialogChange. The new baud rate must end up in the printer's COMPort.
TEST(SettingsForm, OptionsSetsUpTheChosenPort) {
  TSettingsFixture f;
  f.printer.PortName = "COM3";
  f.prompts.PortDialogResult = true;
  f.prompts.ChangePortSettings = true;
  f.prompts.PortDialogChange.BaudRate = 38400;
  f.prompts.PortDialogChange.DataBits = 7;
  f.Run(false, [&] { f.form.OptionsBT->click(); });
  EXPECT_EQ(f.printer.COMPort.BaudValue(), 38400u);
}

}  // namespace
}  // namespace quorvel::ui

namespace quorvel::ui {
namespace {

// The help pages are looked for next to the GUI binary. F1 reaches the form only once it is the
// active window.
TEST(SettingsForm, F1ShowsTheSettingsPage) {
  THelpWindow::SetFolder(QFileInfo(QUORVEL_GUI_PATH).absolutePath() + "/QuorvelPomoc/html");
  TSettingsFixture f;
  QString keyword;
  f.Run(false, [&] {
    f.form.activateWindow();
    // Waits until the form is active, so the F1 key click goes to it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f.form));
    QTest::keyClick(&f.form, Qt::Key_F1);
    if (THelpWindow::Current()) keyword = THelpWindow::Current()->Keyword();
  });
  EXPECT_EQ(keyword, "Ustawienia");
  // Closes the help windows so that none is left open for later tests.
  THelpWindow::CloseAll();
}

// Screen readers read each control by its caption: the text of a button or check box, the label
// before a field.
TEST(SettingsForm, EveryControlHasItsCaptionAsAccessibleName) {
  // Counts as a control every button, combo box, spin box and list. Line edits inside a spin box
  // or combo box are skipped, since they are those controls' own editors.
  TSettingsFixture f;
  QStringList names;
  for (QWidget* w : f.form.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QListWidget*>(w) ||
                         (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
                          !qobject_cast<QComboBox*>(w->parentWidget()));
    if (!control) continue;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    names << w->accessibleName();
  }
  for (const char* caption : {"Port:", "Opcje", "Duże pakiety", "Pobieraj dane automatycznie co", "Urządzenie:",
                              "Folder:", "Folder zapisu danych:", "Zamknij program po odebraniu danych", "Ok"})
    EXPECT_TRUE(names.contains(QString::fromUtf8(caption))) << caption;
}

}  // namespace
}  // namespace quorvel::ui
