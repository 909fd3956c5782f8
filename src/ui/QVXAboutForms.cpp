/*
 * Builds the fixed-size about dialog: a header band with the program caption and icon, a separator
 * line, a wrapped description and a single OK button that accepts. The help keyword property lets
 * F1 open the matching help topic while this dialog is the modal one.
 */
#include "QVXAboutForms.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "HeaderBand.h"
#include "QVXMainForms.h"
#include "QtText.h"

namespace quorvel::ui {

TQVXAboutForm::TQVXAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName("QVXAboutForm");
  setWindowTitle(QStringLiteral("O programie"));
  setProperty(kHelpKeywordProperty, QStringLiteral("O programie"));
  auto* layout = new QVBoxLayout(this);
  // No side or top margin, so the header band runs to the dialog's edges; only the bottom keeps 12
  // pixels under the button row.
  layout->setContentsMargins(0, 0, 0, 12);
  layout->addWidget(new THeaderBand(QString::fromLatin1(kMainCaption), QStringLiteral("Przegladarka wydruków fiskalnych"),
                                    ":/icons/quorvel.svg", this));
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  auto* text = new QLabel(
      QStringLiteral("Przeglądarka archiwum pamięci fiskalnej i kopii elektronicznej kas rejestrujących, "
                     "drukarek fiskalnych i taksometrów: odczyt z urządzenia, wyszukiwanie wydruków, "
                     "raporty dobowe i okresowe, weryfikacja i nagrywanie archiwum na płytę.<br><br>"
                     "Copyright © VELKORA SA"),
      this);
  text->setObjectName("AboutText");
  text->setWordWrap(true);
  text->setContentsMargins(16, 8, 16, 8);
  // Stretch factor 1 gives the text all the height that the header and the buttons leave.
  layout->addWidget(text, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("OkBT");
  ok->setDefault(true);
  buttons->setContentsMargins(12, 0, 12, 0);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  setFixedSize(460, 260);
  NameControlsForAccessibility(*this);
}

}  // namespace quorvel::ui
