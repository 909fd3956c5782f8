/*
 * Runs the program's main MDI window. The constructor makes every action, the menus, the toolbar,
 * the tray icon and the auto-download timer; FormCreate then loads the link settings and the
 * window placement from the configuration. Child windows (printout browsers, previews, receipts,
 * reports and text views) all enter through AddChild, which sizes them and fits them into the
 * area. Print and preview act on the current browser and are enabled only while one is current.
 * Dialogs go through replaceable function members, and link settings return to the configuration
 * from PortSettings and from the destructor.
 */
#include "QVXMainForms.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "HelpWindow.h"
#include "MyPreview.h"
#include "QVXBurnForms.h"
#include "import/ArchiveBurn.h"
#include "QVXAboutForms.h"
#include "QVXNewForms.h"
#include "QuorvelProgram.h"
#include "QVXPrintoutsForms.h"
#include "QVXReceiptForms.h"
#include "QVXReportForms.h"
#include "QVXSelectSourceForms.h"
#include "QVXSettingsForms.h"
#include "QVXTextViewForms.h"
#include "QtText.h"
#include "archive/QVDDeviceInfo.h"
#include "archive/uConfig.h"
#include "base/UserPrompts.h"
#include "import/TPrintoutsBrowser.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"
#include "base/DateTime.h"
#include "print/painter/ReportPainter.h"

