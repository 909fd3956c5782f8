// The main window: its actions, menus and tool bar as the program shows them at start, the F1
// rule, the directory and port rules, the tray, the text viewer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <filesystem>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <QAccessible>

#include "QVXMainForms.h"
#include "QVXReceiptForms.h"
#include "QVXReportForms.h"
#include "QVXTextViewForms.h"
#include "QtText.h"
#include "UiSupport.h"
#include "archive/QVDDeviceInfo.h"
#include "archive/uConfig.h"
#include "import/TPrintoutsBrowser.h"
#include "base/Cp1250.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"

namespace quorvel::ui {
namespace {

using test::TDataRoot;

// The program's links and a main window over them, with prompts that record what was shown.
struct TMainFixture {
  // Members are built in declaration order, so the configuration and the prompts exist before the
  // printer and the register, which both take the prompts' address. The printer is pointed at the
  // configuration before the window is made, because making the window already opens the device
  // link.
  explicit TMainFixture(TConfig c = {}) : config(std::move(c)), printer(&prompts), reg(&prompts) {
    printer.Config = &config;
    form = std::make_unique<TQVXMainForm>(config, printer, reg, prompts);
  }
  // Declared first, so it is destroyed last, after the window and the links that may use files
  // under it.
  TDataRoot root;
  TConfig config;
  TScriptedPrompts prompts;
  TFPrinter printer;
  TR5Device reg;
  // Held by pointer so a test can end the window alone with reset() and then inspect the
  // configuration, which outlives it.
  std::unique_ptr<TQVXMainForm> form;
};

// One expected action: its object name, its caption as icon text, its "Category" property and
// whether it is visible at start.
struct TActionRow {
  const char* Name;
  const char* Caption;
  const char* Category;
  bool Shown;
};

TEST(MainForm, ActionsCarryCaptionCategoryAndVisibilityAtStart) {
  const TActionRow rows[] = {
      {"acNew", "Nowy", "Plik", false},
      {"acImport", "Import", "Funkcje", true},
      {"acOpen", "Otwórz", "Plik", true},
      {"acOpenECopyData", "Otwórz katalog kopii elektronicznej", "Plik", false},
      {"acOpenFMData", "Otwórz katalog pamięci fiskalnej", "Plik", true},
      {"acSave", "Zapisz", "Plik", false},
      {"acPrint", "Drukuj", "Plik", true},
      {"acPrintPreview", "Podgląd wydruku", "Plik", true},
      {"acClose", "Zamknij", "Plik", true},
      {"acBurn", "Nagraj", "Funkcje", true},
      {"acHideForm", "Minimalizuj do Paska zadań", "Funkcje", true},
      {"acShow", "Przywróć", "Funkcje", true},
      {"acPortSettings", "Ustawienia", "Narzędzia", true},
      {"acCheckReceipt", "Sprawdź paragon", "Plik", false},
      {"acCheckReport", "Sprawdź raport dobowy", "Plik", false},
      {"acHelp", "Pomoc", "Pomoc", true},
      {"acAbout", "O programie", "Pomoc", true},
  };
  // The default configuration is used, so automatic download is off and no device port is named.
  TMainFixture f;
  const auto actions = f.form->Actions();
  // Checked before the loop so indexing actions[i] cannot run past the end; the table rows must
  // follow the order of Actions() one for one.
  ASSERT_EQ(actions.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Each failure inside the loop is tagged with the action's name.
    SCOPED_TRACE(rows[i].Name);
    EXPECT_EQ(actions[i]->objectName(), rows[i].Name);
    // The source literals hold Polish letters as UTF-8, so they are decoded with fromUtf8 before
    // comparing.
    EXPECT_EQ(actions[i]->iconText(), QString::fromUtf8(rows[i].Caption));
    EXPECT_EQ(actions[i]->property("Category").toString(), QString::fromUtf8(rows[i].Category));
    EXPECT_EQ(actions[i]->isVisible(), rows[i].Shown);
  }
  // Only the close action's tool tip is checked, and it differs from its caption.
  EXPECT_EQ(f.form->acClose->toolTip(), "Zamknij okno");
  // The big open actions are separate from the table's acOpenECopyData and acOpenFMData, and they
  // follow the same visibility.
  EXPECT_EQ(f.form->acOpenECopyDataBig->iconText(), "Otwórz KE");
  EXPECT_FALSE(f.form->acOpenECopyDataBig->isVisible());
  EXPECT_TRUE(f.form->acOpenFMBig->isVisible());
  EXPECT_EQ(f.form->windowTitle(), "VELKORA SA Quorvel 1.0.530");
  // The shown tray menu holds the one action that brings the window back.
  ASSERT_EQ(f.form->TrayPopup->actions().size(), 1);
  EXPECT_EQ(f.form->TrayPopup->actions()[0], f.form->acShow);
  // Nothing has been hidden yet, so the tray icon stays off, and automatic download is off, so its
  // timer is idle.
  EXPECT_FALSE(f.form->TrayIcon->isVisible());
  EXPECT_FALSE(f.form->AutoDownloadTimer->isActive());
}

// A menu's items as their texts with access keys, "-" for a separator.
QStringList Items(const QMenu* menu) {
  // Texts keep their '&' access-key markers, so the tests compare the exact mnemonics.
  QStringList items;
  for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return items;
}

TEST(MainForm, MenusAndToolBarInOrder) {
  TMainFixture f;
  QStringList titles;
  std::vector<QStringList> items;
  // Each top-level menu-bar action is recorded by its title and the items of its own menu.
  for (QAction* m : f.form->menuBar()->actions()) {
    titles << m->text();
    items.push_back(Items(m->menu()));
  }
  EXPECT_EQ(titles, QStringList({"P&lik", "&Funkcje", "&Narzędzia", "&Pomoc"}));
  // Guards the four indexed comparisons below.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], QStringList({"&Nowy", "Otwó&rz", "&Otwórz katalog kopii elektronicznej",
                                   "O&twórz katalog pamięci fiskalnej", "&Zapisz", "-", "&Drukuj", "&Podgląd wydruku",
                                   "-", "Z&amknij"}));
  EXPECT_EQ(items[1], QStringList({"&Import", "&Nagraj", "&Minimalizuj do Paska zadań"}));
  EXPECT_EQ(items[2], QStringList({"&Ustawienia"}));
  EXPECT_EQ(items[3], QStringList({"&Pomoc", "-", "&O programie"}));

  QStringList bar;
  // The open drop-down sits in the bar as a widget, not as a plain action button. It is recorded
  // as "Otwórz▾" so its position among the actions can be checked.
  for (QAction* a : f.form->JvToolBar1->actions()) {
    if (a->isSeparator()) bar << "-";
    else if (QWidget* w = f.form->JvToolBar1->widgetForAction(a); w && w == f.form->OpenDropDown) bar << "Otwórz▾";
    else bar << a->objectName();
  }
  EXPECT_EQ(bar, QStringList({"acNew", "acImport", "Otwórz▾", "acSave", "-", "acPrint", "acPrintPreview", "-", "acBurn",
                              "-", "acPortSettings"}));
  // Only buttons that stand for an action, plus the drop-down, must have the large text-under-icon
  // face; any other tool button in the bar is skipped.
  for (QToolButton* b : f.form->JvToolBar1->findChildren<QToolButton*>()) {
    if (!b->defaultAction() && b != f.form->OpenDropDown) continue;
    EXPECT_EQ(b->size(), QSize(89, 52)) << b->text().toStdString();
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  }
  EXPECT_EQ(f.form->JvToolBar1->iconSize(), QSize(32, 32));
  // The drop-down's menu repeats the open actions in another order, and its fiscal-memory item has
  // no access key.
  EXPECT_EQ(Items(f.form->PopupMenu), QStringList({"&Otwórz katalog kopii elektronicznej",
                                                   "Otwórz katalog pamięci fiskalnej", "Otwó&rz"}));
}

