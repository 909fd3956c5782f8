/*
 * Drives a serial or parallel port: a COM/LPT name or an absolute path maps to a /dev node,
 * opening takes an exclusive advisory lock, and settings reach the tty through termios2 ioctls.
 * Each read or write fills the one shared operation record under the mutex and first tries to
 * finish on the calling thread. A whole read is then polled by the caller; a write or a terminated
 * read goes to the wait thread, which the caller waits on in slices that pump messages and check
 * the cancel key and the read time-out. An eventfd carries aborts to that thread, and the record's
 * Done flag marks completion.
 */
#include "links/DADCommDevices.h"

// The arbitrary-rate interface (termios2, BOTHER) lives in the kernel's own headers, which clash
// with <termios.h>; this unit therefore talks to the tty through ioctl alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/SystemErrors.h"
#include "base/TextUtils.h"

namespace quorvel {

namespace {

// Indexed by TMPXCommBaudRate value: BaudRateValue reads entry `rate` and BaudRateOf returns the
// index of a match, so the order of entries must follow the enumeration.
constexpr uint32_t kBaudValues[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                    19200, 38400, 56000, 57600, 115200, 128000, 256000};

struct TLineErrorText {
  int32_t Bit;
  const char* Text;
};
// DescribeLineErrors appends the text of each set bit in table order, each on a new line; a mask
// with the overrun and framing bits gives those two lines.
constexpr TLineErrorText kLineErrors[] = {
    {ceRxOver, "\r\nReceive Queue overflow (1)"},
    {ceOverrun, "\r\nReceive Overrun Error (2)"},
    {ceRxParity, "\r\nReceive Parity Error (4)"},
    {ceFrame, "\r\nReceive Framing error (8)"},
    {ceBreak, "\r\nBreak Detected (16)"},
    {ceTxFull, "\r\nTX Queue is full (256)"},
    {cePto, "\r\nLPTx Timeout (512)"},
    {ceIoe, "\r\nLPTx I/O Error (1024)"},
    {ceDns, "\r\nLPTx Device not selected (2048)"},
    {ceOop, "\r\nLPTx Out-Of-Paper (4096)"},
    {ceMode, "\r\nRequested mode unsupported (32768)"},
};

// When `s` is shorter than `p`, substr returns all of `s`, which cannot equal `p`, so the test is
// false.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A parallel port gets a write-only fallback when opened, skips every line setting and refuses
// reads.
bool IsParallelName(std::string_view name) {
  return StartsWith(name, "LPT") || StartsWith(name, "/dev/lp") || StartsWith(name, "/dev/parport") ||
         StartsWith(name, "/dev/usb/lp");
}

// The two-bit DTR and RTS control fields of the flags word.
unsigned DtrControl(TMPXDCBFlags f) { return (f.Bits() >> dcbDtrEnable) & 3u; }
// Field value 1 raises the line; for RTS, value 2 hands it to hardware flow control (CRTSCTS), and
// any other value drops it.
unsigned RtsControl(TMPXDCBFlags f) { return (f.Bits() >> dcbRtsEnable) & 3u; }

using TClockMs = std::chrono::steady_clock;

// Speeds with a classic code keep it; any other goes out as BOTHER, which makes the kernel take
// c_ispeed and c_ospeed as given, so 14400 gives BOTHER and 9600 gives B9600.
tcflag_t SpeedCode(uint32_t bps) {
  switch (bps) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return BOTHER;
  }
}

}  // namespace

// An enumeration value past the table falls back to 9600.
uint32_t BaudRateValue(TMPXCommBaudRate rate) {
  return rate <= cbr256000 ? kBaudValues[rate] : 9600;
}

// Linear search of the table; on no match `rate` is left untouched and the result is false, so
// 230400, which SpeedCode knows, is not found here.
bool BaudRateOf(uint32_t bitsPerSecond, TMPXCommBaudRate& rate) {
  for (uint8_t i = 0; i <= cbr256000; ++i)
    if (kBaudValues[i] == bitsPerSecond) {
      rate = static_cast<TMPXCommBaudRate>(i);
      return true;
    }
  return false;
}

const char* StatusName(uint8_t status) {
  switch (status) {
    case csNone: return "None";
    case csUserBreak: return "UserBreak";
    case csTimeout: return "Timeout";
    case csSystem: return "System";
    case csDevice: return "Device";
    default: return "";
  }
}

// A zero mask gives an empty string.
AnsiString DescribeLineErrors(int32_t mask) {
  AnsiString out;
  for (const auto& e : kLineErrors)
    if (mask & e.Bit) out += e.Text;
  return out;
}

// The low byte is a key code and the modifier bits add their prefixes in the order Shift, Ctrl,
// Alt; codes 0x70 to 0x7B become F1 to F12 (0x71 - 0x6F = 2 gives "F2"), and any unlisted code
// shows as "#n".
AnsiString ShortCutToText(uint16_t shortcut) {
  if (shortcut == 0) return {};
  AnsiString out;
  if (shortcut & scShift) out += "Shift+";
  if (shortcut & scCtrl) out += "Ctrl+";
  if (shortcut & scAlt) out += "Alt+";
  const unsigned key = shortcut & 0xFFu;
  switch (key) {
    case 8: out += "BkSp"; break;
    case 9: out += "Tab"; break;
    case 13: out += "Enter"; break;
    case 27: out += "Esc"; break;
    case 32: out += "Space"; break;
    case 46: out += "Del"; break;
    default:
      if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) out += static_cast<char>(key);
      else if (key >= 0x70 && key <= 0x7B) out += Format("F%u", key - 0x6F);
      else out += Format("#%u", key);
  }
  return out;
}

