// The edge between the core's Windows-1250 texts and Qt's strings, and the few looks every
// window shares: the monospace font of text views and the window placement store.
#pragma once

#include <QFont>
#include <QString>
#include <string>
#include <string_view>

class QWidget;

namespace quorvel::ui {

// Windows-1250 bytes shown as Unicode, and back (characters the code page lacks become "?").
QString FromCp(std::string_view text);
std::string ToCp(const QString& text);

// "Courier New" where the machine has it, else Liberation Mono (which has the Polish letters).
QFont MonospaceFont(int pointSize = 10);

// Window placement, one QSettings group per window component name (organization "VELKORA",
// application "Quorvel"). Restore does nothing for a window never stored.
void RestorePlacement(QWidget& window, const QString& componentName);
void StorePlacement(const QWidget& window, const QString& componentName);

// Registers the icons of the window library (once).
void InitResources();

// Loads Qt's own texts in Polish (qtbase_pl.qm of Qt's translations folder), once.
void InstallPolishQtTexts();

// Gives every button, check box and action-bound control without one its caption (without the
// access-key "&") as accessible name, and fields the caption of their label buddy.
void NameControlsForAccessibility(QWidget& root);

}  // namespace quorvel::ui