namespace quorvel::ui {

namespace {

// Strips the access-key marker: "Otwó&rz" becomes "Otwórz".
QString WithoutAccessKey(QString text) { return text.remove('&'); }

}  // namespace

TQVXMainForm::TQVXMainForm(TConfig& config, TFPrinter& printer, TR5Device& reg, TUserPrompts& prompts,
                           QWidget* parent)
    : QMainWindow(parent),
      AutoDownload(config, *this),
      config_(config),
      printer_(printer),
      register_(reg),
      prompts_(prompts),
      links_{printer, reg} {
  InitResources();
  setObjectName("QVXMainForm");
  setWindowIcon(QIcon(":/icons/quorvel.svg"));
  // The main window's own help keyword, used by F1 and by Help when no child or modal dialog
  // supplies one.
  setProperty(kHelpKeywordProperty, QStringLiteral("O programie"));

  MdiArea = new QMdiArea(this);
  MdiArea->setObjectName("MdiArea");
  MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(MdiArea);

  // Action list: name, caption as the menu shows it (the access key marked), category, icon.
  acNew = MakeAction("acNew", "&Nowy", "Plik", "new");
  acImport = MakeAction("acImport", "&Import", "Funkcje", "import");
  acOpen = MakeAction("acOpen", "Otwó&rz", "Plik", "open");
  acOpenECopyData = MakeAction("acOpenECopyData", "&Otwórz katalog kopii elektronicznej", "Plik", "ecopy");
  acOpenFMData = MakeAction("acOpenFMData", "O&twórz katalog pamięci fiskalnej", "Plik", "fiscalmemory");
  acSave = MakeAction("acSave", "&Zapisz", "Plik", "save");
  acPrint = MakeAction("acPrint", "&Drukuj", "Plik", "print");
  acPrintPreview = MakeAction("acPrintPreview", "&Podgląd wydruku", "Plik", "preview");
  acClose = MakeAction("acClose", "Z&amknij", "Plik", "close");
  acBurn = MakeAction("acBurn", "&Nagraj", "Funkcje", "burn");
  acHideForm = MakeAction("acHideForm", "&Minimalizuj do Paska zadań", "Funkcje", "tray");
  acShow = MakeAction("acShow", "Przywróć", "Funkcje", "restore");
  acPortSettings = MakeAction("acPortSettings", "&Ustawienia", "Narzędzia", "settings");
  acCheckReceipt = MakeAction("acCheckReceipt", "Sprawdź paragon", "Plik", "receipt");
  acCheckReport = MakeAction("acCheckReport", "Sprawdź raport dobowy", "Plik", "report");
  acHelp = MakeAction("acHelp", "&Pomoc", "Pomoc", "help");
  acAbout = MakeAction("acAbout", "&O programie", "Pomoc", "about");
  // acClose gets "Zamknij okno" as its tooltip and status tip in place of the caption that
  // MakeAction set.
  acClose->setToolTip(QStringLiteral("Zamknij okno"));
  acClose->setStatusTip(QStringLiteral("Zamknij okno"));

  // Copies of the big action list; only the drop-down menu uses one of them.
  auto copy = [this](const char* name, QAction* of, const QString& caption) {
    auto* a = new QAction(of->icon(), caption, this);
    a->setObjectName(name);
    a->setIconText(caption);
    a->setProperty("Category", of->property("Category"));
    // Triggering a copy triggers the original, so a copy needs no slot of its own.
    connect(a, &QAction::triggered, of, &QAction::trigger);
    // Only the enabled state is mirrored, not visibility, which is why FormCreate hides the copies
    // separately.
    connect(of, &QAction::enabledChanged, a, &QAction::setEnabled);
    return a;
  };
  acOpenFMBig = copy("acOpenFMBig", acOpenFMData, WithoutAccessKey(acOpenFMData->text()));
  acOpenECopyDataBig = copy("acOpenECopyDataBig", acOpenECopyData, QStringLiteral("Otwórz KE"));
  acNewBig = copy("acNewBig", acNew, QStringLiteral("Nowy"));
  acSaveBig = copy("acSaveBig", acSave, QStringLiteral("Zapisz"));

  connect(acNew, &QAction::triggered, this, &TQVXMainForm::NewDocument);
  connect(acImport, &QAction::triggered, this, &TQVXMainForm::ImportData);
  connect(acOpen, &QAction::triggered, this, &TQVXMainForm::OpenDocument);
  connect(acOpenECopyData, &QAction::triggered, this, &TQVXMainForm::OpenECopyDirectory);
  connect(acOpenFMData, &QAction::triggered, this, &TQVXMainForm::OpenFMDirectory);
  connect(acSave, &QAction::triggered, this, &TQVXMainForm::SaveDocument);
  connect(acPrint, &QAction::triggered, this, &TQVXMainForm::PrintCurrentView);
  connect(acPrintPreview, &QAction::triggered, this, &TQVXMainForm::PreviewCurrentView);
  connect(acClose, &QAction::triggered, this, &QWidget::close);
  connect(acBurn, &QAction::triggered, this, &TQVXMainForm::BurnArchive);
  connect(acHideForm, &QAction::triggered, this, &TQVXMainForm::HideToTray);
  connect(acShow, &QAction::triggered, this, &TQVXMainForm::ShowFromTray);
  connect(acPortSettings, &QAction::triggered, this, &TQVXMainForm::PortSettings);
  connect(acCheckReceipt, &QAction::triggered, this, &TQVXMainForm::CheckReceipt);
  connect(acCheckReport, &QAction::triggered, this, &TQVXMainForm::CheckReport);
  connect(acHelp, &QAction::triggered, this, &TQVXMainForm::ShowHelp);
  connect(acAbout, &QAction::triggered, this, &TQVXMainForm::ShowAbout);

  // Windows that come with their own units: shown, but not to be used until they are there.
  for (QAction* a : {acPrint, acPrintPreview})
    a->setEnabled(false);

  // The menus and the toolbar are built after every action exists, because both add the actions by
  // pointer.
  BuildMenus();
  BuildToolBar();

  TrayPopup = new QMenu(this);
  TrayPopup->setObjectName("TrayPopup");
  TrayPopup->addAction(acShow);
  TrayIcon = new QSystemTrayIcon(QIcon(":/icons/quorvel.svg"), this);
  TrayIcon->setObjectName("TrayIcon");
  TrayIcon->setContextMenu(TrayPopup);
  TrayIcon->setToolTip(QString::fromLatin1(kMainCaption));
  // A single click (Trigger) and a double click both restore the window; the context menu offers
  // the same through acShow.
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) ShowFromTray();
  });

  AutoDownloadTimer = new QTimer(this);
  AutoDownloadTimer->setObjectName("AutoDownloadTimer");
  // The 3-second interval is only a starting value: StartTimer sets the interval before each
  // start.
  AutoDownloadTimer->setInterval(3000);
  connect(AutoDownloadTimer, &QTimer::timeout, this, &TQVXMainForm::AutoDownloadTimerTimer);

  // F1: the active child's keyword, or the main window's when there is none.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // The shortcut is application-wide, so F1 also works while a modal dialog or a help window has
  // the focus.
  f1->setContext(Qt::ApplicationShortcut);
  connect(f1, &QShortcut::activated, this, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal dialog's keyword takes precedence; a dialog without the property gives an invalid
    // value and falls back to the active child or to the main window.
    const QVariant keyword = modal ? modal->property(kHelpKeywordProperty) : QVariant();
    THelpWindow::ShowTopic(keyword.isValid() ? keyword.toString() : CurrentHelpKeyword());
  });

  // These hooks default to real dialogs; replacing them lets other code supply the answers without
  // showing one.
  ChooseDirectory = [this](const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(this, title, start);
  };
  ChooseFile = [this] {
    return QFileDialog::getOpenFileName(this, QString(), QStringLiteral("."),
                                        QStringLiteral("Pliki raportów (*.fp3);;Wszystkie Pliki (*)"));
  };
  // HideToTray asks this each time rather than once at start.
  TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  ChoosePrinter = [this](QPrinter& target) {
    QPrintDialog dialog(&target, this);
    return dialog.exec() == QDialog::Accepted;
  };
  // Keeps print and preview enabled only while a printout browser is the active child.
  connect(MdiArea, &QMdiArea::subWindowActivated, this, &TQVXMainForm::UpdatePrintActions);

  // FormCreate comes last, because it hides actions and may arm the timer, and both must already
  // exist.
  FormCreate();
  NameControlsForAccessibility(*this);
}

