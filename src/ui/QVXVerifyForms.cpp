/*
 * Implements the two verification dialogs. TQVXVerifyTypeForm pre-checks one of two radio buttons
 * from a default TVerifyTypeChoice, and Execute returns the checked option, or nothing when the
 * dialog is not accepted. TQVXVerifyFileForm first shows a default TVerifyFileState. ShowProgress
 * puts it on screen without blocking while a check runs, HideProgress takes it down, and
 * ShowResult refills it and blocks until it is closed. Each text arrives as Windows-1250 and goes
 * through FromCp.
 */
#include "QVXVerifyForms.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ChoiceDialog.h"
#include "DocumentFormSupport.h"
#include "HeaderBand.h"
#include "QtText.h"

namespace quorvel::ui {

// ---- the chooser ----

TQVXVerifyTypeForm::TQVXVerifyTypeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("QVXVerifyTypeForm");
  setWindowTitle(FromCp(TVerifyTypeChoice::Caption()));
  auto* header = new THeaderBand(FromCp(TVerifyTypeChoice::Caption()), FromCp(TVerifyTypeChoice::Comment()),
                                 QStringLiteral(":/icons/receipt.svg"), this);
  header->setObjectName("Header");
  ECopyFileRB = new QRadioButton(FromCp(TVerifyTypeChoice::OptionText(TVerifyTypeChoice::ECopyFile)), this);
  ECopyFileRB->setObjectName("ECopyFileRB");
  DailyReportRB = new QRadioButton(FromCp(TVerifyTypeChoice::OptionText(TVerifyTypeChoice::DailyReport)), this);
  DailyReportRB->setObjectName("DailyReportRB");
  (TVerifyTypeChoice().Selected == TVerifyTypeChoice::DailyReport ? DailyReportRB : ECopyFileRB)->setChecked(true);
  QDialogButtonBox* buttons = NewAcceptCancelButtons(*this, QStringLiteral("OK"), "OKBT");
  // findChild returns null when no child has the name, so both pointers depend on the object names
  // that NewAcceptCancelButtons gives its buttons.
  OKBT = buttons->findChild<QPushButton*>("OKBT");
  CancelBT = buttons->findChild<QPushButton*>("CancelBT");
  LayOutChoiceDialog(*this, header, {ECopyFileRB, DailyReportRB}, buttons, QSize(380, 220));
}

TVerifyTypeChoice::TOption TQVXVerifyTypeForm::Selected() const {
  // ECopyFile is also the answer when neither button is checked.
  return DailyReportRB->isChecked() ? TVerifyTypeChoice::DailyReport : TVerifyTypeChoice::ECopyFile;
}

std::optional<TVerifyTypeChoice::TOption> TQVXVerifyTypeForm::Execute() {
  if (exec() != QDialog::Accepted) return std::nullopt;
  return Selected();
}

// ---- the file check's progress and result ----

TQVXVerifyFileForm::TQVXVerifyFileForm(QWidget* parent) : QDialog(parent) {
  setObjectName("QVXVerifyFileForm");
  // A default-constructed state gives the first texts; Show near the end fills every label from
  // it, so all widgets must exist before that call.
  const TVerifyFileState state;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  Header = new THeaderBand(FromCp(state.Title), FromCp(state.Comment), QStringLiteral(":/icons/ecopy.svg"), this);
  Header->setObjectName("Header");
  layout->addWidget(Header);
  auto* status = new QHBoxLayout;
  status->setContentsMargins(24, 14, 24, 14);
  StatusCaption = new QLabel(this);
  StatusCaption->setObjectName("StatusCaption");
  StatusLabel = NewBoldLabel(QStringLiteral("StatusLabel"), this);
  StatusCaption->setBuddy(StatusLabel);
  status->addWidget(StatusCaption);
  status->addWidget(StatusLabel, 1);
  layout->addLayout(status);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(12, 0, 12, 0);
  OKBT = new QPushButton(QStringLiteral("OK"), this);
  OKBT->setObjectName("OKBT");
  OKBT->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(OKBT);
  layout->addLayout(buttons);
  connect(OKBT, &QPushButton::clicked, this, &QDialog::accept);
  Show(state);
  setFixedSize(420, 200);
}

void TQVXVerifyFileForm::Show(const TVerifyFileState& state) {
  setWindowTitle(FromCp(state.Caption));
  Header->SetCaption(FromCp(state.Title));
  Header->SetComment(FromCp(state.Comment));
  StatusCaption->setText(FromCp(state.StatusCaption));
  StatusLabel->setText(FromCp(state.Status));
  StatusLabel->setAccessibleName(FromCp(state.StatusCaption));
  OKBT->setEnabled(state.OKEnabled);
  OKBT->setAccessibleName(OKBT->text());
}

void TQVXVerifyFileForm::ShowProgress(const TVerifyFileState& state) {
  Show(state);
  // Clears modality so that show() returns at once and the caller can go on with the check while
  // the window stays up.
  setModal(false);
  show();
  // The window paints before the printer takes the line for the length of the check.
  repaint();
  // Delivers the pending paint and layout events while keys and clicks stay queued, so nothing in
  // the windows reacts during the check.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQVXVerifyFileForm::HideProgress() { hide(); }

void TQVXVerifyFileForm::ShowResult(const TVerifyFileState& state) {
  Show(state);
  // exec runs its own event loop until OK accepts the dialog or the window is closed.
  exec();
}

}  // namespace quorvel::ui
