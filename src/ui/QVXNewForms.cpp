/*
 * Builds the "Nowy" dialog: a header band, two radio buttons and an "Otwórz"/cancel pair laid out
 * by the shared choice-dialog helper; after the dialog closes, ReceiptChosen tells which document
 * kind was picked.
 */
#include "QVXNewForms.h"

#include <QRadioButton>

#include "ChoiceDialog.h"
#include "HeaderBand.h"

namespace quorvel::ui {

TQVXNewForm::TQVXNewForm(QWidget* parent) : QDialog(parent) {
  setObjectName("QVXNewForm");
  setWindowTitle(QStringLiteral("Nowy"));
  auto* header = new THeaderBand(QStringLiteral("Wybór typu dokumentu"),
                                 QStringLiteral("Wybierz jaki dokument chcesz utworzyć."), ":/icons/new.svg", this);
  receipt_ = new QRadioButton(QStringLiteral("Paragon lub faktura"), this);
  receipt_->setObjectName("ReceiptRB");
  // Checked from the start, so the dialog always offers a choice; a false ReceiptChosen then means
  // "Raport dobowy".
  receipt_->setChecked(true);
  report_ = new QRadioButton(QStringLiteral("Raport dobowy"), this);
  report_->setObjectName("ReportRB");
  LayOutChoiceDialog(*this, header, {receipt_, report_}, NewAcceptCancelButtons(*this, QStringLiteral("Otwórz"), "OpenBT"),
                     QSize(380, 230));
}

bool TQVXNewForm::ReceiptChosen() const { return receipt_->isChecked(); }

}  // namespace quorvel::ui