TEST(MainForm, F1ShowsTheActiveChildsKeywordElseTheMainWindows) {
  TMainFixture f;
  // With no child window open, the main window's own keyword is used.
  EXPECT_EQ(f.form->CurrentHelpKeyword(), "O programie");
  auto* browser = new QWidget;
  browser->setProperty(kHelpKeywordProperty, QStringLiteral("Generowanie raportów"));
  f.form->AddChild(browser);
  EXPECT_EQ(f.form->CurrentHelpKeyword(), "Generowanie raportów");
  // The newest child becomes active, and it has no kHelpKeywordProperty, so the main window's
  // keyword applies again.
  f.form->AddChild(new QWidget);  // a child without a keyword
  EXPECT_EQ(f.form->CurrentHelpKeyword(), "O programie");
  // subWindowList() lists in creation order by default, so front() is the browser. Making it
  // active again brings its keyword back, which shows the keyword is read from the active child on
  // each call.
  f.form->MdiArea->setActiveSubWindow(f.form->MdiArea->subWindowList().front());
  EXPECT_EQ(f.form->CurrentHelpKeyword(), "Generowanie raportów");
}

TEST(MainForm, DirectoryDialogsStartAtLastDirAndKeepTheChoice) {
  TMainFixture f;
  // No "LastDir" in the configuration: the archive root's FMData, without a trailing separator.
  const QString fmData = QString::fromStdString(ArchiveRoot(f.config)) + "FMData";
  EXPECT_EQ(f.form->LastDir, fmData);
  QStringList seen;
  QString answer;
  // Replaces the directory dialog. It records each title and start directory and returns the
  // scripted answer, where an empty answer means the dialog was cancelled.
  f.form->ChooseDirectory = [&](const QString& title, const QString& start) {
    seen << title << start;
    return answer;
  };
  // Cancelling leaves LastDir as it was.
  f.form->OpenFMDirectory();  // cancelled
  EXPECT_EQ(f.form->LastDir, fmData);
  answer = "/tmp/Kopie ĄĘ";
  // The electronic-copy dialog also starts at LastDir and stores the choice; it keeps no start
  // directory of its own.
  f.form->OpenECopyDirectory();
  EXPECT_EQ(f.form->LastDir, answer);
  answer.clear();
  f.form->OpenFMDirectory();
  // Trace: the first FM call starts at fmData and is cancelled, and the e-copy call starts at
  // fmData and stores the answer. The last FM call therefore starts at "/tmp/Kopie ĄĘ".
  EXPECT_EQ(seen, QStringList({"Wybór katalogu pamięci fiskalnej", fmData, "Wybór katalogu kopii Elektronicznej", fmData,
                               "Wybór katalogu pamięci fiskalnej", "/tmp/Kopie ĄĘ"}));
  f.form->StoreLinkSettings();
  // The stored directory is compared with a CP1250 literal, so the configuration keeps LastDir in
  // that encoding.
  EXPECT_EQ(f.config.LastDir, "/tmp/Kopie ĄĘ"_cp);
}

