// What the small modal dialogs share: the accept and "Anuluj" buttons, and the look of a dialog
// that asks for one of a few options under a header band.
#pragma once

#include <QSize>
#include <QString>
#include <initializer_list>

class QDialog;
class QDialogButtonBox;
class QRadioButton;
class QWidget;

namespace quorvel::ui {

// The accept button (`acceptText`, named `acceptName`, the default one) and "Anuluj" (named
// "CancelBT"), accepting and rejecting `dialog`.
QDialogButtonBox* NewAcceptCancelButtons(QDialog& dialog, const QString& acceptText, const char* acceptName);

// Lays `dialog` out as a choice: `header` across the top, the options in an indented column, the
// buttons at the bottom; the dialog keeps `size`.
void LayOutChoiceDialog(QDialog& dialog, QWidget* header, std::initializer_list<QRadioButton*> options,
                        QDialogButtonBox* buttons, QSize size);

}  // namespace quorvel::ui
