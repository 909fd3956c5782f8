// The question before printing the search results: the current printout or all found ones.
#pragma once

#include <QDialog>

class QRadioButton;

namespace quorvel::ui {

class TQVXSelectPrintModeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TQVXSelectPrintModeForm(QWidget* parent = nullptr);
  // "Wszystkie dokumenty" rather than "Aktualny dokument".
  bool AllChosen() const;

 private:
  QRadioButton* current_;
  QRadioButton* all_;
};

}  // namespace quorvel::ui