// A speed outside the seven leaves the link at its own 9600, which is what the end stores.
TEST(MainForm, OnlyTheSevenSpeedsReachTheLinkAndTheConfiguration) {
  // The configured speed, the speed the link then runs at, and what the configuration holds once
  // the window is gone.
  struct TCase {
    int Configured;
    uint32_t LinkSpeed;
    int StoredAfter;
  };
  // 57600 and 14400 are accepted as they are. 12345 and 0 are not among the accepted speeds, so
  // the link keeps 9600, and that value overwrites the configured one.
  for (const TCase c : {TCase{57600, 57600, 57600}, TCase{14400, 14400, 14400}, TCase{12345, 9600, 9600},
                        TCase{0, 9600, 9600}}) {
    SCOPED_TRACE(c.Configured);
    TConfig config;
    config.PortSpeed = c.Configured;
    TMainFixture f(config);
    EXPECT_EQ(f.printer.COMPort.BaudValue(), c.LinkSpeed);
    // The configuration belongs to the fixture and outlives the window, so the value written at
    // the window's end can be read here.
    f.form.reset();  // the window's end stores the link settings
    EXPECT_EQ(f.config.PortSpeed, c.StoredAfter);
  }
}

TEST(MainForm, PortBrakOrMissingOpensNothingAndTheWindowStillOpens) {
  TMainFixture f;
  // The padded "  Brak " opens nothing, just like the empty name, so the name is trimmed before it
  // is compared. Neither case shows a message.
  EXPECT_FALSE(f.form->OpenDeviceLink("  Brak ", true));
  EXPECT_FALSE(f.form->OpenDeviceLink("", true));
  EXPECT_TRUE(f.prompts.Messages.empty());

  // A configured port that does not exist: the link says so, the window is made all the same.
  TConfig config;
  config.PortName = "/dev/quorvel-no-such-port";
  // The failure is reported through the scripted prompts while the window is being made, and
  // making the window still finishes.
  TMainFixture g(config);
  ASSERT_NE(g.form, nullptr);
  EXPECT_FALSE(g.prompts.Messages.empty());
  EXPECT_EQ(g.form->windowTitle(), "VELKORA SA Quorvel 1.0.530");
}

