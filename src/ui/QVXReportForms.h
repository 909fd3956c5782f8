// The daily-report verification window: the totals of a printed daily report as the user reads
// them from paper or as the browser fills them from the electronic copy, "Sprawdź" against the
// fiscal printer, and the ".drp" document. The window shows a TDailyReportDocument and calls it.
#pragma once

#include <filesystem>
#include <utility>
#include <vector>

#include "DocumentFormSupport.h"
#include "import/DailyReportDocument.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace quorvel {
class TFPrinter;
class TUserPrompts;
}  // namespace quorvel

namespace quorvel::ui {

class THeaderBand;
class TQVXMainForm;

class TQVXReportForm : public TPlacedChildForm {
  Q_OBJECT
 public:
  // `printer` is the main window's printer link; none makes every check negative.
  TQVXReportForm(TFPrinter* printer, TUserPrompts& prompts, QWidget* parent = nullptr);

  TDailyReportDocument& Document() { return document_; }

  void ShowDailyRecord(const RFMRecord& record, std::string_view uniqueNo, std::string_view controlNo);
  // Shows what the document holds now (after the browser filled it).
  void ShowControls();
  // The ".drp" document; errors reach the caller.
  void SaveReport(const std::filesystem::path& file);
  // False, with the message shown, when the file does not read.
  bool LoadReport(const std::filesystem::path& file);

  THeaderBand* Header;
  QDateEdit* PrintoutDatePicker;
  QTimeEdit* PrintoutTimePicker;
  QLabel* VerificationLabel;
  QPushButton* SpeedButton2;
  // Every edit, by its component name (the hidden totaliser edits too).
  QLineEdit* Edit(const QString& name) const;

 public slots:
  void SpeedButton2Click();

 private:
  void ReadControls();

  TDailyReportDocument document_;
  std::vector<std::pair<QLineEdit*, AnsiString*>> edits_;
  TFPrinter* printer_;
  TUserPrompts& prompts_;
};

// An empty daily-report window as a child of the main window, checking against its printer link.
TQVXReportForm* NewReportForm(TQVXMainForm& main);

}  // namespace quorvel::ui
