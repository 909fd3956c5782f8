#include "QVXSelectPrintModeForms.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "HeaderBand.h"
#include "QtText.h"

namespace quorvel::ui {

TQVXSelectPrintModeForm::TQVXSelectPrintModeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("QVXSelectPrintModeForm");
  setWindowTitle(QStringLiteral("Wybór wydruku"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  layout->addWidget(new THeaderBand(QStringLiteral("Wybór wydruku"), QStringLiteral("Wybór zakresu drukowania"),
                                    ":/icons/print.svg", this));
  auto* options = new QVBoxLayout;
  options->setContentsMargins(24, 12, 24, 12);
  current_ = new QRadioButton(QStringLiteral("Aktualny dokument"), this);
  current_->setObjectName("CurrentRB");
  all_ = new QRadioButton(QStringLiteral("Wszystkie dokumenty"), this);
  all_->setObjectName("AllRB");
  all_->setChecked(true);
  options->addWidget(current_);
  options->addWidget(all_);
  layout->addLayout(options);
  layout->addStretch(1);
  auto* buttons = new QDialogButtonBox(this);
  buttons->setContentsMargins(12, 0, 12, 0);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("OKBT");
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole)->setObjectName("CancelBT");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setFixedSize(380, 230);
  NameControlsForAccessibility(*this);
}

bool TQVXSelectPrintModeForm::AllChosen() const { return all_->isChecked(); }

}  // namespace quorvel::ui
