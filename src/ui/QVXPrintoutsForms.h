// The printouts browser window: one device's archive in three tabs (the files, the periodic
// report, the receipt search). The window shows a TPrintoutsBrowser and calls its handlers; what
// is listed, filtered, searched and reported is the browser's work.
#pragma once

#include <QWidget>
#include <optional>
#include <functional>
#include <memory>

#include "import/TPrintoutsBrowser.h"

class QPlainTextEdit;
class QTableView;

namespace Ui {
class TQVXPrinoutsForm;
}

namespace quorvel::ui {

class PrintoutsTableModel;

// Puts `lines` (Windows-1250) into `view` as setPlainText would, a batch of lines at a time with
// the windows repainting through `prompts` between batches, so that a long text does not hold
// the windows unpainted while it is laid in.
void FillPlainText(QPlainTextEdit* view, const TStringList& lines, TUserPrompts& prompts);
// Puts `lines` into `view` as setPlainText would; a text too long for one step (see
// FillPlainText) returns once its first pages are in, and the rest goes to the end batch by
// batch from the event loop, the windows painting in between, so that a window shows a long
// text at once and lays it in while the user looks at its beginning. A later fill of the view
// supersedes the rest.
void StartPlainText(QPlainTextEdit* view, const TStringList& lines);
// Lays in at once what StartPlainText left to come in `view`, or (`lines` not negative) as
// much of it as makes the view hold more than `lines` lines; the rest still comes later.
void FinishPlainText(QPlainTextEdit* view, int lines = -1);
// Whether lines StartPlainText left are still to come in `view`.
bool PlainTextPending(const QPlainTextEdit* view);

class TQVXPrinoutsForm : public QWidget {
  Q_OBJECT

 public:
  explicit TQVXPrinoutsForm(TUserPrompts& prompts, QWidget* parent = nullptr);
  ~TQVXPrinoutsForm() override;

  TPrintoutsBrowser& Browser() { return browser_; }
  PrintoutsTableModel& FilesModel() { return *filesModel_; }
  PrintoutsTableModel& ReceiptsModel() { return *receiptsModel_; }

  // The browser's LoadSource with the controls brought up to date afterwards, also when it
  // failed; the error then reaches the caller.
  void LoadSource();
  // Opens an electronic-copy (true) or fiscal-memory directory in place; errors are shown.
  bool OpenDirectory(const QString& dir, bool isECopy);
  // Sends the browser's progress to StatusMessage (the main window's status bar).
  void ReportProgressToStatus();

  // What printing shows for the active tab, and its title. For the search tab the caller
  // asks "Wybór wydruku" first and passes the answer.
  std::optional<TStringList> CurrentViewLines(TPrintChoice choice);
  QString CurrentViewTitle();
  // The lines printing shows: on the search tab after asking ChoosePrintMode which printouts;
  // none when the question was cancelled or the view is empty.
  std::optional<TStringList> AskCurrentViewLines();
  // The question "Wybór wydruku"; by default the dialog.
  std::function<TPrintChoice()> ChoosePrintMode;

  // The file "Zapisz" writes to; by default the save dialog. Empty means cancelled.
  std::function<QString()> AskReportFileName;

 signals:
  void StatusMessage(const QString& text);

 public slots:
  void FiltrBTClick();
  void SaveReportBTClick();
  void SearchBTClick();
  void DevicesCBChange(int index);
  void ViewTypeCBChange(int index);
  // "Weryfikacja": the chooser, then the daily-report window or the file check, against the
  // printer link of the main window the browser lies in.
  void VerifyBTClick();
  // "Sprawdź": the selected printout in a receipt window.
  void CheckReceiptBTClick();
  // The goods list belongs to the printing windows; until they come the button does nothing.
  void PLUListBTClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs a handler of the browser with the lists' views told of the change, the controls
  // brought up to date afterwards, and an error shown as the application shows errors.
  bool Run(const std::function<void()>& handler);
  void ReadControls();
  void ShowControls();
  void ShowFileText();
  void ShowReceiptText();
  void SelectRow(QTableView* view, std::size_t row);
  void FileRowChanged(int row);
  void ReceiptRowChanged(int row);
  QString DefaultReportFileName();

  std::unique_ptr<Ui::TQVXPrinoutsForm> ui_;
  TUserPrompts& prompts_;
  TPrintoutsBrowser browser_;
  PrintoutsTableModel* filesModel_ = nullptr;
  PrintoutsTableModel* receiptsModel_ = nullptr;
  bool syncing_ = false;  // the controls are being set from the browser
};

}  // namespace quorvel::ui
