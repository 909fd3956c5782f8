// What the two verification windows share: the pickers' values as the core's day numbers and
// day fractions, the printout date and time pickers, the placement of a child window of the
// main window's frame, and the captions, bold labels and "Sprawdź" button they build alike.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QWidget>

#include "base/DateTime.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace quorvel::ui {

QDate DateOfDay(TDateTime value);
TDateTime DayOfDate(const QDate& date);
// A day fraction to the millisecond, and back.
QTime TimeOfFraction(TDateTime value);
TDateTime FractionOfTime(const QTime& time);

// What places `window`: the sub-window around it inside the main window's frame, else itself.
QWidget& PlacedWidget(QWidget& window);

// A window shown inside the frame is placed by the sub-window around it: these store and restore
// that one's position and size (QSettings, organization "VELKORA", application "Quorvel", group
// `componentName`). A window that stands alone stores its own.
void RestoreChildPlacement(QWidget& window, const QString& componentName);
void StoreChildPlacement(const QWidget& window, const QString& componentName);

// The "Data wydruku" and "Czas wydruku" pickers of a printed document.
QDateEdit* NewPrintoutDatePicker(QWidget* parent);
QTimeEdit* NewPrintoutTimePicker(QWidget* parent);

// A field's caption, named `name`, whose mnemonic moves the focus to `buddy`.
QLabel* NewCaption(const QString& text, const QString& name, QWidget* buddy, QWidget* parent);
// A label in bold: the outcome of a check, read at a glance.
QLabel* NewBoldLabel(const QString& name, QWidget* parent);
// The "Sprawdź" button that checks a document against the fiscal printer.
QPushButton* NewCheckButton(const QString& icon, QWidget* parent);

// A verification window inside the main window's frame, named by its component name: it takes
// its stored placement once, after the frame has put its sub-window around it and sized it, and
// stores the placement again when it closes.
class TPlacedChildForm : public QWidget {
  Q_OBJECT
 protected:
  TPlacedChildForm(const QString& componentName, QWidget* parent);
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool placed_ = false;
};

}  // namespace quorvel::ui
