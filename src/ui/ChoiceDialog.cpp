/*
 * Builds the shared parts of small modal dialogs: an accept and cancel button box wired to accept
 * and reject the dialog, and a fixed-size layout with a header band, an indented column of radio
 * options and the buttons at the foot.
 */
#include "ChoiceDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "QtText.h"

namespace quorvel::ui {

QDialogButtonBox* NewAcceptCancelButtons(QDialog& dialog, const QString& acceptText, const char* acceptName) {
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* accept = buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
  accept->setObjectName(acceptName);
  // Made the default button, so Enter accepts the dialog.
  accept->setDefault(true);
  buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole)->setObjectName("CancelBT");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

void LayOutChoiceDialog(QDialog& dialog, QWidget* header, std::initializer_list<QRadioButton*> options,
                        QDialogButtonBox* buttons, QSize size) {
  auto* layout = new QVBoxLayout(&dialog);
  // No top or side margin, so the header spans the dialog's full width.
  layout->setContentsMargins(0, 0, 0, 12);
  layout->addWidget(header);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(24, 12, 24, 12);
  for (QRadioButton* option : options) column->addWidget(option);
  layout->addLayout(column);
  // The stretch pushes the buttons to the bottom of the fixed size.
  layout->addStretch(1);
  buttons->setContentsMargins(12, 0, 12, 0);
  layout->addWidget(buttons);
  dialog.setFixedSize(size);
  NameControlsForAccessibility(dialog);
}

}  // namespace quorvel::ui
