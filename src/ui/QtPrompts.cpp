/*
 * Implements the core's TUserPrompts with Qt. Message boxes use the active window as parent and
 * take the given caption, or the application's display name when it is empty. The counter busy_
 * tracks nesting, so each SetBusyCursor(true) pushes one wait cursor and each false pops one.
 * Dialogs shown while busy push an arrow cursor on top. PumpMessages handles pending events under
 * an application-wide filter that swallows user input and records Escape, and UserBreakPressed
 * reports that Escape once.
 */
#include "QtPrompts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "PortSetupDialog.h"
#include "QtText.h"
#include "base/Cp1250.h"

namespace quorvel::ui {

namespace {

QString CaptionOr(std::string_view caption) {
  return caption.empty() ? QApplication::applicationDisplayName() : FromCp(caption);
}

bool IsUserInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

TQtPrompts::TQtPrompts(QObject* parent) : QObject(parent) {}

// Pops each wait cursor this object still holds, so none outlives it.
TQtPrompts::~TQtPrompts() {
  while (busy_ > 0) SetBusyCursor(false);
}

void TQtPrompts::ShowMessage(std::string_view text, std::string_view caption, TMessageKind kind) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(CaptionOr(caption));
  box.setText(FromCp(text));
  switch (kind) {
    case TMessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case TMessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TMessageKind::Confirmation: box.setIcon(QMessageBox::Question); break;
  }
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  // A notice in the middle of long work shows the normal cursor over it.
  if (busy_ > 0) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (busy_ > 0) QApplication::restoreOverrideCursor();
}

bool TQtPrompts::AskYesNo(std::string_view text, std::string_view caption, bool defaultYes) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(CaptionOr(caption));
  box.setText(FromCp(text));
  box.setIcon(QMessageBox::Question);
  QPushButton* yes = box.addButton(QStringLiteral("&Tak"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&Nie"), QMessageBox::NoRole);
  yes->setObjectName("Yes");
  no->setObjectName("No");
  // Escape or closing the box counts as the no button, so only a click on yes returns true.
  box.setDefaultButton(defaultYes ? yes : no);
  box.setEscapeButton(no);
  if (busy_ > 0) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (busy_ > 0) QApplication::restoreOverrideCursor();
  // An Escape that led to the question has been answered by it.
  breakPressed_ = false;
  return box.clickedButton() == yes;
}

void TQtPrompts::SetBusyCursor(bool busy) {
  if (busy) {
    ++busy_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busy_ > 0) {
    --busy_;
    QApplication::restoreOverrideCursor();
  }
}

void TQtPrompts::PumpMessages() {
  // Nested pumping (a link waiting inside a pump) lets the outer filter stand.
  if (pumping_) {
    // Handles pending events for at most 10 ms.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return;
  }
  // Only the outermost call installs and removes the filter, so input stays held back for the
  // whole outer pump.
  pumping_ = true;
  qApp->installEventFilter(this);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  qApp->removeEventFilter(this);
  pumping_ = false;
}

bool TQtPrompts::eventFilter(QObject* watched, QEvent* event) {
  // Outside a pump, and for events that are not user input, the event goes on as usual. The true
  // below drops the input rather than queuing it.
  if (!pumping_ || !IsUserInput(event->type())) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    breakPressed_ = true;
  return true;
}

bool TQtPrompts::UserBreakPressed() {
  // Reading the flag clears it, so one Escape answers one query.
  const bool pressed = breakPressed_;
  breakPressed_ = false;
  return pressed;
}

bool TQtPrompts::PortSetupDialog(std::string_view portName, TPortDialogSettings& settings) {
  TPortSetupDialog dialog(FromCp(portName), QApplication::activeWindow());
  dialog.SetSettings(settings);
  // On cancel the caller's settings are left as passed in; on accept they are overwritten from the
  // dialog.
  if (dialog.exec() != QDialog::Accepted) return false;
  settings = dialog.Settings();
  return true;
}

}  // namespace quorvel::ui
