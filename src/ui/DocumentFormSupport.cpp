/*
 * Converts the core's TDateTime, a day number with the time as its fraction, to and from Qt dates
 * and times. It keeps window placement in QSettings under a component name and builds the pickers,
 * captions, bold labels and check button that the verification windows share. TPlacedChildForm
 * ties placement to the window's life: placement is restored once on the first show and stored on
 * each close.
 */
#include "DocumentFormSupport.h"

#include <QDateEdit>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTimeEdit>
#include <QTimer>
#include <cmath>

namespace quorvel::ui {

QDate DateOfDay(TDateTime value) {
  const TDateParts p = DecodeDateTime(value);
  // Only the date parts are used; the time is dropped.
  return QDate(p.Year, p.Month, p.Day);
}

TDateTime DayOfDate(const QDate& date) { return EncodeDate(date.year(), date.month(), date.day()); }

QTime TimeOfFraction(TDateTime value) {
  // floor keeps the fraction in [0, 1) for negative values too: -0.25 gives 0.75, which is 18:00.
  const double fraction = value - std::floor(value);
  // The modulo turns a fraction that rounds to a full day into midnight; 0.5 gives 43200000 ms,
  // which is 12:00.
  const int ms = static_cast<int>(std::lround(fraction * 86400000.0)) % 86400000;
  return QTime::fromMSecsSinceStartOfDay(ms);
}

// 12:00 gives 0.5.
TDateTime FractionOfTime(const QTime& time) { return time.msecsSinceStartOfDay() / 86400000.0; }

QWidget& PlacedWidget(QWidget& window) {
  // qobject_cast gives null when there is no parent or the parent is not a sub-window.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window.parentWidget())) return *sub;
  return window;
}

void RestoreChildPlacement(QWidget& window, const QString& componentName) {
  QSettings settings(QStringLiteral("VELKORA"), QStringLiteral("Quorvel"));
  settings.beginGroup(componentName);
  const QPoint pos = settings.value(QStringLiteral("Pos")).toPoint();
  const QSize size = settings.value(QStringLiteral("Size")).toSize();
  // Nothing stored yet reads as an invalid size, so the window keeps its default placement.
  if (!size.isValid()) return;
  QWidget& placed = PlacedWidget(window);
  placed.resize(size);
  placed.move(pos);
}

void StoreChildPlacement(const QWidget& window, const QString& componentName) {
  QSettings settings(QStringLiteral("VELKORA"), QStringLiteral("Quorvel"));
  settings.beginGroup(componentName);
  // const_cast is used only to reach PlacedWidget; the widget is read, not changed.
  const QWidget& placed = PlacedWidget(const_cast<QWidget&>(window));
  settings.setValue(QStringLiteral("Pos"), placed.pos());
  settings.setValue(QStringLiteral("Size"), placed.size());
}

QDateEdit* NewPrintoutDatePicker(QWidget* parent) {
  auto* picker = new QDateEdit(parent);
  picker->setObjectName("PrintoutDatePicker");
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  return picker;
}

QTimeEdit* NewPrintoutTimePicker(QWidget* parent) {
  auto* picker = new QTimeEdit(parent);
  picker->setObjectName("PrintoutTimePicker");
  picker->setDisplayFormat(QStringLiteral("HH:mm"));
  return picker;
}

QLabel* NewCaption(const QString& text, const QString& name, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

QLabel* NewBoldLabel(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

QPushButton* NewCheckButton(const QString& icon, QWidget* parent) {
  auto* button = new QPushButton(QStringLiteral("Sprawdź"), parent);
  button->setObjectName("SpeedButton2");
  button->setIcon(QIcon(icon));
  return button;
}

TPlacedChildForm::TPlacedChildForm(const QString& componentName, QWidget* parent) : QWidget(parent) {
  setObjectName(componentName);
}

void TPlacedChildForm::showEvent(QShowEvent* event) {
  // placed_ limits restoring to the first show. The zero timer runs the restore once control
  // returns to the event loop, and it is dropped if the form is destroyed first.
  if (!placed_) {
    placed_ = true;
    QTimer::singleShot(0, this, [this] { RestoreChildPlacement(*this, objectName()); });
  }
  QWidget::showEvent(event);
}

void TPlacedChildForm::closeEvent(QCloseEvent* event) {
  // Stored on every close, so the next first show takes the latest placement.
  StoreChildPlacement(*this, objectName());
  QWidget::closeEvent(event);
}

}  // namespace quorvel::ui
