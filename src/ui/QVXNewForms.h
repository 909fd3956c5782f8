// The small dialog of "Nowy": which kind of document to create.
#pragma once

#include <QDialog>

class QRadioButton;

namespace quorvel::ui {

class TQVXNewForm : public QDialog {
  Q_OBJECT
 public:
  explicit TQVXNewForm(QWidget* parent = nullptr);
  // "Paragon lub faktura" rather than "Raport dobowy".
  bool ReceiptChosen() const;

 private:
  QRadioButton* receipt_;
  QRadioButton* report_;
};

}  // namespace quorvel::ui
