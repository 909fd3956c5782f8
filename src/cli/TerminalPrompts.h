// The terminal's face of TUserPrompts: messages on standard error, questions answered on the
// terminal or by --yes/--no, Esc (on an interactive terminal), Ctrl-C (SIGINT) or SIGTERM as the
// break key.
#pragma once

#include <chrono>
#include <optional>
#include <termios.h>

#include "base/UserPrompts.h"

namespace quorvel::cli {

class TTerminalPrompts : public TUserPrompts {
 public:
  // `forcedAnswer` answers every question (--yes / --no); without it an interactive terminal is
  // asked and anything else takes the default button.
  TTerminalPrompts(std::optional<bool> forcedAnswer, bool quiet);
  ~TTerminalPrompts() override;

  void ShowMessage(std::string_view text, std::string_view caption, TMessageKind kind) override;
  bool AskYesNo(std::string_view text, std::string_view caption, bool defaultYes) override;
  // A wait for the device that lasts tells so on an interactive terminal, and the line goes
  // when the wait ends.
  void SetBusyCursor(bool busy) override;
  void PumpMessages() override;
  bool UserBreakPressed() override;
  bool PortSetupDialog(std::string_view portName, TPortDialogSettings& settings) override;
  // Keys come from a terminal: Esc can end a wait.
  bool HasKeyboard() const { return keyboard_; }

  // The signal of a break the user did not take back (SIGINT for Esc and Ctrl-C, SIGTERM), or 0.
  // A break counts once the work has seen it, unless the question that followed it ("Czy
  // przerwac odczyt?") was answered no.
  int ConfirmedBreak() const { return confirmedBreak_; }

 private:
  // While the command runs, an interactive terminal reads keys one at a time without echo, so
  // that Esc can be seen; questions and the end of the program give it back its line mode.
  void KeysMode(bool on);
  // Clears the line that says the program waits for the device.
  void EndWaitNote();
  bool Answer(std::string_view text, std::string_view caption, bool defaultYes, bool aboutBreak);

  std::optional<bool> forcedAnswer_;
  bool quiet_;
  bool keyboard_ = false;
  bool busy_ = false;
  bool waitShown_ = false;
  std::chrono::steady_clock::time_point busySince_{};
  termios saved_{};
  int confirmedBreak_ = 0;
  // A break was just seen and the next question is the one about it.
  bool breakQuestionDue_ = false;
};

}  // namespace quorvel::cli
