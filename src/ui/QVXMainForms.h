// The main window: the multi-document frame with the menus, the tool bar and every action of the
// program, the tray icon, the automatic-download timer, and the one routine that opens the
// device link for an import.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Cp1250.h"
#include "import/AutoDownload.h"
#include "import/DeviceLink.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;

namespace quorvel {
class TConfig;
class TFPrinter;
class TMyPreviewForm;
class TR5Device;
class TUserPrompts;
}  // namespace quorvel

namespace quorvel::ui {

class TQVXSettingsForm;
class TQVXAboutForm;
class TQVXPrinoutsForm;

inline constexpr char kMainCaption[] = "VELKORA SA Quorvel 1.0.530";
// The help keyword of a window is its widget's property of this name.
inline constexpr char kHelpKeywordProperty[] = "HelpKeyword";

class TQVXMainForm : public QMainWindow, public TAutoDownloadHost {
  Q_OBJECT
 public:
  TQVXMainForm(TConfig& config, TFPrinter& printer, TR5Device& reg, TUserPrompts& prompts,
               QWidget* parent = nullptr);
  ~TQVXMainForm() override;

  // The windows created after this one at program start; the actions run them.
  TQVXSettingsForm* SettingsForm = nullptr;
  TQVXAboutForm* AboutForm = nullptr;

  // ---- fields ----
  std::vector<AnsiString> PrintLines;
  QString LastDir;
  AnsiString PrintTitle;
  TAutoDownload AutoDownload;  // holds AutoDownloadForm, the browser of a download in progress

  // ---- components ----
  QMdiArea* MdiArea = nullptr;
  QToolBar* JvToolBar1 = nullptr;
  QToolButton* OpenDropDown = nullptr;
  QMenu* PopupMenu = nullptr;
  QMenu* TrayPopup = nullptr;
  QSystemTrayIcon* TrayIcon = nullptr;
  QTimer* AutoDownloadTimer = nullptr;

  QAction *acNew, *acImport, *acOpen, *acOpenECopyData, *acOpenFMData, *acSave, *acPrint, *acPrintPreview,
      *acClose, *acBurn, *acHideForm, *acShow, *acPortSettings, *acCheckReceipt, *acCheckReport, *acHelp,
      *acAbout;
  QAction *acOpenFMBig, *acOpenECopyDataBig, *acNewBig, *acSaveBig;

  // Every action of the action list, in the list's order.
  std::vector<QAction*> Actions() const;

  // ---- operations other windows call ----
  bool OpenDeviceLink(std::string_view portName, bool isPrinter);
  void StoreLinkSettings();
  void ArmAutoDownloadTimer();
  TDeviceLinks& DeviceLinks() { return links_; }
  TUserPrompts& Prompts() { return prompts_; }
  TConfig& Config() { return config_; }

  // A printouts browser as a child window, its progress on the status line.
  TQVXPrinoutsForm* NewBrowser();
  // Shows `child` as a child window of the frame (its window title is the caption; it is
  // deleted when closed) and returns the sub-window holding it.
  QMdiSubWindow* AddChild(QWidget* child);
  // The keyword F1 shows: the active child's, or the main window's when there is none.
  QString CurrentHelpKeyword() const;
  // "Otwórz" after the file dialog: ".fp3" (any case) to the print preview, ".rcp"/".drp" to
  // a verification window, other files to the text viewer.
  void OpenFile(const QString& fileName);
  // The printouts browser of the active child window, or none.
  TQVXPrinoutsForm* ActiveBrowser() const;
  // A new print preview as a child window: the lines (picture rows merged) under the title,
  // prepared with progress; a failure is shown. Returns the window.
  TMyPreviewForm* OpenPreview(const std::vector<AnsiString>& lines, const AnsiString& title);

  // The dialogs the actions show; tests put their own answers here.
  std::function<QString(const QString& title, const QString& start)> ChooseDirectory;
  std::function<QString()> ChooseFile;
  // The print dialog of "Drukuj": sets up the printer, false when cancelled.
  std::function<bool(QPrinter&)> ChoosePrinter;
  // Whether the desktop has a notification area to hide the window into.
  std::function<bool()> TrayAvailable;

  // ---- the automatic download's host ----
  void StartTimer(int32_t intervalMs) override;
  void StopTimer() override;
  std::unique_ptr<TPrintoutsBrowser> CreateBrowser() override;
  void ConnectDevice(TPrintoutsBrowser& browser, bool isPrinter) override;
  void ShowBalloon(std::string_view title, std::string_view text) override;
  void Terminate() override;
  void ShowError(std::string_view message) override;

 public slots:
  // Folder dialog from LastDir, then OpenBrowser with the chosen folder.
  void OpenFMDirectory();
  void OpenECopyDirectory();
  // A printouts browser on `dir` as a child window (the browser window's own unit fills it).
  void OpenBrowser(int sourceKind, const QString& dir);
  // The import wizard.
  void ImportData();
  void NewDocument();
  void OpenDocument();
  void SaveDocument();
  void PrintCurrentView();
  void PreviewCurrentView();
  void BurnArchive();
  void CheckReceipt();
  void CheckReport();
  // Opens an empty receipt (true) or daily-report verification window.
  void OpenVerification(bool receipt);
  // A prepared report (".fp3") in the print preview.
  void OpenPreparedReport(const QString& fileName);
  // A saved receipt (".rcp") or daily report (".drp") in its verification window; false when
  // there is none to open it in.
  bool OpenSavedDocument(const QString& fileName);
  void PortSettings();
  void HideToTray();
  void ShowFromTray();
  void ShowHelp();
  void ShowAbout();
  void AutoDownloadTimerTimer();

 signals:
  // The window closed: the program ends (also when it was hidden in the tray).
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* MakeAction(const char* name, const QString& menuCaption, const QString& category, const char* icon);
  void BuildMenus();
  void BuildToolBar();
  void FormCreate();
  // "Drukuj" and "Podgląd wydruku" serve a printouts browser only.
  void UpdatePrintActions();
  // The child window within the client area as far as its controls allow, its title bar inside.
  void FitIntoArea(QMdiSubWindow* sub);

  TConfig& config_;
  TFPrinter& printer_;
  TR5Device& register_;
  TUserPrompts& prompts_;
  TDeviceLinks links_;
  std::vector<QAction*> actions_;
};

}  // namespace quorvel::ui