// A path beginning with '/' is kept as trimmed and must be longer than the slash alone; anything
// else is upper-cased and needs COM or LPT, at most five characters and a positive number, so
// "com3" gives "COM3" while "COM", "COM0" and "COM100" are refused.
bool NormalizePortName(std::string_view name, AnsiString& normalized) {
  const std::string_view t = TrimView(name);
  if (!t.empty() && t[0] == '/') {
    if (t.size() < 2) return false;
    normalized = AnsiString(t);
    return true;
  }
  const AnsiString up = AnsiUpperCase(t);
  if (up.size() > 5 || !(StartsWith(up, "COM") || StartsWith(up, "LPT"))) return false;
  // A number that does not read counts as 0, which is not a port.
  if (StrToIntDef(std::string_view(up).substr(3), 0) <= 0) return false;
  normalized = up;
  return true;
}

// Numbers count from one while device nodes count from zero: "COM1" gives /dev/ttyS0 and "LPT2"
// gives /dev/lp1; a name that does not normalize gives an empty path.
std::string PortDevicePath(std::string_view portName) {
  AnsiString n;
  if (!NormalizePortName(portName, n)) return {};
  if (n[0] == '/') return Cp1250ToUtf8(n);
  const int number = StrToIntDef(std::string_view(n).substr(3), 0);
  return Format(StartsWith(n, "COM") ? "/dev/ttyS%d" : "/dev/lp%d", number - 1);
}

// EWOULDBLOCK is what OpenPort sets when the advisory lock is held elsewhere, so it reads as a
// busy port; a name without a device path is shown as typed.
AnsiString PortOpenErrorText(std::string_view portName, int err) {
  const std::string path = PortDevicePath(portName);
  const AnsiString device = Utf8ToCp1250(path.empty() ? std::string(portName) : path);
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return device + ": brak takiego urządzenia"_cp;
    case EWOULDBLOCK:
    case EBUSY:
      return device + ": port jest zajęty przez inny program"_cp;
    case EACCES:
    case EPERM: {
      // The group that owns the device is the one whose members may open it (on most systems
      // "dialout" for serial ports, "lp" for parallel ones).
      AnsiString owner = "dialout";
      // When stat or the group lookup fails, the default group name stays in the message.
      struct stat st {};
      if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        if (const struct group* g = ::getgrgid(st.st_gid)) owner = g->gr_name;
      }
      return device + ": brak uprawnień; użytkownik musi należeć do grupy "_cp + owner +
             ", do której należy port (na przykład: sudo usermod -aG "_cp + owner +
             " $USER, a potem ponowne zalogowanie)"_cp;
    }
    default:
      return device + ": " + SystemErrorText(err);
  }
}

// Only csSystem codes are errno values with a system text; any other status shows its name and the
// raw code, so a time-out gives "Timeout: -1".
AnsiString CommErrorText(uint8_t status, int32_t code) {
  if (status == csSystem) return SystemErrorText(code);
  return AnsiString(StatusName(status)) + ": " + Format("%d", code);
}

// --- construction -----------------------------------------------------------------------------

TMPXCommDevice::TMPXCommDevice(TUserPrompts* prompts) : prompts_(prompts ? prompts : &silent_) {
  mainOp_.Owner = this;
  portName_ = "COM1";
  // Non-blocking so that the drain loop in AbortAndJoin stops once the counter is empty.
  abortFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The wait thread lives from construction to destruction and sleeps until HandOver sets pending_
  // or the destructor sets terminate_.
  thread_ = std::thread([this] { ThreadMain(); });
}

