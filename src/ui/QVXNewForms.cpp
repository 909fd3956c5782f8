#include "QVXNewForms.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "HeaderBand.h"
#include "QtText.h"

namespace quorvel::ui {

TQVXNewForm::TQVXNewForm(QWidget* parent) : QDialog(parent) {
  setObjectName("QVXNewForm");
  setWindowTitle(QStringLiteral("Nowy"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  layout->addWidget(new THeaderBand(QStringLiteral("Wybór typu dokumentu"),
                                    QStringLiteral("Wybierz jaki dokument chcesz utworzyć."), ":/icons/new.svg", this));
  auto* options = new QVBoxLayout;
  options->setContentsMargins(24, 12, 24, 12);
  receipt_ = new QRadioButton(QStringLiteral("Paragon lub faktura"), this);
  receipt_->setObjectName("ReceiptRB");
  receipt_->setChecked(true);
  report_ = new QRadioButton(QStringLiteral("Raport dobowy"), this);
  report_->setObjectName("ReportRB");
  options->addWidget(receipt_);
  options->addWidget(report_);
  layout->addLayout(options);
  layout->addStretch(1);
  auto* buttons = new QDialogButtonBox(this);
  buttons->setContentsMargins(12, 0, 12, 0);
  QPushButton* open = buttons->addButton(QStringLiteral("Otwórz"), QDialogButtonBox::AcceptRole);
  open->setObjectName("OpenBT");
  open->setDefault(true);
  buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole)->setObjectName("CancelBT");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setFixedSize(380, 230);
  NameControlsForAccessibility(*this);
}

bool TQVXNewForm::ReceiptChosen() const { return receipt_->isChecked(); }

}  // namespace quorvel::ui
