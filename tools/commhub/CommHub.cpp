/*
 * Shares serial devices among local clients over a Unix stream socket, each channel held by at
 * most one client at a time. Listen checks the socket's folder, replaces a dead hub's socket,
 * binds with mode 0600 and tries to open each channel's device; Run then polls the stop
 * descriptor, the listening socket, devices and clients in one thread. Client bytes are decoded in
 * Process and dispatched by Handle; device bytes go to the channel's holder as 'D' messages, and a
 * Write is answered only once its bytes have left the hub's buffer. Connect grants a free channel,
 * queues the client on its Waiters until Release or the deadline checked in ExpireWaits, or
 * refuses it. A dropped client is closed at once but its record is erased only at the end of the
 * loop's round.
 */
#include "commhub/CommHub.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/Cp1250.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "links/DADCommDevices.h"

namespace quorvel::commhub {

namespace {

// A client that stops reading gets no more than this from a device before the hub stops reading
// the device for it (the device then waits on its own flow control or buffer).
constexpr size_t kClientBacklog = 4u << 20;

// The strerror text is converted from UTF-8 to the code page every other message of the hub uses.
std::string SystemText(int code) { return Utf8ToCp1250(std::strerror(code)); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Returns a connected descriptor, or -1 when the path does not fit or socket or connect fails;
// Listen uses it only to learn whether another hub answers on the path.
int ConnectTo(const std::string& path) {
  sockaddr_un addr{};
  // Using >= keeps one byte of sun_path free for the terminating zero, which the zeroed addr
  // already holds.
  if (path.size() >= sizeof addr.sun_path) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The shown code never resizes channels_ after this, which keeps the TChannel pointers that
// clients hold in Channel and WaitChannel valid.
TCommHub::TCommHub(std::vector<TChannelSpec> channels, std::string socketPath) : path_(std::move(socketPath)) {
  channels_.resize(channels.size());
  for (size_t i = 0; i < channels.size(); ++i) channels_[i].Spec = std::move(channels[i]);
}

// Client descriptors are closed before the ports are released, and the socket file is handled
// last.
TCommHub::~TCommHub() {
  for (auto& [id, c] : clients_)
    if (c->Fd >= 0) ::close(c->Fd);
  clients_.clear();
  for (auto& ch : channels_) ch.Port.reset();
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    // The path is removed only while it is still this hub's socket.
    struct stat st{};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == socketInode_) ::unlink(path_.c_str());
  }
}

void TCommHub::Note(const std::string& line) const {
  if (Log) Log(line);
}

std::string TCommHub::Describe(const TChannel& ch) const {
  return Format("%d ", ch.Spec.Number) + Quoted(ch.Spec.Name);
}

// --- the socket ----------------------------------------------------------------------------------

void TCommHub::Listen() {
  namespace fs = std::filesystem;
  sockaddr_un addr{};
  if (path_.empty() || path_.size() >= sizeof addr.sun_path)
    throw EQuorvelError("Za długa ścieżka gniazda: "_cp + Utf8ToCp1250(path_));
  // A bare file name has an empty parent, so the current directory is checked instead.
  const fs::path folder = fs::path(path_).parent_path().empty() ? fs::path(".") : fs::path(path_).parent_path();
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    // A folder made here is the user's alone from the start.
    const mode_t old = ::umask(077);
    fs::create_directories(folder, ec);
    ::umask(old);
    if (ec) throw EQuorvelError("Nie można utworzyć katalogu "_cp + Utf8ToCp1250(folder.string()));
  }
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw EQuorvelError("Brak katalogu "_cp + Utf8ToCp1250(folder.string()));
  // Others must not be able to remove or replace the socket: the folder is the user's and closed
  // to them, or, like /tmp, has the sticky bit, which leaves a file to its owner alone.
  const bool ownClosed = st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
  if (!ownClosed && (st.st_mode & S_ISVTX) == 0)
    throw EQuorvelError("Katalog gniazda "_cp + Utf8ToCp1250(folder.string()) +
                        " musi należeć do użytkownika i być zamknięty dla innych (chmod 700)."_cp);

