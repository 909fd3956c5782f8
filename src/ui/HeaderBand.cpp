/*
 * A dialog header: a white band with black text, a larger bold caption, a word-wrapped comment
 * indented under it and an optional picture on the right. The accessors read and write the two
 * labels.
 */
#include "HeaderBand.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace quorvel::ui {

THeaderBand::THeaderBand(const QString& caption, const QString& comment, const QString& icon, QWidget* parent)
    : QWidget(parent), caption_(new QLabel(caption, this)), comment_(new QLabel(comment, this)) {
  setObjectName("HeaderBand");
  // Needed for the white Window colour to be painted behind the labels.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  caption_->setObjectName("HeaderCaption");
  QFont bold = caption_->font();
  bold.setBold(true);
  // 15% larger, so a 10-point font becomes 11.5 points.
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  caption_->setFont(bold);
  comment_->setObjectName("HeaderComment");
  comment_->setWordWrap(true);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(caption_);
  auto* indent = new QHBoxLayout;
  indent->addSpacing(16);
  // Stretch 1 gives the comment the remaining width to wrap in.
  indent->addWidget(comment_, 1);
  texts->addLayout(indent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->addLayout(texts, 1);
  // With an empty icon path, no picture label is made.
  if (!icon.isEmpty()) {
    auto* picture = new QLabel(this);
    picture->setPixmap(QIcon(icon).pixmap(40, 40));
    row->addWidget(picture);
  }
  setMinimumHeight(58);
}

void THeaderBand::SetCaption(const QString& caption) { caption_->setText(caption); }
QString THeaderBand::Caption() const { return caption_->text(); }
void THeaderBand::SetComment(const QString& comment) { comment_->setText(comment); }
QString THeaderBand::Comment() const { return comment_->text(); }

}  // namespace quorvel::ui