QAction* TQVXMainForm::MakeAction(const char* name, const QString& menuCaption, const QString& category,
                                  const char* icon) {
  // The menu keeps the ampersand, while the caption without it becomes the icon text, tooltip and
  // status tip.
  auto* a = new QAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(icon)), menuCaption, this);
  a->setObjectName(name);
  const QString caption = WithoutAccessKey(menuCaption);
  a->setIconText(caption);
  a->setToolTip(caption);
  a->setStatusTip(caption);
  a->setProperty("Category", category);
  // Only actions made here are listed; the copies made in the constructor are not.
  actions_.push_back(a);
  return a;
}

// Returns a copy, so callers cannot change the stored list.
std::vector<QAction*> TQVXMainForm::Actions() const { return actions_; }

void TQVXMainForm::BuildMenus() {
  menuBar()->setObjectName("ActionMainMenuBar1");
  QMenu* file = menuBar()->addMenu(QStringLiteral("P&lik"));
  file->setObjectName("FileMenu");
  // acCheckReceipt, acCheckReport and the Big copies appear in no menu.
  file->addActions({acNew, acOpen, acOpenECopyData, acOpenFMData, acSave});
  file->addSeparator();
  file->addActions({acPrint, acPrintPreview});
  file->addSeparator();
  file->addAction(acClose);
  QMenu* functions = menuBar()->addMenu(QStringLiteral("&Funkcje"));
  functions->setObjectName("FunctionsMenu");
  functions->addActions({acImport, acBurn, acHideForm});
  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Narzędzia"));
  tools->setObjectName("ToolsMenu");
  tools->addAction(acPortSettings);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Pomoc"));
  help->setObjectName("HelpMenu");
  help->addAction(acHelp);
  help->addSeparator();
  help->addAction(acAbout);
}