  // lstat does not follow links, so a symbolic link at the path counts as not a socket and is
  // refused.
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
      throw EQuorvelError(Utf8ToCp1250(path_) + " istnieje i nie jest gniazdem koncentratora tego użytkownika."_cp);
    // A connect that succeeds means a live hub owns the path; one that fails means nobody listens.
    if (const int fd = ConnectTo(path_); fd >= 0) {
      ::close(fd);
      throw EQuorvelError("Koncentrator już działa na "_cp + Utf8ToCp1250(path_) + ".");
    }
    // Nobody answers: the socket of a hub that died.
    ::unlink(path_.c_str());
    Note("Zastąpiono pozostawione gniazdo "_cp + Utf8ToCp1250(path_));
  }

  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw EQuorvelError("Nie można utworzyć gniazda: "_cp + SystemText(errno));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path_.data(), path_.size());
  // The socket is born with mode 0600: there is no moment at which others could connect.
  const mode_t old = ::umask(0177);
  const int bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // errno is saved before umask runs, so the reported error is the one bind set.
  const int bindErr = errno;
  ::umask(old);
  if (bound != 0 || ::listen(listenFd_, 16) != 0) {
    // The error reported is bind's if bind failed, otherwise listen's.
    const int err = bound != 0 ? bindErr : errno;
    ::close(listenFd_);
    listenFd_ = -1;
    throw EQuorvelError("Nie można nasłuchiwać na "_cp + Utf8ToCp1250(path_) + ": " + SystemText(err));
  }
  // The inode lets the destructor tell this hub's socket from one created later at the same path.
  if (::lstat(path_.c_str(), &st) == 0) socketInode_ = st.st_ino;

  for (auto& ch : channels_) OpenDevice(ch);
}

// --- devices -------------------------------------------------------------------------------------

bool TCommHub::OpenDevice(TChannel& ch) {
  // Grant calls this on every connect, so a device that failed earlier is tried again each time.
  if (ch.Port) return true;
  auto port = std::make_unique<TMPXCommDevice>();
  // Exceptions are swallowed; success is judged below by Active and Handle, and a failure is
  // recorded in FailText.
  try {
    port->SetPortName(ch.Spec.Device);
    port->SetDCBFlags({dcbBinary, dcbDtrEnable, dcbRtsEnable});
    port->SetBaudValue(ch.Spec.Speed);
    port->Open();
  } catch (const std::exception&) {
  }
  if (!port->Active() || port->Handle() < 0) {
    ch.FailText = "Nie można otworzyć urządzenia "_cp + ch.Spec.Device + " kanału "_cp + Quoted(ch.Spec.Name) + ".";
    Note(ch.FailText);
    return false;
  }
  ch.Port = std::move(port);
  ch.FailText.clear();
  return true;
}

// Channels without a port give -1, which Run takes as a reason to leave them out of poll.
int TCommHub::DeviceFd(const TChannel& ch) const { return ch.Port ? ch.Port->Handle() : -1; }

// The port is reset first so that Handle and Run see the failure. The holder keeps the channel,
// and its later requests are answered with FailText; a pending write is answered with 1 before the
// 'E' message.
void TCommHub::FailDevice(TChannel& ch, const std::string& reason) {
  ch.Port.reset();
  ch.Out.clear();
  ch.FailText = "Błąd urządzenia "_cp + ch.Spec.Device + " kanału "_cp + Quoted(ch.Spec.Name) + ": " + reason;
  Note(ch.FailText);
  if (TClient* holder = Client(ch.Holder)) {
    if (ch.WriteOpen) {
      ch.WriteOpen = false;
      holder->Busy = false;
      Send(*holder, EncodeAnswer(1, ch.FailText));
    }
    Send(*holder, EncodeMessage('E', ch.FailText));
  }
}