// The port is closed first; terminate_ is set under the mutex so the thread's wait predicate
// cannot miss it; the eventfd is closed only after the join, since Transfer polls it.
TMPXCommDevice::~TMPXCommDevice() {
  ClosePort();
  {
    std::lock_guard lock(mutex_);
    terminate_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (abortFd_ >= 0) ::close(abortFd_);
}

void TMPXCommDevice::SetPrompts(TUserPrompts* prompts) { prompts_ = prompts ? prompts : &silent_; }

// --- properties -------------------------------------------------------------------------------

void TMPXCommDevice::SetActive(bool value) {
  // Opening may fail, in which case active_ stays false or OpenPort throws.
  if (value == active_) return;
  if (value) OpenPort();
  else ClosePort();
}

void TMPXCommDevice::SetPortName(std::string_view value) {
  AnsiString name;
  // An unusable name only raises the setup-error callback; the current port and its state are
  // kept.
  if (!NormalizePortName(value, name)) {
    CallSetupError();
    return;
  }
  if (name == portName_) return;
  // The port is reopened in the state it had; parallel_ must be set before the reopen, since
  // OpenPort and ApplySettings branch on it.
  const bool wasActive = active_;
  ClosePort();
  portName_ = name;
  parallel_ = IsParallelName(name);
  SetActive(wasActive);
}

// Every setter stores its value and reapplies at once; with the port closed ApplySettings does
// nothing and OpenPort applies the stored values later.
void TMPXCommDevice::SettingChanged() { ApplySettings(); }
void TMPXCommDevice::SetDCBFlags(TMPXDCBFlags v) { dcbFlags_ = v; SettingChanged(); }
void TMPXCommDevice::SetBaudRate(TMPXCommBaudRate v) {
  baudRate_ = v;
  baudValue_ = BaudRateValue(v);
  SettingChanged();
}
// baudValue_ is what ApplySettings sends, so any speed works; a listed one such as 19200 also
// moves BaudRate to its entry.
void TMPXCommDevice::SetBaudValue(uint32_t bps) {
  baudValue_ = bps;
  BaudRateOf(bps, baudRate_);  // a speed outside the list leaves BaudRate as it was
  SettingChanged();
}
void TMPXCommDevice::SetXonLimit(uint16_t v) { xonLimit_ = v; SettingChanged(); }
void TMPXCommDevice::SetXoffLimit(uint16_t v) { xoffLimit_ = v; SettingChanged(); }
void TMPXCommDevice::SetParity(TMPXCommParity v) { parity_ = v; SettingChanged(); }
void TMPXCommDevice::SetStopBits(TMPXCommStopBits v) { stopBits_ = v; SettingChanged(); }
void TMPXCommDevice::SetDataBits(TMPXCommDataBits v) { dataBits_ = v; SettingChanged(); }
void TMPXCommDevice::SetXonChar(uint8_t v) { xonChar_ = v; SettingChanged(); }
void TMPXCommDevice::SetXoffChar(uint8_t v) { xoffChar_ = v; SettingChanged(); }
void TMPXCommDevice::SetEofChar(uint8_t v) { eofChar_ = v; SettingChanged(); }
void TMPXCommDevice::SetEvtChar(uint8_t v) { evtChar_ = v; SettingChanged(); }

// While this is set, ShowTaskInfo and EndTaskInfo leave the busy cursor alone.
void TMPXCommDevice::SetKeepBusyCursor(bool value) {
  keepBusyCursor_ = value;
  prompts_->SetBusyCursor(value);
}

void TMPXCommDevice::CallSetupError() {
  if (OnSetupError) OnSetupError(*this);
}

// --- open, close, settings ----------------------------------------------------------------------

void TMPXCommDevice::OpenPort() {
  const std::string path = PortDevicePath(portName_);
  // O_NOCTTY keeps the port from becoming the process's controlling terminal; O_NONBLOCK makes
  // every read and write return at once, all waiting being done with poll.
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // ENODEV stands for a name that gives no device path, so PortOpenErrorText reports a missing
  // device.
  openError_ = path.empty() ? ENODEV : fd < 0 ? errno : 0;
  // A parallel port that refuses read-write access is tried again write-only.
  if (fd < 0 && parallel_ && !path.empty()) {
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) openError_ = 0;
  }
  // The port is not shared: a second program (or component) holding it makes the open fail.
  // An advisory lock is used rather than TIOCEXCL so that a crashed holder never blocks the port.
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK makes PortOpenErrorText report the port as taken by another program.
    openError_ = EWOULDBLOCK;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    active_ = false;
    // With an OnOpenError handler the failure goes to it instead of an exception; the caller finds
    // the port inactive and openError_ holding the cause.
    if (OnOpenError) {
      OnOpenError(*this);
      return;
    }
    throw EQuorvelError("Can't open " + portName_ + " port!");
  }
  fd_ = fd;
  active_ = true;
  if (!parallel_) {
    // The driver's queues have a fixed size here; there is nothing to set up for them.
    serial_icounter_struct ic{};
    // A baseline of the kernel's line counters, so TakeLineErrors reports only errors after the
    // open; where the ioctl fails no line error is ever reported.
    haveLineCounts_ = ::ioctl(fd_, TIOCGICOUNT, &ic) == 0;
    if (haveLineCounts_)
      lineCounts_ = {ic.rx, ic.frame, ic.parity, ic.overrun, ic.brk, ic.buf_overrun};
    ApplySettings();
  }
}

// Safe to call on a closed port; the lock is released before the descriptor goes.
void TMPXCommDevice::ClosePort() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  fd_ = -1;
  active_ = false;
}

