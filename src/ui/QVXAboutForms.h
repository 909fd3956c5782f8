// The about box: the program's name and version, what it is for, and who made it.
#pragma once

#include <QDialog>

namespace quorvel::ui {

class TQVXAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TQVXAboutForm(QWidget* parent = nullptr);
};

}  // namespace quorvel::ui