// A read that fills the whole 64 KiB buffer may leave more waiting, so reading goes on; a shorter
// read ends it. Example: 65536 bytes read → read again; 100 bytes → return.
void TCommHub::ReadDevice(TChannel& ch) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(DeviceFd(ch), buf, sizeof buf);
    if (n > 0) {
      // Bytes nobody holds the channel for are dropped: they belong to no conversation.
      if (TClient* holder = Client(ch.Holder)) Send(*holder, EncodeMessage('D', std::string_view(buf, static_cast<size_t>(n))));
      if (static_cast<size_t>(n) < sizeof buf) return;
      continue;
    }
    // Would-block and interrupted reads end this round without error; 0 is end of file.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // End of file on a terminal: the line hung up (a pulled adapter, a closed pseudo-terminal).
    FailDevice(ch, n == 0 ? std::string("urządzenie odłączone"_cp) : SystemText(errno));
    return;
  }
}

// Writes until Out is empty, the device would block, or the write fails. A pending Write is
// answered 0 only when every byte has gone to the driver, which also clears Busy so the holder's
// queued requests can be decoded again.
void TCommHub::FlushDevice(TChannel& ch) {
  while (!ch.Out.empty() && ch.Port) {
    const ssize_t n = ::write(DeviceFd(ch), ch.Out.data(), ch.Out.size());
    if (n > 0) {
      ch.Out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // A write that returns 0 is treated as EIO.
    FailDevice(ch, SystemText(n < 0 ? errno : EIO));
    return;
  }
  if (ch.Out.empty() && ch.WriteOpen) {
    ch.WriteOpen = false;
    if (TClient* holder = Client(ch.Holder)) {
      holder->Busy = false;
      Send(*holder, EncodeAnswer(0));
    }
  }
}

// --- clients -------------------------------------------------------------------------------------

TCommHub::TClient* TCommHub::Client(uint64_t id) {
  // Id 0 stands for no client, as in a free channel's Holder. A client already dropped (Fd -1) but
  // not yet erased also gives null.
  if (id == 0) return nullptr;
  const auto it = clients_.find(id);
  return it == clients_.end() || it->second->Fd < 0 ? nullptr : it->second.get();
}

// Data is queued and a send is tried at once; whatever the peer does not take stays in Out, and
// Run stops reading the holder's device once Out passes kClientBacklog.
void TCommHub::Send(TClient& c, const std::string& message) {
  c.Out += message;
  FlushClient(c);
}

void TCommHub::FlushClient(TClient& c) {
  while (!c.Out.empty() && c.Fd >= 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error, which drops the client, instead of a
    // SIGPIPE.
    const ssize_t n = ::send(c.Fd, c.Out.data(), c.Out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.Out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // The record stays valid after this, because DropClient only marks it in dead_.
    DropClient(c.Id);
    return;
  }
}

void TCommHub::Accept() {
  for (;;) {
    // Accepting goes on until accept4 fails, which happens once the backlog is empty.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // The socket's mode keeps others out; this is the second lock on the same door.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<TClient>();
    c->Id = nextId_++;
    c->Fd = fd;
    clients_[c->Id] = std::move(c);
  }
}

// Reading stops once In holds more than kMaxPayload + 64 bytes, and Run leaves POLLIN off for this
// client until Process has consumed part of it.
void TCommHub::ReadClient(TClient& c) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(c.Fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.In.append(buf, static_cast<size_t>(n));
      if (c.In.size() > kMaxPayload + 64) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    DropClient(c.Id);  // closed (a disconnect) or broken
    return;
  }
  Process(c);
}

void TCommHub::Process(TClient& c) {
  // Decoding pauses while a write is pending (Busy) or a connect waits (Waiting); later requests
  // stay in In until FlushDevice, Grant or Refuse clears the flag and Process is called again.
  while (c.Fd >= 0 && !c.Busy && !c.Waiting) {
    THubRequest r;
    size_t used = 0;
    const TDecode d = DecodeHubRequest(c.In, r, used);
    if (d == TDecode::NeedMore) return;
    if (d == TDecode::Bad) {
      Note("Klient "_cp + Quoted(c.Name) + " wysłał błędny komunikat; połączenie zamknięte."_cp);
      DropClient(c.Id);
      return;
    }
    c.In.erase(0, used);
    Handle(c, r);
  }
}

void TCommHub::Handle(TClient& c, const THubRequest& r) {
  if (r.Kind == TRequestKind::List) {
    std::vector<TChannelListEntry> list;
    for (const auto& ch : channels_) {
      TChannelListEntry e;
      e.Number = ch.Spec.Number;
      e.Name = ch.Spec.Name;
      e.Device = ch.Spec.Device;
      // DeviceFailed needs both no port and a FailText, so a held channel whose device failed is
      // listed as failed, not as held.
      e.State = !ch.Port && !ch.FailText.empty() ? TChannelState::DeviceFailed
                : ch.Holder ? TChannelState::Held : TChannelState::Free;
      if (const TClient* h = Client(ch.Holder)) e.HolderName = h->Name;
      list.push_back(std::move(e));
    }
    Send(c, EncodeChannelList(list));
    return;
  }
  if (r.Kind == TRequestKind::Connect) return Connect(c, r);
  TChannel* ch = c.Channel;
  // Every request except List and Connect needs a channel held by this connection.
  if (!ch) return Send(c, EncodeAnswer(1, "Kanał nie jest połączony."_cp));
  if (!ch->Port) return Send(c, EncodeAnswer(1, ch->FailText));
  switch (r.Kind) {
    case TRequestKind::Write:
      ch->Out += r.Data;
      // WriteOpen and Busy hold back the answer until FlushDevice empties Out or FailDevice
      // answers 1.
      ch->WriteOpen = true;
      c.Busy = true;
      FlushDevice(*ch);
      return;
    case TRequestKind::Reset:
      // Pending output is what this hub has not yet handed to the line; bytes it has handed over
      // were answered as sent and go out (the last EOT of an exchange often still waits in the
      // driver when the next exchange resets). Pending input goes, here and in the client.
      ch->Out.clear();
      ::tcflush(DeviceFd(*ch), TCIFLUSH);
      return Send(c, EncodeAnswer(0));
    case TRequestKind::Setting:
      ch->Setting = r.Value;
      return Send(c, EncodeAnswer(0));
    default:
      return;
  }
}

// A match on number wins over a match on name, whatever the order of the channels; names are
// compared with SameText.
TCommHub::TChannel* TCommHub::FindChannel(int32_t number, const std::string& name) {
  for (auto& ch : channels_)
    if (ch.Spec.Number == number) return &ch;
  for (auto& ch : channels_)
    if (SameText(ch.Spec.Name, name)) return &ch;
  return nullptr;
}

void TCommHub::Connect(TClient& c, const THubRequest& r) {
  // A connection holds at most one channel.
  if (c.Channel) return Send(c, EncodeAnswer(1, "To połączenie ma już kanał "_cp + Quoted(c.Channel->Spec.Name) + "."));
  c.Name = r.ClientName;
  c.Master = r.AsMaster;
  TChannel* ch = FindChannel(r.ChannelNumber, r.ChannelName);
  if (!ch)
    return Send(c, EncodeAnswer(1, Format("Koncentrator nie ma kanału %d ", r.ChannelNumber) + Quoted(r.ChannelName) + "."));
  if (!ch->Holder) return Grant(c, *ch);
  // A wait puts the client into Waiting, which stops Process from decoding anything it sent after
  // this connect.
  if (r.BusyWaitMs > 0) {
    c.Waiting = true;
    c.WaitRequest = r;
    c.WaitChannel = ch;
    c.Deadline = TClock::now() + std::chrono::milliseconds(r.BusyWaitMs);
    ch->Waiters.push_back(c.Id);
    return;
  }
  const TClient* holder = Client(ch->Holder);
  // A holder that is already gone is reported with an empty name.
  Refuse(c, "Kanał "_cp + Describe(*ch) + " jest zajęty przez "_cp + Quoted(holder ? holder->Name : std::string()) + ".");
}

void TCommHub::Refuse(TClient& c, const std::string& reason) {
  c.Waiting = false;
  c.WaitChannel = nullptr;
  Send(c, EncodeAnswer(1, reason));
}

void TCommHub::Grant(TClient& c, TChannel& ch) {
  c.Waiting = false;
  c.WaitChannel = nullptr;
  // When the device cannot be opened, the client gets no channel and the channel stays free.
  if (!OpenDevice(ch)) return Send(c, EncodeAnswer(1, ch.FailText));
  // A new holder starts on a quiet line: nothing the device said to an earlier holder reaches
  // it. What an earlier holder wrote stays: its writes were answered as done.
  ::tcflush(DeviceFd(ch), TCIFLUSH);
  ch.Out.clear();
  ch.WriteOpen = false;
  ch.Holder = c.Id;
  c.Channel = &ch;
  Note("Kanał "_cp + Describe(ch) + " połączony z "_cp + Quoted(c.Name) + (c.Master ? " (Master)" : ""));
  Send(c, EncodeConnected(ch.Spec.Number));
}

void TCommHub::Release(TChannel& ch) {
  // The old holder loses its channel pointer so that its later requests are answered as not
  // connected.
  if (TClient* old = Client(ch.Holder)) old->Channel = nullptr;
  ch.Holder = 0;
  ch.Out.clear();  // the rest of a write nobody waits for any more
  ch.WriteOpen = false;
  Note("Kanał "_cp + Describe(ch) + " zwolniony."_cp);
  // The queue is served in order until one waiter gets the channel; a Grant that fails to open the
  // device leaves Holder at 0, so the next waiter is tried. Entries for clients that are gone or
  // no longer waiting here are skipped.
  while (!ch.Waiters.empty() && !ch.Holder) {
    const uint64_t id = ch.Waiters.front();
    ch.Waiters.pop_front();
    if (TClient* w = Client(id); w && w->Waiting && w->WaitChannel == &ch) {
      Grant(*w, ch);
      Process(*w);  // what it sent after its connect
    }
  }
}

// Calling this again for a client already closed returns early, because its Fd is -1.
void TCommHub::DropClient(uint64_t id) {
  const auto it = clients_.find(id);
  if (it == clients_.end() || it->second->Fd < 0) return;
  TClient& c = *it->second;
  ::close(c.Fd);
  c.Fd = -1;
  // The client is taken off the waiting queue so that Release cannot grant the channel to a closed
  // client.
  if (c.Waiting && c.WaitChannel) {
    auto& w = c.WaitChannel->Waiters;
    w.erase(std::remove(w.begin(), w.end(), c.Id), w.end());
  }
  c.Waiting = false;
  if (c.Channel) Release(*c.Channel);
  // The record itself goes at the end of the loop's round; callers up the stack may still hold it.
  dead_.push_back(id);
}

void TCommHub::ExpireWaits() {
  const auto now = TClock::now();
  for (auto& [id, c] : clients_) {
    if (c->Fd < 0 || !c->Waiting || c->Deadline > now) continue;
    // Connect sets WaitChannel whenever it sets Waiting, and Grant and Refuse clear both together.
    TChannel& ch = *c->WaitChannel;
    ch.Waiters.erase(std::remove(ch.Waiters.begin(), ch.Waiters.end(), c->Id), ch.Waiters.end());
    const TClient* holder = Client(ch.Holder);
    Refuse(*c, "Kanał "_cp + Describe(ch) + " jest zajęty przez "_cp + Quoted(holder ? holder->Name : std::string()) +
                   "; czas oczekiwania minął."_cp);
    // The client stops waiting here, so requests it queued behind its connect are decoded now.
    Process(*c);
  }
}

// --- the loop ------------------------------------------------------------------------------------

void TCommHub::Run(int stopFd) {
  std::vector<pollfd> fds;
  // The key is the channel's index for kind 2 and the client's id for kind 3.
  std::vector<std::pair<int, uint64_t>> owners;  // per pollfd: 0 stop, 1 listen, 2 channel, 3 client
  for (;;) {
    fds.clear();
    owners.clear();
    fds.push_back({stopFd, POLLIN, 0});
    owners.push_back({0, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    owners.push_back({1, 0});
    for (size_t i = 0; i < channels_.size(); ++i) {
      const TChannel& ch = channels_[i];
      if (DeviceFd(ch) < 0) continue;
      short ev = POLLIN;
      // Example: a holder with more than 4 MiB unsent gets ev = 0 for its device, so device bytes
      // stay with the driver until the client reads.
      if (const TClient* h = Client(ch.Holder); h && h->Out.size() > kClientBacklog) ev = 0;
      if (!ch.Out.empty()) ev |= POLLOUT;
      fds.push_back({DeviceFd(ch), ev, 0});
      owners.push_back({2, i});
    }
    int timeout = -1;
    const auto now = TClock::now();
    for (const auto& [id, c] : clients_) {
      if (c->Fd < 0) continue;
      short ev = c->In.size() > kMaxPayload + 64 ? 0 : POLLIN;
      if (!c->Out.empty()) ev |= POLLOUT;
      fds.push_back({c->Fd, ev, 0});
      owners.push_back({3, id});
      if (c->Waiting) {
        // duration_cast truncates, so 1 ms is added: 2.4 ms left gives 2 + 1 = 3, which avoids
        // waking just before the deadline. A deadline already passed gives 0.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(c->Deadline - now).count() + 1;
        const int left = static_cast<int>(std::max<long long>(0, ms));
        timeout = timeout < 0 ? left : std::min(timeout, left);
      }
    }
    // A timeout of -1 blocks until an event comes, which happens when no client is waiting.
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) throw EQuorvelError("poll: " + SystemText(errno));
    // When poll is interrupted, n is negative and this loop is skipped, but expiry and cleanup
    // still run.
    for (size_t i = 0; n > 0 && i < fds.size(); ++i) {
      const short re = fds[i].revents;
      if (!re) continue;
      const auto [kind, key] = owners[i];
      // Any event on stopFd ends Run at once; records left in dead_ then remain until the
      // destructor.
      if (kind == 0) return;
      if (kind == 1) {
        Accept();
      } else if (kind == 2) {
        TChannel& ch = channels_[key];
        // An earlier entry in this round may have failed the device, which resets the port, so the
        // descriptor is checked again.
        if (DeviceFd(ch) != fds[i].fd) continue;  // closed meanwhile
        if (re & (POLLIN | POLLHUP | POLLERR)) ReadDevice(ch);
        if ((re & (POLLHUP | POLLERR | POLLNVAL)) && ch.Port) FailDevice(ch, std::string("urządzenie odłączone"_cp));
        if ((re & POLLOUT) && ch.Port) FlushDevice(ch);
        // Device activity can clear the holder's Busy flag, so its queued requests are decoded
        // now.
        if (TClient* h = Client(ch.Holder)) Process(*h);
      } else {
        TClient* c = Client(key);
        if (!c) continue;
        if (re & POLLOUT) FlushClient(*c);
        // FlushClient may have dropped the client, so it is looked up again before reading.
        if ((c = Client(key)) && (re & (POLLIN | POLLHUP | POLLERR))) ReadClient(*c);
      }
    }
    ExpireWaits();
    // Records are erased only here, after every handler of the round has returned.
    for (uint64_t id : dead_) clients_.erase(id);
    dead_.clear();
  }
}

}  // namespace quorvel::commhub