void TQVXMainForm::BuildToolBar() {
  JvToolBar1 = addToolBar(QStringLiteral("Pasek narzędzi"));
  JvToolBar1->setObjectName("JvToolBar1");
  JvToolBar1->setMovable(false);
  JvToolBar1->setIconSize(QSize(32, 32));
  JvToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  // The drop-down offers both folder openers and the file opener; of these, only acOpenFMBig is a
  // copy, with its caption stripped of the access key.
  PopupMenu->addActions({acOpenECopyData, acOpenFMBig, acOpen});

  OpenDropDown = new QToolButton(this);
  OpenDropDown->setObjectName("OpenDropDown");
  OpenDropDown->setText(QStringLiteral("Otwórz"));
  OpenDropDown->setToolTip(QStringLiteral("Otwórz"));
  OpenDropDown->setIcon(QIcon(":/icons/open.svg"));
  OpenDropDown->setMenu(PopupMenu);
  // MenuButtonPopup splits the button, so its arrow opens the menu below it.
  OpenDropDown->setPopupMode(QToolButton::MenuButtonPopup);
  // The button itself opens the same menu, at the pointer.
  connect(OpenDropDown, &QToolButton::clicked, this, [this] { PopupMenu->popup(QCursor::pos()); });

  JvToolBar1->addAction(acNew);
  JvToolBar1->addAction(acImport);
  JvToolBar1->addWidget(OpenDropDown);
  JvToolBar1->addAction(acSave);
  JvToolBar1->addSeparator();
  JvToolBar1->addAction(acPrint);
  JvToolBar1->addAction(acPrintPreview);
  JvToolBar1->addSeparator();
  JvToolBar1->addAction(acBurn);
  JvToolBar1->addSeparator();
  JvToolBar1->addAction(acPortSettings);
  // Captions under the icons must fit the 89 pixels of a button: the narrower sans face.
  QFont captions = JvToolBar1->font();
  // Liberation Sans is used when it is installed; otherwise the toolbar keeps its own family, in
  // either case at 11 pixels.
  if (QFontDatabase::families().contains("Liberation Sans")) captions.setFamily("Liberation Sans");
  captions.setPixelSize(11);
  JvToolBar1->setStyleSheet("QToolButton { padding: 1px; }");
  // The extension button that shows overflowing actions has no text, so it gets an accessible name
  // here.
  if (auto* more = JvToolBar1->findChild<QToolButton*>("qt_toolbar_ext_button"))
    more->setAccessibleName(QStringLiteral("Więcej przycisków"));
  for (QToolButton* b : JvToolBar1->findChildren<QToolButton*>()) {
    // The extension button keeps its own size; every other button gets the fixed 89 by 52 cell.
    if (b->objectName() == "qt_toolbar_ext_button") continue;
    b->setFont(captions);
    b->setFixedSize(89, 52);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
  }
}

void TQVXMainForm::FormCreate() {
  setWindowTitle(QString::fromLatin1(kMainCaption));
  AutoDownload.AutoDownloadForm = nullptr;
  AutoDownload.Caption = kMainCaption;

  // The printer link's port name and speed, then LastDir, from the configuration.
  ApplyLinkSettings(config_, printer_);
  LastDir = FromCp(config_.LastDir);
  // An empty port name opens no link at start.
  if (!printer_.PortName.empty()) OpenDeviceLink(printer_.PortName, true);
  // The default start folder for the directory choosers when the configuration stores none.
  if (LastDir.isEmpty()) LastDir = QString::fromStdString(ArchiveRoot(config_)) + "FMData";

  // Hiding an action hides it in the menu and on the toolbar alike.
  for (QAction* a : {acCheckReceipt, acCheckReport, acNew, acSave, acOpenECopyData, acOpenECopyDataBig, acNewBig,
                     acSaveBig})
    a->setVisible(false);
  // A tool button hides with its action; the fixed size must not keep an empty gap.
  if (config_.AutoDownload) ArmAutoDownloadTimer();

  // The client area is 921 x 536, centred on the screen, unless a placement was stored. The status
  // bar is there from the start: made with the first message, it would shrink the area under the
  // child windows already fitted into it.
  resize(921, 536 + menuBar()->sizeHint().height() + JvToolBar1->sizeHint().height() +
                  statusBar()->sizeHint().height());
  // Centres the window; RestorePlacement runs after this, so a stored placement overrides the
  // centred one.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  RestorePlacement(*this, objectName());
}

TQVXMainForm::~TQVXMainForm() {
  // The child windows go after this object has stopped being a main window: the area's
  // activation signal must not reach it then.
  disconnect(MdiArea, nullptr, this, nullptr);
  AutoDownloadTimer->stop();
  // The link settings and LastDir are written back to the configuration on every destruction.
  StoreLinkSettings();
}

