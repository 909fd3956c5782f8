/*
 * Names widgets for screen readers from the text a person sees. Labels name their buddies, buttons
 * take their own text, group boxes take their title, and a box's sole direct item view takes the
 * box's title. A name already set is never replaced, so labels, which are handled first, win over
 * a buddy button's own text. The file also picks the monospace face for text views and converts
 * Windows-1250 text through UTF-8.
 */
#include "AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include "base/Cp1250.h"

namespace quorvel {

namespace {

QString Caption(QString text) {
  // Every "&" is removed, then one trailing colon: " &Kwota : " becomes "Kwota".
  text.remove('&');
  text = text.trimmed();
  if (text.endsWith(':')) text.chop(1);
  return text.trimmed();
}

}  // namespace

void NameControlsByCaptions(QWidget* root) {
  for (QLabel* label : root->findChildren<QLabel*>())
    if (QWidget* buddy = label->buddy(); buddy && buddy->accessibleName().isEmpty())
      buddy->setAccessibleName(Caption(label->text()));
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
    if (button->accessibleName().isEmpty() && !button->text().isEmpty()) button->setAccessibleName(Caption(button->text()));
  for (QGroupBox* box : root->findChildren<QGroupBox*>()) {
    if (box->accessibleName().isEmpty()) box->setAccessibleName(Caption(box->title()));
    // A grid alone in its panel is named by the panel.
    const auto views = box->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly);
    if (views.size() == 1 && views[0]->accessibleName().isEmpty()) views[0]->setAccessibleName(Caption(box->title()));
  }
}

QFont TextViewFont() {
  const QString family =
      QFontDatabase::families().contains(QStringLiteral("Courier New")) ? QStringLiteral("Courier New")
                                                                         : QStringLiteral("Liberation Mono");
  QFont font(family);
  // The style hint and fixed pitch ask for a monospace match if the chosen family cannot be
  // loaded.
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

QString FromCp1250(std::string_view text) { return QString::fromStdString(Cp1250ToUtf8(text)); }

std::string ToCp1250(const QString& text) { return Utf8ToCp1250(text.toStdString()); }

}  // namespace quorvel
