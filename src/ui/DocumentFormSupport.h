// What the two verification windows share: the pickers' values as the core's day numbers and
// day fractions, and the placement of a child window of the main window's frame.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include "base/DateTime.h"

class QWidget;

namespace quorvel::ui {

QDate DateOfDay(TDateTime value);
TDateTime DayOfDate(const QDate& date);
// A day fraction to the millisecond, and back.
QTime TimeOfFraction(TDateTime value);
TDateTime FractionOfTime(const QTime& time);

// A window shown inside the frame is placed by the sub-window around it: these store and restore
// that one's position and size (QSettings, organization "VELKORA", application "Quorvel", group
// `componentName`). A window that stands alone stores its own.
void RestoreChildPlacement(QWidget& window, const QString& componentName);
void StoreChildPlacement(const QWidget& window, const QString& componentName);

}  // namespace quorvel::ui