void TQVXMainForm::closeEvent(QCloseEvent* event) {
  // All help windows close with the main window, and the placement is stored for RestorePlacement
  // at the next start.
  THelpWindow::CloseAll();
  StorePlacement(*this, objectName());
  // Hiding the icon leaves no entry in the notification area once the window has closed.
  TrayIcon->hide();
  event->accept();
  // Closed is emitted only after the event has been accepted.
  emit Closed();
}

bool TQVXMainForm::OpenDeviceLink(std::string_view portName, bool isPrinter) {
  // The links change the port name they are given; keep a copy apart from the link's own field.
  const AnsiString name(portName);
  return quorvel::OpenDeviceLink(printer_, register_, name, isPrinter);
}

void TQVXMainForm::StoreLinkSettings() { quorvel::StoreLinkSettings(printer_, config_, ToCp(LastDir)); }

void TQVXMainForm::ArmAutoDownloadTimer() { AutoDownload.ArmAutoDownloadTimer(); }

QMdiSubWindow* TQVXMainForm::AddChild(QWidget* child) {
  // Both the child and its frame delete on close, so closing a child frees both.
  child->setAttribute(Qt::WA_DeleteOnClose);
  // A window that chose its size keeps it; the frame goes around it.
  const bool sized = child->testAttribute(Qt::WA_Resized);
  const QSize wanted = child->size();
  QMdiSubWindow* sub = MdiArea->addSubWindow(child);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  child->show();
  if (sized) {
    const int frame = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    // Example: a 600 by 400 child with a 4-pixel frame and a 22-pixel title bar gets a 608 by 426
    // frame.
    sub->resize(wanted.width() + 2 * frame, wanted.height() + title + frame);
  }
  // A new window fits the frame's client area as far as its controls allow, and its title bar with
  // its buttons starts inside it: on a small screen a window placed past the area's left or top
  // edge hides its caption and the start of its lists. The area may still change before the
  // window is first seen (the frame laid out when it shows at start, the status bar appearing with
  // the first message), so the fit is made again once the events waiting now have been handled.
  FitIntoArea(sub);
  QTimer::singleShot(0, sub, [this, sub] { FitIntoArea(sub); });
  // The new window becomes the active one, and the activation signal then updates the print
  // actions.
  MdiArea->setActiveSubWindow(sub);
  return sub;
}

void TQVXMainForm::FitIntoArea(QMdiSubWindow* sub) {
  const QSize area = MdiArea->viewport()->size();
  // Shrinks the frame to the viewport but never below its minimum size hint, so a frame can still
  // exceed a very small area.
  sub->resize(sub->size().boundedTo(area).expandedTo(sub->minimumSizeHint()));
  QPoint at = sub->pos();
  at.setX(std::max(0, std::min(at.x(), area.width() - sub->width())));
  // Example: in an 800 by 500 area, a 900 by 300 frame at (-50, 250) becomes 800 by 300 and moves
  // to (0, 200).
  at.setY(std::max(0, std::min(at.y(), area.height() - sub->height())));
  sub->move(at);
}

// Uses the active child's keyword when it is set and not empty; otherwise the main window's own.
QString TQVXMainForm::CurrentHelpKeyword() const {
  if (QMdiSubWindow* sub = MdiArea->activeSubWindow())
    if (QWidget* w = sub->widget()) {
      const QString keyword = w->property(kHelpKeywordProperty).toString();
      if (!keyword.isEmpty()) return keyword;
    }
  return property(kHelpKeywordProperty).toString();
}

void TQVXMainForm::OpenFMDirectory() {
  const QString dir = ChooseDirectory(QStringLiteral("Wybór katalogu pamięci fiskalnej"), LastDir);
  // A cancelled choice returns early and leaves LastDir unchanged.
  if (dir.isEmpty()) return;
  LastDir = dir;
  OpenBrowser(skFiscalMemoryDirectory, dir);
}

void TQVXMainForm::OpenECopyDirectory() {
  const QString dir = ChooseDirectory(QStringLiteral("Wybór katalogu kopii Elektronicznej"), LastDir);
  if (dir.isEmpty()) return;
  LastDir = dir;
  OpenBrowser(skECopyDirectory, dir);
}

