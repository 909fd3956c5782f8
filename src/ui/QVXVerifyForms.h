// The two small dialogs of the browser's "Weryfikacja": the chooser between the daily-report and
// the whole-file check, and the progress window of the file check, which then shows the result.
#pragma once

#include <QDialog>
#include <optional>

#include "import/PrintoutsVerification.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace quorvel::ui {

class THeaderBand;

class TQVXVerifyTypeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TQVXVerifyTypeForm(QWidget* parent = nullptr);
  // Shows the dialog modally: the chosen check, or none for "Anuluj".
  std::optional<TVerifyTypeChoice::TOption> Execute();
  TVerifyTypeChoice::TOption Selected() const;

  QRadioButton* ECopyFileRB;
  QRadioButton* DailyReportRB;
  QPushButton* OKBT;
  QPushButton* CancelBT;
};

class TQVXVerifyFileForm : public QDialog, public TVerifyFileView {
  Q_OBJECT
 public:
  explicit TQVXVerifyFileForm(QWidget* parent = nullptr);

  // Shown without waiting and painted before the printer is asked.
  void ShowProgress(const TVerifyFileState& state) override;
  void HideProgress() override;
  // Shown modally until "OK".
  void ShowResult(const TVerifyFileState& state) override;

  THeaderBand* Header;
  QLabel* StatusCaption;
  QLabel* StatusLabel;
  QPushButton* OKBT;

 private:
  void Show(const TVerifyFileState& state);
};

}  // namespace quorvel::ui