TEST(MainForm, HidingGoesToTheTrayOrMinimisesWithoutOne) {
  TMainFixture f;
  f.form->show();
  // The tray hook is swapped for a stub, so both branches run whatever the desktop offers.
  f.form->TrayAvailable = [] { return false; };
  f.form->acHideForm->trigger();
  // Without a tray the window is minimised rather than hidden, because no icon would be there to
  // restore it.
  EXPECT_TRUE(f.form->isVisible());  // nothing could bring a hidden window back
  EXPECT_TRUE(f.form->isMinimized());
  EXPECT_FALSE(f.form->TrayIcon->isVisible());
  // Restores the window so the tray branch below starts from a visible, normal window.
  f.form->showNormal();

  f.form->TrayAvailable = [] { return true; };
  f.form->acHideForm->trigger();
  // With a tray the window is hidden and the tray icon appears; acShow reverses both.
  EXPECT_FALSE(f.form->isVisible());
  EXPECT_TRUE(f.form->TrayIcon->isVisible());
  f.form->acShow->trigger();
  EXPECT_TRUE(f.form->isVisible());
  EXPECT_FALSE(f.form->TrayIcon->isVisible());
}

TEST(MainForm, HidingArmsTheTimerWhenAutomaticDownloadIsOn) {
  TConfig config;
  config.AutoDownload = true;
  // The interval is given in seconds, so 45 here becomes 45000 ms on the timer.
  config.AutoDownloadInteval = 45;
  TMainFixture f(config);
  EXPECT_TRUE(f.form->AutoDownloadTimer->isActive());  // armed at creation
  // The timer is stopped first, so its being active afterwards proves that hiding armed it again.
  // The minimise branch is taken, and it arms the timer as well.
  f.form->AutoDownloadTimer->stop();
  f.form->TrayAvailable = [] { return false; };
  f.form->acHideForm->trigger();
  EXPECT_TRUE(f.form->AutoDownloadTimer->isActive());
  EXPECT_EQ(f.form->AutoDownloadTimer->interval(), 45000);
}