void TMPXCommDevice::ApplySettings() {
  if (fd_ < 0 || parallel_) return;
  // A failure is recorded in the operation's status and code and reported through OnSetupError;
  // the settings read before the failing step are not written back.
  auto fail = [this](int code) {
    mainOp_.Status = csSystem;
    mainOp_.ErrorCode = code;
    CallSetupError();
  };
  termios2 t{};
  if (::ioctl(fd_, TCGETS2, &t) != 0) return fail(errno);
  tcflag_t csize = 0;
  switch (dataBits_) {
    case 5: csize = CS5; break;
    case 6: csize = CS6; break;
    case 7: csize = CS7; break;
    case 8: csize = CS8; break;
    default: return fail(EINVAL);  // four data bits: no line here supports them
  }
  // Binary mode always: no line editing, no character translation, no echo.
  t.c_iflag = 0;
  // Parity errors are checked on input only when the parity flag is set, otherwise input is not
  // parity-checked.
  if (dcbFlags_.Contains(dcbParity)) t.c_iflag |= INPCK;
  if (dcbFlags_.Contains(dcbOutX)) t.c_iflag |= IXON;
  if (dcbFlags_.Contains(dcbInX)) t.c_iflag |= IXOFF;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag = CREAD | CLOCAL | csize;
  switch (parity_) {
    case cprNone: break;
    case cprOdd: t.c_cflag |= PARENB | PARODD; break;
    case cprEven: t.c_cflag |= PARENB; break;
    case cprMark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case cprSpace: t.c_cflag |= PARENB | CMSPAR; break;
  }
  if (stopBits_ != csb1) t.c_cflag |= CSTOPB;  // one and a half stop bits exist only with CS5
  // Hardware flow control is on when CTS output flow is asked for or RTS is in handshake mode.
  if (dcbFlags_.Contains(dcbOutxCtsFlow) || RtsControl(dcbFlags_) == 2) t.c_cflag |= CRTSCTS;
  // Standard speeds keep their classic code, so every reader of the settings sees them; any
  // other speed goes through the arbitrary-rate code.
  const tcflag_t code = SpeedCode(baudValue_);
  // The speed code goes into both the output and the input speed bits, so the two directions run
  // at one rate; with BOTHER the numbers below are the rate.
  t.c_cflag |= code | (code << IBSHIFT);
  t.c_ispeed = baudValue_;
  t.c_ospeed = baudValue_;
  // One byte completes a read with no inter-byte timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // The XON and XOFF characters take effect only when IXON or IXOFF was set above.
  t.c_cc[VSTART] = static_cast<cc_t>(xonChar_);
  t.c_cc[VSTOP] = static_cast<cc_t>(xoffChar_);
  if (::ioctl(fd_, TCSETS2, &t) != 0) return fail(errno);
  // Lines without modem control (pseudo-terminals) refuse these; that is no error.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  ::ioctl(fd_, DtrControl(dcbFlags_) == 1 ? TIOCMBIS : TIOCMBIC, &dtr);
  // In handshake mode the driver drives RTS, so it is left alone here.
  if (RtsControl(dcbFlags_) != 2) ::ioctl(fd_, RtsControl(dcbFlags_) == 1 ? TIOCMBIS : TIOCMBIC, &rts);
}

void TMPXCommDevice::SystemCommSetup() {
  TPortDialogSettings s;
  s.BaudRate = baudValue_;
  s.Parity = parity_;
  s.StopBits = stopBits_;
  s.DataBits = dataBits_;
  s.XonXoff = dcbFlags_.Contains(dcbOutX) || dcbFlags_.Contains(dcbInX);
  s.RtsCts = dcbFlags_.Contains(dcbOutxCtsFlow) || RtsControl(dcbFlags_) == 2;
  // The dialog opens with the current settings; if it returns false, nothing changes.
  if (!prompts_->PortSetupDialog(portName_, s)) return;
  baudValue_ = s.BaudRate;
  BaudRateOf(s.BaudRate, baudRate_);
  // Parity or stop-bit values past the enumeration keep the current setting.
  if (s.Parity <= cprSpace) parity_ = static_cast<TMPXCommParity>(s.Parity);
  if (s.StopBits <= csb2) stopBits_ = static_cast<TMPXCommStopBits>(s.StopBits);
  dataBits_ = s.DataBits;
  if (s.XonXoff) {
    dcbFlags_.Include(dcbOutX);
    dcbFlags_.Include(dcbInX);
  } else {
    dcbFlags_.Exclude(dcbOutX);
    dcbFlags_.Exclude(dcbInX);
  }
  // Turning RTS/CTS on puts RTS into handshake mode; turning it off reverts RTS to plain enabled
  // only when it was in handshake mode, so any other RTS mode is kept.
  if (s.RtsCts) {
    dcbFlags_.Include(dcbOutxCtsFlow);
    dcbFlags_.Exclude(dcbRtsEnable);
    dcbFlags_.Include(dcbRtsHandshake);
  } else {
    dcbFlags_.Exclude(dcbOutxCtsFlow);
    if (RtsControl(dcbFlags_) == 2) {
      dcbFlags_.Exclude(dcbRtsHandshake);
      dcbFlags_.Include(dcbRtsEnable);
    }
  }
  ApplySettings();
}

// Bytes waiting in the driver's input queue; a closed port or a failed ioctl gives 0.
int32_t TMPXCommDevice::InQueCount() {
  if (fd_ < 0) return 0;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

bool TMPXCommDevice::WaitForInput(int32_t timeoutMs) {
  if (timeoutMs < 0) timeoutMs = 0;
  // A closed or parallel port sleeps the whole time and reports no input.
  if (fd_ < 0 || parallel_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }
  const auto deadline = TClockMs::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - TClockMs::now()).count();
    // At the deadline the answer is whether anything is queued by then.
    if (left <= 0) return InQueCount() > 0;
    pollfd p{fd_, POLLIN, 0};
    // Microseconds are rounded up to whole milliseconds, so 1500 µs left waits 2 ms rather than 1
    // and the loop never polls with 0 before the deadline.
    const int r = ::poll(&p, 1, static_cast<int>((left + 999) / 1000));
    if (r < 0 && errno != EINTR) return false;
    if (r <= 0) continue;
    if (InQueCount() > 0) return true;
    // Ready with nothing queued: a line that hung up stays so for ever. Nothing will arrive, but
    // the caller's time-out is what ends the wait, so give the processor away and look again.
    std::this_thread::sleep_for(std::chrono::microseconds(left < 1000 ? left : 1000));
  }
}

