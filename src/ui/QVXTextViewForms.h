// A child window that shows a text file as it is: read-only, monospace, no wrapping, both
// scroll bars; the file's Windows-1250 bytes shown as Unicode.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace quorvel::ui {

class TQVXTextViewForm : public QWidget {
  Q_OBJECT
 public:
  explicit TQVXTextViewForm(QWidget* parent = nullptr);
  // Loads `fileName` and takes its full name as caption. A file that cannot be read shows why.
  void LoadFile(const QString& fileName);
  QPlainTextEdit* Memo() const { return memo_; }

 private:
  QPlainTextEdit* memo_;
};

}  // namespace quorvel::ui