TEST(MainForm, OpenShowsTextFilesInTheViewerAndLeavesPreparedReportsToThePreview) {
  TMainFixture f;
  const auto file = f.root / "raport.txt";
  // The file is written in CP1250 with CRLF line ends. The 300-character line is wider than the
  // viewer, which puts the no-wrap mode and the horizontal scroll bar to use.
  test::WriteFile(file, std::string("Zażółć gęślą jaźń"_cp) + "\r\n" + std::string(300, 'x') + "\r\n");
  f.form->OpenFile(QString::fromStdString(file.string()));
  ASSERT_EQ(f.form->MdiArea->subWindowList().size(), 1);
  auto* viewer = qobject_cast<TQVXTextViewForm*>(f.form->MdiArea->subWindowList()[0]->widget());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->windowTitle(), QString::fromStdString(file.string()));
  // The viewer decodes CP1250 into Unicode, and QPlainTextEdit gives back its line ends as "\n".
  EXPECT_TRUE(viewer->Memo()->toPlainText().startsWith("Zażółć gęślą jaźń\n"));
  EXPECT_TRUE(viewer->Memo()->isReadOnly());
  EXPECT_EQ(viewer->Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(viewer->Memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(viewer->Memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(QFontInfo(viewer->Memo()->font()).fixedPitch());

  // A prepared report in capitals is not a text file.
  test::WriteFile(f.root / "RAPORT.FP3", "x");
  f.form->OpenFile(QString::fromStdString((f.root / "RAPORT.FP3").string()));
  // No viewer is added for it; the count stays at one.
  EXPECT_EQ(f.form->MdiArea->subWindowList().size(), 1);

  // A file that cannot be read says so in the viewer rather than showing an empty page.
  f.form->OpenFile(QString::fromStdString((f.root / "brak.txt").string()));
  // The unreadable file still gets its own viewer, and that viewer becomes the active child.
  ASSERT_EQ(f.form->MdiArea->subWindowList().size(), 2);
  auto* missing = qobject_cast<TQVXTextViewForm*>(f.form->MdiArea->activeSubWindow()->widget());
  EXPECT_TRUE(missing->Memo()->toPlainText().startsWith("Nie można odczytać pliku"));

  // A fixed size gives a repeatable screenshot.
  f.form->resize(980, 640);
  f.form->show();
  test::SaveShot(*f.form, "main-text-viewer");
}

TEST(MainForm, TheOpenButtonItselfPopsItsMenuUp) {
  TMainFixture f;
  f.form->show();
  EXPECT_FALSE(f.form->PopupMenu->isVisible());
  // The button's face, not its arrow.
  QTest::mouseClick(f.form->OpenDropDown, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(f.form->PopupMenu->isVisible());
  // Closed so no popup is left open after the test.
  f.form->PopupMenu->hide();
}

TEST(MainForm, CloseEndsTheWindowWithChildrenOpen) {
  TMainFixture f;
  f.form->show();
  f.form->AddChild(new QWidget);
  f.form->AddChild(new QWidget);
  // Closing is not held back by the two open children.
  f.form->acClose->trigger();
  EXPECT_FALSE(f.form->isVisible());
}

TEST(MainForm, ScreenshotWithTheFileMenuOpen) {
  TMainFixture f;
  f.form->show();
  // Popup menus are top-level windows of their own, so grab() of the main window leaves them out.
  // The menu's own grab is painted onto the shot just below its title.
  QMenu* file = f.form->menuBar()->actions()[0]->menu();
  const QRect item = f.form->menuBar()->actionGeometry(f.form->menuBar()->actions()[0]);
  file->popup(f.form->menuBar()->mapToGlobal(item.bottomLeft()));
  // Lets the popup lay itself out and paint before it is grabbed.
  QApplication::processEvents();
  QPixmap shot = f.form->grab();
  {
    // The painter is scoped so it ends before the pixmap is saved.
    QPainter p(&shot);
    p.drawPixmap(f.form->menuBar()->mapTo(f.form.get(), item.bottomLeft()), file->grab());
  }
  file->hide();
  test::SaveShot(shot, "main-file-menu");
  // This pops the drop-down's own menu but paints PopupMenu's grab, so it relies on the two being
  // the same menu.
  f.form->OpenDropDown->menu()->popup(f.form->OpenDropDown->mapToGlobal(QPoint(0, f.form->OpenDropDown->height())));
  QApplication::processEvents();
  QPixmap open = f.form->grab();
  {
    QPainter p(&open);
    p.drawPixmap(f.form->OpenDropDown->mapTo(f.form.get(), QPoint(0, f.form->OpenDropDown->height())),
                 f.form->PopupMenu->grab());
  }
  f.form->PopupMenu->hide();
  test::SaveShot(open, "main-open-dropdown");
}

}  // namespace
}  // namespace quorvel::ui

namespace quorvel::ui {
namespace {

// "Nagraj" opens the burn window over the archive's fiscal-memory devices.
// Every kind of child window opens inside the client area of a main window of its first size, so
// that its whole frame shows and assistive technology reports it as showing (a frame reaching past
// the area counts as off screen there).
TEST(MainForm, ChildWindowsOpenInsideTheClientArea) {
  TMainFixture f;
  // One device directory named by a serial number, so the browsers and the device lists have
  // something to show.
  const std::string fm = ArchiveRoot(f.config) + "FMData/ABC12345678";
  std::filesystem::create_directories(fm);
  f.form->show();
  QApplication::processEvents();
  struct TCase {
    const char* What;
    std::function<void()> Open;
    // Cases without a name take no screenshot.
    const char* Shot = nullptr;
  } cases[] = {
      {"fiscal-memory browser", [&] { f.form->OpenBrowser(skFiscalMemoryDirectory, QString::fromStdString(fm)); }},
      {"electronic-copy browser, its printouts' tab",
       [&] {
         f.form->OpenBrowser(skECopyDirectory, QString::fromStdString(fm));
         // The electronic-copy browser is switched to its "ReceiptsTS" tab before it is measured
         // and photographed.
         auto* tabs = f.form->MdiArea->activeSubWindow()->findChild<QTabWidget*>("PageControl");
         tabs->setCurrentWidget(tabs->findChild<QWidget*>("ReceiptsTS"));
       },
       "main-window-browser"},
      {"receipt", [&] { NewReceiptForm(*f.form); }},
      {"daily report", [&] { NewReportForm(*f.form); }},
      {"preview", [&] { f.form->OpenPreview({"Wiersz"}, "Lista"); }},
  };
  for (const TCase& c : cases) {
    c.Open();
    QApplication::processEvents();
    QMdiSubWindow* sub = f.form->MdiArea->activeSubWindow();
    ASSERT_NE(sub, nullptr) << c.What;
    // The sub-window's parent is the MDI area's viewport, so its contents rectangle and the
    // sub-window's geometry share one set of coordinates.
    const QRect area = sub->parentWidget()->contentsRect();
    EXPECT_TRUE(area.contains(sub->geometry())) << c.What << ": " << sub->geometry().width() << "x"
                                                << sub->geometry().height() << " at " << sub->x() << "," << sub->y()
                                                << " in " << area.width() << "x" << area.height();
    // The accessibility state flags a frame that reaches past the area as off screen.
    const QAccessible::State state = QAccessible::queryAccessibleInterface(sub)->state();
    EXPECT_FALSE(state.offscreen || state.invisible) << c.What;
    if (c.Shot) test::SaveShot(*f.form, c.Shot);
    // Each child is closed so the next case's active sub-window is its own.
    sub->close();
    QApplication::processEvents();
  }
}

TEST(MainForm, BurnOpensTheBurnWindowOverTheArchivesDevices) {
  TMainFixture f;
  std::filesystem::create_directories(ArchiveRoot(f.config) + "FMData/ABC12345678");
  ASSERT_TRUE(f.form->acBurn->isEnabled());
  QStringList devices;
  QString shown;
  // The burn window is modal, so trigger() blocks in its event loop. This zero timer runs inside
  // that loop: it records the modal window's name and its device list, then closes it so trigger()
  // returns. If no modal window is up, nothing is recorded and the expectations fail.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    shown = modal->objectName();
    if (auto* list = modal->findChild<QComboBox*>("IDNoComboBox"))
      for (int i = 0; i < list->count(); ++i) devices << list->itemText(i);
    modal->close();
  });
  f.form->acBurn->trigger();
  EXPECT_EQ(shown, "TQVXBurnForm");
  // The one archive device comes first, then the entry for all devices.
  EXPECT_EQ(devices, QStringList({"ABC12345678", "Wszystkie"}));
}

}  // namespace
}  // namespace quorvel::ui