void TMPXCommDevice::ResetPort() {
  if (fd_ < 0) return;
  // Output still queued in the driver is dropped; output already handed over is not touched,
  // because on a pseudo-terminal a flush of the output discards what the other side has not
  // read yet, bytes a real line would already have sent.
  int outq = 0;
  if (::ioctl(fd_, TIOCOUTQ, &outq) == 0 && outq > 0) ::ioctl(fd_, TCFLSH, TCOFLUSH);
  ::ioctl(fd_, TCFLSH, TCIFLUSH);
  // The settings are reapplied, the line-error baseline is moved to now, a break is cleared and
  // output stopped by XOFF resumes.
  ApplySettings();
  TakeLineErrors();
  ::ioctl(fd_, TIOCCBRK);
  ::ioctl(fd_, TCXONC, TCOON);
}

// Each counter that moved since the last call sets its bit, then the baseline is moved, so an
// error is reported once: a framing count going from 3 to 5 gives ceFrame now and 0 on the next
// call.
int32_t TMPXCommDevice::TakeLineErrors() {
  if (fd_ < 0 || !haveLineCounts_) return 0;
  serial_icounter_struct ic{};
  if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0) return 0;
  int32_t mask = 0;
  if (ic.buf_overrun != lineCounts_.bufOverrun) mask |= ceRxOver;
  if (ic.overrun != lineCounts_.overrun) mask |= ceOverrun;
  if (ic.parity != lineCounts_.parity) mask |= ceRxParity;
  if (ic.frame != lineCounts_.frame) mask |= ceFrame;
  if (ic.brk != lineCounts_.brk) mask |= ceBreak;
  lineCounts_ = {ic.rx, ic.frame, ic.parity, ic.overrun, ic.brk, ic.buf_overrun};
  return mask;
}

// --- status text ------------------------------------------------------------------------------

void TMPXCommDevice::SetStatusBarText(const AnsiString& text) {
  // No status bar does nothing; a simple bar takes the text, and otherwise only a panel index
  // within range does.
  if (!StatusBar) return;
  if (StatusBar->SimplePanel()) StatusBar->SetSimpleText(text);
  else if (StatusBarPanel >= 0 && StatusBarPanel < StatusBar->PanelCount())
    StatusBar->SetPanelText(StatusBarPanel, text);
}

void TMPXCommDevice::ShowTaskInfo() {
  if (!keepBusyCursor_) prompts_->SetBusyCursor(true);
  // With AutoInfos the operation's own text is shown, with the cancel key ending in "STOP)": Esc
  // gives "... (Esc-STOP)".
  AnsiString text = AutoInfos ? mainOp_.StatusText : TaskInfo;
  if (CancelShortcut != 0)
    text += " (" + ShortCutToText(CancelShortcut) + "-" + (AutoInfos ? AnsiString("STOP)") : BreakInfo + ")");
  statusText_ = text;
  SetStatusBarText(text);
}

void TMPXCommDevice::EndTaskInfo() {
  if (!keepBusyCursor_) prompts_->SetBusyCursor(false);
  SetStatusBarText("OK");
}

// --- operations -------------------------------------------------------------------------------

namespace {
// Ends the task display on every way out of an operation, also when a wait or a handler throws.
struct TTaskInfoGuard {
  bool Active;
  std::function<void()> End;
  ~TTaskInfoGuard() {
    if (Active) End();
  }
};
}  // namespace

bool TMPXCommDevice::WriteData(std::string_view data) {
  // A closed port fails at once, without any error callback.
  if (fd_ < 0) return false;
  mainOp_.StatusText = AutoWrInfo;
  if (!DllMode) ShowTaskInfo();
  TTaskInfoGuard guard{!DllMode, [this] { EndTaskInfo(); }};
  StartOperation(okWrite, data, static_cast<int32_t>(data.size()), {});
  // FinishAtOnce makes one non-blocking write; whatever it could not move goes to the wait thread,
  // which goes on from Transferred.
  if (!FinishAtOnce()) {
    HandOver();
    WaitForOperation(false, TClock::TickCount());
  }
  // On failure OnWriteError and then OnError are called, and the result is false.
  if (mainOp_.Status != csNone) {
    bool cancel = false;
    if (OnWriteError) OnWriteError(*this, mainOp_, cancel);
    if (OnError) OnError(*this);
    return false;
  }
  return true;
}

// Ends when `count` bytes arrived or the last bytes equal the whole terminator; an empty
// terminator makes it a whole read.
bool TMPXCommDevice::ReadData(AnsiString& dest, int32_t count, std::string_view terminator) {
  return RunRead(okRead, dest, count, terminator);
}

// Ends when `count` bytes arrived or after any one byte found in `stopBytes`.
bool TMPXCommDevice::ReadUntil(AnsiString& dest, int32_t count, std::string_view stopBytes) {
  return RunRead(okReadUntil, dest, count, stopBytes);
}

