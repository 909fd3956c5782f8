// The core's questions and notices as Qt dialogs: message boxes with Polish buttons, the busy
// cursor, repainting during long waits with the user's input held back, Escape as the break,
// and the port set-up dialog.
#pragma once

#include <QObject>

#include "base/UserPrompts.h"

namespace quorvel::ui {

class TQtPrompts : public QObject, public TUserPrompts {
  Q_OBJECT
 public:
  explicit TQtPrompts(QObject* parent = nullptr);
  ~TQtPrompts() override;

  void ShowMessage(std::string_view text, std::string_view caption, TMessageKind kind) override;
  bool AskYesNo(std::string_view text, std::string_view caption, bool defaultYes) override;
  void SetBusyCursor(bool busy) override;
  void PumpMessages() override;
  bool UserBreakPressed() override;
  bool PortSetupDialog(std::string_view portName, TPortDialogSettings& settings) override;

 protected:
  // While pumping, input events are held back (Escape is remembered as the break).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool pumping_ = false;
  bool breakPressed_ = false;
  int busy_ = 0;
};

}  // namespace quorvel::ui