TQVXPrinoutsForm* TQVXMainForm::NewBrowser() {
  auto* form = new TQVXPrinoutsForm(prompts_);
  // Each browser takes its archive root from the configuration when it is created.
  form->Browser().ArchiveRootDir = ArchiveRoot(config_);
  form->ReportProgressToStatus();
  // The browser's status messages appear in the main status bar.
  connect(form, &TQVXPrinoutsForm::StatusMessage, this, [this](const QString& text) { statusBar()->showMessage(text); });
  AddChild(form);
  return form;
}

void TQVXMainForm::OpenBrowser(int sourceKind, const QString& dir) {
  TQVXPrinoutsForm* form = NewBrowser();
  form->OpenDirectory(dir, sourceKind == skECopyDirectory);
  // Clears the progress text once OpenDirectory has returned.
  statusBar()->clearMessage();
}

void TQVXMainForm::ImportData() {
  // Runs modally; its result is not used here.
  TQVXSelectSourceForm wizard(*this, this);
  wizard.exec();
}

void TQVXMainForm::NewDocument() {
  TQVXNewForm dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  // Opens the receipt or report check that the dialog chose; cancelling opens nothing.
  OpenVerification(dialog.ReceiptChosen());
}

void TQVXMainForm::OpenVerification(bool receipt) {
  if (receipt) NewReceiptForm(*this);
  else NewReportForm(*this);
}

void TQVXMainForm::OpenDocument() {
  const QString file = ChooseFile();
  if (!file.isEmpty()) OpenFile(file);
}

void TQVXMainForm::OpenFile(const QString& fileName) {
  // The suffix is compared in lower case, so "REPORT.FP3" also opens as a prepared report.
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == "fp3") {
    OpenPreparedReport(fileName);
    return;
  }
  // OpenSavedDocument returns true even when loading fails, so a file with either of these
  // suffixes never reaches the text viewer.
  if ((suffix == "rcp" || suffix == "drp") && OpenSavedDocument(fileName)) return;
  auto* viewer = new TQVXTextViewForm;
  viewer->LoadFile(fileName);
  AddChild(viewer);
}

void TQVXMainForm::OpenPreparedReport(const QString& fileName) {
  auto* preview = new TMyPreviewForm;
  // A report that fails to load is deleted without ever being added, and its error text is copied
  // before the deletion.
  if (!preview->LoadPreparedReport(fileName)) {
    const std::string error = ToCp(preview->LastError());
    delete preview;
    prompts_.ShowMessage(error, Utf8ToCp1250(kApplicationTitle), TMessageKind::Error);
    return;
  }
  AddChild(preview);
}

TQVXPrinoutsForm* TQVXMainForm::ActiveBrowser() const {
  // The current sub-window, also while another application has the focus.
  QMdiSubWindow* sub = MdiArea->currentSubWindow();
  return sub ? qobject_cast<TQVXPrinoutsForm*>(sub->widget()) : nullptr;
}

void TQVXMainForm::UpdatePrintActions() {
  // Both actions are disabled when the current child is not a browser, or when there is no child.
  const bool browser = ActiveBrowser() != nullptr;
  acPrint->setEnabled(browser);
  acPrintPreview->setEnabled(browser);
}

TMyPreviewForm* TQVXMainForm::OpenPreview(const std::vector<AnsiString>& lines, const AnsiString& title) {
  auto* preview = new TMyPreviewForm;
  preview->SetLines(lines);
  preview->Title = title;
  // Only the title's first line, up to "\r\n", is added to the window caption.
  const QString firstLine = FromCp(title).section(QStringLiteral("\r\n"), 0, 0);
  if (!firstLine.isEmpty()) preview->setWindowTitle(preview->windowTitle() + QStringLiteral(" - ") + firstLine);
  QMdiSubWindow* sub = AddChild(preview);
  // ShowLines runs after AddChild, so the preview already has its frame while its lines are
  // prepared.
  const bool shown = preview->ShowLines();
  // The events let through during the preparation may have activated another child (the frame
  // becoming active gives the focus back to the child it had): the new preview is the front one.
  MdiArea->setActiveSubWindow(sub);
  // An error is shown only when ShowLines failed and left an error text; the preview stays open
  // either way.
  if (!shown && !preview->LastError().isEmpty())
    prompts_.ShowMessage(ToCp(preview->LastError()), Utf8ToCp1250(kApplicationTitle), TMessageKind::Error);
  return preview;
}