// A whole read and a read up to stop bytes differ only in what ends them in the wait thread.
bool TMPXCommDevice::RunRead(uint8_t kind, AnsiString& dest, int32_t count, std::string_view term) {
  // Reads from a parallel port are refused.
  if (fd_ < 0 || parallel_) return false;
  mainOp_.StatusText = AutoRdInfo;
  if (!DllMode) ShowTaskInfo();
  TTaskInfoGuard guard{!DllMode, [this] { EndTaskInfo(); }};
  StartOperation(kind, {}, count, term);
  if (!FinishAtOnce()) {
    // A whole read is polled by the calling thread; only a read up to a terminator goes to the
    // wait thread.
    if (term.empty()) {
      WaitForWholeRead(TClock::TickCount());
    } else {
      HandOver();
      WaitForOperation(true, TClock::TickCount());
    }
  }
  // Dest is handed over also on failure, so a caller gets the bytes that did arrive.
  dest = mainOp_.Dest;
  if (mainOp_.Status != csNone) {
    bool cancel = false;
    if (OnReadError) OnReadError(*this, mainOp_, cancel);
    if (OnError) OnError(*this);
    return false;
  }
  return true;
}

void TMPXCommDevice::StartOperation(uint8_t kind, std::string_view data, int32_t count,
                                    std::string_view term) {
  // Under the mutex because the wait thread reads the same record.
  std::lock_guard lock(mutex_);
  const bool isRead = kind != okWrite;
  if (isRead) ++readsInProgress_;
  else ++writesInProgress_;
  mainOp_.Kind = kind;
  mainOp_.Data = AnsiString(data);
  mainOp_.Dest.clear();
  // A negative count is taken as zero, which FinishAtOnce ends at once.
  mainOp_.Count = count < 0 ? 0 : count;
  mainOp_.Terminator = AnsiString(term);
  mainOp_.Transferred = 0;
  mainOp_.Status = csNone;
  mainOp_.ErrorCode = 0;
  mainOp_.SyncMode = SyncMode;
  mainOp_.Timeout = -1;
  // Timeout is count times the per-byte time plus the constant, -1 when time-outs are off: 10
  // bytes at 5 ms plus 100 ms gives 150; a result of 0 means a read that may not wait.
  if (isRead && UseRdTimeouts) mainOp_.Timeout = mainOp_.Count * RdByteTimeout + RdTimeout;
  if (!isRead && UseWrTimeouts) mainOp_.Timeout = mainOp_.Count * WrByteTimeout + WrTimeout;
  // Cleared so that no wait sees the previous operation's completion.
  mainOp_.Done = 0;
}

void TMPXCommDevice::HandOver() {
  std::lock_guard lock(mutex_);
  // Set under the mutex so that the wait thread's predicate cannot miss it.
  pending_ = true;
  wake_.notify_all();
}

bool TMPXCommDevice::FinishAtOnce() {
  // Only whole transfers: a read up to a terminator goes byte by byte in the wait thread.
  TMPXCommOperation& op = mainOp_;
  const bool isRead = op.Kind != okWrite;
  if (isRead && !op.Terminator.empty()) return false;
  TakeLineErrors();
  bool finished = false;
  // A zero-length transfer is complete before it starts.
  if (op.Count == 0) {
    finished = true;
  } else if (!isRead) {
    const ssize_t n = ::write(fd_, op.Data.data(), op.Data.size());
    if (n > 0) {
      op.Transferred = static_cast<int32_t>(n);
      finished = op.Transferred == op.Count;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      op.Status = csSystem;
      op.ErrorCode = errno;
      finished = true;
    }
  } else {
    finished = TakeArrived();
    if (!finished && op.Timeout == 0) {
      // A read that may not wait ends with what was there.
      const int32_t mask = TakeLineErrors();
      op.Status = mask ? csDevice : csTimeout;
      op.ErrorCode = mask ? mask : -1;
      finished = true;
    }
  }
  if (!finished) return false;
  // The completion callbacks run before Done is set.
  Complete();
  op.Done = 1;
  return true;
}

bool TMPXCommDevice::TakeArrived() {
  TMPXCommOperation& op = mainOp_;
  const std::size_t have = op.Dest.size();
  // Dest grows to the full count, the read fills the free tail, and Dest shrinks to what arrived:
  // Count 8 with 3 held and 2 read leaves 5 and returns false.
  op.Dest.resize(static_cast<std::size_t>(op.Count));
  const ssize_t n = ::read(fd_, op.Dest.data() + have, op.Dest.size() - have);
  op.Dest.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
  op.Transferred = static_cast<int32_t>(op.Dest.size());
  if (n > 0) return op.Transferred == op.Count;
  // Nothing read without EAGAIN or EINTR is an error that ends the operation, reported through the
  // status fields.
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    // End of file on a tty: the other side hung up.
    op.Status = csSystem;
    op.ErrorCode = n == 0 ? EIO : errno;
    return true;
  }
  return false;
}

// One poll of at most `ms`; true once the read is full or failed, while the time-out is left to
// WaitPasses.
bool TMPXCommDevice::WaitOnLine(int32_t ms) {
  pollfd p{fd_, POLLIN, 0};
  const int r = ::poll(&p, 1, ms);
  if (r < 0 && errno != EINTR) {
    mainOp_.Status = csSystem;
    mainOp_.ErrorCode = errno;
    return true;
  }
  if (r <= 0) return false;
  if (TakeArrived()) return true;
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
    // Hung up with nothing left to read.
    mainOp_.Status = csSystem;
    mainOp_.ErrorCode = (p.revents & POLLNVAL) ? EBADF : EIO;
    return true;
  }
  return false;
}

