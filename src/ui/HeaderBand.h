// The white band at the top of the program's dialogs: a bold caption, a comment line under it
// and the dialog's picture on the right.
#pragma once

#include <QWidget>

class QLabel;

namespace quorvel::ui {

class THeaderBand : public QWidget {
  Q_OBJECT
 public:
  THeaderBand(const QString& caption, const QString& comment, const QString& icon, QWidget* parent = nullptr);
  void SetCaption(const QString& caption);
  QString Caption() const;
  void SetComment(const QString& comment);
  QString Comment() const;
  QLabel* CommentLabel() const { return comment_; }

 private:
  QLabel* caption_;
  QLabel* comment_;
};

}  // namespace quorvel::ui