void TQVXMainForm::PrintCurrentView() {
  TQVXPrinoutsForm* browser = ActiveBrowser();
  if (!browser) return;
  std::optional<TStringList> lines = browser->AskCurrentViewLines();
  // No lines means the browser's question was declined, and nothing is printed.
  if (!lines) return;
  // The lines and the title are kept in members after this call returns.
  PrintLines = std::move(*lines);
  PrintTitle = ToCp(browser->CurrentViewTitle());
  QPrinter printer(QPrinter::HighResolution);
  // Line breaks in the title become spaces in the document name.
  printer.setDocName(FromCp(PrintTitle).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
  // Without a ChoosePrinter hook, nothing is printed.
  if (!ChoosePrinter || !ChoosePrinter(printer)) return;
  // Printed as they are: picture rows print as their text, only the preview joins them.
  std::string error;
  try {
    // The busy cursor lives only inside the try block, so it is gone before any error box appears.
    const TBusyCursor busy(prompts_);
    const TQtFontMetrics metrics;
    std::optional<TPreparedReport> report = PrepareLines(PrintLines, PrintTitle, TClock::Today(), metrics);
    // An empty PrepareLines result prints nothing and shows no error.
    if (report) PrintOn(printer, *report);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) prompts_.ShowMessage(error, Utf8ToCp1250(kApplicationTitle), TMessageKind::Error);
}

void TQVXMainForm::PreviewCurrentView() {
  TQVXPrinoutsForm* browser = ActiveBrowser();
  if (!browser) return;
  const std::optional<TStringList> lines = browser->AskCurrentViewLines();
  if (!lines) return;
  OpenPreview(*lines, ToCp(browser->CurrentViewTitle()));
}
void TQVXMainForm::BurnArchive() {
  // Modal; the dialog is destroyed when exec returns.
  TQVXBurnForm form(FiscalMemoryFolder(ArchiveRoot(config_)), prompts_, this);
  // The dialog's help button opens its topic through THelpWindow, as F1 does.
  connect(&form, &TQVXBurnForm::helpRequested, this, [](const QString& keyword) { THelpWindow::ShowTopic(keyword); });
  form.exec();
}

bool TQVXMainForm::OpenSavedDocument(const QString& fileName) {
  // The document is read before its window is shown: a file that does not read opens nothing.
  const std::filesystem::path file = fileName.toStdString();
  if (QFileInfo(fileName).suffix().toLower() == "rcp") {
    auto form = std::make_unique<TQVXReceiptForm>(&printer_, prompts_);
    // release hands the form to the MDI area only after a successful load; otherwise the unique
    // pointer deletes it.
    if (form->LoadReceipt(file)) AddChild(form.release());
  } else {
    auto form = std::make_unique<TQVXReportForm>(&printer_, prompts_);
    if (form->LoadReport(file)) AddChild(form.release());
  }
  return true;
}

void TQVXMainForm::SaveDocument() {
  QMdiSubWindow* sub = MdiArea->activeSubWindow();
  QWidget* child = sub ? sub->widget() : nullptr;
  auto* receipt = qobject_cast<TQVXReceiptForm*>(child);
  auto* report = qobject_cast<TQVXReportForm*>(child);
  // Only receipt and report windows can be saved; any other active child is ignored.
  if (!receipt && !report) return;
  QFileDialog dialog(this);
  dialog.setObjectName("SaveDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt's own file dialog is used, not the platform's.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilter(receipt ? QStringLiteral("Pliki paragonów (*.rcp)") : QStringLiteral("Pliki raportów dobowych (*.drp)"));
  // A name typed without an extension gets rcp or drp.
  dialog.setDefaultSuffix(receipt ? QStringLiteral("rcp") : QStringLiteral("drp"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::filesystem::path file = dialog.selectedFiles().first().toStdString();
  try {
    if (receipt) receipt->SaveReceipt(file);
    else report->SaveReport(file);
  } catch (const std::exception& e) {
    // A failed save is reported, and the file dialog is not offered again.
    prompts_.ShowMessage(e.what(), "Błąd"_cp, TMessageKind::Error);
  }
}
// The same path as choosing in the New dialog, without asking.
void TQVXMainForm::CheckReceipt() { OpenVerification(true); }
void TQVXMainForm::CheckReport() { OpenVerification(false); }

void TQVXMainForm::PortSettings() {
  // SettingsForm may be unset, in which case nothing is stored or reopened.
  if (SettingsForm && SettingsForm->Execute()) {
    StoreLinkSettings();
    // The link is reopened on the port just chosen, after the settings were stored.
    OpenDeviceLink(printer_.PortName, true);
  }
  // The timer is re-armed even when the dialog was cancelled.
  ArmAutoDownloadTimer();
}

void TQVXMainForm::HideToTray() {
  // The window is hidden only when a tray exists to bring it back.
  if (TrayAvailable()) {
    TrayIcon->show();
    hide();
  } else {
    // Without a notification area nothing could bring a hidden window back.
    showMinimized();
  }
  // Auto-download is re-armed only when the configuration enables it.
  if (config_.AutoDownload) ArmAutoDownloadTimer();
}

void TQVXMainForm::ShowFromTray() {
  // showNormal brings the window back both from hidden and from minimized.
  showNormal();
  activateWindow();
  // The tray icon is shown only while the window is hidden in the tray.
  TrayIcon->hide();
}

// Always the main window's own keyword, unlike F1, which prefers a modal dialog or the active
// child.
void TQVXMainForm::ShowHelp() { THelpWindow::ShowTopic(property(kHelpKeywordProperty).toString()); }

void TQVXMainForm::ShowAbout() {
  // AboutForm may be unset, in which case the command does nothing.
  if (AboutForm) AboutForm->exec();
}

void TQVXMainForm::AutoDownloadTimerTimer() { AutoDownload.Tick(); }

void TQVXMainForm::StartTimer(int32_t intervalMs) {
  AutoDownloadTimer->setInterval(intervalMs);
  // start restarts a timer that is already running, so a new interval counts from now.
  AutoDownloadTimer->start();
}

void TQVXMainForm::StopTimer() { AutoDownloadTimer->stop(); }

std::unique_ptr<TPrintoutsBrowser> TQVXMainForm::CreateBrowser() {
  auto browser = std::make_unique<TPrintoutsBrowser>(prompts_);
  browser->OnProgress = [this](TPrintoutsBrowser&, std::string_view file, std::string_view message, int) {
    // The message text wins; the file name shows only while the message is empty.
    statusBar()->showMessage(FromCp(message.empty() ? file : message));
  };
  return browser;
}

void TQVXMainForm::ConnectDevice(TPrintoutsBrowser& browser, bool isPrinter) {
  // Every browser receives the same links_, built from the printer and the register in the
  // constructor.
  ConnectDeviceLinks(links_, browser, isPrinter);
}

void TQVXMainForm::ShowBalloon(std::string_view title, std::string_view text) {
  // The status line keeps the notice where the desktop shows no balloons.
  statusBar()->showMessage(FromCp(text));
  TrayIcon->showMessage(FromCp(title), FromCp(text), QSystemTrayIcon::Information);
}

void TQVXMainForm::Terminate() {
  // Queued, so the window closes only after the caller, such as a timer tick, has returned.
  QMetaObject::invokeMethod(
      this,
      [this] { close(); },
      Qt::QueuedConnection);
}

void TQVXMainForm::ShowError(std::string_view message) {
  // A download started by the timer must not stop the program with a box nobody may see for
  // hours: the error goes to the status line and, hidden in the tray, to a balloon.
  statusBar()->showMessage(FromCp(message));
  // The icon is visible only while the window is hidden in the tray, so only then does a balloon
  // appear.
  if (TrayIcon->isVisible())
    TrayIcon->showMessage(windowTitle(), FromCp(message), QSystemTrayIcon::Warning);
}

}  // namespace quorvel::ui