void TMPXCommDevice::AbortAndJoin() {
  const uint64_t one = 1;
  // Transfer polls this eventfd beside the port, so a wait thread blocked without a time-out wakes
  // too.
  [[maybe_unused]] auto n = ::write(abortFd_, &one, sizeof one);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return mainOp_.Done.load() == 1; });
  // The wait thread is idle now; a signal it did not take, because the operation had ended on
  // its own, must not hit the next one.
  uint64_t drain;
  while (::read(abortFd_, &drain, sizeof drain) > 0) {
  }
}

// Loops in slices of at most 250 ms until `waitPass` reports the end, a cancel is accepted, or the
// read time-out passes.
void TMPXCommDevice::WaitPasses(bool isRead, unsigned long long startTick,
                                const std::function<bool(int32_t)>& waitPass, const std::function<void()>& abort) {
  try {
    for (;;) {
      int32_t slice = 250;
      if (isRead && UseRdTimeouts) {
        // Near the read time-out the slice shrinks to what is left plus one: RdTimeout 100 with 40
        // ms gone gives a 61 ms slice, never less than 1.
        const long long left = static_cast<long long>(RdTimeout) -
                               static_cast<long long>(TClock::TickCount() - startTick) + 1;
        if (left < slice) slice = left < 1 ? 1 : static_cast<int32_t>(left);
      }
      if (waitPass(slice)) break;
      if (!DllMode) prompts_->PumpMessages();
      if (!DllMode && CancelShortcut != 0 && prompts_->UserBreakPressed()) {
        // Cancelling is the default; the break handlers may clear `cancel` to let the transfer go
        // on.
        bool cancel = true;
        if (isRead ? bool(OnReadUserBreak) : bool(OnWriteUserBreak))
          (isRead ? OnReadUserBreak : OnWriteUserBreak)(*this, mainOp_, cancel);
        if (OnUserBreak) OnUserBreak(*this, mainOp_, cancel);
        if (cancel) {
          abort();
          // After the abort, output still queued in the driver is dropped so a cancelled write
          // stops on the line too.
          if (!isRead) ::ioctl(fd_, TCFLSH, TCOFLUSH);
          mainOp_.Status = csUserBreak;
          mainOp_.ErrorCode = -1;
          break;
        }
      }
      // The read time-out counts from the start of the whole operation; a write's time-out is kept
      // by Transfer in the wait thread.
      if (isRead && UseRdTimeouts &&
          TClock::TickCount() - startTick > static_cast<unsigned long long>(RdTimeout)) {
        abort();
        mainOp_.Status = csTimeout;
        mainOp_.ErrorCode = -1;
        break;
      }
    }
  } catch (...) {
    // A break handler that raises ends the wait at once; a transfer under way is aborted first
    // so that the wait thread is idle again when the exception reaches the caller.
    abort();
    mainOp_.Status = csUserBreak;
    mainOp_.ErrorCode = -1;
    throw;
  }
}

void TMPXCommDevice::WaitForOperation(bool isRead, unsigned long long startTick) {
  WaitPasses(
      isRead, startTick,
      [this](int32_t slice) {
        // The rest of the time slice goes to the wait thread first.
        std::this_thread::yield();
        std::unique_lock lock(mutex_);
        // Done is read under the mutex the wait thread sets it under, so its completion cannot
        // slip between the check and the wait.
        return finished_.wait_for(lock, std::chrono::milliseconds(slice),
                                  [this] { return mainOp_.Done.load() == 1; });
      },
      [this] { AbortAndJoin(); });
  // In ctsmVCLThread mode the completion callbacks run here on the calling thread; in any other
  // mode the wait thread has run them.
  if (mainOp_.SyncMode == ctsmVCLThread) Complete();
}

void TMPXCommDevice::WaitForWholeRead(unsigned long long startTick) {
  try {
    // No abort action is needed: the transfer runs on this thread, so nothing else is waiting.
    WaitPasses(true, startTick, [this](int32_t slice) { return WaitOnLine(slice); }, [] {});
  } catch (...) {
    // The operation ends also when a break handler raises.
    mainOp_.Done = 1;
    Complete();
    throw;
  }
  // A whole read always completes on the calling thread, whatever SyncMode says.
  Complete();
  mainOp_.Done = 1;
}

// --- the wait thread ----------------------------------------------------------------------------

void TMPXCommDevice::ThreadMain() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return pending_ || terminate_; });
      // Termination wins even over a pending operation.
      if (terminate_) return;
      pending_ = false;
      running_ = true;
    }
    RunOperation();
    if (mainOp_.SyncMode != ctsmVCLThread) Complete();
    {
      std::lock_guard lock(mutex_);
      running_ = false;
      // Done is set under the mutex before the notify, matching the predicate in the waits.
      mainOp_.Done = 1;
    }
    finished_.notify_all();
  }
}

