#include "cli/TerminalPrompts.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "base/Cp1250.h"

namespace quorvel::cli {

namespace {

// The signal of a break not yet seen by the work (SIGINT or SIGTERM); the core polls it through
// UserBreakPressed.
volatile std::sig_atomic_t gBreak = 0;
// The terminal's own mode, given back when a second signal ends the program at once.
termios gSavedTerminal{};
volatile std::sig_atomic_t gRestoreTerminal = 0;

// The first signal asks the work to stop as the break key would; a second one, while the first
// is still unseen (the work does not poll, or hangs), ends the program the signal's own way.
extern "C" void OnInterrupt(int signal) {
  if (gBreak != 0) {
    if (gRestoreTerminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  gBreak = signal;
}

}  // namespace

TTerminalPrompts::TTerminalPrompts(std::optional<bool> forcedAnswer, bool quiet)
    : forcedAnswer_(forcedAnswer), quiet_(quiet) {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  keyboard_ = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0;
  if (keyboard_) {
    gSavedTerminal = saved_;
    gRestoreTerminal = 1;
  }
  KeysMode(true);
}

TTerminalPrompts::~TTerminalPrompts() {
  KeysMode(false);
  gRestoreTerminal = 0;
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void TTerminalPrompts::KeysMode(bool on) {
  if (!keyboard_) return;
  termios t = saved_;
  if (on) {
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void TTerminalPrompts::EndWaitNote() {
  if (!waitShown_) return;
  waitShown_ = false;
  std::cerr << "\r\033[K" << std::flush;
}

void TTerminalPrompts::ShowMessage(std::string_view text, std::string_view caption, TMessageKind kind) {
  if (quiet_ && kind == TMessageKind::Information) return;
  EndWaitNote();
  std::cerr << Cp1250ToUtf8(caption) << ": " << Cp1250ToUtf8(text) << std::endl;
}

bool TTerminalPrompts::AskYesNo(std::string_view text, std::string_view caption, bool defaultYes) {
  const bool aboutBreak = breakQuestionDue_;
  breakQuestionDue_ = false;
  const bool answer = Answer(text, caption, defaultYes, aboutBreak);
  if (aboutBreak && !answer) confirmedBreak_ = 0;  // the user takes the break back
  return answer;
}

bool TTerminalPrompts::Answer(std::string_view text, std::string_view caption, bool defaultYes, bool aboutBreak) {
  // SIGTERM is a request to end from outside: its question is not put to anyone.
  if (aboutBreak && confirmedBreak_ == SIGTERM) return true;
  if (forcedAnswer_) return *forcedAnswer_;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return defaultYes;
  EndWaitNote();
  KeysMode(false);
  struct TRestore {
    TTerminalPrompts* Self;
    ~TRestore() { Self->KeysMode(true); }
  } restore{this};
  ::tcflush(STDIN_FILENO, TCIFLUSH);  // the Esc that led here is not an answer
  for (;;) {
    std::cerr << "\n" << Cp1250ToUtf8(caption) << ": " << Cp1250ToUtf8(text) << (defaultYes ? " [T/n] " : " [t/N] ")
              << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return defaultYes;
    if (answer.empty()) return defaultYes;
    const char c = answer[0];
    if (c == 't' || c == 'T' || c == 'y' || c == 'Y') return true;
    if (c == 'n' || c == 'N') return false;
  }
}

void TTerminalPrompts::SetBusyCursor(bool busy) {
  if (busy && !busy_) busySince_ = std::chrono::steady_clock::now();
  busy_ = busy;
  if (!busy) EndWaitNote();
}

void TTerminalPrompts::PumpMessages() {
  if (!busy_ || waitShown_ || quiet_ || !keyboard_ || !::isatty(STDERR_FILENO)) return;
  if (std::chrono::steady_clock::now() - busySince_ < std::chrono::seconds(1)) return;
  waitShown_ = true;
  std::cerr << "\r\033[K" << Cp1250ToUtf8("Czekam na odpowiedź urządzenia... (Esc przerywa)"_cp) << std::flush;
}

bool TTerminalPrompts::UserBreakPressed() {
  int pending = gBreak;
  gBreak = 0;
  if (keyboard_) {
    char keys[64];
    ssize_t n;
    while ((n = ::read(STDIN_FILENO, keys, sizeof keys)) > 0)
      for (ssize_t i = 0; i < n; ++i)
        if (keys[i] == '\x1B' && pending == 0) pending = SIGINT;
  }
  if (pending == 0) return false;
  confirmedBreak_ = pending;
  breakQuestionDue_ = true;
  return true;
}

bool TTerminalPrompts::PortSetupDialog(std::string_view, TPortDialogSettings&) {
  // The terminal has no dialog; the port is set up by the command's options.
  return false;
}

}  // namespace quorvel::cli
