// Screen readers and the tests find a control by what the person reads beside it: a button or
// check box by its caption, a field by the label whose buddy it is, a grid by its panel's title.
#pragma once

#include <QFont>
#include <QString>
#include <string>
#include <string_view>

class QWidget;

namespace quorvel {

// Gives every control under `root` that has no accessible name yet the caption it shows or is
// shown with ("&" and a trailing ":" left out, blanks trimmed).
void NameControlsByCaptions(QWidget* root);

// The monospace face of the text views: "Courier New" where present, else Liberation Mono.
QFont TextViewFont();

// Windows-1250 text of the core shown in a control, and typed text given back to the core.
QString FromCp1250(std::string_view text);
std::string ToCp1250(const QString& text);

}  // namespace quorvel