// The in-progress counters never go below zero; the callback for the kind of operation runs before
// OnCompleted.
void TMPXCommDevice::Complete() {
  if (mainOp_.Kind == okWrite) {
    if (writesInProgress_ > 0) --writesInProgress_;
    if (OnWriteCompleted) OnWriteCompleted(*this, mainOp_);
  } else {
    if (readsInProgress_ > 0) --readsInProgress_;
    if (OnReadCompleted) OnReadCompleted(*this, mainOp_);
  }
  if (OnCompleted) OnCompleted(*this, mainOp_);
}

bool TMPXCommDevice::Transfer(bool isRead, char* buf, int32_t size, int32_t& moved, int32_t timeoutMs) {
  moved = 0;
  TakeLineErrors();
  // A negative time-out waits without end (poll gets -1), so then only data, an abort or a hang-up
  // end the loop.
  const auto deadline = TClockMs::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (moved < size) {
    // Try the transfer first: data already waiting costs one call, not two.
    const ssize_t n = isRead ? ::read(fd_, buf + moved, static_cast<size_t>(size - moved))
                             : ::write(fd_, buf + moved, static_cast<size_t>(size - moved));
    if (n > 0) {
      moved += static_cast<int32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      mainOp_.Status = csSystem;
      mainOp_.ErrorCode = errno;
      return false;
    }
    if (n == 0 && isRead) {
      // End of file on a tty: the other side hung up.
      mainOp_.Status = csSystem;
      mainOp_.ErrorCode = EIO;
      return false;
    }
    int waitMs = -1;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - TClockMs::now()).count();
      if (left <= 0) {
        const int32_t mask = TakeLineErrors();
        mainOp_.Status = mask ? csDevice : csTimeout;
        mainOp_.ErrorCode = mask ? mask : -1;
        return false;
      }
      // Rounded up like WaitForInput, so the last poll does not end before the deadline.
      waitMs = static_cast<int>((left + 999) / 1000);
    }
    // The abort eventfd is polled with the port so that AbortAndJoin can end even an endless wait.
    pollfd fds[2] = {{fd_, static_cast<short>(isRead ? POLLIN : POLLOUT), 0}, {abortFd_, POLLIN, 0}};
    const int r = ::poll(fds, 2, waitMs);
    if (r < 0 && errno != EINTR) {
      mainOp_.Status = csSystem;
      mainOp_.ErrorCode = errno;
      return false;
    }
    if (r > 0 && (fds[1].revents & POLLIN)) {
      uint64_t v;
      // The signal is consumed so that it does not cancel the next transfer.
      [[maybe_unused]] auto k = ::read(abortFd_, &v, sizeof v);
      mainOp_.Status = csUserBreak;
      mainOp_.ErrorCode = ECANCELED;
      return false;
    }
    if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & (POLLIN | POLLOUT))) {
      // Hung up with nothing left to read: report it once the next call fails.
      const ssize_t k = isRead ? ::read(fd_, buf + moved, static_cast<size_t>(size - moved)) : -1;
      if (k > 0) {
        moved += static_cast<int32_t>(k);
        continue;
      }
      mainOp_.Status = csSystem;
      mainOp_.ErrorCode = (fds[0].revents & POLLNVAL) ? EBADF : EIO;
      return false;
    }
  }
  return true;
}

void TMPXCommDevice::RunOperation() {
  TMPXCommOperation& op = mainOp_;
  const bool isRead = op.Kind != okWrite;
  const bool useTimeouts = isRead ? UseRdTimeouts : UseWrTimeouts;
  const int32_t constant = isRead ? RdTimeout : WrTimeout;
  const int32_t perByte = isRead ? RdByteTimeout : WrByteTimeout;
  // A write gets one time-out for the whole count; a read up to a terminator gets a fresh one per
  // byte, so with 100 ms plus 10 per byte each byte may take 110 ms.
  auto timeoutFor = [&](int32_t size) { return useTimeouts ? constant + perByte * size : -1; };
  int32_t moved = 0;
  // A write goes on from what the calling thread already moved (Transferred). Whole reads do
  // not come here: the calling thread waits for them itself (WaitForWholeRead).
  if (!isRead) {
    Transfer(false, op.Data.data() + op.Transferred, op.Count - op.Transferred, moved, timeoutFor(op.Count));
    op.Transferred += moved;
    return;
  }
  // With a terminator the read goes byte by byte so that nothing after it is taken off the line.
  AnsiString buf;
  buf.reserve(static_cast<size_t>(op.Count));
  while (static_cast<int32_t>(buf.size()) < op.Count) {
    char c;
    // A failed byte ends the loop with what came before it; the status was set by Transfer.
    if (!Transfer(true, &c, 1, moved, timeoutFor(1))) break;
    buf += c;
    // okReadUntil stops at any one of the stop bytes; okRead stops when the tail equals the whole
    // terminator, so "\r\n" ends after both bytes arrive.
    if (op.Kind == okReadUntil) {
      if (op.Terminator.find(c) != AnsiString::npos) break;
    } else if (buf.size() >= op.Terminator.size() &&
               buf.compare(buf.size() - op.Terminator.size(), op.Terminator.size(), op.Terminator) == 0) {
      break;
    }
  }
  // Transferred and Dest are set also after a failure, so the caller gets the partial data.
  op.Transferred = static_cast<int32_t>(buf.size());
  op.Dest = std::move(buf);
}

}  // namespace quorvel
