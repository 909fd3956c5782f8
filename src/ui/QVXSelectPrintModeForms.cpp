/*
 * Asks before printing whether to print the current document or all of them, and preselects "all".
 * After the dialog closes, AllChosen reads the radio button.
 */
#include "QVXSelectPrintModeForms.h"

#include <QRadioButton>

#include "ChoiceDialog.h"
#include "HeaderBand.h"

namespace quorvel::ui {

TQVXSelectPrintModeForm::TQVXSelectPrintModeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("QVXSelectPrintModeForm");
  setWindowTitle(QStringLiteral("Wybór wydruku"));
  auto* header = new THeaderBand(QStringLiteral("Wybór wydruku"), QStringLiteral("Wybór zakresu drukowania"),
                                 ":/icons/print.svg", this);
  current_ = new QRadioButton(QStringLiteral("Aktualny dokument"), this);
  current_->setObjectName("CurrentRB");
  all_ = new QRadioButton(QStringLiteral("Wszystkie dokumenty"), this);
  all_->setObjectName("AllRB");
  // Preselected, so pressing OK straight away chooses all documents.
  all_->setChecked(true);
  LayOutChoiceDialog(*this, header, {current_, all_}, NewAcceptCancelButtons(*this, QStringLiteral("OK"), "OKBT"),
                     QSize(380, 230));
}

bool TQVXSelectPrintModeForm::AllChosen() const { return all_->isChecked(); }

}  // namespace quorvel::ui
