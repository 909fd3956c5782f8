/*
 * Builds a read-only text viewer: the constructor fills the widget edge to edge with one
 * plain-text editor. LoadFile replaces the editor's text with the file's bytes, converted from
 * Windows-1250 by FromCp.
 */
#include "QVXTextViewForms.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "QtText.h"

namespace quorvel::ui {

TQVXTextViewForm::TQVXTextViewForm(QWidget* parent) : QWidget(parent), memo_(new QPlainTextEdit(this)) {
  setObjectName("QVXTextViewForm");
  memo_->setObjectName("Memo");
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setFont(MonospaceFont());
  memo_->setAccessibleName(QStringLiteral("Treść pliku"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo_);
  resize(640, 420);
}

void TQVXTextViewForm::LoadFile(const QString& fileName) {
  // The absolute path is both the caption and the path opened, so a relative name shows where it
  // was resolved.
  const QString full = QFileInfo(fileName).absoluteFilePath();
  setWindowTitle(full);
  QFile file(full);
  // On failure the editor holds a message with the full path in place of the contents, and the
  // caption is already set.
  if (!file.open(QIODevice::ReadOnly)) {
    memo_->setPlainText(QStringLiteral("Nie można odczytać pliku %1.").arg(full));
    return;
  }
  const QByteArray bytes = file.readAll();
  memo_->setPlainText(FromCp(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

}  // namespace quorvel::ui
